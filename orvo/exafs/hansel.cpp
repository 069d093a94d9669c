#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/freefmt.h"
#include "kernels/exafs_numerics.h"
#include "kernels/numeric.h"
#include "kernels/record_fields.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/transform.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;

namespace {

void weight(int npts, const float* x, float* y, float* u, float* v, float power) {
  if (power == 0.0f) return;
  for (int i = 0; i < npts; ++i) {
    if (x[i] != 0.0f) y[i] = std::pow(x[i], power) * y[i];
    u[i] = 0.0f;
    v[i] = 0.0f;
  }
}

// From the point before the first sign change to the point after the last one at or
// below k = 16.
void node_limits(Context& ctx, int npts, const float* x, const float* y, WindowSettings& ws) {
  bool start = false, end = false;
  for (int i = 0; i + 1 < npts && !start; ++i)
    if (y[i] * y[i + 1] < 0.0f) {
      ws.xmin = x[i];
      start = true;
    }
  for (int i = npts - 2; i >= 1 && !end; --i)
    if (x[i] <= 16.0f && y[i - 1] * y[i] < 0.0f) {
      ws.xmax = x[i];
      end = true;
    }
  if (!start) ctx.con.line("HANSEL warning: no sign change found, window start of the last transform kept");
  if (!end) ctx.con.line("HANSEL warning: no sign change found, window end of the last transform kept");
}

// Twice the half width at half height of the first main peak at r >= 0.8 on both sides.
void peak_limits(int npts, const float* x, const float* y, float ymax, WindowSettings& ws) {
  if (npts < 1) return;
  std::vector<float> d(npts);
  deriv(x, y, npts, d.data());
  int peak = 74;
  bool found = false;
  for (int i = 0; i + 1 < npts && !found; ++i)
    if (x[i] >= 0.8f && d[i] * d[i + 1] < 0.0f && y[i] >= 0.5f * ymax) {
      peak = i;
      found = true;
    }
  // Without a peak inside the data the last row stands for it, and without a row at
  // half height the first one.
  if (peak >= npts) peak = npts - 1;
  int half = 0;
  for (int i = peak - 1; i >= 0; --i)
    if (y[i] <= 0.5f * y[peak]) {
      half = i;
      break;
    }
  float w = 2.0f * (x[peak] - x[half]);
  // r starts at 0: a window wider than the peak's distance from it starts there, so that
  // its record gives the r range the data have (the window is square either way).
  ws.xmin = std::max(0.0f, x[peak] - w);
  ws.xmax = x[peak] + w;
  ws.param = 0.0f;
}

float window_value(const WindowSettings& ws, float x) {
  return ws.wtype == 'h' ? hansq(ws.xmin, ws.xmax, ws.param, x) : kaibes(ws.xmin, ws.xmax, ws.param, x);
}

// Multiplies by the window; the plot's window curve is scaled to the data inside it.
void apply_window(int npts, const float* x, float* y, float* u, float* v, float* curve, WindowSettings& ws) {
  float top = -1e35f;
  for (int i = 0; i < npts; ++i)
    if (ws.xmin <= x[i] && x[i] <= ws.xmax) top = std::max(top, std::fabs(y[i]));
  ws.norm = -1e35f;
  for (int i = 0; i < npts; ++i) {
    float w = window_value(ws, x[i]);
    curve[i] = top * w;
    y[i] *= w;
    u[i] *= w;
    v[i] *= w;
    ws.norm = std::max(ws.norm, std::fabs(y[i]));
  }
}

std::array<std::string, 5> window_labels(char mode, char wtype) {
  std::string name = wtype == 'h' ? "hanning/square" : "kaiser-bessel";
  if (mode == 'f') return {"k*A\x81", "(k**n)*chi*" + name, name, "chi", ""};
  return {"r/A\x81", "magnitude*" + name, name, "magnitude", ""};
}

// Over k the weighting is known: the forward transform has just asked for it.
PlotView window_view(char mode, const WindowSettings& ws) {
  if (mode != 'f') return {};
  const std::string weighted = k_weighted(ws.power, "chi(k)");
  return {.y = weighted + " x window", .left = weighted};
}

// The forward transform's record holds a k power of -9.9 to 99.9 (one decimal).
bool power_fits(Context& ctx, float power) {
  const common::InputItem& item = kernels::fields::fft_power.item;
  if (power >= static_cast<float>(item.low.value) && power <= static_cast<float>(item.high.value)) return true;
  ctx.con.line("power of k out of range ( -9.9 to 99.9 ) !");
  return false;
}

// The change dialogue: values are asked again until the limits are in order, from 0
// on, and a taper fraction or weight is 0 to 1 or 0 or more. False when left.
bool change_window(Context& ctx, WindowSettings& ws, char mode) {
  std::string what = ws.wtype == 'h' ? "hanning fraction: " : "bessel wheight: ";
  for (;;) {
    bool ok = mode == 'f' ? read_numbers(ctx, "power,xmin, xmax and " + what, ws.power, ws.xmin, ws.xmax, ws.param)
                          : read_numbers(ctx, "xmin, xmax and " + what, ws.xmin, ws.xmax, ws.param);
    if (!ok) return false;
    if (mode == 'f' && !power_fits(ctx, ws.power)) continue;
    if (ws.wtype == 'h' && ws.param > 1.0f) {
      ctx.con.line("hanning fraction too large ( < 1.0 ) !");
      continue;
    }
    if (ws.xmin >= ws.xmax) {
      ctx.con.line("xmin larger than xmax !");
      continue;
    }
    // k and r start at 0, and the records hold a window parameter of 0 or more.
    if (ws.xmin < 0.0f) {
      ctx.con.line("xmin below 0 !");
      continue;
    }
    if (ws.param < 0.0f) {
      ctx.con.line(ws.wtype == 'h' ? "hanning fraction below 0 !" : "bessel wheight below 0 !");
      continue;
    }
    return true;
  }
}

}  // namespace

int hansel(Context& ctx, int npts, float* x, float* y, float* u, float* v, WindowSettings& ws, char mode) {
  auto& con = ctx.con;
  auto leave = [&] {
    con.line("HANSEL: exit");
    return 1;
  };
  con.line();
  npts = std::max(npts, 0);
  const SavedColumns entry(npts, y, u, v);
  std::vector<float> curve(npts);
  float ymax = -1e35f;
  for (int i = 0; i < npts; ++i) ymax = std::max(ymax, y[i]);
  std::string a;

  if (mode == 'f') {
    con.line("apply k-weighting");
    ws.power = 3.0f;
    for (;;) {
      con.line();
      con.free_line(FreeLine() << "power of k: " << ws.power << " correct ? [y] ");
      if (!read_answer(ctx, a)) return leave();
      if (!is_answer(a, "n")) break;
      con.line();
      float typed = ws.power;
      if (!read_numbers(ctx, "power of k: ", typed)) return leave();
      if (power_fits(ctx, typed)) ws.power = typed;
    }
    weight(npts, x, y, u, v, ws.power);
    const std::string weighted = k_weighted(ws.power, "chi(k)");
    kgraph(ctx, npts, x, y, u, v, v, {"k*A\x81", "(k**n)*chi", "", "", ""}, {.y = weighted, .left = weighted});
    fpause(ctx, "graphics!");
  }

  con.line();
  con.line("(h)anning/square or (k)aiser-bessel window ? [k] ");
  if (!read_answer(ctx, a)) return leave();
  ws.wtype = is_answer(a, "h") ? 'h' : 'k';
  con.line();
  con.line(ws.wtype == 'h' ? "applying hanning/square window" : "applying kaiser-bessel window");
  ws.param = ws.wtype == 'h' ? 0.1f : 4.0f;
  if (mode == 'f')
    node_limits(ctx, npts, x, y, ws);
  else
    peak_limits(npts, x, y, ymax, ws);

  for (;;) {
    apply_window(npts, x, y, u, v, curve.data(), ws);
    kgraph(ctx, npts, x, y, curve.data(), entry.y(), entry.y(), window_labels(mode, ws.wtype), window_view(mode, ws));
    fpause(ctx, "graphics!");

    con.line();
    if (mode == 'f') con.free_line(FreeLine() << "power of k:       " << ws.power);
    con.free_line(FreeLine() << "window starts at: " << ws.xmin);
    con.free_line(FreeLine() << "window ends at:   " << ws.xmax);
    con.free_line(FreeLine() << (ws.wtype == 'h' ? "hanning fraction: " : "bessel wheight:   ") << ws.param);
    con.line("               correct ? [y] ");
    if (!read_answer(ctx, a)) return leave();
    if (!is_answer(a, "n")) {
      // A window over no data has nothing to normalise by.
      if (ws.norm > 0.0f) break;
      con.line("HANSEL ERROR: no data inside the window, change it");
    }
    if (!change_window(ctx, ws, mode)) return leave();
    entry.restore(y, u, v);
    if (mode == 'f') weight(npts, x, y, u, v, ws.power);
  }

  con.line("normalization");
  const float scale = 1.0f / ws.norm;
  for (int i = 0; i < npts; ++i) {
    y[i] *= scale;
    u[i] *= scale;
    v[i] *= scale;
  }
  return 0;
}

}  // namespace orvo

// "ba": the post-edge background. The normalised spectrum goes from E - E0 to k, a smooth
// atomic background is fitted to the k-weighted chi and removed, and chi(k) is left
// with its background.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "orvo/exafs/exafs.h"
#include "orvo/fit/fit.h"
#include "orvo/fit/numerics.h"
#include "orvo/reduce/background.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/reduce/reduce.h"
#include "orvo/reduce/steps.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;
using common::same_field;

namespace {

constexpr float KCONV = 0.512315f;  // k = KCONV sqrt(E - E0)
constexpr float PI = 3.1415927f;
// The fewest rows that leave a fit of the smallest model a degree of freedom.
constexpr int MIN_ROWS = 7;
// What the set holds over k before the background is taken off.
constexpr const char* MU_LESS_1 = "normalised absorbance - 1";
constexpr int NODES = 32;

// The edge term of "spline+error", k-weighted: 0 at and below the edge.
float edge_term(float k, float h, float w, float power) {
  if (k <= 0.0f) return 0.0f;
  return (0.5f * h * (1.0f + std::erf(3.810008f * k * k / w)) - 1.0f) * std::pow(k, power);
}

enum class Stage { range, power, model, meet, knots, fit };

// The working storage of one "ba": selection, weighting, knots and parameters.
struct Background {
  std::vector<float> k = std::vector<float>(NDIM), chi = std::vector<float>(NDIM), err = std::vector<float>(NDIM),
                     bkg = std::vector<float>(NDIM);
  int n = 0;  // selected rows
  float kmin = 0.0f, kmax = 0.0f, power = 3.0f, meet = 3.0f;
  bool spline = false;
  int knots = 0, nk = 0, np = 0;
  std::array<float, NODES> t{}, con{}, p{}, perr{};
  std::array<std::string, FIT_MAX_PARAMETERS> names;
  std::string fitname;
};

// Energy to wave number: row 1 becomes the edge point, rows above the edge follow.
void convert(DataSet& ds) {
  const int n = ds.npts;
  const int below = locate(ds.x.data(), n, 0.0f);
  // Without a row below the edge the first row above it stands for the edge.
  const float y0 = below == 0 ? ds.y[0] : approx(ds.x.data(), ds.y.data(), n, 0.0f);
  const float e0 = below >= 2 ? 0.5f * (ds.err[below - 2] + ds.err[below]) : ds.err[below];
  int w = 1;
  for (int i = 1; i < n; ++i) {
    if (ds.x[i] <= 0.0f) continue;
    ds.x[w] = KCONV * std::sqrt(ds.x[i]);
    ds.y[w] = ds.y[i] - 1.0f;
    ds.err[w] = ds.err[i];
    ++w;
  }
  ds.x[0] = 0.0f;
  ds.y[0] = y0 - 1.0f;
  ds.err[0] = e0;
  ds.npts = w;
  DataSet::fill(ds.u, 0.0f);
}

// A yes/no question on one free-format line: 1 left, 0 accepted, -1 answered "n".
int confirm(Context& ctx, const FreeLine& question) {
  ctx.con.free_line(question);
  const std::string answer = ctx.con.read(80);
  if (dia(ctx, answer)) return 1;
  return same_field(answer, "n") ? -1 : 0;
}

// The k range and its selection. 1 when the user left.
int ask_range(Context& ctx, const DataSet& ds, Background& b) {
  for (;;) {
    const int c = confirm(ctx, FreeLine() << "kmin= " << b.kmin << " kmax= " << b.kmax << " correct [y] ?");
    if (c > 0) return 1;
    if (c < 0) {
      const char* prompt = "kmin,kmax for background subtraction: ";
      ctx.con.line(prompt);
      read_reals(ctx, prompt, {&b.kmin, &b.kmax});
      continue;
    }
    b.n = 0;
    for (int i = 0; i < ds.npts; ++i) {
      if (b.kmin <= ds.x[i] && ds.x[i] <= b.kmax) {
        b.k[b.n] = ds.x[i];
        b.chi[b.n] = ds.y[i];
        b.err[b.n] = ds.err[i];
        ++b.n;
      }
    }
    ctx.con.free_line(FreeLine() << "there are " << b.n << " data between k= " << b.kmin << " and k= " << b.kmax);
    if (b.n >= MIN_ROWS) return 0;
    ctx.con.line("BACKGR ERROR: at least " + std::to_string(MIN_ROWS) + " data needed in the k range");
  }
}

void weight(Background& b) {
  if (b.power == 0.0f) return;
  for (int i = 0; i < b.n; ++i) {
    const float kp = b.k[i] == 0.0f ? 0.0f : std::pow(b.k[i], b.power);
    b.chi[i] *= kp;
    b.err[i] *= kp;
  }
}

// The meeting point; a typed one below the fourth selected k is raised to it.
int ask_meet(Context& ctx, Background& b, bool typed_first) {
  auto read_meet = [&] {
    ctx.con.line("meeting point: ");
    read_reals(ctx, "meeting point: ", {&b.meet});
    if (b.k[3] >= b.meet) b.meet = b.k[3];
  };
  if (typed_first) read_meet();
  for (;;) {
    const int c = confirm(ctx, FreeLine() << "meeting point of error function"
                                          << " with spline: " << b.meet << " [y] ?");
    if (c >= 0) return c;
    read_meet();
  }
}

int ask_knots(Context& ctx, Background& b, bool typed_first) {
  const int least = b.spline ? 2 : 1;
  auto read_knots = [&] { b.knots = std::max(ask_integer(ctx, "number of spline knots: "), least); };
  if (typed_first) read_knots();
  for (;;) {
    const int c = confirm(ctx, FreeLine() << "number of internal knots: " << b.knots << " [y] ?");
    if (c >= 0) return c;
    read_knots();
  }
}

std::string knot_text(float t) { return common::fmt_f(t, 5, 2); }

// Knot positions, start values and names for the knot count; the stage to ask again
// when the count, the meeting point or the range cannot give ascending knots.
Stage place_knots(Context& ctx, Background& b, float width) {
  auto& con = ctx.con;
  const int least = b.spline ? 2 : 1;
  // The engine's 30 parameters, and a degree of freedom left by the selected rows.
  const int most = b.spline ? std::min(FIT_MAX_PARAMETERS - 2, b.n - 4) : std::min(FIT_MAX_PARAMETERS - 4, b.n - 6);
  if (!b.spline && b.meet >= b.k[b.n - 2]) {
    con.free_line(FreeLine() << "BACKGR ERROR: the meeting point must lie below k= " << b.k[b.n - 2]);
    return Stage::meet;
  }
  if (b.knots < least || b.knots > most) {
    con.line("BACKGR ERROR: the number of knots must lie between " + std::to_string(least) + " and " +
             std::to_string(most));
    return Stage::knots;
  }
  const int n = b.knots;
  auto& t = b.t;
  if (b.spline) {
    b.nk = n;
    const float spacing = b.k[b.n - 1] / static_cast<float>(n - 1);
    t[0] = 0.0f;
    for (int i = 1; i < n; ++i) t[i] = t[i - 1] + spacing;
  } else {
    b.nk = n + 1;
    const float spacing = (b.k[b.n - 2] - b.meet) / static_cast<float>(n);
    t[0] = b.meet + spacing;
    for (int i = 1; i < n; ++i) t[i] = t[i - 1] + spacing;
    t[n] = b.k[b.n - 1];
  }
  const int nk = b.nk;
  // The last knot sits on the last selected k, above the one before it.
  bool rising = b.spline || (b.meet - 0.01f < t[0] && b.k[b.n - 1] > b.k[b.n - 2]);
  for (int i = 1; i < nk; ++i) rising = rising && t[i] > t[i - 1];
  if (!rising) {
    con.line("BACKGR ERROR: knots would coincide in this k range");
    return Stage::range;
  }

  auto& p = b.p;
  for (int i = 0; i < nk; ++i) {
    const int j = locate(b.k.data(), b.n, t[i]);
    p[i] = b.chi[j == 0 ? 0 : j - 1];
  }
  b.fitname = common::pad(b.spline ? "spline" : "spline+error", FIT_NAME_LEN);
  for (int i = 0; i < nk; ++i) b.names[i] = "yknot(" + knot_text(t[i]) + ") spline ";
  const std::string first_slope = common::pad("dspline/dx(" + knot_text(t[0]) + ") ", FIT_NAME_LEN);
  const std::string end_slope = common::pad("dspline/dx(" + knot_text(t[nk - 1]) + ") ", FIT_NAME_LEN);
  std::copy(t.begin(), t.begin() + nk, b.con.begin());
  if (b.spline) {
    p[nk] = 0.0f;
    p[nk + 1] = (p[nk - 1] - p[nk - 2]) / (t[nk - 1] - t[nk - 2]);
    b.names[nk] = first_slope;
    b.names[nk + 1] = end_slope;
    b.con[nk] = b.power;
    b.np = nk + 2;
  } else {
    p[nk - 1] = b.chi[b.n - 1];
    // With a single internal knot the slope runs from the first knot.
    const int back = std::max(nk - 3, 0);
    p[nk] = (p[nk - 1] - p[back]) / (t[nk - 1] - t[back]);
    p[nk + 1] = 1.0f;
    p[nk + 2] = width;
    b.names[nk] = end_slope;
    b.names[nk + 1] = "errorfunction height";
    b.names[nk + 2] = "errorfunction width ";
    b.con[nk] = b.meet;
    b.con[nk + 1] = b.power;
    b.np = nk + 3;
  }
  return Stage::fit;
}

// The error function's start width: the edge fit's width from history line 7, or, said
// on the screen, 0.0 for a blank line and 10.0 for one that gives none.
float start_width(Context& ctx, const DataSet& ds) {
  const std::string& line7 = ds.history(slot::edge_fit_width);
  float w = 0.0f;
  const RecordRead r = kernels::edge_width(line7, w);
  if (r.ok()) return w;
  const std::string shown = common::trim(common::blank_out(line7));
  if (r.absent && shown.empty()) {
    ctx.con.line("WARNING: history line 7 holds no edge width: the error function width starts at 0.0");
    return 0.0f;
  }
  ctx.con.line("WARNING: history line 7 gives no edge width: " + (r.fault ? r.fault.text() : shown) +
               ": the error function width starts at 10.0");
  return 10.0f;
}

// The dialogue from the k range to the knots. 1 when the user left.
int set_up(Context& ctx, const DataSet& ds, Background& b) {
  auto& con = ctx.con;
  Stage stage = Stage::range;
  bool typed = false;
  float width = 0.0f;
  while (stage != Stage::fit) {
    switch (stage) {
      case Stage::range:
        if (ask_range(ctx, ds, b) != 0) return 1;
        stage = Stage::power;
        break;
      case Stage::power: {
        for (;;) {
          const int c = confirm(ctx, FreeLine() << "power of k-weighting: " << b.power << " [y]");
          if (c > 0) return 1;
          if (c == 0) break;
          con.line("power of k-weighting: ");
          read_reals(ctx, "power of k-weighting: ", {&b.power});
        }
        weight(b);
        stage = Stage::model;
        break;
      }
      case Stage::model: {
        con.line();
        con.line("use (s)pline or spline and (e)rror function for background subtraction ? [e]");
        const std::string answer = con.read(80);
        if (dia(ctx, answer)) return 1;
        b.spline = answer[0] == 's';
        b.meet = b.spline ? 0.0f : 3.0f;
        if (!b.spline) width = start_width(ctx, ds);
        stage = b.spline ? Stage::knots : Stage::meet;
        typed = false;
        break;
      }
      case Stage::meet:
        if (ask_meet(ctx, b, typed) != 0) return 1;
        stage = Stage::knots;
        typed = false;
        break;
      case Stage::knots:
        if (!typed) {
          const float share = std::clamp(2.0f * (b.kmax - b.meet) / PI, -1000.0f, 1000.0f);
          b.knots = static_cast<int>(share);
        }
        if (ask_knots(ctx, b, typed) != 0) return 1;
        stage = place_knots(ctx, b, width);
        typed = stage != Stage::range;
        break;
      case Stage::fit:
        break;
    }
  }
  return 0;
}

// Least-squares line through u over rows from..n-1, taken off all n rows.
void remove_trend(const float* k, float* u, int from, int n) {
  const int m = n - from;
  float sk = 0.0f, su = 0.0f;
  for (int i = from; i < n; ++i) {
    sk += k[i];
    su += u[i];
  }
  const float mean = sk / static_cast<float>(m);
  float sxy = 0.0f, sxx = 0.0f;
  for (int i = from; i < n; ++i) {
    sxy += (k[i] - mean) * u[i];
    sxx += (k[i] - mean) * (k[i] - mean);
  }
  const float slope = sxx > 0.0f ? sxy / sxx : 0.0f;
  const float offset = (su - slope * sk) / static_cast<float>(m);
  for (int i = 0; i < n; ++i) u[i] -= slope * k[i] + offset;
}

// First zero of the derivative from k = 3 on; the first row at k >= 3 without one.
int trend_start(const float* k, const float* u, int n) {
  int first = -1;
  for (int i = 0; i < n; ++i) {
    if (k[i] < 3.0f) continue;
    if (first < 0) first = i;
    if (i + 1 < n && u[i] * u[i + 1] < 0.0f) return i;
  }
  return first < 0 ? 0 : first;
}

// The transform of the background's derivative, saved on request: left when the user
// left it or its save; a transform that fails, or a save that fails, leaves the
// background's result.
Outcome derivative_transform(Context& ctx, FftState& ft, DataSet& ds, const Background& b) {
  auto& con = ctx.con;
  const int n = ds.npts;
  DataSet::fill(ds.u, 0.0f);
  deriv(ds.x.data(), b.bkg.data(), n, ds.u.data());
  con.line("remove linear trend");
  con.line();
  remove_trend(ds.x.data(), ds.u.data(), trend_start(ds.x.data(), ds.u.data(), n), n);
  con.line("fourier transform of difference between data and fit");
  if (ds.ndim < NDIM) return Outcome::taken;
  std::vector<float> imag(NDIM, 0.0f), real(NDIM, 0.0f);
  int count = n;
  const Outcome transformed =
      fft_run(ctx, ft, count, ds.x.data(), ds.u.data(), imag.data(), real.data(), ds.hist, "ksp ", 'r');
  if (transformed != Outcome::taken) return transformed == Outcome::left ? transformed : Outcome::taken;
  con.line("save fft results [y] ?");
  const std::string answer = con.read(80);
  if (dia(ctx, answer)) return Outcome::left;
  if (same_field(answer, "n")) return Outcome::taken;
  DataSet out = ds;
  out.npts = std::min(n, count);
  std::copy(ds.u.begin(), ds.u.begin() + out.npts, out.y.begin());
  std::copy(imag.begin(), imag.begin() + out.npts, out.u.begin());
  std::copy(real.begin(), real.begin() + out.npts, out.v.begin());
  return save_columns(ctx, ds, out, {"R/\x81", "|FT{dspline/dk}|", "Im{FT{dspline/dk}}", "Re{FT{dspline/dk}}", "-"},
                      "sft");
}

}  // namespace

void splift(int npts, int np, int, int, int, const float*, const float* con, float* p, const float* x, float* y_out,
            const std::string&) {
  const int nk = np - 2;
  std::array<float, NODES> y2{};
  spline(nk, con, p, p[nk], p[nk + 1], y2.data());
  for (int m = 0; m < npts; ++m) y_out[m] = splint(nk, con, p, y2.data(), x[m]);
}

void spliet(int npts, int np, int, int, int, const float*, const float* con, float* p, const float* x, float* y_out,
            const std::string&) {
  const int nk = np - 3;
  const float meet = con[nk], power = con[nk + 1];
  p[nk + 1] = std::fabs(p[nk + 1]);
  p[nk + 2] = std::fabs(p[nk + 2]);
  const float h = p[nk + 1], w = p[nk + 2];
  const float a = meet - 0.01f;
  std::array<float, NODES> xs{}, ys{}, y2{};
  xs[0] = a;
  ys[0] = edge_term(a, h, w, power);
  for (int i = 0; i < nk; ++i) {
    xs[i + 1] = con[i];
    ys[i + 1] = p[i];
  }
  const float start = (edge_term(a + 0.01f, h, w, power) - edge_term(a - 0.01f, h, w, power)) / 0.02f;
  spline(nk + 1, xs.data(), ys.data(), start, p[nk], y2.data());
  for (int m = 0; m < npts; ++m)
    y_out[m] = x[m] < a ? edge_term(x[m], h, w, power) : splint(nk + 1, xs.data(), ys.data(), y2.data(), x[m]);
}

Outcome backgr(Context& ctx, FitState& fs, FftState& ft, DataSet& ds) {
  auto& con = ctx.con;
  auto left = [&] {
    con.line("BACKGR: exit");
    return Outcome::left;
  };
  auto refuse = [&](const std::string& why) {
    const Outcome refused = orvo::refuse(ctx, why);
    con.line("BACKGR: exit");
    return refused;
  };
  con.line();
  con.line("post edge background subtraction");
  con.line();
  con.line("conversion of energy to wavevector");
  int above = 0;
  for (int i = 1; i < ds.npts; ++i) above += ds.x[i] > 0.0f ? 1 : 0;
  if (!ascending(ds.x.data(), ds.npts) || above + 1 < MIN_ROWS)
    return refuse("BACKGR ERROR: at least " + std::to_string(MIN_ROWS - 1) +
                  " data above the edge with ascending E - E0 needed");
  convert(ds);
  plot_and_pause(ctx, ds.npts, ds.x.data(), ds.y.data(), ds.u.data(), ds.u.data(), ds.err.data(),
                 {"k*A", "ln(I0/I)", "", "", "error(absolute)"}, {.y = MU_LESS_1, .left = MU_LESS_1});

  Background b;
  b.kmin = ds.x[0];
  b.kmax = ds.x[ds.npts - 1];
  if (set_up(ctx, ds, b) != 0) return left();
  initd(ds.u.data(), b.n, 0.0f);

  FitProblem pb;
  pb.points = {
      .npts = b.n, .nind = b.n, .xmin = b.kmin, .xmax = b.kmax, .x = b.k, .y = b.chi, .model = ds.u, .err = b.err};
  pb.parameters = {.np = b.np, .names = b.names, .p = b.p, .perr = b.perr};
  pb.constants = std::span<const float>(b.con).first(static_cast<std::size_t>(b.np));
  pb.name = b.fitname;
  pb.model = b.spline ? fit_model_fn(splift) : fit_model_fn(spliet);
  pb.set_source(ds);
  pb.view = {
      .x = plot_name("k*A"), .u = "background", .left = k_weighted(b.power, "x (" + std::string(MU_LESS_1) + ")")};
  // Without a fit the start values, the data at the knots, are the background.
  (void)fit(ctx, fs, pb);
  const int m = pb.points.npts;
  b.kmin = pb.points.xmin;
  b.kmax = pb.points.xmax;
  ds.stem = pb.stem;
  // Without the first and last rows of the fit range, a derivative needs two rows.
  if (m < 4) return refuse("BACKGR ERROR: too few data left in the fit range");

  b.n = m - 2;
  std::vector<float> markers(NDIM, 0.0f);
  for (int i = 0; i < b.n; ++i) {
    b.k[i] = b.k[i + 1];
    b.bkg[i] = ds.u[i + 1];
    b.chi[i] = b.chi[i + 1] - ds.u[i + 1];
    b.err[i] = b.err[i + 1];
  }
  deriv(b.k.data(), b.bkg.data(), b.n, ds.u.data());
  for (int i = 0; i < b.np - 3; ++i) {
    const int j = std::clamp(locate(b.k.data(), b.n, b.t[i]), 1, b.n);
    markers[j - 1] = ds.u[j - 1];
  }
  // Still weighted by k^n, whatever the label says; the slope is another quantity.
  const std::string weighted = k_weighted(b.power, "chi(k)");
  kgraph(ctx, b.n, b.k.data(), b.chi.data(), ds.u.data(), markers.data(), b.err.data(),
         {"k*A", "chi", "d(spline)/dk", "knots", "error(absolute)"},
         {.y = weighted, .left = weighted, .right = "d(spline)/dk"});
  fpause(ctx, "graphics: spline subtraction!");

  ds.npts = b.n;
  for (int i = 0; i < b.n; ++i) {
    const float kp = b.power == 0.0f || b.k[i] == 0.0f ? 1.0f : std::pow(b.k[i], b.power);
    b.bkg[i] /= kp;
    ds.y[i] = b.chi[i] / kp;
    ds.u[i] /= kp;
    ds.err[i] = b.err[i] / kp;
    ds.x[i] = b.k[i];
  }
  const std::string slope =
      b.power == 0.0f ? "d(spline)/dk" : "d(spline)/dk / " + common::rtrim(k_weighted(b.power, ""));
  kgraph(ctx, b.n, ds.x.data(), ds.y.data(), ds.u.data(), b.bkg.data(), ds.err.data(),
         {"k*A", "chi", "d(spline)/dk", "spline", "error(absolute)"}, {.u = slope, .left = "chi(k)", .right = slope});
  fpause(ctx, "graphics: spline subtraction, power removed!");

  auto restore = [&] {
    std::copy(b.k.begin(), b.k.begin() + b.n, ds.x.begin());
    std::copy(b.bkg.begin(), b.bkg.begin() + b.n, ds.u.begin());
  };
  con.line("calculate fft of derivative of background [y] ?");
  const std::string answer = con.read(80);
  const bool leave =
      dia(ctx, answer) != 0 || (!same_field(answer, "n") && derivative_transform(ctx, ft, ds, b) == Outcome::left);
  restore();
  if (leave) return left();
  ds.set_history(slot::background, background_record(b.power, b.np - 3, b.fitname));
  ds.set_history(slot::mcmaster, mcmaster_off_record());
  return Outcome::taken;
}

}  // namespace orvo

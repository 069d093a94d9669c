#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/exafs_numerics.h"
#include "kernels/numeric.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "orvo/exafs/transform.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;

namespace {

// Divides the forward weighting (and a Kaiser-Bessel forward window) out of the rows
// strictly inside the forward k range, which move down to the front. Rows whose factor
// is not finite (k = 0 under a power) are dropped too. Returns the rows kept.
int unweight(int rows, float* x, float* y, float* u, float* v, const ForwardRecord& fr) {
  int kept = 0;
  for (int j = 0; j < rows; ++j) {
    float k = x[j];
    if (!(fr.kmin < k && k < fr.kmax)) continue;
    float f = fr.power == 0.0f ? 1.0f : 1.0f / std::pow(k, fr.power);
    if (fr.letter == 'b') {
      float w = kaibes(fr.kmin, fr.kmax, fr.param, k);
      f = fr.power == 0.0f ? 1.0f / w : 1.0f / (std::pow(k, fr.power) * w);
    }
    if (!std::isfinite(f)) continue;
    x[kept] = k;
    y[kept] = y[j] * f;
    u[kept] = u[j] * f;
    v[kept] = v[j] * f;
    ++kept;
  }
  return kept;
}

// The phase from the imaginary part u and the real part v, which it replaces: a turn
// of pi is added at each sign change of the real part.
void unwrap_phase(int rows, const float* u, float* v) {
  int turns = rows > 0 && v[0] < 0.0f ? 0 : 1;
  float before = 0.0f;
  for (int j = 0; j < rows; ++j) {
    float re = v[j];
    if (j > 0 && re * before < 0.0f) ++turns;
    float t = re == 0.0f && u[j] == 0.0f ? 0.0f : std::atan(u[j] / re);
    v[j] = FT_PI * static_cast<float>(turns) - t;
    before = re;
  }
}

}  // namespace

Outcome bft(Context& ctx, BftState& st, DataSet& ds) {
  auto& con = ctx.con;
  con.line();
  con.line("fast fourier back transformation");
  if (ds.npts < 3 || ds.ndim < FFT_N) return refuse(ctx, "BFT ERROR: fewer than 3 data to transform");
  ForwardRecord fr;
  const std::string line12 = ds.history(slot::fft_window);
  const std::string no_record = "BFT ERROR: history line 12 holds no forward transform record: ";
  // Without the record the weighting cannot be divided out: nothing would be kept.
  if (const RecordRead r = read_forward_record(line12, fr); !r.ok()) {
    const std::string shown = common::trim(common::blank_out(line12));
    return refuse(ctx, no_record + (r.fault ? r.fault.text() : shown.empty() ? "the line is blank" : shown));
  }
  if (fr.letter != 'h' && fr.letter != 'b')
    return refuse(ctx, no_record + "no window letter (h or b) in column 53: " + common::trim(line12));
  // The errors of the result: the mean error of line 3, or what stands in for it.
  const std::string line3 = ds.history(slot::import_record);
  float e = 0.0f;
  const RecordRead error = read_mean_error(line3, e);
  if (error.fault) return refuse(ctx, "BFT ERROR: history line 3 gives no mean error: " + error.fault.text());
  if (error.absent) e = is_feff_record(line3) ? 1.0f : 0.0f;
  DataSet::fill(ds.err, 1.0f);
  std::fill(st.work.begin(), st.work.end(), 0.0f);
  float *x = ds.x.data(), *y = ds.y.data(), *u = ds.u.data(), *v = ds.v.data();
  const SavedColumns entry(ds.npts, y, u, v);
  WindowSettings& ws = st.ws;
  if (hansel(ctx, ds.npts, x, y, v, u, ws, 'b') != 0) {
    con.line("BFT: exit");
    return Outcome::left;
  }
  int n = locate(x, ds.npts, ws.xmax);
  if (n < 3) {
    // Nothing would reach the grid: the set stays as it came.
    entry.restore(y, u, v);
    return refuse(ctx, "BFT ERROR: fewer than 3 data inside the window");
  }
  con.line("call fft routine (backward)");
  con.line("processing output of bft routine");
  int rows = back_transform(n, x, y, u, v, ws.norm, st.work.data());
  // Still weighted as the forward transform was.
  const std::string weighted = k_weighted(fr.power, "chi(k)");
  kgraph(ctx, rows, x, u, y, v, ds.err.data(),
         {"k*\x81"
          "A",
          "imaginary_part", "amplitude", "real_part", ""},
         {.y = weighted + ", filtered", .left = weighted});
  fpause(ctx, "graphics!");

  if (fr.letter == 'h') con.line("fft power, window limits and hanning fraction were:");
  if (fr.letter == 'b') con.line("fft power, window limits and bessel wheight were:");
  con.free_line(FreeLine() << fr.power << fr.kmin << fr.kmax << fr.param);
  int kept = unweight(rows, x, y, u, v, fr);
  con.free_line(FreeLine() << "there are " << kept << " data with"
                           << " fft power and window removed");
  unwrap_phase(kept, u, v);
  if (error.absent)
    con.line(is_feff_record(line3) ? "WARNING: history line 3 holds a FEFF record, no mean error: every error is 1.0"
                                   : "WARNING: history line 3 holds no mean error: every error is 0.0");
  for (int j = 0; j < kept; ++j) {
    ds.err[j] = e;
    std::swap(y[j], u[j]);
  }
  ds.npts = kept;
  kgraph(ctx, kept, x, y, u, v, ds.err.data(), {"k*A\x81", "imaginary_part", "amplitude", "phase", "error(absolute)"});
  fpause(ctx, "graphics!");
  ds.set_history(slot::bft_window, back_transform_record(ws.xmin, ws.xmax, ws.param));
  return Outcome::taken;
}

}  // namespace orvo

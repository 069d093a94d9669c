// "di": the radial distribution of one shell, reconstructed by a sine transform of the
// filtered chi reduced by a reference, spliced below a chosen k to a cumulant model.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/freefmt.h"
#include "kernels/fourier.h"
#include "kernels/numeric.h"
#include "orvo/exafs/cumulant.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "orvo/exafs/transform.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;

namespace {

// Turns an energy shift in eV into k squared; reduce uses it in the phase term C_E * e0 * R / k.
constexpr float C_E = 0.262467f;
constexpr float TINY = 1.0e-30f;
constexpr int N_OUT = 1024;  // rows of the distribution

struct Unknown {
  float n = 0.0f, r = 0.0f, s2 = 0.0f, e0 = 0.0f, c3 = 0.0f, c4 = 0.0f;
};
struct RefValues {
  float n = 0.0f, r = 0.0f, s2 = 0.0f;
};

// False when the user left.
bool ask_unknown(Context& ctx, Unknown& u) {
  // u is not cleared between rounds, so a repeated round starts from the values typed before. Any
  // answer other than n accepts them.
  for (;;) {
    if (!read_numbers(ctx, "coordination number of unknown: ", u.n) ||
        !read_numbers(ctx, "coordination distance of unknown [A]: ", u.r) ||
        !read_numbers(ctx, "debye waller factor of unknown [A**2]: ", u.s2) ||
        !read_numbers(ctx, "e0/eV of unknown: ", u.e0) || !read_numbers(ctx, "c3/A**3 of unknown: ", u.c3) ||
        !read_numbers(ctx, "c4/A**4 of unknown: ", u.c4))
      return false;
    ctx.con.free_line(FreeLine() << "are n= " << u.n << " r/A = " << u.r << " s**2/A**2 = " << u.s2 << " and");
    ctx.con.free_line(FreeLine() << "e0/eV= " << u.e0 << " c3/A**3 = " << u.c3 << " c4/A**4 = " << u.c4
                                 << " correct ? [y]");
    std::string a;
    if (!read_answer(ctx, a)) return false;
    if (!is_answer(a, "n")) return true;
  }
}

// A readable FEFF record settles the three values without a question; otherwise they are typed and
// confirmed. False when the user left.
bool ask_reference(Context& ctx, const DataSet& set, RefValues& r) {
  auto& con = ctx.con;
  FeffRecord rec;
  if (read_feff_record(set.history(slot::import_record), rec).ok()) {
    r = {rec.n, rec.r, rec.sig2};
    con.line("input parameter of reference");
    con.free_line(FreeLine() << "n= " << r.n << " r/A = " << r.r << " s**2/A**2 = " << r.s2);
    return true;
  }
  for (;;) {
    if (!read_numbers(ctx, "coordination number of reference: ", r.n) ||
        !read_numbers(ctx, "coordination distance of reference [A]: ", r.r) ||
        !read_numbers(ctx, "debye waller factor of reference [A**2]: ", r.s2))
      return false;
    con.free_line(FreeLine() << "are n= " << r.n << " r/A = " << r.r << " s**2/A**2 = " << r.s2 << " correct ? [y]");
    std::string a;
    if (!read_answer(ctx, a)) return false;
    if (!is_answer(a, "n")) return true;
  }
}

// Cumulant form: n exp(2/3 c4 k^4 - 2 s2 k^2) sin(2 r k - 4/3 c3 k^3). There is no 1/(k r^2)
// factor, which matches the scale reduce gives the data. With s2 = 0.005 and c4 = 0 at k = 10 the
// damping is exp(-1) = 0.37.
float model_chi(const Unknown& u, float k) {
  const float k2 = k * k;
  return u.n * std::exp(0.6666667f * u.c4 * k2 * k2 - 2.0f * u.s2 * k2) *
         std::sin(2.0f * u.r * k - 1.3333334f * u.c3 * k2 * k);
}

// Index of the first of the n values that is not finite; n when all are.
int first_not_finite(const std::vector<float>& v, int n) {
  int i = 0;
  while (i < n && std::isfinite(v[i])) ++i;
  return i;
}

void not_finite_message(common::Console& con, float k) {
  con.free_line(FreeLine() << "SPLICE ERROR: the reconstructed chi is not finite from k= " << k
                           << " on (c4 or s**2 too large)");
}

// Data as the command found them: k, amplitude, phase.
struct Entry {
  std::vector<float> x, u, v;
  int n() const { return static_cast<int>(x.size()); }
};

// The reduced chi by grid index into y; y and u are 0.0 outside the common range.
void reduce(DataSet& ds, const Entry& data, const DataSet& ref, const std::vector<float>& grid, const Unknown& u,
            const RefValues& rv) {
  const int nd = data.n(), nr = ref.npts;
  // Grid positions count from 1 here. If jlo comes out above jhi, every row of y and u is set to
  // 0.0.
  const int jhi = std::min(locate(grid.data(), NDIM, data.x[nd - 1]), locate(grid.data(), NDIM, ref.x[nr - 1]));
  const int jlo = std::max({locate(grid.data(), NDIM, data.x[0]), locate(grid.data(), NDIM, ref.x[0]), 1});
  for (int i = 1; i <= NDIM; ++i) {
    if (i < jlo || i > jhi) {
      ds.y[i - 1] = 0.0f;
      ds.u[i - 1] = 0.0f;
      continue;
    }
    const float k = grid[i - 1];
    const float a = approx(data.x.data(), data.u.data(), nd, k);
    const float phi = approx(data.x.data(), data.v.data(), nd, k);
    const float aref = approx(ref.x.data(), ref.u.data(), nr, k);
    const float phiref = approx(ref.x.data(), ref.v.data(), nr, k);
    // R squared takes the 1/R**2 fall-off out of the amplitudes, and w is the reference's N with
    // its damping, so q / w belongs to one undamped neighbour. With u.r = 2, a = 0.1, rv.r = 2,
    // aref = 0.2, rv.n = 4 and rv.s2 = 0: d = 0.4, q = 0.8, w = 4, and d / (q / w) is 2.
    const float d = u.r * a * u.r;
    const float q = rv.r * aref * rv.r;
    const float w = std::exp(-(2.0f * rv.s2 * k * k)) * rv.n;
    // The formula below divides by k, q and w. k is 0 on the first grid row, q vanishes with the
    // reference distance or amplitude, and w with N = 0 or very strong damping.
    if (std::fabs(k) < TINY || std::fabs(q) < TINY || std::fabs(w) < TINY) {
      ds.y[i - 1] = 0.0f;
      continue;
    }
    // Taking 2kR off the reference phase leaves the part not due to its distance, which is then
    // subtracted from the data phase before the energy shift is added.
    ds.y[i - 1] = (d / (q / w)) * std::sin((phi - (phiref - 2.0f * k * rv.r)) + C_E * u.e0 * u.r / k);
  }
}

}  // namespace

Outcome splice(Context& ctx, SpliceState& st, DataSet& ds) {
  auto& con = ctx.con;
  auto leave = [&] {
    con.line("SPLICE: exit");
    return Outcome::left;
  };
  con.line();
  con.line("splice reconstruction of the distribution");
  con.line(" by fourier sine transform");
  std::vector<float> work(2 * NDIM + 2, 0.0f);
  // The steps below write NDIM values into the columns of ds, so a smaller set is refused too.
  if (ds.ndim < NDIM || ds.npts < 2) return refuse(ctx, "SPLICE ERROR: fewer than 2 data");

  DataSet ref(NDIM);
  const Outcome read =
      read_reference(ctx, ref, "input reference data (.ksp)", false, "SPLICE ERROR: no reference data read");
  // The reader fills the set's error column with the reference's.
  std::copy(ref.err.begin(), ref.err.begin() + NDIM, ds.err.begin());
  if (read != Outcome::taken) return leave();

  const int rows = std::min(ds.npts, NDIM);
  // A copy, because reduce writes into ds.y and may run again with other parameters; each round
  // has to start from the same amplitude and phase.
  const Entry data{
      {ds.x.begin(), ds.x.begin() + rows}, {ds.u.begin(), ds.u.begin() + rows}, {ds.v.begin(), ds.v.begin() + rows}};
  const float dk = grid_step();
  std::vector<float> grid(NDIM), chim(NDIM);
  for (int i = 0; i < NDIM; ++i) grid[i] = static_cast<float>(i) * dk;

  Unknown unk;
  RefValues rv;
  std::string a;
  for (;;) {
    std::fill(ds.err.begin(), ds.err.begin() + NDIM, 1.0f);
    if (!ask_unknown(ctx, unk) || !ask_reference(ctx, ref, rv)) return leave();
    con.line();
    con.line("reduce and reconstruct chi ");
    con.line();
    // With s2 = 0, c4 = 0.001 at k = 20 gives an exponent of 0.667 * 0.001 * 160000 = 107, beyond
    // the 88 or so at which a float exp overflows.
    for (int i = 0; i < NDIM; ++i) chim[i] = model_chi(unk, grid[i]);
    // A large c4 makes the model grow as exp(k^4): refused before it is shown or used.
    if (const int bad = first_not_finite(chim, rows); bad < rows) {
      not_finite_message(con, grid[bad]);
      continue;
    }
    reduce(ds, data, ref, grid, unk, rv);
    kgraph(ctx, rows, grid.data(), chim.data(), ds.y.data(), ds.v.data(), ds.err.data(),
           {"k*A\x81", "k*chi(reconstructed)", "k*chi(data,reduced)", "", ""});
    fpause(ctx, "graphics!");
    con.line();
    con.line("are reduction parameters correct ? [y]");
    if (!read_answer(ctx, a)) return leave();
    if (!is_answer(a, "n")) break;
  }

  con.line();
  float ks = 0.0f;
  for (;;) {
    if (!read_numbers(ctx, "splice point (k below which reconstructed chi is used):", ks)) return leave();
    // Counts the grid points that will take the model. The earlier check covered only the first
    // rows points, and ks may lie beyond them. With a step of 0.5, ks = 2.0 gives below = 4; ks =
    // 0 gives 0 and uses no model value.
    int below = 0;
    while (below < NDIM && grid[below] < ks) ++below;
    const int bad = first_not_finite(chim, below);
    if (bad == below) break;
    not_finite_message(con, grid[bad]);
  }
  int top = 0;
  while (top < NDIM && grid[top] <= 16.0f) ++top;  // 1-based index of the last k <= 16
  // Searches downward from k = 16 for a sign change of the reduced data, where a cut to zero makes
  // a small jump. The upper point of the pair becomes kmax: 0.2 at 15.0 and -0.1 at 15.5 give
  // 15.5. A product of 0.0 does not count, so the zero rows outside the common range are passed
  // over.
  for (int i = top; i >= 2; --i) {
    if (ds.y[i - 2] * ds.y[i - 1] < 0.0f) {
      st.kmax = grid[i - 1];
      break;
    }
  }
  for (;;) {
    con.line();
    con.free_line(FreeLine() << "is kmax= " << st.kmax << " correct for fourier transform ? [y]");
    con.line();
    if (!read_answer(ctx, a)) return leave();
    if (!is_answer(a, "n")) break;
    if (!read_numbers(ctx, "kmax for fourier transform:", st.kmax)) return leave();
  }

  for (int i = 0; i < NDIM; ++i) {
    const float k = grid[i];
    // With ks = 3 and kmax = 15 the model is used below 3, the data from 3 up to but not including
    // 15, and 0.0 from 15 on. If ks is above kmax, the model runs on to ks.
    work[i] = k < ks ? chim[i] : k < st.kmax ? ds.y[i] : 0.0f;
  }
  kgraph(ctx, rows, grid.data(), work.data(), ds.y.data(), chim.data(), ds.err.data(),
         {"k*A\x81", "k*chi(spliced)", "k*chi(data,reduced)", "k*chi(reconstructed)", ""});
  fpause(ctx, "graphics!");
  // Saved now because sinft replaces the spliced curve in work with its transform.
  std::copy(work.begin(), work.begin() + NDIM, ds.u.begin());
  std::fill(ds.v.begin(), ds.v.begin() + NDIM, 0.0f);

  con.line();
  con.line("fourier sine transform of reconstructed distribution");
  sinft(NDIM, work.data());
  const float scale = 0.5f * std::sqrt(FT_PI) * dk;
  // The phase is 2kr, so transform value m belongs to r = m pi / (2 NDIM dk), and two neighbouring
  // values make one step dr. A dk of 0.05 with NDIM = 2048 would give dr = 0.0307.
  const float dr = FT_PI / (dk * static_cast<float>(NDIM));
  for (int j = 0; j < N_OUT; ++j) {
    const float f1 = work[2 * j], f2 = work[2 * j + 1];
    ds.x[j] = dr * static_cast<float>(j);
    // The factor dr makes y the amount within one step, so the running sum below needs no step
    // width.
    ds.y[j] = std::sqrt(f1 * f1 + f2 * f2) * dr * scale;
  }
  ds.npts = N_OUT;
  // Running integral with the weights 1, 4, 1 over six.
  float sum = 0.0f;
  ds.u[0] = 0.0f;
  // An isolated y of 6 adds 1, 4 and 1 on three successive rows, 6 in all. The last row has no
  // right neighbour and repeats the one before it.
  for (int j = 1; j < N_OUT - 1; ++j) {
    sum += (ds.y[j - 1] + 4.0f * ds.y[j] + ds.y[j + 1]) / 6.0f;
    ds.u[j] = sum;
  }
  ds.u[N_OUT - 1] = ds.u[N_OUT - 2];
  kgraph(ctx, N_OUT, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(),
         {"r/A\x81", "distribution(Pdr)", "integral{Pdr}", "", ""});
  fpause(ctx, "graphics!");
  return Outcome::taken;
}

}  // namespace orvo

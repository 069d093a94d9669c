// "an": shells whose distances follow a weighted exponential convoluted with a
// Gaussian, fitted in closed form, and their distribution tabulated.
#include <cmath>

#include "common/freefmt.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/fitmodels.h"
#include "orvo/exafs/structfit.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;

// Sums the shells into y_out: each takes its reference amplitude and phase from aux, rescaled to
// the shell's N, R, s2 and E, then damped and shifted by the Fourier transform of a gamma
// distribution of order m + 1. A shell owns five entries of p and con and two of each aux row.
// With parameters equal to the reference and no asymmetry or E, it gives t[0] * sin(t[1]).
void andfun(int npts, int np, int, int ld, int, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string& fitname) {
  // The power arrives as the third character of the fit name: "an2 ..." gives m = 2, order 3 and
  // exponent -1.5.
  const int m = fitname.size() > 2 ? fitname[2] - '0' : 0;
  const float order = static_cast<float>(m + 1);
  const float exponent = -order / 2.0f;
  for (int i = 0; i < npts; ++i) y_out[i] = 0.0f;
  const int n = np / 5;
  for (int s = 0; s < n; ++s) {
    const float* q = p + 5 * s;
    const float* c = con + 5 * s;
    const float r = q[1];
    if (r == 0.0f) continue;
    const float amp = (q[0] * c[1] * c[1]) / (r * c[0] * r);
    const float asym = std::fabs(q[3]);
    for (int i = 0; i < npts; ++i) {
      const float k = x[i];
      if (k == 0.0f) continue;
      const float* t = aux + static_cast<std::size_t>(i) * ld + 2 * s;
      const float ka = 2.0f * k * asym;
      // Subtracting ka from atan(ka) moves the origin from the onset of the distribution to its
      // mean, so R is the mean distance. The E term is the first-order change of 2kR under an
      // energy shift.
      const float phase = t[1] + 2.0f * k * (r - c[1]) - C_ENERGY * q[4] * r / k + order * (std::atan(ka) - ka);
      y_out[i] = y_out[i] + amp * t[0] * std::exp(2.0f * k * k * (c[2] - q[2])) * std::pow(1.0f + ka * ka, exponent) *
                                std::sin(phase);
    }
  }
}

// Tabulates the shells' gamma densities on a 0.01 A grid with their running sum; s2 and E do not
// enter.
DistributionTable analytical_distribution(int nsh, const float* p, int m) {
  constexpr int N = DistributionTable::ROWS;
  constexpr float STEP = 0.01f;
  DistributionTable t;
  t.r.assign(N, 0.0f);
  t.pdr.assign(N, 0.0f);
  t.integral.assign(N, 0.0f);
  for (int j = 0; j < N; ++j) t.r[j] = STEP * static_cast<float>(j);
  float factorial = 1.0f;
  for (int i = 2; i <= m; ++i) factorial = factorial * static_cast<float>(i);
  const float c = 1.0f / factorial;
  const float order = static_cast<float>(m + 1);
  for (int s = 0; s < nsh; ++s) {
    const float n = std::fabs(p[5 * s]), r = p[5 * s + 1], a = std::fabs(p[5 * s + 3]);
    // The mean lies order * a above the onset: R = 2.5, a = 0.02 and m = 2 start at 2.44.
    const float r0 = r - a * order;
    if (a != 0.0f) {
      const float norm = n * std::pow(a, -order) * c;
      for (int j = 0; j < N; ++j)
        if (t.r[j] > r0) t.pdr[j] += norm * std::pow(t.r[j] - r0, static_cast<float>(m)) * std::exp(-(t.r[j] - r0) / a);
      continue;
    }
    // A single distance: its neighbours share it so that the table keeps N and R.
    const float at = r / STEP;
    // Negated so that NaN is skipped too, along with distances outside the table.
    if (!(at >= 0.0f && at <= static_cast<float>(N - 1))) continue;
    // Capped so that row j + 1 exists even at the table's end. R = 2.503 gives j = 250 and w of
    // about 0.3, splitting N 0.7 to 0.3.
    const int j = std::min(static_cast<int>(at), N - 2);
    const float w = at - static_cast<float>(j);
    t.pdr[j] += n * (1.0f - w) / STEP;
    t.pdr[j + 1] += n * w / STEP;
  }
  // Turns density into atoms per row, which also cancels the division by STEP above.
  for (float& v : t.pdr) v = STEP * v;
  float sum = 0.0f;
  for (int j = 1; j < N - 1; ++j) {
    // Simpson weights over two steps, halved because neighbouring intervals overlap; the step
    // width is already in pdr.
    sum = sum + (t.pdr[j - 1] + 4.0f * t.pdr[j] + t.pdr[j + 1]) / 6.0f;
    t.integral[j] = sum;
  }
  t.integral[0] = 0.0f;
  t.integral[N - 1] = t.integral[N - 2];
  return t;
}

namespace {

// The exponent of the distribution, 0 to 2.
Outcome ask_exponent(StructFit& f, int& m) {
  auto& con = f.ctx.con;
  m = 2;
  for (;;) {
    con.line("power of wheighted exponential used in");
    bool change = false;
    if (!f.ask(FreeLine() << "distribution function [0-2]: " << m << " correct [y] ?", "n", change))
      return Outcome::left;
    if (!change) return Outcome::taken;
    for (;;) {
      // A valid number goes back to the outer loop to be confirmed.
      if (!read_numbers(f.ctx, "power of wheighted exponential [0-2]: ", m)) return f.leave();
      // The digit names the fit, its types and its files; m! needs m >= 0.
      if (m >= 0 && m <= 2) break;
      f.error("the power must be 0, 1 or 2");
    }
  }
}

Outcome distribution(StructFit& f, int m) {
  auto& con = f.ctx.con;
  DataSet& ds = f.ds;
  con.line();
  con.line("calculation of distribution function");
  con.line();
  ds.set_stem(f.stem);
  ds.npts = f.nsel;
  const DistributionTable t = analytical_distribution(f.nsh, f.p.data(), m);
  const std::string type = "ad" + std::to_string(m);
  kgraph(f.ctx, DistributionTable::ROWS, t.r.data(), t.pdr.data(), t.integral.data(), t.r.data(), t.r.data(),
         {"r/A\x81", "distribution(Pdr)", "integral{Pdr}", "", ""});
  fpause(f.ctx, "graphics!");
  ds.set_type(type);
  ds.ncol = 3;
  bool no = false;
  if (!f.ask(FreeLine() << "save distribution [y] ?", "n", no)) return Outcome::left;
  if (!no &&
      save_columns(f, DistributionTable::ROWS, {t.r.data(), t.pdr.data(), t.integral.data(), t.r.data(), t.r.data()},
                   {"r/A\x81", "distribution_function", "integral_distribution", "", ""}, type) == Outcome::left)
    return Outcome::left;
  ds.ncol = 4;
  return Outcome::taken;
}

}  // namespace

Outcome andfit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds) {
  ctx.con.line("analytical distribution fit with wheighted exponential");
  ctx.con.line("convoluted with a gaussian");
  StructFit f(ctx, fs, ft, ds, "ANDFIT", 12);
  int m = 2;
  ShellFit sf;
  sf.shell_line = "number of shells: maximum: 6, recommended: ";
  sf.shell_prompt = "(for 5 free parameters/shell): ";
  sf.max_shells = 6;
  sf.recommended = [](const StructFit& fit) { return fit.nind / 5; };
  // The order must match the offsets 0 to 4 read by andfun and analytical_distribution. Asymmetry
  // starts above zero because the model's slope in it vanishes there.
  sf.parameters = [](StructFit& fit, int n) {
    for (int i = 1; i <= n; ++i) {
      fit.add_parameter("N(", i, ")", 6.0f);
      fit.add_parameter("R(", i, ") /A", 2.0f);
      fit.add_parameter("s2(", i, ") /A2", 0.0f);
      fit.add_parameter("asymmetry(", i, ") /A\x81", 0.01f);
      fit.add_parameter("E(", i, ") /eV", 0.0f);
    }
  };
  // Shells count from 1 here: shell 3 has its N at index 10.
  sf.n_at = [](int i) { return 5 * (i - 1); };
  sf.model = fit_model_fn(andfun);
  sf.fitname = "analytical dis. fit ";
  // Captures m and sf by reference: the chosen digit goes into the fit name that andfun parses,
  // and after_fit reads the same m.
  sf.after_references = [&](StructFit& fit) {
    if (ask_exponent(fit, m) == Outcome::left) return Outcome::left;
    const std::string digit = std::to_string(m);
    sf.fitname = "an" + digit + " analyt.dist. fit";
    sf.fit_type = "af" + digit;
    sf.residual_type = "ar" + digit;
    return Outcome::taken;
  };
  sf.after_fit = [&](StructFit& fit) { return distribution(fit, m); };
  return run_shell_fit(f, sf);
}

}  // namespace orvo

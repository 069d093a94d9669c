// "ge": the shell fit with third and fourth cumulants and, on request, a Seah-Dench
// mean free path common to all shells.
#include <cmath>

#include "orvo/exafs/cumulant.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/fitmodels.h"
#include "orvo/exafs/structfit.h"

namespace orvo {

// Adds one damped sine per shell to y_out. Each shell is described relative to its reference: the
// table gives magnitude and phase, and the parameters enter as ratios or differences against con.
void genfun(int npts, int np, int, int ld, int, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string& fitname) {
  const bool mfp = fitname.compare(0, 3, "mea") == 0;
  for (int m = 0; m < npts; ++m) y_out[m] = 0.0f;
  // The three mean free path parameters come off before dividing: np = 27 gives (27 - 3) / 6 = 4
  // shells.
  const int n = mfp ? (np - 3) / 6 : np / 6;
  const int first = mfp ? 3 : 0;
  for (int s = 0; s < n; ++s) {
    const int j = first + 6 * s;
    const float* q = p + j;
    const float* c = con + j;
    const float r = q[1];
    if (r == 0.0f) continue;
    // N R0^2 / (N0 R^2), with N0 and R0 from con: N = 6 at 2.1 against a reference of 12 at 2.0
    // gives 24 / 52.92 = 0.45.
    const float a = (q[0] * c[1] * c[1]) / (r * c[0] * r);
    // Only the difference in s2 acts, so a shell as disordered as its reference gets no extra
    // damping from it.
    const float d = 2.0f * (c[2] - q[2]);
    const float b = 0.6666667f * q[5];
    const float dr = r - c[1];
    const float e = -(C_ENERGY * q[3] * r);
    const float f3 = -1.3333334f * q[4];
    for (int m = 0; m < npts; ++m) {
      const float k = x[m];
      if (k == 0.0f) continue;
      // The cast comes before the product, so that the row offset is not computed in int.
      const float* t = aux + static_cast<std::size_t>(m) * ld + 2 * s;
      const float k2 = k * k;
      const float phase = e / k + (2.0f * k * dr + t[1]) + f3 * (k2 * k);
      const float damping = std::exp(d * k2 + b * (k2 * k2));
      float term = a * t[0] * damping * std::sin(phase);
      // seah_dench reads eta, xi and the power from the front of p, which is why they precede the
      // shells.
      if (mfp) term = term * std::exp(-2.0f / seah_dench(p, k) * r);
      y_out[m] = y_out[m] + term;
    }
  }
}

Outcome genfit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds) {
  auto& con = ctx.con;
  con.line("general semi empirical EXAFS fit");
  con.line();
  con.line("include mean free path (Seah and Dench) ? [n]");
  std::string a;
  if (!read_answer(ctx, a)) {
    con.line("GENFIT: exit");
    return Outcome::left;
  }
  const bool mfp = is_answer(a, "y");
  StructFit f(ctx, fs, ft, ds, "GENFIT", 10);
  ShellFit sf;
  sf.shell_line = mfp ? "number of shells: maximum: 4, recommended: " : "number of shells: maximum: 5, recommended: ";
  sf.shell_prompt = mfp ? "(for 6 free parameters/shell +3 ): " : "(for 6 free parameters/shell): ";
  sf.max_shells = mfp ? 4 : 5;
  // Integer division rounds down: 20 independent points recommend 2 shells with the mean free path
  // and 3 without.
  sf.recommended = [mfp](const StructFit& fit) { return mfp ? (fit.nind - 3) / 6 : fit.nind / 6; };
  sf.parameters = [mfp](StructFit& fit, int n) {
    if (mfp) {
      fit.add_parameter("eta(mfp)", 0, "", 0.53f);
      fit.add_parameter("xi(mfp)", 0, "", 3.913f);
      fit.add_parameter("power(mfp)", 0, "", 1.5f);
    }
    // The order is the one genfun indexes as q[0] to q[5]; changing it here alone would feed the
    // model the wrong values.
    for (int i = 1; i <= n; ++i) {
      fit.add_parameter("N(", i, ")", 0.0f);
      fit.add_parameter("R(", i, ") /\x81", 0.0f);  // one unit: the Angstrom byte 0x81
      fit.add_parameter("s2(", i, ") /A2", 0.0f);
      fit.add_parameter("E(", i, ") /eV", 0.0f);
      fit.add_parameter("c3(", i, ") /A3", 1.0e-6f);
      fit.add_parameter("c4(", i, ") /A4", 1.0e-6f);
    }
  };
  // Index of a shell's N, the same offset genfun uses: shell 2 starts at 9 with the mean free path
  // and at 6 without.
  sf.n_at = [mfp](int i) { return (mfp ? 3 : 0) + 6 * (i - 1); };
  sf.model = fit_model_fn(genfun);
  sf.fitname = mfp ? "mean free path gener" : "general exafs empiri";
  // The name also steers the model: genfun looks for "mea" at its start. The types derived from it
  // are "mea" and "mer", or "gen" and "ger".
  sf.fit_type = sf.fitname.substr(0, 3);
  sf.residual_type = sf.fitname.substr(0, 2) + "r";
  return run_shell_fit(f, sf);
}

}  // namespace orvo

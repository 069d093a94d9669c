// "st": the shell fit, up to seven shells scaled and shifted from their references.
#include <cmath>

#include "orvo/exafs/exafs.h"
#include "orvo/exafs/fitmodels.h"
#include "orvo/exafs/structfit.h"

namespace orvo {

// Adds up one damped sine per shell. p and con are cut into blocks of four per shell, while row m
// of aux holds a pair per shell: for s = 1 the pair is aux[m * ld + 2] and aux[m * ld + 3].
void exafun(int npts, int np, int, int ld, int, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string&) {
  for (int m = 0; m < npts; ++m) y_out[m] = 0.0f;
  const int n = np / 4;
  for (int s = 0; s < n; ++s) {
    const float* q = p + 4 * s;
    const float* c = con + 4 * s;
    const float nn = q[0], r = q[1], s2 = q[2], e0 = q[3];
    // The amplitude divides by r twice, so a shell at distance 0 adds nothing.
    if (r == 0.0f) continue;
    // With nn = c[0] and r = c[1] this is 1, and the amplitude in t[0] passes unscaled.
    const float a = (nn * c[1] * c[1]) / (r * c[0] * r);
    const float d = c[2] - s2;
    const float dr = r - c[1];
    const float e = -(C_ENERGY * e0 * r);
    for (int m = 0; m < npts; ++m) {
      const float k = x[m];
      // e / k would divide by zero; the point keeps the 0 set above.
      if (k == 0.0f) continue;
      const float* t = aux + static_cast<std::size_t>(m) * ld + 2 * s;
      y_out[m] = y_out[m] + a * t[0] * std::exp(2.0f * k * k * d) * std::sin(e / k + (2.0f * k * dr + t[1]));
    }
  }
}

Outcome exafit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds) {
  ctx.con.line("semi empirical EXAFS fit");
  StructFit f(ctx, fs, ft, ds, "EXAFIT", 14);
  ShellFit sf;
  sf.shell_line = "number of shells: maximum: 7, recommended: ";
  sf.shell_prompt = "(for 4 free parameters/shell): ";
  sf.max_shells = 7;
  sf.recommended = [](const StructFit& fit) { return fit.nind / 4; };
  sf.parameters = [](StructFit& fit, int n) {
    for (int i = 1; i <= n; ++i) {
      fit.add_parameter("N(", i, ")", 0.0f);
      fit.add_parameter("R(", i, ") /A \x81", 0.0f);
      fit.add_parameter("s2(", i, ") /A2", 0.0f);
      fit.add_parameter("E(", i, ") /eV", 0.0f);
    }
  };
  // Must match the four parameters added per shell: shell 3 starts at index 8.
  sf.n_at = [](int i) { return 4 * (i - 1); };
  sf.model = fit_model_fn(exafun);
  sf.fitname = "exafs semi empirical";
  sf.fit_type = "exa";
  sf.residual_type = "exr";
  return run_shell_fit(f, sf);
}

}  // namespace orvo

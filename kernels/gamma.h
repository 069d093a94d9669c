// Log-gamma and the regularised incomplete gamma function: 4-byte results, the
// log-gamma sum in 8-byte reals inside. A fault (arguments out of range, an iteration
// limit reached) goes to the caller's report, to be told in its own words; the work
// goes on.
#pragma once
#include <functional>
#include <ostream>

namespace kernels {

enum class GammaFault {
  bad_arguments,   // x < 0 or a <= 0 in gammq
  negative_x,      // x < 0 in the series
  series_limit,    // the series not converged in 100 terms
  fraction_limit,  // the continued fraction not converged in 100 steps
};
using GammaReport = std::function<void(GammaFault)>;

// ln Gamma(x) for x > 0; no check of the argument.
float gammln(float x);
// Q(a, x) = 1 - P(a, x), the regularised upper incomplete gamma function.
float gammq(float a, float x, const GammaReport& report);
// P(a, x) by its series (at most 100 terms); gln := gammln(a).
void gser(float& result, float a, float x, float& gln, const GammaReport& report);
// Q(a, x) by its continued fraction (at most 100 steps); gln := gammln(a).
void gcf(float& result, float a, float x, float& gln, const GammaReport& report);

// Each fault as one screen line on out, a blank then the text (" GSER ERROR: x < 0").
GammaReport fault_lines(std::ostream& out);
inline float gammq(float a, float x, std::ostream& out) { return gammq(a, x, fault_lines(out)); }
inline void gser(float& result, float a, float x, float& gln, std::ostream& out) {
  gser(result, a, x, gln, fault_lines(out));
}
inline void gcf(float& result, float a, float x, float& gln, std::ostream& out) {
  gcf(result, a, x, gln, fault_lines(out));
}

}  // namespace kernels

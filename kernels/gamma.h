// Log-gamma and the regularised incomplete gamma function: 4-byte results, the
// log-gamma sum in 8-byte reals inside. Messages (iteration limits) are one screen line,
// a blank then the text, on the stream given; the work goes on.
#pragma once
#include <ostream>

namespace kernels {

// ln Gamma(x) for x > 0; no check of the argument.
float gammln(float x);
// Q(a, x) = 1 - P(a, x), the regularised upper incomplete gamma function.
float gammq(float a, float x, std::ostream& out);
// P(a, x) by its series (at most 100 terms); gln := gammln(a).
void gser(float& result, float a, float x, float& gln, std::ostream& out);
// Q(a, x) by its continued fraction (at most 100 steps); gln := gammln(a).
void gcf(float& result, float a, float x, float& gln, std::ostream& out);

}  // namespace kernels

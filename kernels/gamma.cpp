// Log-gamma (Lanczos, six terms) and the regularised incomplete gamma function.
#include <cmath>

#include "kernels/gamma.h"

namespace kernels {

namespace {
constexpr int itmax = 100;
constexpr float eps = 3.0e-7f;
}  // namespace

// Works on y = x - 1, so the six divisors in the loop are x, x + 1, up to x + 5; for x = 1 they
// run from 1 to 6. The terms alternate in sign and partly cancel, so the sum needs the digits of a
// double.
float gammln(float x) {
  static constexpr double cof[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.120858003e-2, -0.536382e-5};
  double y = static_cast<double>(x) - 1.0;
  double t = y + 5.5;
  t = (y + 0.5) * std::log(t) - t;
  double s = 1.0;
  for (double c : cof) {
    y += 1.0;
    s += c / y;
  }
  return static_cast<float>(t + std::log(2.50662827465 * s));
}

void gser(float& result, float a, float x, float& gln, const GammaReport& report) {
  gln = gammln(a);
  // gln is already set here, so the caller has it on this early return too. x = 0 must leave
  // before log(x) below.
  if (x <= 0.0f) {
    if (x < 0.0f) report(GammaFault::negative_x);
    result = 0.0f;
    return;
  }
  float s = 1.0f / a;
  float term = s;
  float b = a;
  bool done = false;
  for (int n = 1; n <= itmax && !done; ++n) {
    b += 1.0f;
    // With a = 1 and x = 1 the sum runs 1, 1.5, 1.667, towards e - 1.
    term = term * x / b;
    s += term;
    done = std::fabs(term) < std::fabs(s) * eps;
  }
  if (!done) report(GammaFault::series_limit);
  result = s * std::exp(a * std::log(x) - x - gln);
}

void gcf(float& result, float a, float x, float& gln, const GammaReport& report) {
  gln = gammln(a);
  float g = 0.0f;
  float gold = 0.0f;
  float a0 = 1.0f, a1 = x, b0 = 0.0f, b1 = 1.0f, fac = 1.0f;
  bool done = false;
  for (int n = 1; n <= itmax && !done; ++n) {
    const float an = static_cast<float>(n);
    const float d = an - a;
    a0 = (a1 + a0 * d) * fac;
    b0 = (b1 + b0 * d) * fac;
    const float e = an * fac;
    a1 = x * a0 + e * a1;
    b1 = x * b0 + e * b1;
    // fac rescales both pairs by 1/a1, which keeps them in float range and leaves the ratio b1/a1
    // unchanged. A step with a1 = 0 keeps the old fac and makes no convergence test.
    if (a1 != 0.0f) {
      fac = 1.0f / a1;
      g = b1 * fac;
      done = std::fabs((g - gold) / g) < eps;
      gold = g;
    }
  }
  if (!done) report(GammaFault::fraction_limit);
  result = std::exp(a * std::log(x) - x - gln) * g;
}

float gammq(float a, float x, const GammaReport& report) {
  // The report does not end the call: x = -1 with a = 2 goes on to gser, which reports negative_x
  // as well and gives 0, so 1 is returned.
  if (x < 0.0f || a <= 0.0f) report(GammaFault::bad_arguments);
  float r = 0.0f;
  float gln = 0.0f;
  if (x < a + 1.0f) {
    gser(r, a, x, gln, report);
    return 1.0f - r;
  }
  gcf(r, a, x, gln, report);
  return r;
}

GammaReport fault_lines(std::ostream& out) {
  // The stream is captured by reference and must outlive the returned function.
  return [&out](GammaFault f) {
    switch (f) {
      case GammaFault::bad_arguments:
        out << " GAMMQ ERROR\n";
        break;
      case GammaFault::negative_x:
        out << " GSER ERROR: x < 0\n";
        break;
      case GammaFault::series_limit:
        out << " GSER ERROR: a too large, itmax too small\n";
        break;
      case GammaFault::fraction_limit:
        out << " GCF ERROR: a too large, itmax too small\n";
        break;
    }
  };
}

}  // namespace kernels

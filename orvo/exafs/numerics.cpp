/*
 * Numeric helpers without state: a Bessel function, the two window shapes used on k and r ranges,
 * and a table search.
 */
#include "orvo/exafs/numerics.h"

#include <cmath>

namespace orvo {

// A polynomial below 3.75; above it, a series in 3.75/|x| scaled by exp(|x|)/sqrt(|x|).
float bessi0(float x) {
  float ax = std::fabs(x);
  if (ax < 3.75f) {
    float t4 = x / 3.75f;
    double t = t4 * t4;
    return static_cast<float>(
        1.0 + t * (3.5156229 +
                   t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  double t = 3.75f / ax;
  float scale = std::exp(ax) / std::sqrt(ax);
  double poly =
      0.39894228 +
      t * (0.01328592 +
           t * (0.00225319 +
                t * (-0.00157565 +
                     t * (0.00916281 +
                          t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return static_cast<float>(scale * poly);
}

// 1 at the centre and 0 from the limits outward. A beta near 0 gives a square window.
float kaibes(float xmin, float xmax, float beta, float x) {
  if (!(x > xmin && x < xmax)) return 0.0f;
  if (std::fabs(beta) < 1e-10f) return 1.0f;
  float c = 0.5f * (xmax + xmin);
  float h = 0.5f * (xmin - xmax);
  float t = (x - c) / h;
  return bessi0(beta * std::sqrt(1.0f - t * t)) / bessi0(beta);
}

// Limits 2 and 12 with a fraction of 0.1 taper over 2 to 2.5 and 11.5 to 12. At fraction 0 the
// tapers are empty, so their divisions are not reached.
float hansq(float xmin, float xmax, float frac, float x) {
  const float h = 1.5707964f;
  float a = xmin, b = xmax;
  float c = a + 0.5f * (b - a) * frac;
  float d = b - 0.5f * (b - a) * frac;
  if (a < x && x < c) {
    float s = std::sin((x - a) * h / (c - a));
    return s * s;
  }
  if (c <= x && x <= d) return 1.0f;
  if (d < x && x < b) {
    float s = std::cos((x - d) * h / (b - d));
    return s * s;
  }
  return 0.0f;
}

// Bisects an ascending table for the number of entries not above x0: 2 in {1, 2, 3} gives 2, and
// 0.5 gives 0.
int locat(double x0, int n, const double* table) {
  int lo = 0, hi = n + 1;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (table[mid - 1] > x0)
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

}  // namespace orvo

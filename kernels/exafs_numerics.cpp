/*
 * Computes window weights, table lookups and phase shifts from the arguments alone. kaibes is a
 * ratio of two bessi0 values, and lint_table takes its interval from locat.
 */
#include "kernels/exafs_numerics.h"

#include <algorithm>
#include <cmath>

namespace kernels {

float bessi0(float x) {
  float ax = std::fabs(x);
  if (ax < 3.75f) {
    float t4 = x / 3.75f;
    double t = t4 * t4;
    return static_cast<float>(
        1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  double t = 3.75f / ax;
  float scale = std::exp(ax) / std::sqrt(ax);
  double poly =
      0.39894228 +
      t * (0.01328592 +
           t * (0.00225319 +
                t * (-0.00157565 +
                     t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return static_cast<float>(scale * poly);
}

float kaibes(float xmin, float xmax, float beta, float x) {
  // Negated so that an x that is not a number also gives 0.
  if (!(x > xmin && x < xmax)) return 0.0f;
  if (std::fabs(beta) < 1e-10f) return 1.0f;
  float c = 0.5f * (xmax + xmin);
  // h is negative, which does not matter because t is only used squared.
  float h = 0.5f * (xmin - xmax);
  float t = (x - c) / h;
  return bessi0(beta * std::sqrt(1.0f - t * t)) / bessi0(beta);
}

float hansq(float xmin, float xmax, float frac, float x) {
  const float h = 1.5707964f;
  float a = xmin, b = xmax;
  // Limits 0 and 4 with frac 0.5 give c = 1 and d = 3, and x = 0.5 gets sin^2(pi/4) = 0.5. With
  // frac 0 both ramps are empty, so their zero widths never divide.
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

int locat(double x0, int n, const double* table) {
  // Places 0 and n + 1 lie outside the table and are never read. For the table 1, 2, 4 and x0 = 2,
  // lo moves to 2, hi to 3, and 2 is returned.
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

bool lint_table(const double* xt, const double* yt, int n, double x0, double& y0) {
  // The clamp keeps both j - 1 and j inside the table; it needs n >= 2.
  int j = std::clamp(locat(x0, n, xt), 1, n - 1);
  double x1 = xt[j - 1], x2 = xt[j];
  if (x2 == x1) return false;
  y0 = yt[j - 1] + (yt[j] - yt[j - 1]) * (x0 - x1) / (x2 - x1);
  return true;
}

bool nearest_turn(double& ph, double ref) {
  const double pi = 3.1415927f, twopi = 2.0 * pi;
  double d = ph - ref;
  // Whole turns in the difference, rounded to the nearest: d = 7 gives m = 1, and d - twopi, about
  // 0.72, is chosen.
  double m = std::trunc((std::fabs(d) + pi) / twopi);
  const double c[3] = {d, d - twopi * m, d + twopi * m};
  double cmin = std::min({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])});
  // The last candidate within the tie tolerance wins.
  int chosen = -1;
  // Comparisons with a NaN are false, so chosen then stays -1.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(c[i]) - cmin <= 0.01) chosen = i;
  if (chosen < 0) return false;
  ph = ref + c[chosen];
  return true;
}

}  // namespace kernels

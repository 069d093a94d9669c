// Cubic spline through a table, and its evaluation.
#include <vector>

#include "common/console.h"
#include "orvo/fit/numerics.h"

namespace orvo {

// Solves the tridiagonal system for the second derivatives of a cubic spline: the forward sweep
// keeps its factors in y2 and its right-hand side in u, and the backward sweep turns y2 into the
// result. splint then takes the same x and y with that y2 to evaluate the curve. The x values must
// rise strictly, since their steps are divisors and splint finds the interval by bisection.
void spline(int n, const float* x, const float* y, float yp1, float ypn, float* y2) {
  if (n < 2) {
    // One point carries no curve; splint refuses such a table.
    if (n == 1) y2[0] = 0.0f;
    return;
  }
  std::vector<float> u(n, 0.0f);
  if (yp1 > natural_end_slope) {
    y2[0] = 0.0f;
    u[0] = 0.0f;
  } else {
    y2[0] = -0.5f;
    u[0] = (3.0f / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - yp1);
  }
  for (int i = 1; i < n - 1; ++i) {
    const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const float p = sig * y2[i - 1] + 2.0f;
    y2[i] = (sig - 1.0f) / p;
    u[i] = (6.0f * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                (x[i + 1] - x[i - 1]) -
            sig * u[i - 1]) /
           p;
  }
  float qn = 0.0f, un = 0.0f;
  if (!(ypn > natural_end_slope)) {
    qn = 0.5f;
    un = (3.0f / (x[n - 1] - x[n - 2])) * (ypn - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
  }
  y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0f);
  // Runs downward because y2[k] needs the finished y2[k + 1].
  for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

float splint(int n, const float* xa, const float* ya, const float* y2a, float x) {
  if (n < 2) throw common::RunStop{"SPLINT ERROR: bad xa input"};
  int klo = 0, khi = n - 1;
  // An x outside the table ends in the first or last interval, whose cubic is then carried on
  // beyond the end.
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    if (xa[k] > x)
      khi = k;
    else
      klo = k;
  }
  const float h = xa[khi] - xa[klo];
  if (h == 0.0f) throw common::RunStop{"SPLINT ERROR: bad xa input"};
  const float a = (xa[khi] - x) / h;
  const float b = (x - xa[klo]) / h;
  return a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0f;
}

}  // namespace orvo

/*
 * Fills, searches, interpolates and differentiates tables held in the caller's arrays, keeping no
 * state of its own. merge calls approx for each point, and approx does its own bisection before
 * handing the bracketing pair to lintpo.
 */
#include "kernels/numeric.h"

namespace kernels {

void initd(float* a, int n, float value) {
  for (int i = 0; i < n; ++i) a[i] = value;
}

int locate(const float* xx, int n, float x) {
  if (n < 1) return 0;
  // The limits 0 and n + 1 lie outside the table and are never read, as jm stays within 1 to n.
  int jl = 0, ju = n + 1;
  bool ascending = xx[n - 1] > xx[0];
  while (ju - jl >= 2) {
    int jm = (ju + jl) / 2;
    if ((x > xx[jm - 1]) != ascending)
      ju = jm;
    else
      jl = jm;
  }
  return jl;
}

float lintpo(float x1, float x2, float y1, float y2, float x) {
  // x1 and x2 must differ. a is the weight of y1: 1 at x1, 0 at x2.
  float a = (x2 - x) / (x2 - x1);
  float b = 1.0f - a;
  return b * y2 + a * y1;
}

float approx(const float* xa, const float* ya, int n, float x) {
  int jl = 0, ju = n + 1;
  while (ju - jl >= 2) {
    int jm = (ju + jl) / 2;
    if (x == xa[jm - 1]) return ya[jm - 1];
    if (x > xa[jm - 1])
      jl = jm;
    else
      ju = jm;
  }
  if (jl == 0 || jl >= n) return 0.0f;
  return lintpo(xa[jl - 1], xa[jl], ya[jl - 1], ya[jl], x);
}

void merge(const float* xs, float* ys, int n, const float* xt, const float* yt, int m) {
  for (int i = 0; i < n; ++i) ys[i] = ys[i] + approx(xt, yt, m, xs[i]);
}

void deriv(const float* x, const float* y, int n, float* d) {
  if (n < 1) return;
  if (n == 1) {
    d[0] = 0.0f;
    return;
  }
  if (n == 2) {
    float dx = x[1] - x[0];
    d[0] = d[1] = dx != 0.0f ? (y[1] - y[0]) / dx : 0.0f;
    return;
  }
  for (int i = 1; i < n - 1; ++i) {
    // Points sharing one abscissa get slope 0 instead of a division by zero.
    float dx = x[i + 1] - x[i - 1];
    d[i] = dx != 0.0f ? (y[i + 1] - y[i - 1]) / dx : 0.0f;
  }
  d[0] = d[1];
  d[n - 1] = d[n - 2];
}

}  // namespace kernels

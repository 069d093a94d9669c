/*
 * Interpolates tabulated columns onto an even grid, runs a 2048-point complex FFT in work and
 * writes the scaled result back over the input columns. Both directions finish reading the
 * caller's columns before they clear y, u and v, since the same arrays serve as input and output.
 * An input step of pi/sqrt(2048) and an output step of 1/sqrt(2048) multiply to pi/2048, which
 * makes the FFT phase equal to 2kr.
 */
#include "orvo/exafs/transform.h"

#include <algorithm>
#include <cmath>

#include "kernels/fourier.h"
#include "kernels/numeric.h"
#include "orvo/shell/kernels.h"

namespace orvo {

float grid_step() { return FT_PI / std::sqrt(static_cast<float>(FFT_N)); }

void SavedColumns::restore(float* y, float* u, float* v) const {
  std::copy(y_.begin(), y_.end(), y);
  std::copy(u_.begin(), u_.end(), u);
  std::copy(v_.begin(), v_.end(), v);
}

namespace {

void zero_rows(float* y, float* u, float* v) {
  std::fill(y, y + FFT_N, 0.0f);
  std::fill(u, u + FFT_N, 0.0f);
  std::fill(v, v + FFT_N, 0.0f);
}

// The tabulated column (1-based rows 1..n of xs, ys) between its second and last
// abscissa at t; 0 elsewhere.
float gridded(const float* xs, const float* ys, int n, float t) {
  int j = locate(xs, n, t);
  // Row j and its successor are xs[j - 1] and xs[j], so j must stay below n to keep the upper
  // point inside the column.
  return j >= 2 && j < n ? lintpo(xs[j - 1], xs[j], ys[j - 1], ys[j], t) : 0.0f;
}

}  // namespace

int forward_transform(int m, float* x, float* y, float* u, float* v, float norm, const float* phi, float* work) {
  const float dk = grid_step();
  float k = 0.0f;
  for (int i = 0; i < FFT_N; ++i) {
    float g = gridded(x, y, m, k);
    if (phi) {
      work[2 * i] = g * std::cos(phi[i]);
      work[2 * i + 1] = g * std::sin(phi[i]);
    } else {
      work[2 * i] = 0.0f;
      work[2 * i + 1] = g;
    }
    k += dk;
  }
  zero_rows(y, u, v);
  four1(work, FFT_N, 1);
  const float dr = FT_PI / (static_cast<float>(FFT_N) * dk);
  int rows = 0;
  for (int j = 0; j < FFT_N / 2; ++j) {
    v[j] = dk * work[2 * j] * norm;
    u[j] = dk * work[2 * j + 1] * norm;
    y[j] = std::sqrt(v[j] * v[j] + u[j] * u[j]);
    x[j] = static_cast<float>(j) * dr;
    // j = 905 gives r = 19.998 and j = 906 gives 20.020, so rows becomes 907 while the loop goes
    // on filling up to row 1023.
    if (rows == 0 && x[j] > 20.0f) rows = j + 1;
  }
  return rows;
}

int back_transform(int n, float* x, float* y, float* u, float* v, float mnorm, float* work) {
  const float dr = grid_step();
  for (int i = 0; i < FFT_N; ++i) {
    float r = static_cast<float>(i) * dr;
    work[2 * i] = gridded(x, v, n, r);
    work[2 * i + 1] = gridded(x, u, n, r);
  }
  zero_rows(y, u, v);
  four1(work, FFT_N, -1);
  const float scale = mnorm * dr * 2.0f / FT_PI;
  const float root = std::sqrt(static_cast<float>(FFT_N));
  for (int j = 0; j < FFT_N / 2; ++j) {
    x[j] = static_cast<float>(j) / root;
    v[j] = scale * work[2 * j];
    u[j] = scale * work[2 * j + 1];
    y[j] = std::sqrt(u[j] * u[j] + v[j] * v[j]);
  }
  return FFT_N / 2;
}

}  // namespace orvo

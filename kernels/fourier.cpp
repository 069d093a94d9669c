// Radix-2 Fourier transforms: complex, real (packed), and sine.
// Data stay 4-byte; the twiddle-factor recurrences run in 8-byte reals.
#include <cmath>
#include <utility>

#include "kernels/fourier.h"

namespace kernels {

namespace {

// One step of exp(i k theta) -> exp(i (k+1) theta), with wpr = -2 sin^2(theta/2)
// so that the increment stays accurate for small theta.
struct Twiddle {
  double wr = 1.0, wi = 0.0, wpr, wpi;
  explicit Twiddle(double theta) {
    const double s = std::sin(0.5 * theta);
    wpr = -2.0 * (s * s);
    wpi = std::sin(theta);
  }
  void advance() {
    // The old wr is kept because the wi update needs it after wr has changed.
    const double wtemp = wr;
    wr = wr * wpr - wi * wpi + wr;
    wi = wi * wpr + wtemp * wpi + wi;
  }
};

}  // namespace

// Puts the points in bit-reversed order, then joins transforms of neighbouring blocks, doubling
// the block length until one covers the data. isign scales the angle as well as giving its sign,
// so it must be 1 or -1.
void four1(float* data, int nn, int isign) {
  // Indices below run from 1 over the interleaved reals.
  auto d = [data](int i) -> float& { return data[i - 1]; };
  const int n = 2 * nn;
  int j = 1;
  for (int i = 1; i < n; i += 2) {
    // Swapping only when j > i exchanges each pair once. With nn = 4, points 1 and 2 (from 0)
    // change places and the others stay.
    if (j > i) {
      std::swap(d(j), d(i));
      std::swap(d(j + 1), d(i + 1));
    }
    // Adds one to the reversed index: the carry runs from the highest bit downwards.
    int m = n / 2;
    while (m >= 2 && j > m) {
      j -= m;
      m /= 2;
    }
    j += m;
  }
  // mmax counts reals, two per point, so the first pass joins single points.
  int mmax = 2;
  while (n > mmax) {
    const int istep = 2 * mmax;
    Twiddle w(6.28318530717959 / static_cast<double>(isign * mmax));
    for (int m = 1; m < mmax; m += 2) {
      const float wr = static_cast<float>(w.wr);
      const float wi = static_cast<float>(w.wi);
      for (int i = m; i <= n; i += istep) {
        const int k = i + mmax;
        const float tempr = wr * d(k) - wi * d(k + 1);
        const float tempi = wr * d(k + 1) + wi * d(k);
        d(k) = d(i) - tempr;
        d(k + 1) = d(i + 1) - tempi;
        d(i) += tempr;
        d(i + 1) += tempi;
      }
      w.advance();
    }
    mmax = istep;
  }
}

// Treats the 2n reals as n complex points. Forward, four1 runs first and the loop then separates
// the spectra of the even and odd samples; the inverse recombines them before four1.
void realft(int n, float* data, int isign) {
  auto d = [data](int i) -> float& { return data[i - 1]; };
  double theta = 3.141592653589795 / static_cast<double>(n);
  const float c1 = 0.5f;
  float c2;
  if (isign == 1) {
    c2 = -0.5f;
    four1(data, n, 1);
    // The half-length spectrum has period n, so its point 0 also serves as point n, the partner of
    // the first pass.
    d(2 * n + 1) = d(1);
    d(2 * n + 2) = d(2);
  } else {
    c2 = 0.5f;
    theta = -theta;
    // Moves F(n) out of the second place, where the packing keeps it, to its own position for the
    // loop.
    d(2 * n + 1) = d(2);
    d(2 * n + 2) = 0.0f;
    d(2) = 0.0f;
  }
  Twiddle w(theta);
  // The first pass pairs the zero-frequency term with the two extra places.
  for (int i = 1; i <= n / 2 + 1; ++i) {
    // For n = 4 the pairs (i1, i3) are (1, 9), (3, 7) and (5, 5). The last is its own partner, so
    // all four h values are taken before anything is stored.
    const int i1 = 2 * i - 1, i2 = i1 + 1, i3 = 2 * n + 3 - i2, i4 = i3 + 1;
    const float wr = static_cast<float>(w.wr);
    const float wi = static_cast<float>(w.wi);
    const float h1r = c1 * (d(i1) + d(i3));
    const float h1i = c1 * (d(i2) - d(i4));
    const float h2r = -c2 * (d(i2) + d(i4));
    const float h2i = c2 * (d(i1) - d(i3));
    d(i1) = h1r + wr * h2r - wi * h2i;
    d(i2) = h1i + wr * h2i + wi * h2r;
    d(i3) = h1r - wr * h2r + wi * h2i;
    d(i4) = -h1i + wr * h2i + wi * h2r;
    w.advance();
  }
  if (isign == 1)
    d(2) = d(2 * n + 1);
  else
    four1(data, n, -1);
}

// Folds y into an auxiliary sequence whose real transform gives the even terms directly and the
// odd terms as differences, which a running sum then adds up. For n = 2 and input 0, 5 the folded
// values are 0, 10, and the result is 0, 5.
void sinft(int n, float* y) {
  auto d = [y](int i) -> float& { return y[i - 1]; };
  Twiddle w(3.14159265358979 / static_cast<double>(n));
  d(1) = 0.0f;
  const int m = n / 2;
  for (int j = 1; j <= m; ++j) {
    // Advancing first gives sin(pi j / n) for this j, as the recurrence starts at angle 0.
    w.advance();
    const float y1 = static_cast<float>(w.wi * static_cast<double>(d(j + 1) + d(n - j + 1)));
    const float y2 = 0.5f * (d(j + 1) - d(n - j + 1));
    d(j + 1) = y1 + y2;
    d(n - j + 1) = y1 - y2;
  }
  realft(m, y, 1);
  float sum = 0.0f;
  // Half of F(0) is the first odd term and starts the sum; the zero put over F(m) becomes y_0.
  d(1) = 0.5f * d(1);
  d(2) = 0.0f;
  for (int j = 1; j < n; j += 2) {
    // The real part must join the sum before the imaginary part overwrites its place.
    sum += d(j);
    d(j) = d(j + 1);
    d(j + 1) = sum;
  }
}

}  // namespace kernels

// Fourier transforms against the direct sums that define them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "kernels/fourier.h"

namespace {

using cd = std::complex<double>;
constexpr double pi = std::numbers::pi;

std::vector<float> test_signal(int count) {
  std::vector<float> v(count);
  // The product starts with a float, so i * i is never formed as an int. The quadratic phase keeps
  // the signal from being periodic or symmetric, so a mixed-up index or sign does not cancel out.
  for (int i = 0; i < count; ++i) v[i] = std::sin(0.37f * i * i + 1.0f) + 0.25f * (i % 3);
  return v;
}

// sum_j c_j exp(isign 2 pi i j k / nn)
std::vector<cd> direct_dft(const std::vector<float>& interleaved, int isign) {
  // Real and imaginary parts alternate, so two floats make one complex point.
  const int nn = static_cast<int>(interleaved.size() / 2);
  std::vector<cd> f(nn);
  for (int k = 0; k < nn; ++k)
    for (int j = 0; j < nn; ++j)
      f[k] += cd(interleaved[2 * j], interleaved[2 * j + 1]) * std::polar(1.0, isign * 2.0 * pi * j * k / nn);
  return f;
}

TEST(Four1, MatchesTheDirectSumForBothSigns) {
  const int nn = 64;
  for (int isign : {1, -1}) {
    std::vector<float> data = test_signal(2 * nn);
    // The reference has to be taken first, because four1 overwrites its input.
    const std::vector<cd> ref = direct_dft(data, isign);
    kernels::four1(data.data(), nn, isign);
    for (int k = 0; k < nn; ++k) {
      EXPECT_NEAR(data[2 * k], ref[k].real(), 2e-5) << k;
      EXPECT_NEAR(data[2 * k + 1], ref[k].imag(), 2e-5) << k;
    }
  }
}

TEST(Four1, DeltaAndSingleFrequency) {
  const int nn = 16;
  std::vector<float> delta(2 * nn, 0.0f);
  // At j = 0 the phase factor is 1 for every k, whatever the sign of the exponent.
  delta[0] = 1.0f;
  kernels::four1(delta.data(), nn, 1);
  for (int k = 0; k < nn; ++k) {
    EXPECT_FLOAT_EQ(delta[2 * k], 1.0f);
    EXPECT_FLOAT_EQ(delta[2 * k + 1], 0.0f);
  }
  // exp(-2 pi i 3 j / nn) under the positive exponent is nn at k = 3 only.
  std::vector<float> wave(2 * nn);
  // Under the opposite sign convention the peak would land at k = 13, so this also pins the
  // direction.
  for (int j = 0; j < nn; ++j) {
    wave[2 * j] = float(std::cos(2.0 * pi * 3 * j / nn));
    wave[2 * j + 1] = float(-std::sin(2.0 * pi * 3 * j / nn));
  }
  kernels::four1(wave.data(), nn, 1);
  for (int k = 0; k < nn; ++k) {
    EXPECT_NEAR(wave[2 * k], k == 3 ? nn : 0.0f, 1e-5f) << k;
    EXPECT_NEAR(wave[2 * k + 1], 0.0f, 1e-5f) << k;
  }
}

TEST(Four1, ForwardThenInverseGivesNnTimesTheInput) {
  const int nn = 2048;
  const std::vector<float> input = test_signal(2 * nn);
  std::vector<float> data = input;
  kernels::four1(data.data(), nn, 1);
  kernels::four1(data.data(), nn, -1);
  // Neither direction normalizes, so the round trip is divided by nn here.
  for (int i = 0; i < 2 * nn; ++i) EXPECT_NEAR(data[i] / nn, input[i], 1e-5f) << i;
}

TEST(Realft, PackedForwardAgreesWithFour1) {
  const int n = 32;  // 64 real values
  const std::vector<float> x = test_signal(2 * n);
  std::vector<float> complex_data(4 * n, 0.0f);
  // The real values go in the even places with zero imaginary parts, as four1 expects 2n complex
  // points.
  for (int j = 0; j < 2 * n; ++j) complex_data[2 * j] = x[j];
  kernels::four1(complex_data.data(), 2 * n, 1);
  auto F = [&](int k, int part) { return complex_data[2 * k + part]; };

  std::vector<float> data = x;
  // The forward result needs two floats more than the 2n inputs, for F(n) at the end. The -9
  // filler shows that both are really written.
  data.resize(2 * n + 2, -9.0f);
  kernels::realft(n, data.data(), 1);
  const float tol = 3e-5f;
  EXPECT_NEAR(data[0], F(0, 0), tol);
  // F(0) and F(n) are both real for real input, so F(n) fits in the imaginary place of F(0).
  EXPECT_NEAR(data[1], F(n, 0), tol);
  for (int k = 1; k < n; ++k) {
    EXPECT_NEAR(data[2 * k], F(k, 0), tol) << k;
    EXPECT_NEAR(data[2 * k + 1], F(k, 1), tol) << k;
  }
  EXPECT_NEAR(data[2 * n], F(n, 0), tol);
  EXPECT_EQ(data[2 * n + 1], 0.0f);

  kernels::realft(n, data.data(), -1);
  // The round trip gives n times the input, half of what a complex transform of 2n points would
  // give.
  for (int j = 0; j < 2 * n; ++j) EXPECT_NEAR(data[j] / n, x[j], 1e-5f) << j;
}

TEST(Realft, ConstantInputHasOnlyTheZeroFrequency) {
  const int n = 16;
  std::vector<float> data(2 * n + 2, 1.5f);
  kernels::realft(n, data.data(), 1);
  // The sum of 32 values of 1.5 is 48.
  EXPECT_NEAR(data[0], 2 * n * 1.5f, 1e-5f);
  for (int i = 1; i < 2 * n + 2; ++i) EXPECT_NEAR(data[i], 0.0f, 1e-5f) << i;
}

TEST(Sinft, MatchesTheSineSum) {
  const int n = 64;
  std::vector<float> y = test_signal(n);
  // The two extra places are work room for sinft; the sum below does not include their -9, so it
  // must not leak into the result.
  y.resize(n + 2, -9.0f);
  const std::vector<float> in = y;
  kernels::sinft(n, y.data());
  for (int k = 0; k < n; ++k) {
    double s = 0.0;
    // The angle advances by pi / n, half the step of the complex transform, and j = 0 is left out
    // because its sine is 0.
    for (int j = 1; j < n; ++j) s += in[j] * std::sin(pi * j * k / n);
    EXPECT_NEAR(y[k], s, 3e-5) << k;
  }
}

TEST(Sinft, SingleSineAndAppliedTwice) {
  const int n = 2048;
  std::vector<float> y(n + 2);
  for (int j = 0; j < n; ++j) y[j] = float(std::sin(pi * j / n));
  kernels::sinft(n, y.data());
  // The input is the k = 1 sine itself, and its squares sum to n / 2 = 1024.
  for (int k = 0; k < n; ++k) EXPECT_NEAR(y[k], k == 1 ? n / 2.0f : 0.0f, 2e-3f) << k;

  std::vector<float> twice = test_signal(n);
  twice.resize(n + 2);
  const std::vector<float> in = twice;
  kernels::sinft(n, twice.data());
  kernels::sinft(n, twice.data());
  EXPECT_EQ(twice[0], 0.0f);  // the incoming first element is not used
  // The sine transform is its own inverse up to a factor n / 2, hence the 2 / n. The check starts
  // at 1 because the first input, sin(1), is lost.
  for (int j = 1; j < n; ++j) EXPECT_NEAR(twice[j] * 2.0f / n, in[j], 1e-4f) << j;
}

}  // namespace

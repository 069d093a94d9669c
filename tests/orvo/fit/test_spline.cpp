// Cubic splines against polynomials they must reproduce.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/console.h"
#include "orvo/fit/numerics.h"

namespace {

float cubic(float x) { return ((x - 2.0f) * x + 1.0f) * x + 1.0f; }  // x^3 - 2x^2 + x + 1
float cubic_slope(float x) { return (3.0f * x - 4.0f) * x + 1.0f; }
float cubic_curvature(float x) { return 6.0f * x - 4.0f; }

TEST(Spline, ReproducesACubicGivenItsEndSlopes) {
  // More than 33 points, unevenly spaced.
  const int n = 50;
  std::vector<float> x(n), y(n), y2(n);
  for (int i = 0; i < n; ++i) {
    x[i] = -1.0f + 3.0f * (i + 0.3f * std::sin(float(i))) / (n - 1);
    y[i] = cubic(x[i]);
  }
  orvo::spline(n, x.data(), y.data(), cubic_slope(x[0]), cubic_slope(x[n - 1]), y2.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(y2[i], cubic_curvature(x[i]), 2e-3f) << i;
  for (float t : {-1.2f, -0.97f, 0.0f, 0.5551f, 1.3f, 1.999f, 2.1f}) {
    EXPECT_NEAR(orvo::splint(n, x.data(), y.data(), y2.data(), t), cubic(t), 2e-5f) << t;
  }
}

TEST(Spline, NaturalEndsAndAStraightLine) {
  const int n = 5;
  const float x[n] = {0.0f, 1.0f, 1.5f, 3.0f, 4.0f};
  float y[n], y2[n];
  for (int i = 0; i < n; ++i) y[i] = 2.0f - 0.5f * x[i];
  orvo::spline(n, x, y, 1.0e32f, 1.0e32f, y2);
  EXPECT_EQ(y2[0], 0.0f);
  EXPECT_EQ(y2[n - 1], 0.0f);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(y2[i], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(orvo::splint(n, x, y, y2, x[i]), y[i]);
  }
  for (float t : {0.25f, 1.2f, 2.9f, 3.5f}) EXPECT_NEAR(orvo::splint(n, x, y, y2, t), 2.0f - 0.5f * t, 1e-6f);

  // A curved table with natural ends still has zero curvature at both ends.
  const float yc[n] = {0.0f, 1.0f, 0.0f, 2.0f, -1.0f};
  orvo::spline(n, x, yc, 1.0e32f, 1.0e32f, y2);
  EXPECT_EQ(y2[0], 0.0f);
  EXPECT_EQ(y2[n - 1], 0.0f);
  EXPECT_NE(y2[2], 0.0f);
}

TEST(Splint, ZeroWidthIntervalStopsTheRun) {
  // Bisection keeps xa(klo) <= x < xa(khi) inside the table, so a zero width
  // shows at a table end, in a table of two equal abscissae or of one point.
  struct Case {
    std::vector<float> xa;
    float x;
  };
  const std::vector<Case> cases = {
      {{0.0f, 1.0f, 2.0f, 2.0f}, 2.5f}, {{0.0f, 0.0f, 1.0f}, -0.5f}, {{1.0f, 1.0f}, 1.0f}, {{1.0f}, 1.0f}};
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.xa.size());
    const std::vector<float> zeros(n, 0.0f);
    try {
      orvo::splint(n, c.xa.data(), zeros.data(), zeros.data(), c.x);
      ADD_FAILURE() << "no stop for n=" << n << " x=" << c.x;
    } catch (const common::RunStop& stop) {
      EXPECT_EQ(stop.message, "SPLINT ERROR: bad xa input");
    }
  }
}

}  // namespace

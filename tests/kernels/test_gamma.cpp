// Incomplete gamma and log-gamma against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include "kernels/gamma.h"

namespace {

struct QCase {
  float a, x;
  double q;  // closed form
};

double q_half_integer(double x) {  // Q(3/2, x)
  return std::erfc(std::sqrt(x)) + 2.0 * std::sqrt(x / std::numbers::pi) * std::exp(-x);
}

TEST(Gammq, MatchesClosedFormsOnBothSidesOfTheSwitch) {
  const std::vector<QCase> cases = {
      // Q(1, x) = exp(-x): the switch to the continued fraction is at x = 2
      {1.0f, 0.1f, std::exp(-0.1)},
      {1.0f, 1.9f, std::exp(-1.9)},
      {1.0f, 2.0f, std::exp(-2.0)},
      {1.0f, 10.0f, std::exp(-10.0)},
      // Q(1/2, x) = erfc(sqrt(x))
      {0.5f, 0.2f, std::erfc(std::sqrt(0.2))},
      {0.5f, 1.4f, std::erfc(std::sqrt(1.4))},
      {0.5f, 1.6f, std::erfc(std::sqrt(1.6))},
      {0.5f, 4.0f, std::erfc(std::sqrt(4.0))},
      // Q(2, x) = (1 + x) exp(-x)
      {2.0f, 1.0f, 2.0 * std::exp(-1.0)},
      {2.0f, 7.5f, 8.5 * std::exp(-7.5)},
      // Q(3, x) = (1 + x + x^2/2) exp(-x)
      {3.0f, 2.5f, (1.0 + 2.5 + 3.125) * std::exp(-2.5)},
      {3.0f, 6.0f, (1.0 + 6.0 + 18.0) * std::exp(-6.0)},
      {1.5f, 0.7f, q_half_integer(0.7)},
      {1.5f, 3.0f, q_half_integer(3.0)},
      // Q(a, 0) = 1
      {0.5f, 0.0f, 1.0},
      {4.0f, 0.0f, 1.0},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    const float q = kernels::gammq(c.a, c.x, out);
    EXPECT_NEAR(q, c.q, 2e-6 * c.q + 1e-7) << "a=" << c.a << " x=" << c.x;
    EXPECT_EQ(out.str(), "");
  }
}

TEST(Gammq, SeriesAndContinuedFractionAgreeAtTheSwitch) {
  for (float a : {0.5f, 1.0f, 2.5f, 7.0f, 15.0f}) {
    std::ostringstream out;
    float p = 0.0f, q = 0.0f, gln1 = 0.0f, gln2 = 0.0f;
    kernels::gser(p, a, a + 1.0f, gln1, out);
    kernels::gcf(q, a, a + 1.0f, gln2, out);
    EXPECT_NEAR(1.0f - p, q, 1e-5f * q) << "a=" << a;  // float exp of a ln x limits it
    EXPECT_EQ(gln1, gln2);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(Gammq, FailuresWriteOneLineAndGoOn) {
  struct Case {
    float a, x;
    const char* lines;
  };
  const std::vector<Case> cases = {
      {1.0f, -1.0f, " GAMMQ ERROR\n GSER ERROR: x < 0\n"},
      // Large a needs more than 100 terms either way.
      {10000.0f, 9990.0f, " GSER ERROR: a too large, itmax too small\n"},
      {10000.0f, 10001.0f, " GCF ERROR: a too large, itmax too small\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    const float q = kernels::gammq(c.a, c.x, out);
    EXPECT_EQ(out.str(), c.lines) << "a=" << c.a << " x=" << c.x;
    EXPECT_TRUE(std::isfinite(q));
  }
}

TEST(Gammln, MatchesLgamma) {
  for (float x : {0.5f, 1.0f, 1.5f, 2.0f, 3.7f, 10.0f, 57.25f, 500.0f}) {
    const double ref = std::lgamma(static_cast<double>(x));
    EXPECT_NEAR(kernels::gammln(x), ref, 1e-6 * std::fabs(ref) + 1e-6) << "x=" << x;
  }
  EXPECT_NEAR(kernels::gammln(0.5f), 0.5723649f, 1e-6f);
}

}  // namespace

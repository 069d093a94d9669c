// dulmet's numerics against values worked out apart from the code: closed forms of the
// incomplete beta and gamma functions, tabulated critical values of the t, F and
// chi-square distributions, and moments summed in 8-byte arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tools/analyse/dulmet/stats.h"

using namespace tools::dulmet;

namespace {

struct PauseLog {
  std::vector<std::string> texts;
  Pause fn() {
    return [this](const std::string& t) { texts.push_back(t); };
  }
};

// Sample s, column 1: r = r0 + i dr and g from a function, cn its running sum.
template <class F>
void fill(Tables& t, int s, int n, float r0, float dr, F g) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    t.r(i, s) = r0 + dr * static_cast<float>(i);
    t.g(i, 0, s) = g(t.r(i, s));
    sum += t.g(i, 0, s);
    t.cn(i, 0, s) = sum;
  }
}

TEST(DulmetSpecialFunctions, IncompleteBetaAndGammaAgainstClosedForms) {
  PauseLog log;
  const struct {
    float a, b, x;
    double want;
  } beta[] = {
      {1.0f, 3.0f, 0.3f, 1.0 - std::pow(0.7, 3)},                     // 1 - (1-x)^b
      {2.5f, 1.0f, 0.6f, std::pow(0.6, 2.5)},                         // x^a
      {2.0f, 3.0f, 0.4f, 12 * (0.08 - 2 * 0.064 / 3 + 0.0256 / 4)},   // 12 int t(1-t)^2
      {2.0f, 3.0f, 0.9f, 12 * (0.405 - 2 * 0.729 / 3 + 0.6561 / 4)},  // same, upper branch
      {4.0f, 4.0f, 0.5f, 0.5},                                        // symmetry
      {3.0f, 2.0f, 0.0f, 0.0},
      {3.0f, 2.0f, 1.0f, 1.0},
  };
  for (const auto& c : beta) EXPECT_NEAR(betai(c.a, c.b, c.x, log.fn()), c.want, 2e-6) << c.a << " " << c.x;
  const struct {
    float a, x;
    double want;
  } gamma[] = {
      {1.0f, 0.5f, std::exp(-0.5)},  // series branch
      {1.0f, 4.0f, std::exp(-4.0)},  // continued fraction
      {0.5f, 0.3f, std::erfc(std::sqrt(0.3))},
      {0.5f, 6.0f, std::erfc(std::sqrt(6.0))},
      {3.0f, 10.0f, std::exp(-10.0) * (1 + 10 + 50)},
      {2.0f, 0.0f, 1.0},
  };
  for (const auto& c : gamma) EXPECT_NEAR(gammq(c.a, c.x, log.fn()), c.want, 3e-6 * std::max(1.0, c.want) + 1e-9);
  EXPECT_TRUE(log.texts.empty());
}

TEST(DulmetSpecialFunctions, PausesShowTheirTextAndGoOn) {
  PauseLog log;
  betai(2.0f, 2.0f, 1.5f, log.fn());
  gammq(0.0f, 1.0f, log.fn());
  float g = 0.0f, gln = 0.0f;
  kernels::gser(g, 2.0f, -1.0f, gln, gamma_pauses(log.fn()));
  EXPECT_EQ(g, 0.0f);
  // Parameters far too large for 100 steps of the continued fraction.
  betacf(1e7f, 1e7f, 0.5f, log.fn());
  kernels::gser(g, 1e6f, 9.9e5f, gln, gamma_pauses(log.fn()));
  EXPECT_EQ(log.texts,
            (std::vector<std::string>{"bad argument X in BETAI", "", "", "A or B too big, or ITMAX too small",
                                      "A too large, ITMAX too small"}));
}

TEST(DulmetSpecialFunctions, TheContinuedFractionsLimitPausesWithTheSeriesText) {
  PauseLog log;
  EXPECT_TRUE(std::isfinite(gammq(10000.0f, 10001.0f, log.fn())));
  EXPECT_EQ(log.texts, std::vector<std::string>{"A too large, ITMAX too small"});
}

// Significances at tabulated 5 % points: t(10) = 2.228139 two-tailed, F(5, 5) = 7.146382
// (upper 2.5 %, so 5 % two-tailed), chi-square(10) = 18.30704.
TEST(DulmetTests, SignificancesAtTabulatedCriticalValues) {
  PauseLog log;
  float t, df, p;
  // n = 6 and equal variances give Welch's df = 2 (n - 1) = 10.
  const float v = 0.6f, se = std::sqrt(2.0f * v / 6.0f);
  tutest(6, 6, 2.228139f * se, 0.0f, v, v, t, df, p, log.fn());
  EXPECT_NEAR(df, 10.0f, 1e-5f);
  EXPECT_NEAR(t, 2.228139f, 1e-5f);
  EXPECT_NEAR(p, 0.05f, 2e-5f);
  float f;
  ftest(6, 6, 7.146382f, 1.0f, f, p, log.fn());
  EXPECT_NEAR(f, 7.146382f, 1e-5f);
  EXPECT_NEAR(p, 0.05f, 2e-5f);
  ftest(6, 6, 1.0f, 7.146382f, f, p, log.fn());  // the other branch: same
  EXPECT_NEAR(p, 0.05f, 2e-5f);
  EXPECT_NEAR(gammq(5.0f, 0.5f * 18.30704f, log.fn()), 0.05f, 2e-6f);
  // Identical samples: nothing differs.
  tutest(20, 20, 2.5f, 2.5f, 0.01f, 0.01f, t, df, p, log.fn());
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(p, 1.0f);
  ftest(20, 20, 0.01f, 0.01f, f, p, log.fn());
  EXPECT_EQ(f, 1.0f);
  EXPECT_NEAR(p, 1.0f, 1e-5f);
  EXPECT_TRUE(log.texts.empty());
}

TEST(DulmetTests, ChiSquareBinsEmptyOneSidedAndCancelling) {
  PauseLog log;
  Tables t;
  const float ga[] = {0.0f, 1.0f, 2.0f, 0.0f, 3.0f, 1.0f, 4.0f};
  const float gb[] = {0.0f, 1.0f, 1.0f, 2.0f, 3.0f, -1.0f, 5.0f};
  for (int i = 0; i < 7; ++i) {
    t.g(i, 0, 0) = ga[i];
    t.g(i, 1, 1) = gb[i];
  }
  const int col[MSAM] = {1, 2};
  float df, chsq, p;
  ditest(t, 1, 7, col, 1, df, chsq, p, log.fn());
  // bins 1 (both zero) and 6 (values cancel: no finite term) count as empty
  EXPECT_FLOAT_EQ(df, 7.0f - 1.0f - 1.0f - 1.0f - 2.0f);
  const double want = 1.0 / 3 + 4.0 / 2 + 1.0 / 9;
  EXPECT_NEAR(chsq, want, 1e-6);
  EXPECT_TRUE(std::isfinite(p));
  EXPECT_NEAR(p, std::exp(-want / 2), 1e-6);  // df 2: Q(1, x/2) = exp(-x/2)
}

TEST(DulmetMoments, WideGaussianWindowAgainstEightByteSums) {
  // A window of 3000 bins, wider than any fixed work vector of 2048.
  Tables t;
  const float c = 2.5f, w = 0.12f;
  fill(t, 0, 3001, 1.0f, 0.001f, [&](float r) { return std::exp(-0.5f * (r - c) * (r - c) / (w * w)); });
  const int col[MSAM] = {1, 1};
  SampleStats st[MSAM];
  std::ostringstream out;
  ASSERT_EQ(pdfana(t, col, 1, 1, 3001, st, out), 0);
  complete_errors(st[0], 1, 3001);
  double W = 0, A = 0;
  for (int i = 0; i < 3001; ++i) {
    W += t.g(i, 0, 0);
    A += t.g(i, 0, 0) * static_cast<double>(t.r(i, 0));
  }
  const double mean = A / W;
  double m2 = 0, m3 = 0, m4 = 0, left = 0;
  for (int i = 0; i < 3001; ++i) {
    const double d = t.r(i, 0) - mean, g = t.g(i, 0, 0);
    m2 += d * d * g / W;
    m3 += d * d * d * g / W;
    m4 += d * d * d * d * g / W;
    if (t.r(i, 0) <= mean) left += d * d * g / W;
  }
  EXPECT_NEAR(st[0].CN, t.cn(3000, 0, 0) - t.cn(0, 0, 0), 1e-3);
  EXPECT_NEAR(st[0].Rmea, mean, 1e-5);
  EXPECT_NEAR(st[0].Rmod, c, 1e-6);
  EXPECT_NEAR(st[0].var, m2, 1e-4 * m2);
  EXPECT_NEAR(st[0].varl, left, 1e-4 * m2);
  EXPECT_NEAR(st[0].varl + st[0].varr, st[0].var, 1e-6 * m2);
  EXPECT_NEAR(st[0].skew, m3 / std::pow(m2, 1.5), 2e-3);
  EXPECT_NEAR(st[0].kurt, m4 / (m2 * m2) - 3, 2e-3);
  EXPECT_NEAR(st[0].cum4, m4 - 3 * m2 * m2, 1e-3 * m2 * m2);
  EXPECT_NEAR(st[0].eskew, std::sqrt(6.0 / 3000), 1e-7);
  EXPECT_NEAR(st[0].ekurt, std::sqrt(24.0 / 3000), 1e-7);
  EXPECT_TRUE(out.str().empty());
}

TEST(DulmetMoments, SingleBinEqualMaximaAndEmptyWindows) {
  Tables t;
  const float g1[] = {0, 0, 5, 0, 0};
  fill(t, 0, 5, 1.0f, 0.1f, [&](float r) { return g1[static_cast<int>(std::lround((r - 1.0f) / 0.1f))]; });
  const float g2[] = {0, 3, 1, 3, 0};
  fill(t, 1, 5, 1.0f, 0.1f, [&](float r) { return g2[static_cast<int>(std::lround((r - 1.0f) / 0.1f))]; });
  const int col[MSAM] = {1, 1};
  SampleStats st[MSAM];
  std::ostringstream out;
  ASSERT_EQ(pdfana(t, col, 2, 1, 5, st, out), 0);
  EXPECT_FLOAT_EQ(st[0].Rmea, 1.2f);
  EXPECT_EQ(st[0].var, 0.0f);
  EXPECT_EQ(st[0].skew, 0.0f);
  EXPECT_EQ(st[0].kurt, 0.0f);
  EXPECT_EQ(st[0].epmo4, 0.0f);
  EXPECT_FLOAT_EQ(st[1].Rmod, 1.1f);  // the lower of two equal maxima
  EXPECT_FLOAT_EQ(st[1].CN, 7.0f);
  // The window's end bins only hold zero: no weight in sample 1.
  EXPECT_EQ(pdfana(t, col, 2, 4, 5, st, out), 1);
  EXPECT_EQ(out.str(), " zero norm, no atoms found\n");
}

TEST(DulmetTests, StatanaOnTwoGaussians) {
  PauseLog log;
  Tables t;
  fill(t, 0, 301, 1.0f, 0.01f, [](float r) { return 10.0f * std::exp(-0.5f * (r - 2.3f) * (r - 2.3f) / 0.01f); });
  fill(t, 1, 301, 1.0f, 0.01f, [](float r) { return 10.0f * std::exp(-0.5f * (r - 2.7f) * (r - 2.7f) / 0.0225f); });
  const int col[MSAM] = {1, 1};
  SampleStats st[MSAM];
  std::ostringstream out;
  ASSERT_EQ(pdfana(t, col, 2, 101, 201, st, out), 0);
  TestResults r = statana(t, 101, 201, col, 0, st, log.fn());
  EXPECT_LT(r.tsgfc, 0.01f);
  EXPECT_LT(r.fsgfc, 0.01f);
  EXPECT_LT(r.csgfc, 0.01f);
  EXPECT_FLOAT_EQ(r.cdoff, 99.0f);
  EXPECT_TRUE(log.texts.empty());
}

}  // namespace

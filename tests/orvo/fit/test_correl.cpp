// The error estimate against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "orvo/fit/numerics.h"

namespace {

// covar in lista order for lista = {3, 1}: variances 4 and 0.25, covariance 0.5.
struct CorrelFixture : ::testing::Test {
  // The stride is one more than the three parameters, so indexing by the parameter count instead
  // of ld lands in the wrong cell.
  static constexpr int ld = 4;
  int lista[3] = {3, 1, 2};
  float covar[ld * ld] = {};
  float corr[ld * ld];
  float errors[3];
  std::ostringstream out;
  void SetUp() override {
    covar[0 * ld + 0] = 4.0f;
    covar[1 * ld + 1] = 0.25f;
    covar[0 * ld + 1] = covar[1 * ld + 0] = 0.5f;
    // -7 marks cells that correl has not written. No expected result equals it, so the tests can
    // tell an untouched entry from a computed one.
    std::fill(std::begin(corr), std::end(corr), -7.0f);
    std::fill(std::begin(errors), std::end(errors), -7.0f);
  }
};

TEST_F(CorrelFixture, ErrorsScaleWithTheConfidenceLimit) {
  struct Case {
    int limit, limit_after;
    float error_mode, chisq, scale;  // errors are scale * one-sigma
  };
  // With error mode 0 the scale is limit * sqrt(chisq): the last row gives 3 * sqrt(4) = 6. The
  // other modes listed leave chi-square out. A limit of 5 is replaced by 2, so its errors are two
  // sigma.
  const std::vector<Case> cases = {
      {1, 1, 1.0f, 9.0f, 1.0f},
      {2, 2, 1.0f, 9.0f, 2.0f},
      {3, 3, 0.3f, 9.0f, 3.0f},
      {5, 2, 1.0f, 9.0f, 2.0f},
      // unit point errors: the variances are scaled by chi-square
      {1, 1, 0.0f, 9.0f, 3.0f},
      {3, 3, 0.0f, 4.0f, 6.0f},
  };
  for (const auto& c : cases) {
    // correl writes the limit back through its argument, hence a copy per case.
    int limit = c.limit;
    float q = 0.0f;
    orvo::correl(ld, 2, lista, covar, c.chisq, 2, limit, c.error_mode, q, corr, errors, out);
    EXPECT_EQ(limit, c.limit_after);
    // lista starts with parameter 3, so covar[0] = 4 gives errors[2] = sqrt(4) = 2, and the second
    // entry gives errors[0] = sqrt(0.25) = 0.5.
    EXPECT_NEAR(errors[2], 2.0f * c.scale, 1e-6f);
    EXPECT_NEAR(errors[0], 0.5f * c.scale, 1e-6f);
    EXPECT_EQ(errors[1], -7.0f);                       // fixed parameter untouched
    EXPECT_NEAR(q, std::exp(-0.5f * c.chisq), 1e-6f);  // Q(1, chisq/2)
  }
}

TEST_F(CorrelFixture, CorrelationsAreIndexedByParameterNumber) {
  int limit = 1;
  float q = 0.0f;
  orvo::correl(ld, 2, lista, covar, 1.0f, 2, limit, 1.0f, q, corr, errors, out);
  EXPECT_FLOAT_EQ(corr[2 * ld + 2], 1.0f);
  EXPECT_FLOAT_EQ(corr[0 * ld + 0], 1.0f);
  EXPECT_FLOAT_EQ(corr[2 * ld + 0], 0.5f);  // 0.5 / sqrt(4 * 0.25)
  EXPECT_FLOAT_EQ(corr[0 * ld + 2], 0.5f);
  // Parameter 2 is not among the first two entries of lista, so its diagonal stays unwritten.
  EXPECT_EQ(corr[1 * ld + 1], -7.0f);
  EXPECT_EQ(out.str(), "");
}

TEST_F(CorrelFixture, NegativeVarianceAndSingleFreeParameter) {
  covar[0] = -4.0f;
  int limit = 1;
  float q = 0.0f;
  orvo::correl(ld, 2, lista, covar, 1.0f, 2, limit, 1.0f, q, corr, errors, out);
  // The diagonal keeps the sign of the variance, while the error comes from its magnitude:
  // sqrt(|-4|) = 2.
  EXPECT_FLOAT_EQ(corr[2 * ld + 2], -1.0f);
  EXPECT_FLOAT_EQ(errors[2], 2.0f);

  std::fill(std::begin(corr), std::end(corr), -7.0f);
  // With one free parameter there is nothing to correlate: corr stays as refilled above, but the
  // error is still computed.
  orvo::correl(ld, 1, lista, covar, 1.0f, 2, limit, 1.0f, q, corr, errors, out);
  for (float c : corr) EXPECT_EQ(c, -7.0f);
  EXPECT_FLOAT_EQ(errors[2], 2.0f);
}

}  // namespace

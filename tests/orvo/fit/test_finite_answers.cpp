// Answers of the fit dialogue that no fit can use: "nan" and "inf" for values, limits and
// correlations, and a finite-difference step of 0, are refused where they are typed.
#include <gtest/gtest.h>

#include <cmath>

#include "fit_fixture.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace fit_testing;
using testing_support::count_of;
using testing_support::OrvoRun;
using testing_support::read_file;
using testing_support::TempDir;

TEST(FitAnswers, NonFiniteValuesAreAskedAgain) {
  for (const char* typed : {"nan", "inf", "-inf", "NaN 1"}) {
    TempDir dir;
    FitCase f = line_case(10, 0.1f);
    // "ch" of the offset: the value refused, 2.5 taken; then "si" and "wr".
    OrvoRun s(std::string("ch\ny\n") + typed + "\n2.5\n\n\nsi\n\nwr\n\nend\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    EXPECT_EQ(f.p[0], 2.5f) << typed;
    // The change question, the value question twice and its confirmation.
    EXPECT_EQ(count_of(s.screen(), " offset              ( 1)= "), 4) << typed << s.screen();
    const std::string fit = read_file("sample1.lin.res.fit");
    EXPECT_EQ(fit.find("NaN"), std::string::npos) << typed;
    EXPECT_EQ(fit.find("Infinity"), std::string::npos) << typed;
  }
}

TEST(FitAnswers, CorrelationConstantsRefuseNonFiniteNumbers) {
  TempDir dir;
  FitCase f = line_case(10, 0.1f);
  // The slope fixed, then correlated to the offset: "nan 1" refused, 0 0.25 taken.
  OrvoRun s("va\n\nn\nf\n\nrr\n\ny\ny\nnan 1\n0 0.25\nsi\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  EXPECT_EQ(count_of(s.screen(), " offset and slope: "), 2) << s.screen();
  EXPECT_NE(s.screen().find(" offset=     0.00000     and slope=    0.250000    \n"), std::string::npos) << s.screen();
}

TEST(FitAnswers, FiniteDifferenceOfZeroIsRefused) {
  TempDir dir;
  FitCase f = line_case(20, 0.1f, 4);
  OrvoRun s("set\n\n\n\nn\n0\n\nn\n0.002\n\nfi\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  EXPECT_FLOAT_EQ(s.ctx.fitcon.finite_difference, 0.002f);
  EXPECT_EQ(count_of(s.screen(), " FITCON ERROR: a finite difference of 0 gives no derivative\n"), 1) << s.screen();
  EXPECT_TRUE(std::isfinite(f.perr[0]) && f.perr[0] > 0.0f);
}

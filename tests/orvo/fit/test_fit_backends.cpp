// "fi": the Levenberg-Marquardt and the linear back ends, through the dialogue.
#include <gtest/gtest.h>

#include <cmath>

#include "fit_fixture.h"
#include "orvo/shell/files.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace fit_testing;
using testing_support::count_of;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_file;
using testing_support::TempDir;

namespace {

// Noisy data over 8702 to 8900 with known constants 0.5 and 0.1. The start values 0.6 and 0.08 are
// off on purpose, so a fit that does not move cannot pass.
FitCase victoreen_case(unsigned seed) {
  FitCase f;
  f.points(
      100, 8702.0f, 2.0f, [](float e) { return victoreen(0.5f, 0.1f, e); }, 0.001f, seed);
  f.parameters({{"c", 0.6f}, {"d", 0.08f}});
  f.callback = victoreen_model();
  f.fitname = "victor";
  return f;
}

TEST(Marquardt, RecoversTrueParametersWithinTheirErrors) {
  TempDir dir;
  // A seed of 0 would switch the noise off in points(), so the seeds start at 1.
  for (unsigned seed : {1u, 2u, 3u}) {
    FitCase f = victoreen_case(seed);
    // "fi" starts the fit, the empty line answers the pause after the plot and "end" leaves the
    // dialogue. A missing answer would shift the later ones onto the wrong questions.
    OrvoRun s("fi\n\nend\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::taken);
    // The errors are reported at the default confidence limit of 2 sigma, which is the margin
    // allowed here.
    EXPECT_LT(std::fabs(f.p[0] - 0.5f), f.perr[0]) << seed;
    EXPECT_LT(std::fabs(f.p[1] - 0.1f), f.perr[1]) << seed;
    EXPECT_GT(f.perr[1], 0.0f);
    const std::string& sc = s.screen();
    EXPECT_TRUE(in_order(
        sc, {" \n Levenberg-Marquardt fit routine\n \n", " initialization - step:   0 lamda=  0.1E-03 chi= ",
             " converged!     - step: ", "pause graphics ", " \n estimate errors and correlations\n \n",
             "fit of: " + common::pad("sample1.", 31) + " with fit mode: victor", "fit converged  at lambda: "}))
        << sc;
    // The model and residuals of the selected points belong to the fitted values.
    EXPECT_NEAR(f.model[0], victoreen(f.p[0], f.p[1], f.x[0]), 1e-6f);
    // The results file is named from the stem and the first three letters of the fit name:
    // "victor" gives "vic".
    const std::string res = read_file("sample1.vic.res");
    EXPECT_NE(res.find("\n fit converged  at lambda: "), std::string::npos) << seed;
    EXPECT_NE(res.find("\n - convergence criterion (delta(chisq)/chisq): "), std::string::npos);
    EXPECT_NE(res.find("\n - finite step for numerical derivative      : "), std::string::npos);
  }
}

// The initialization line already shows lambda after the trial step made at the start: 0.1E-01
// here, where the step gains nothing, against 0.1E-03 in the test above.
TEST(Marquardt, ChiSquareZeroNeverConverges) {
  TempDir dir;
  // Exact data at the start values: no step lowers chi-square, lambda grows tenfold.
  FitCase f = line_case(10, 0.1f);
  // These replace the start values of 1 with the constants line_case builds its data from, so
  // chi-square is 0 before the first step.
  f.p[0] = 2.0f;
  f.p[1] = 0.5f;
  // In "set", "n" and 3 change the iteration limit. The four empty lines confirm it and keep the
  // convergence criterion, the confidence limit and the finite difference.
  OrvoRun s("set\nn\n3\n\n\n\n\nfi\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  const std::string& sc = s.screen();
  EXPECT_TRUE(in_order(sc, {" initialization - step:   0 lamda=  0.1E-01 chi=   0.000    \n",
                            " not converged! - step:   1 lamda=  0.1     chi=   0.000    \n",
                            " not converged! - step:   2 lamda=   1.     chi=   0.000    \n",
                            " not converged! - step:   3 lamda=  0.1E+02 chi=   0.000    \n", "pause"}))
      << sc;
  EXPECT_EQ(count_of(sc, "converged!     - step:"), 0);
  EXPECT_NE(read_file("sample1.lin.res")
                .find("no convergence at lambda:     10.0000     after:            3 iteration steps"),
            std::string::npos);

  // Without an iteration limit the loop ends once lambda passes 1e30.
  OrvoRun t("set\nn\n100\n\n\n\n\nfi\n\nend\n");
  EXPECT_EQ(f.run(t), orvo::Outcome::taken);
  // Lambda is 0.01 after the start and grows tenfold per step, so step k shows 10^(k-2). Step 32
  // stands at about 1e30 and step 33 at 1e31, which ends the loop well before the limit of 100.
  EXPECT_EQ(count_of(t.screen(), "not converged! - step:"), 33);
  EXPECT_NE(t.screen().find("step:  33 lamda=  0.1E+32"), std::string::npos);
}

// With a limit of 0 the loop never runs: the report shows lambda 0 after 0 steps, and the one "-
// step:" line is that of the initialization. The slope still moves from 1 to about 0.5.
TEST(Marquardt, NoIterationKeepsTheLastFitsReportState) {
  TempDir dir;
  FitCase f = line_case(10, 0.1f, 5);
  OrvoRun s("set\nn\n0\n\n\n\n\nfi\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  EXPECT_NE(read_file("sample1.lin.res").find("no convergence at lambda:     0.00000     after:            0"),
            std::string::npos);
  EXPECT_EQ(count_of(s.screen(), "- step:"), 1);
  EXPECT_NEAR(f.p[1], 0.5f, 0.05f) << "the start makes one trial step";
}

TEST(Marquardt, LimitsAndCorrelationsHoldDuringTheFit) {
  TempDir dir;
  // Data on 1 + 2x + 0.5x^2; the quadratic term fixed and tied to the slope (0.25 x slope),
  // the offset confined to [0, 0.8]: the offset ends on its limit, the tie holds.
  FitCase f;
  f.points(
      20, 0.0f, 0.25f, [](float x) { return 1.0f + 2.0f * x + 0.5f * x * x; }, 0.01f, 7);
  f.parameters({{"offset", 0.5f}, {"slope", 1.0f}, {"square", 0.0f}});
  f.callback = power_model();
  f.fitname = "quad";
  // "va" fixes the third parameter, "rr" ties it as 0 + 0.25 * slope, and "co" confines the offset
  // to 0 to 0.8. The tie needs the parameter fixed first.
  OrvoRun s("va\n\n\nn\nf\n\nrr\n\ny\n\ny\n0 0.25\nco\ny\n0 0.8\n\n\nfi\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  // Compared exactly, because a confined parameter is set to its limit and not merely brought near
  // it.
  EXPECT_EQ(f.p[0], 0.8f);
  EXPECT_FLOAT_EQ(f.p[2], 0.25f * f.p[1]);
  // The tie agrees with the data, 0.25 * 2 = 0.5, but the offset is held 0.2 below its true value
  // of 1. The slope makes up for that, hence the wide tolerance.
  EXPECT_NEAR(f.p[1], 2.0f, 0.3f);
  EXPECT_EQ(f.perr[2], 0.0f) << "fixed parameters get no error";
}

TEST(Marquardt, ConfidenceLimitScalesErrorsAndResets) {
  TempDir dir;
  struct Case {
    int limit;
    float factor;
    int after;
  };
  // The factors are relative to a fit at the default of 2 sigma: limit 1 gives 1/2 and limit 3
  // gives 3/2. Limits 5 and 0 are reset to 2, so their factor is 1.
  const Case cases[] = {{1, 0.5f, 1}, {3, 1.5f, 3}, {5, 1.0f, 2}, {0, 1.0f, 2}};
  FitCase two = line_case(20, 0.1f, 9);
  OrvoRun base("fi\n\nend\n");
  EXPECT_EQ(two.run(base), orvo::Outcome::taken);
  const float e2 = two.perr[1];
  for (const auto& c : cases) {
    // The same seed reproduces the data of the reference fit, so the errors can differ through the
    // limit alone.
    FitCase f = line_case(20, 0.1f, 9);
    OrvoRun s("fi\n\nend\n");
    s.ctx.fitcon.confidence_limit = c.limit;
    EXPECT_EQ(f.run(s), orvo::Outcome::taken);
    EXPECT_NEAR(f.perr[1], c.factor * e2, 1e-3f * e2) << c.limit;
    EXPECT_EQ(s.ctx.fitcon.confidence_limit, c.after) << c.limit;
  }
}

TEST(Marquardt, ErrorsScaleWithResidualsOnlyWithoutPointErrors) {
  TempDir dir;
  auto fitted_error = [](float noise_scale, float mode) {
    FitCase f = line_case(20, 0.1f, 11);
    for (int i = 0; i < 20; ++i) {
      const float truth = 2.0f + 0.5f * f.x[i];
      // Stretches the noise about the true line. The model is linear in its parameters, so twice
      // the noise leaves twice the residuals after the fit.
      f.y[i] = truth + noise_scale * (f.y[i] - truth);
    }
    OrvoRun s("fi\n\nend\n");
    s.ctx.fitcon.error_mode = mode;
    EXPECT_EQ(f.run(s), orvo::Outcome::taken);
    return f.perr[1];
  };
  // In mode 0 the variances are scaled by chi-square, so doubled residuals double the errors. In
  // mode 1.0 the errors follow from the point errors, which are 0.1 in both cases.
  EXPECT_NEAR(fitted_error(2.0f, 0.0f), 2.0f * fitted_error(1.0f, 0.0f), 1e-4f);
  EXPECT_NEAR(fitted_error(2.0f, 1.0f), fitted_error(1.0f, 1.0f), 1e-5f);
}

TEST(Linear, ExactPolynomialAndFixedCoefficients) {
  TempDir dir;
  FitCase f = polynom_case(21, 0.0f);
  OrvoRun s("fi\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  EXPECT_NEAR(f.p[0], 1.0f, 1e-5f);
  EXPECT_NEAR(f.p[1], -2.0f, 1e-5f);
  EXPECT_NEAR(f.p[2], 3.0f, 1e-5f);
  EXPECT_TRUE(in_order(s.screen(), {"orvo/fit>  general linear least square fit\n by singular value decomposition\n \n",
                                    "pause graphics ", " \n errors and correlations\n",
                                    "fit method: singular value decomposition linear least square fit"}));
  const std::string res = read_file("sample1.pol.res");
  EXPECT_NE(res.find("\n goodness of fit:              1.00000    \n"), std::string::npos);
  EXPECT_EQ(res.find("lambda"), std::string::npos);
  EXPECT_EQ(res.find("convergence criterion"), std::string::npos);

  // A coefficient fixed at its true value: the free ones are still exact, because its
  // term is taken off the data first.
  FitCase g = polynom_case(21, 0.0f);
  // Fixed by "va" in the script below. The value must be set before the run, since the start value
  // is what gets fixed.
  g.p[2] = 3.0f;
  OrvoRun t("va\n\n\nn\nf\n\nfi\n\nend\n");
  EXPECT_EQ(g.run(t), orvo::Outcome::taken);
  EXPECT_NEAR(g.p[0], 1.0f, 1e-5f);
  EXPECT_NEAR(g.p[1], -2.0f, 1e-5f);
  EXPECT_EQ(g.p[2], 3.0f);
  // The model handed back includes the fixed term again, although the linear fit worked on data
  // without it.
  EXPECT_NEAR(g.model[5], g.y[5], 1e-5f);

  // Fixed at 0 the same as a fit without that function.
  FitCase h = polynom_case(21, 0.05f, 4), line = h;
  // The copy has the same noisy quadratic data but drops the third function. In h that coefficient
  // is fixed at its start value of 0, so both fits solve the same two-parameter problem.
  line.np = 2;
  OrvoRun u("va\n\n\nn\nf\n\nfi\n\nend\n"), v("fi\n\nend\n");
  EXPECT_EQ(h.run(u), orvo::Outcome::taken);
  EXPECT_EQ(line.run(v), orvo::Outcome::taken);
  EXPECT_FLOAT_EQ(h.p[0], line.p[0]);
  EXPECT_FLOAT_EQ(h.p[1], line.p[1]);
}

TEST(Linear, RecoversNoisyCoefficientsWithinErrors) {
  TempDir dir;
  FitCase f = polynom_case(41, 0.05f, 21);
  OrvoRun s("fi\n\nend\n");
  // Mode 1.0 takes the errors from the point errors of 0.05, which match the noise put into the
  // data.
  s.ctx.fitcon.error_mode = 1.0f;
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  const float truth[] = {1.0f, -2.0f, 3.0f};
  for (int i = 0; i < 3; ++i) EXPECT_LT(std::fabs(f.p[i] - truth[i]), f.perr[i]) << i;
}

TEST(BothBackEnds, TooFewDegreesOfFreedom) {
  TempDir dir;
  struct Case {
    bool linear;
    const char* answer;
    bool fitted;
    const char* message;
  };
  // Three points and three free parameters give 3 - 3 - 1 = -1 degrees of freedom. An empty line
  // takes the default "n" and returns to the menu. After "y" the second empty line answers the
  // pause after the plot.
  const Case cases[] = {
      {false, "\n", false, nullptr},
      {false, "no\n", false, nullptr},
      {false, "y\n\n", true, nullptr},
      {false, "end\n", false, " FITN: exit\n"},
      {true, "\n", false, nullptr},
      {true, "y\n\n", true, nullptr},
      {true, "quit\n", false, " FITL: exit\n"},
  };
  for (const auto& c : cases) {
    FitCase f = polynom_case(3, 0.0f);
    if (!c.linear) {
      f.callback = power_model();
      f.fitname = "quad";
    }
    const std::string file = c.linear ? "sample1.pol.res" : "sample1.qua.res";
    // The cases share one directory, and the existence of this file is the evidence of a fit, so
    // one left by an earlier case must go.
    std::remove(file.c_str());
    OrvoRun s(std::string("fi\n") + c.answer + "end\n");
    (void)f.run(s);
    EXPECT_TRUE(in_order(s.screen(), {" degrees of freedom (dof):           -1 lower or equal 0 !\n"
                                      " reduce number of free parameters or extend fit range !\n \n"
                                      " do you want to proceed anyway (dof=1) [n] ?\n"}));
    EXPECT_EQ(orvo::file_exists(file), c.fitted) << c.answer;
    if (c.fitted) {
      // A parabola through three exact points is unique, so the true coefficient comes back even
      // with the degrees of freedom forced to 1.
      EXPECT_NEAR(f.p[2], 3.0f, 1e-3f) << c.answer;
      EXPECT_NE(read_file(file).find(" degrees of freedom:                  1\n"), std::string::npos);
    } else {
      EXPECT_EQ(f.p[2], 0.0f) << "nothing changed";
    }
    if (c.message) {
      EXPECT_NE(s.screen().find(c.message), std::string::npos);
    }
  }
}

TEST(Linear, FewerPointsThanCoefficients) {
  TempDir dir;
  // Two points, three free coefficients, dof forced to 1: a finite solution through both.
  FitCase f = polynom_case();
  // The range takes in just the first two points, -1 and -0.9. "y" then accepts the shortage of
  // degrees of freedom.
  OrvoRun s("ra\n-1 -0.9\n\n\nfi\ny\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  ASSERT_EQ(f.npts, 2);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(f.p[i])) << i;
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(f.model[i], f.y[i], 1e-4f) << i;
}

TEST(BothBackEnds, NothingSelectedIsNotFitted) {
  TempDir dir;
  for (bool linear : {false, true}) {
    FitCase f = linear ? polynom_case() : line_case();
    // "fi" is refused before the question about degrees of freedom, so the "y" reaches the menu as
    // an unknown line and does no harm.
    OrvoRun s("ra\n100 200\n\n\nfi\ny\nend\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    EXPECT_NE(s.screen().find(" no data selected\n"), std::string::npos);
    EXPECT_EQ(s.screen().find("degrees of freedom"), std::string::npos);
  }
}

}  // namespace

// "an": the closed-form model of a weighted exponential convoluted with a Gaussian, the
// tabulated distribution, and the fit with its files.
#include <gtest/gtest.h>

#include <cmath>

#include "orvo/exafs/exafs.h"
#include "orvo/exafs/fitmodels.h"
#include "test_structfit_fixture.h"

using namespace orvo;
using namespace structfit_test;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

const std::vector<float> REF = {9.0f, 2.5f, 0.005f, 0.0f, 0.0f};

float sum(const std::vector<float>& v) {
  float s = 0.0f;
  for (float x : v) s += x;
  return s;
}

}  // namespace

TEST(Andfun, AsymmetryFactorsByExponent) {
  const Table t(40, 12);
  // Without asymmetry the shell model of "st", whatever the exponent.
  const auto st = t.run(exafun, {7.0f, 2.6f, 0.007f, 3.0f}, {9.0f, 2.5f, 0.005f, 0.0f}, "exafs semi empirical");
  for (const char* name : {"an0 analyt.dist. fit", "an2 analyt.dist. fit"}) {
    const auto y = t.run(andfun, {7.0f, 2.6f, 0.007f, 0.0f, 3.0f}, REF, name);
    for (int m = 0; m < 40; ++m) EXPECT_NEAR(y[m], st[m], 2e-5f) << name << m;
  }
  // m = 1: amplitude (1 + 4 k^2 a^2)^-1, phase 2 (atan(2 k a) - 2 k a); m = 0: the square
  // root of the amplitude factor; the sign of a does not count.
  const float a = 0.05f;
  const auto m1 = t.run(andfun, {9.0f, 2.5f, 0.005f, -a, 0.0f}, REF, "an1 analyt.dist. fit");
  const auto m0 = t.run(andfun, {9.0f, 2.5f, 0.005f, a, 0.0f}, REF, "an0 analyt.dist. fit");
  for (int m = 0; m < 40; ++m) {
    const float x = 2.0f * t.k[m] * a;
    EXPECT_NEAR(m1[m], t.amp(m, 1) / (1.0f + x * x) * std::sin(t.phase(m, 1) + 2.0f * (std::atan(x) - x)), 1e-5f);
    EXPECT_NEAR(m0[m], t.amp(m, 1) / std::sqrt(1.0f + x * x) * std::sin(t.phase(m, 1) + std::atan(x) - x), 1e-5f);
  }
}

TEST(Andfun, DistributionTable) {
  // m = 0, one shell: |N| exp(-(r - R + a)/a)/a times the step above R - a; the integral
  // ends near |N|.
  const float p[] = {-6.0f, 2.5f, 0.004f, 0.3f, 1.0f};
  const DistributionTable t = analytical_distribution(1, p, 0);
  ASSERT_EQ(t.r.size(), 1000u);
  EXPECT_NEAR(t.r[999], 9.99f, 1e-5f);
  for (int j : {219, 221, 250, 300}) {
    const float r = t.r[j];
    const float want = r > 2.2f ? 6.0f * std::exp(-(r - 2.2f) / 0.3f) / 0.3f * 0.01f : 0.0f;
    EXPECT_NEAR(t.pdr[j], want, 1e-5f) << r;
  }
  EXPECT_NEAR(t.integral[999], 6.0f, 0.12f);
  EXPECT_EQ(t.integral[0], 0.0f);
  EXPECT_EQ(t.integral[999], t.integral[998]);
  // A shell without asymmetry stands at its distance with its N.
  const float q[] = {2.0f, 3.123f, 0.0f, 0.0f, 0.0f};
  const DistributionTable u = analytical_distribution(1, q, 2);
  float mean = 0.0f;
  for (int j = 0; j < 1000; ++j) mean += u.r[j] * u.pdr[j];
  EXPECT_NEAR(sum(u.pdr), 2.0f, 1e-5f);
  EXPECT_NEAR(mean / 2.0f, 3.123f, 1e-4f);
  // m = 2 reaching below r = 0 loses that part: the tail of a gamma distribution above
  // its start, e^-x (1 + x + x^2/2) of x = 0.5/0.2.
  const float g[] = {3.0f, 0.1f, 0.0f, 0.2f, 0.0f};
  const DistributionTable v = analytical_distribution(1, g, 2);
  EXPECT_NEAR(sum(v.pdr), 3.0f * std::exp(-2.5f) * (1.0f + 2.5f + 3.125f), 0.03f);
}

TEST(AnalyticalFit, ModelShellRecoveredWithItsFiles) {
  TempDir dir;
  DataSet ref = feff_reference();
  const std::vector<float> truth = {6.0f, 2.56f, 0.006f, 0.03f, 1.0f};
  // The constants of the record the fit reads: N 9.0, R 2.548, s2 0.005.
  DataSet ds = model_data(ref, andfun, truth, {9.0f, 2.548f, 0.005f, 0.0f, 0.0f}, "an1 analyt.dist. fit");
  ds.set_stem("data");
  add_noise(ds, 1.0e-4f);
  // Exponents 3 and -1 refused, then 1; the fit, the distribution saved, the fit saved,
  // the residual transformed.
  OrvoRun s("\n\nn\n3 13\n\n" + std::string("1\n") + read_set("feff0001.ffc") + "\n" + "n\n3\n-1\n1\n\n" + FIT +
            "\n\n" + "\n\n" + "\n\n" + RESIDUAL_FFT);
  EXPECT_EQ(andfit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
  EXPECT_TRUE(
      in_order(s.screen(), {" analytical distribution fit with wheighted exponential\n convoluted with a gaussian\n",
                            " number of shells: maximum: 6, recommended:            2\n"
                            " (for 5 free parameters/shell): \n",
                            " power of wheighted exponential used in\n distribution function [0-2]:            2"
                            " correct [y] ?\n power of wheighted exponential [0-2]: \n"
                            " ANDFIT ERROR: the power must be 0, 1 or 2\n",
                            " ANDFIT ERROR: the power must be 0, 1 or 2\n power of wheighted exponential [0-2]: \n"
                            " power of wheighted exponential used in\n distribution function [0-2]:            1",
                            "orvo/fit> ", " \n calculation of distribution function\n \n", " save distribution [y] ?\n",
                            " open: data.ad1\n", " open: data.af1\n"}))
      << s.screen();
  auto v = fitted_values("data.an1.res");
  expect_recovered(v, truth);
  EXPECT_LT(v[4].error, 0.005f);
  // The table: 1000 rows of r, P dr, its integral (which reaches N) and r twice.
  auto table = read_lines("data.ad1");
  ASSERT_EQ(table.size(), 23u + 1000u);
  EXPECT_EQ(table[22], " r/A\x81          distribution_ integral_dist                             ");
  float last = 0.0f;
  common::read_real(common::column(table.back(), 30, 13), 6, last);
  EXPECT_NEAR(last, 6.0f, 0.2f);
  EXPECT_EQ(read_lines("data.af1").size(), 23u + 201u);
  EXPECT_EQ(ds.data_type, "ar1");
  EXPECT_EQ(ds.npts, 907);
  const auto block = lines_from("data.an1.res", " power of k used in fit:     3.00000    ");
  ASSERT_EQ(block.size(), 10u);
  EXPECT_EQ(block[4], " shell number            1 reference data set: " + common::pad("feff0001", 256));
  EXPECT_EQ(block[6], "N(1)                 =   9.00000    ");
  EXPECT_EQ(block[7], "R(1) /A              =   2.54800    ");
  EXPECT_EQ(block[8], "s2(1) /A2            =  0.500000E-02");
}

TEST(AnalyticalFit, LeavingAtTheExponentOrTheDistribution) {
  TempDir dir;
  DataSet ref = feff_reference();
  const std::string to_exponent = "\n\nn\n3 15\n\n1\n" + read_set("feff0001.ffc") + "\n";
  DataSet ds = model_data(ref, andfun, {6.0f, 2.58f, 0.006f, 0.04f, 1.5f}, REF, "an2 analyt.dist. fit");
  OrvoRun s(to_exponent + "end\n");
  EXPECT_EQ(andfit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::left);
  EXPECT_NE(s.screen().find(" correct [y] ?\n ANDFIT: exit\n"), std::string::npos);
  EXPECT_EQ(ds.data_type, "ffc");
  // The fit dialogue ended without a fit: no result, no distribution offered.
  const DataSet entry = model_data(ref, andfun, {6.0f, 2.58f, 0.006f, 0.04f, 1.5f}, REF, "an2 analyt.dist. fit");
  DataSet d1 = entry;
  OrvoRun u(to_exponent + "\n" + "end\n");
  EXPECT_EQ(andfit(u.ctx, u.fit, u.forward, d1), Outcome::no_result);
  EXPECT_NE(u.screen().find(" ANDFIT: no fit made: data unchanged\n"), std::string::npos);
  EXPECT_EQ(u.screen().find(" save distribution [y] ?"), std::string::npos);
  // Left at the distribution's save question after a fit: the set has the selected
  // count and the table's type.
  DataSet d2 = entry;
  OrvoRun t(to_exponent + "\n" + FIT + "\n" + "exit\n");
  EXPECT_EQ(andfit(t.ctx, t.fit, t.forward, d2), Outcome::left);
  EXPECT_NE(t.screen().find(" save distribution [y] ?\n ANDFIT: exit\n"), std::string::npos) << t.screen();
  EXPECT_EQ(d2.data_type, "ad2");
  EXPECT_EQ(d2.npts, 241);
  EXPECT_EQ(d2.ncol, 3);
}

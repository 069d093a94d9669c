// The covariance of a Levenberg-Marquardt fit: non-negative definite however badly the
// parameters are determined, and the parameters the data do not fix named once.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "fit_fixture.h"
#include "orvo/fit/numerics.h"
#include "support/e2e.h"
#include "support/results_file.h"
#include "support/tempdir.h"

using namespace fit_testing;
using testing_support::correlations;
using testing_support::count_of;
using testing_support::finite_text;
using testing_support::OrvoRun;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// Heights of broad, heavily overlapping peaks: the distributions of a numerical
// distribution fit, whose curvature matrix is ill-conditioned in 4-byte reals.
FitCase overlapping_peaks(int np) {
  FitCase f;
  auto centre = [](int j) { return 1.0f + 0.25f * static_cast<float>(j); };
  auto model = [centre](int n, int npar, int, int, int, const float*, const float*, float* p, const float* x,
                        float* yout, const std::string&) {
    for (int i = 0; i < n; ++i) {
      float s = 0.0f;
      for (int j = 0; j < npar; ++j) {
        const float d = (x[i] - centre(j)) / 1.5f;
        s += p[j] * std::exp(-d * d);
      }
      yout[i] = s;
    }
  };
  f.points(
      400, 0.0f, 0.02f, [](float x) { return std::exp(-(x - 4.0f) * (x - 4.0f)); }, 0.01f, 7);
  f.np = np;
  for (int j = 0; j < np; ++j) {
    f.names[j] = "N" + std::to_string(j + 1);
    f.p[j] = 0.1f;
  }
  f.callback = fit_model_fn(model);
  f.fitname = "peaks";
  return f;
}

}  // namespace

TEST(Covariance, InverseOfARegularCurvatureMatrix) {
  // [[4, 2], [2, 3]] has the inverse [[3, -2], [-2, 4]] / 8.
  const int ld = 30;
  std::vector<float> a(ld * ld, 0.0f), inv(ld * ld, 7.0f);
  a[0] = 4.0f;
  a[1] = a[ld] = 2.0f;
  a[ld + 1] = 3.0f;
  bool undetermined[2] = {true, true};
  std::ostringstream out;
  EXPECT_EQ(orvo::curvature_inverse(a.data(), 2, ld, inv.data(), ld, undetermined, out), 0);
  EXPECT_NEAR(inv[0], 0.375f, 1e-6f);
  EXPECT_NEAR(inv[1], -0.25f, 1e-6f);
  EXPECT_NEAR(inv[ld], -0.25f, 1e-6f);
  EXPECT_NEAR(inv[ld + 1], 0.5f, 1e-6f);
  EXPECT_FALSE(undetermined[0] || undetermined[1]);
  EXPECT_EQ(out.str(), "");
}

TEST(Covariance, DirectionsWithoutCurvatureAreLeftOut) {
  // Parameter 2 has no curvature; parameters 3 and 4 enter only as their sum.
  const int ld = 30, m = 4;
  std::vector<float> a(ld * ld, 0.0f), inv(ld * ld, 0.0f);
  a[0] = 2.0f;
  for (int r : {2, 3})
    for (int c : {2, 3}) a[r * ld + c] = 5.0f;
  bool undetermined[m];
  std::ostringstream out;
  EXPECT_EQ(orvo::curvature_inverse(a.data(), m, ld, inv.data(), ld, undetermined, out), 2);
  EXPECT_NEAR(inv[0], 0.5f, 1e-6f);
  EXPECT_TRUE(undetermined[1]);
  EXPECT_TRUE(undetermined[2] != undetermined[3]);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < m; ++c) EXPECT_TRUE(std::isfinite(inv[r * ld + c])) << r << c;
  // What is left of the pair: the variance of the sum, 1/(4 * 5) on each entry.
  EXPECT_NEAR(inv[2 * ld + 2], 0.05f, 1e-5f);
  EXPECT_NEAR(inv[2 * ld + 3], 0.05f, 1e-5f);
}

TEST(Covariance, IllConditionedFitKeepsEveryCorrelationWithinOne) {
  TempDir dir;
  FitCase f = overlapping_peaks(20);
  OrvoRun s("fi\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  const auto c = correlations("sample1.pea.res");
  ASSERT_EQ(c.size(), 20u * 19u / 2u);
  for (float v : c) EXPECT_LE(std::fabs(v), 1.0f);
  EXPECT_TRUE(finite_text(read_file("sample1.pea.res")));
  EXPECT_EQ(count_of(s.screen(), " FITN WARNING: singular covariance matrix, not determined by the data:"), 1)
      << s.screen();
}

TEST(Covariance, AParameterWithoutInfluenceIsNamedOnceAndTheOthersFit) {
  TempDir dir;
  // p3 multiplies nothing: the model does not depend on it.
  FitCase f = line_case(20, 0.1f, 3);
  f.parameters({{"offset", 1.0f}, {"slope", 1.0f}, {"idle", 4.0f}});
  f.callback = fit_model_fn([](int n, int, int, int, int, const float*, const float*, float* p, const float* x,
                               float* yout, const std::string&) {
    for (int i = 0; i < n; ++i) yout[i] = p[0] + p[1] * x[i] + 0.0f * p[2];
  });
  OrvoRun s("fi\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  const std::string sc = s.screen();
  EXPECT_EQ(count_of(sc, "GAUSSJ"), 0) << sc;
  EXPECT_EQ(count_of(sc, " FITN WARNING: singular covariance matrix, not determined by the data:  3\n"), 1) << sc;
  EXPECT_NE(sc.find(" converged!     - step: "), std::string::npos) << sc;
  EXPECT_NEAR(f.p[0], 2.0f, 0.2f);
  EXPECT_NEAR(f.p[1], 0.5f, 0.02f);
  EXPECT_EQ(f.p[2], 4.0f);
  EXPECT_TRUE(finite_text(read_file("sample1.lin.res")));
  for (float v : f.perr) EXPECT_TRUE(std::isfinite(v));
}

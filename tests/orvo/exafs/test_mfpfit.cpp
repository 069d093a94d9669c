// "me": the Seah-Dench mean free path fitted to a k / lambda curve.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "common/text.h"
#include "exafs_fixtures.h"
#include "orvo/exafs/cumulant.h"
#include "orvo/exafs/exafs.h"
#include "orvo/shell/files.h"
#include "support/e2e.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"
#include "test_cumfit_data.h"

using namespace orvo;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// k = 0.5, 0.75 .. 20 with lambda(k) of eta, xi, n and a relative noise.
DataSet mfp_curve(float eta, float xi, float n, float noise = 0.0f) {
  std::mt19937 gen(11);
  std::normal_distribution<float> g(0.0f, 1.0f);
  const std::array<float, 3> p = {eta, xi, n};
  DataSet ds;
  ds.npts = 79;
  for (int i = 0; i < ds.npts; ++i) {
    const float k = 0.5f + 0.25f * static_cast<float>(i);
    ds.x[i] = k;
    ds.y[i] = seah_dench(p.data(), k) * (1.0f + noise * g(gen));
    ds.err[i] = 0.1f;
    ds.v[i] = 7.0f;
  }
  ds.set_stem("lambda");
  ds.set_title("mean free path");
  ds.hist[0] = version_line();
  return ds;
}

// The fitted value of a parameter as the engine's report in the results file shows it.
float reported(const std::string& file, const std::string& name) {
  for (const auto& l : read_lines(file))
    if (l.rfind(common::pad(name, 20) + " ( ", 0) == 0) return std::stof(l.substr(26, 13));
  return NAN;
}

}  // namespace

TEST(Mfpfun, SeahDenchValues) {
  std::array<float, 3> p = {0.53f, 3.91f, 1.5f};
  const float k[] = {2.0f, 4.0f, 10.0f, 5.0f};
  float y[4];
  mfpfun(4, 3, 0, 1, 0, nullptr, nullptr, p.data(), k, y, "mfpathuniversal");
  EXPECT_NEAR(y[0], 32.9f, 0.05f);
  EXPECT_NEAR(y[1], 16.8f, 0.05f);
  EXPECT_NEAR(y[2], 59.7f, 0.05f);
  EXPECT_NEAR(y[3], (std::pow(3.91f, 4.0f) / 625.0f + std::pow(5.0f, 1.5f)) / 0.53f, 1e-4f);
}

TEST(Mfpfit, RecoversTheCurveItWasMadeOf) {
  TempDir dir;
  DataSet ds = mfp_curve(0.6f, 4.2f, 1.4f, 0.005f);
  const DataSet entry = ds;
  OrvoRun s("\nfi\n\nend\n\n");
  EXPECT_EQ(mfpfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  EXPECT_TRUE(in_order(s.screen(), {" \n fit electron mean free path (feffnnn.dat) \n  with Seah-Dench function\n \n"
                                    " are kmin=     2.00000     and kmax=     20.0000     correct [y] ?\n"
                                    " there are           73 data selected \n"
                                    " between k=     2.00000     and k=     20.0000    \n",
                                    "orvo/fit> ", "Levenberg-Marquardt", "orvo/fit> ", "pause graphics "}));
  ASSERT_TRUE(file_exists("lambda.mfp.res"));
  const std::array<float, 3> truth = {0.6f, 4.2f, 1.4f};
  std::array<float, 3> p{};
  const char* names[] = {"eta", "xi", "n"};
  for (int j = 0; j < 3; ++j) {
    p[j] = reported("lambda.mfp.res", names[j]);
    EXPECT_NEAR(p[j], truth[j], 0.01f * truth[j]) << names[j];
  }
  // The curve beside the data: the first fitted point's data value below kmin, the
  // fitted curve from kmin on; the other columns as they were.
  for (int i = 0; i < ds.npts; ++i) {
    const float want = ds.x[i] < 2.0f ? entry.y[6] : seah_dench(p.data(), ds.x[i]);
    EXPECT_NEAR(ds.u[i], want, 1e-4f * want) << i;
  }
  EXPECT_EQ(ds.x, entry.x);
  EXPECT_EQ(ds.y, entry.y);
  EXPECT_EQ(ds.err, entry.err);
  EXPECT_EQ(ds.npts, entry.npts);
  EXPECT_EQ(ds.u[ds.npts], 0.0f);
}

TEST(Mfpfit, RangeNarrowedAfterTheFit) {
  TempDir dir;
  DataSet ds = mfp_curve(0.6f, 4.2f, 1.4f);
  // Fitted over 2..20, then the range cut to 4..10 before the end: the curve follows
  // the final range, not the model of the earlier selection.
  OrvoRun s("\nfi\n\nra\n4 10\n\n\nend\n\n");
  EXPECT_EQ(mfpfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  const std::array<float, 3> p = {0.6f, 4.2f, 1.4f};
  for (int i = 0; i < ds.npts; ++i) {
    const float k = ds.x[i];
    const float want = k < 4.0f ? ds.y[14] : k <= 10.0f ? seah_dench(p.data(), k) : 0.0f;
    EXPECT_NEAR(ds.u[i], want, 2e-3f * want + 1e-6f) << k;
  }
}

TEST(Mfpfit, RealFeffMeanFreePath) {
  TempDir dir;
  // lambda(k) of the Cu first-shell path file: a minimum of about 5 A near k = 3.
  DataSet ds;
  std::ifstream f(exafs_test::fixture("feff0001.dat"));
  bool rows = false;
  for (std::string line; std::getline(f, line);) {
    if (rows) {
      std::istringstream r(line);
      float k, phc, mag, ph, red, lam;
      if (r >> k >> phc >> mag >> ph >> red >> lam) {
        ds.x[ds.npts] = k;
        ds.y[ds.npts] = lam;
        ds.err[ds.npts++] = 1.0f;
      }
    }
    rows = rows || line.find("real[2*phc]") != std::string::npos;
  }
  ASSERT_GT(ds.npts, 50);
  ds.set_stem("cu");
  ds.hist[0] = version_line();
  OrvoRun s("\nfi\n\nend\n\n");
  EXPECT_EQ(mfpfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  for (int i = 0; i < ds.npts; ++i) {
    if (ds.x[i] < 3.0f || ds.x[i] > 18.0f) continue;
    EXPECT_NEAR(ds.u[i], ds.y[i], 0.2f * ds.y[i]) << ds.x[i];
  }
}

TEST(Mfpfit, RangeDialogue) {
  TempDir dir;
  const DataSet entry = mfp_curve(0.6f, 4.2f, 1.4f);
  struct Case {
    std::string answers, shown;
  };
  const Case cases[] = {
      {"end\n", " correct [y] ?\n MFPFIT: exit\n"},
      {"n\nend\n", " select kmin, kmax: \n MFPFIT: exit\n"},
      // An empty range is refused and asked again.
      {"n\n30 40\n\nn\n3 5\n\nend\n\n",
       " are kmin=     30.0000     and kmax=     40.0000     correct [y] ?\n"
       " MFPFIT ERROR: no data between kmin and kmax\n"
       " are kmin=     30.0000     and kmax=     40.0000     correct [y] ?\n"},
      // Both limits belong to the range.
      {"n\n3 5\n\nend\n\n", " there are            9 data selected \n"},
  };
  for (const auto& c : cases) {
    DataSet ds = entry;
    ds.u[3] = 9.0f;
    OrvoRun s(c.answers);
    EXPECT_NE(mfpfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
    EXPECT_NE(s.screen().find(c.shown), std::string::npos) << c.answers << s.screen();
    EXPECT_EQ(ds.y, entry.y);
  }
  DataSet ds = entry;
  ds.u[3] = 9.0f;
  OrvoRun s("end\n");
  EXPECT_EQ(mfpfit(s.ctx, s.fit, ds), orvo::Outcome::left);
  EXPECT_EQ(ds.u[3], 0.0f);
}

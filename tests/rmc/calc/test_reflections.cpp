// Reflection list of fcc copper, the index sort and the structure factors with merging.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "common/array.h"
#include "rmc/calc/profiles.h"
#include "rmc/calc/reflections.h"
#include "support/e2e.h"
#include "support/tempdir.h"
#include "tests/rmc/f1.h"
#include "tests/rmc/rmc_test.h"

namespace {

TEST(Reflections, IndexSortOrdersAndHandlesShortLists) {
  std::vector<int> idx(6, -7);
  const std::vector<float> v{3.0f, 1.0f, 2.0f, 1.0f, 9.0f, -4.0f};
  rmc::indexx(6, 6, v, idx);
  for (int k = 1; k < 6; ++k) EXPECT_LE(v[idx[k - 1] - 1], v[idx[k] - 1]);
  EXPECT_EQ(idx[0], 6);
  EXPECT_EQ(idx[5], 5);
  std::vector<int> one{0};
  rmc::indexx(1, 1, std::vector<float>{5.0f}, one);
  EXPECT_EQ(one[0], 1);
  std::vector<int> none;
  rmc::indexx(0, 0, std::vector<float>{}, none);  // nothing to do, nothing touched
}

struct Line {
  float tth, q, d;
  int h, k, l;
};

TEST(Reflections, CopperReflectionsWithTheirSpacingsAndMultiplicities) {
  testing_support::TempDir dir;
  std::ostringstream log, term;
  rmc::Reflections r;
  int n = 0;
  float v = 0;
  const float lambda = 1.54059f, a = 3.615f;
  rmc::latdis(log, term, lambda, a, a, a, 90, 90, 90, 30.0f, 80.0f, rmc::kMaxReflections, n, r, v, 1, 1, 1);
  EXPECT_NEAR(v, a * a * a, 1e-3);
  EXPECT_NE(log.str().find("LATDIS: unit cell volume: "), std::string::npos);
  const auto rows = testing_support::read_lines("latdis.dat.1.1");
  ASSERT_EQ(static_cast<int>(rows.size()), n + 1);
  EXPECT_EQ(rmc_test::tokens(rows[0]), (std::vector<std::string>{"#", "i", "ththkl", "qvec", "dhkl", "hi", "ki", "li",
                                                                  "ypos"}));
  // Families by h^2 + k^2 + l^2, from the listed Miller indices.
  std::map<int, std::vector<std::vector<std::string>>> fam;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto t = rmc_test::tokens(rows[i]);
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(std::stof(t[7]), -1.0f);
    const int h = std::stoi(t[4]), k = std::stoi(t[5]), l = std::stoi(t[6]);
    fam[h * h + k * k + l * l].push_back(t);
  }
  struct Want {
    int n2, mult;
    double tth;
  };
  for (const Want& w : {Want{3, 8, 43.32}, Want{4, 6, 50.45}, Want{8, 12, 74.13}}) {
    ASSERT_EQ(fam[w.n2].size(), static_cast<std::size_t>(w.mult)) << w.n2;
    const double d = 3.615 / std::sqrt(w.n2);
    const double tth = 2 * std::asin(1.54059 / (2 * d)) * 180 / M_PI;
    const double q = 4 * M_PI * std::sin(tth * M_PI / 360) / 1.54059;
    for (const auto& t : fam[w.n2]) {
      EXPECT_NEAR(std::stod(t[1]), tth, 2e-3);
      EXPECT_NEAR(std::stod(t[1]), w.tth, 5e-3);
      EXPECT_NEAR(std::stod(t[2]), q, 1e-4);
      EXPECT_NEAR(std::stod(t[3]), d, 1e-5);
    }
  }
  // Window limits are strict, and the list is in ascending angle.
  for (int i = 1; i < n; ++i) EXPECT_LE(r.tth[i - 1], r.tth[i]);
  EXPECT_EQ(fam.count(11), 0u);  // (311) at 89.9 lies outside
}

TEST(Reflections, ListThatCannotBeWrittenIsLoggedAndTheRunGoesOn) {
  testing_support::TempDir dir;
  std::filesystem::create_directory("latdis.dat.1.1");
  std::ostringstream log, term;
  rmc::Reflections r;
  int n = 0;
  float v = 0;
  rmc::latdis(log, term, 1.54059f, 3.615f, 3.615f, 3.615f, 90, 90, 90, 30, 80, rmc::kMaxReflections, n, r, v, 1, 1,
              1);
  EXPECT_GT(n, 26);  // every P1 triple of the window: (110), (210) ... too
  EXPECT_NE(log.str().find("latdis: open file error"), std::string::npos);
}

// Cubic a = 4, one atom at the origin: the six (100) entries merge into one reflection
// whose intensity is the sum of the six.
TEST(Reflections, StructureFactorsMergeReflectionsAtOneAngle) {
  std::ostringstream log, term;
  common::Array<float> A1(1), A2(1), A3(1), A4(1), B1(1), B2(1), B3(1), B4(1), C(1);
  A1(0) = 2.0f;  // neutron: f = 2 at every q
  const int typ[1] = {1};
  const float occ[1] = {1.0f}, x[1] = {0}, y[1] = {0}, z[1] = {0};
  const float lambda = 1.5405929f;
  auto run = [&](float u) {
    rmc::Reflections r;
    int n = 0;
    float v = 0;
    const float um[1] = {u};
    rmc::sdiff(log, term, rmc::kMaxReflections, n, 100, 1, lambda, 'n', 20, 1, 0, 0, 0, A1, A2, A3, A4, B1, B2, B3,
               B4, C, 4, 4, 4, 90, 90, 90, typ, occ, x, y, z, um, 10.0f, 30.0f, r, v, 0, 1, 1);
    EXPECT_EQ(n, 1);
    return r;
  };
  const auto r = run(0.0f);
  const double th = std::asin(lambda / 8.0);
  const double lp = 1 / (std::sin(th) * std::sin(th) * std::cos(th));
  EXPECT_NEAR(r.tth[0], 2 * th * 180 / M_PI, 1e-3);
  EXPECT_NEAR(r.intensity[0], 6 * 4 * lp, 1e-3 * 6 * 4 * lp);
  // The last member after sorting names the group.
  EXPECT_EQ(std::abs(r.h[0]) + std::abs(r.k[0]) + std::abs(r.l[0]), 1);
  // A negative mean-square displacement counts as none (it would grow without bound).
  const auto neg = run(-5.0f);
  EXPECT_EQ(neg.intensity[0], r.intensity[0]);
}

TEST(Profiles, PseudoVoigtAndBackground) {
  // Gaussian limit: microstrain at its floor and a very long column.
  float h, eta;
  rmc::brdng(1.54f, 40.0f, 0.01f, 0.0f, 0.01f, 1e-6f, 1e9f, h, eta);
  EXPECT_LT(eta, 1e-3f);
  float v;
  rmc::tchpv(1.54f, 40.0f, 0.01f, 0.0f, 0.01f, 1e-6f, 1e9f, 40.0f, v);
  const float at = (1 - eta) * std::sqrt(2.7725887f / 3.1415927f) / h + eta * 2 / (3.1415927f * h);
  EXPECT_NEAR(v, at, 1e-5f * at);
  // A Gaussian radicand below zero counts as zero: a width, not NaN.
  rmc::brdng(1.54f, 40.0f, 0.0f, -5.0f, 0.0f, 1e-3f, 100.0f, h, eta);
  EXPECT_TRUE(std::isfinite(h) && std::isfinite(eta));
  float b[13] = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -3};
  const float q[2] = {1.0f, 4.0f};
  float bg[2];
  rmc::backgr(2, 2, 1.54f, b, q, bg);
  EXPECT_EQ(b[12], 1.0f);
  EXPECT_EQ(bg[0], 5.0f);
  EXPECT_EQ(bg[1], 5.0f);
}

}  // namespace

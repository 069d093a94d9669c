// Folding a box generated from its unit cell back into one averaged cell.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/array.h"
#include "rmc/input/fold.h"
#include "rmc/input/geometry.h"

namespace {

// A box of n x n x n cells of the given sites in box units (-0.5..0.5) with their sites.
struct Box {
  int n, nu, natom;
  common::Array<float> XUR, YUR, ZUR;
  std::vector<float> x, y, z;
  common::Array<int> LSITE, ACOUNT;
  rmc::Mat3s G1;
  Box(int n_, const std::vector<std::array<float, 3>>& sites, float shift = 0.0f)
      : n(n_),
        nu(static_cast<int>(sites.size())),
        natom(n_ * n_ * n_ * nu),
        XUR(nu, 1),
        YUR(nu, 1),
        ZUR(nu, 1),
        LSITE(natom, 1),
        ACOUNT(nu, 1),
        G1(3, 3, 1) {
    for (int s = 0; s < nu; ++s) XUR(s) = sites[s][0], YUR(s) = sites[s][1], ZUR(s) = sites[s][2];
    int a = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
          for (int s = 0; s < nu; ++s) {
            x.push_back((static_cast<float>(i) + sites[s][0] + shift) / static_cast<float>(n) - 0.5f);
            y.push_back((static_cast<float>(j) + sites[s][1]) / static_cast<float>(n) - 0.5f);
            z.push_back((static_cast<float>(k) + sites[s][2]) / static_cast<float>(n) - 0.5f);
            LSITE(a++) = s + 1;
          }
    const float a0 = 3.615f, ang = 90.0f;
    const int one = 1;
    double vol = 0;
    rmc::make_cell_matrix(1, {&a0, &a0, &a0, &one, &one, &one, &ang, &ang, &ang}, &vol, G1);
    rmc::Mat3s h = G1;
    rmc::make_metric(1, h, G1);
  }
  struct Out {
    std::vector<int> nuc;
    std::vector<float> xuc, yuc, zuc, umsq;
    float rms;
  };
  Out fold(std::vector<float> xin, std::vector<float> yin, std::vector<float> zin) {
    Out o{std::vector<int>(nu),   std::vector<float>(nu), std::vector<float>(nu),
          std::vector<float>(nu), std::vector<float>(nu), 0.0f};
    rmc::fold_box_into_cell({0, natom, natom, n, n, n, nu}, G1.data(), ACOUNT, {&XUR, &YUR, &ZUR},
                            {xin.data(), yin.data(), zin.data()}, {x.data(), y.data(), z.data()}, o.nuc.data(),
                            {nullptr, o.xuc.data(), o.yuc.data(), o.zuc.data(), o.umsq.data()}, o.rms, LSITE.data());
    return o;
  }
};

const std::vector<std::array<float, 3>> kFcc{{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};

TEST(Fold, PerfectBoxFoldsOntoItsSites) {
  Box b(4, kFcc);
  const auto o = b.fold({0, 0.5f, 0.5f, 0}, {0, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0.5f});
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(o.nuc[s], 64);
    EXPECT_NEAR(o.xuc[s], kFcc[s][0], 1e-5f);
    EXPECT_NEAR(o.yuc[s], kFcc[s][1], 1e-5f);
    EXPECT_NEAR(o.umsq[s], 0.0f, 1e-8f);
    EXPECT_EQ(b.ACOUNT(s), 1);  // no accepted move: divided by 1
  }
  EXPECT_EQ(o.rms, 1e-6f);
}

TEST(Fold, RigidShiftGivesItsDrift) {
  Box b(3, {{0.25f, 0.25f, 0.25f}}, 0.01f);
  const auto o = b.fold({0.25f}, {0.25f}, {0.25f});
  EXPECT_NEAR(o.xuc[0], 0.26f, 1e-5f);
  EXPECT_NEAR(o.rms, 0.01f / std::sqrt(3.0f), 1e-5f);
}

TEST(Fold, SiteWithoutAtomsKeepsItsPositionAndStaysOutOfTheDrift) {
  Box b(2, {{0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}}, 0.0f);
  // Every atom of the box assigned to site 1: site 2 is empty.
  for (int a = 0; a < b.natom; ++a) b.LSITE(a) = 1;
  for (int a = 0; a < b.natom; ++a) b.x[a] = b.y[a] = b.z[a] = -0.5f + 0.125f + 0.5f * static_cast<float>(a % 2);
  const auto o = b.fold({0.25f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.75f});
  EXPECT_EQ(o.nuc[1], 0);
  EXPECT_EQ(o.xuc[1], 0.75f);
  EXPECT_EQ(o.umsq[1], 0.0f);
  EXPECT_TRUE(std::isfinite(o.rms));
  EXPECT_EQ(o.rms, 1e-6f);
}

}  // namespace

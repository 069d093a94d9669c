#include <gtest/gtest.h>

#include <cmath>

#include "rmc/input/geometry.h"

namespace {

struct Cell {
  float a[1], b[1], c[1], al[1], be[1], ga[1];
  int n1[1], n2[1], n3[1];
  double vol[1];
  rmc::Mat3s h{3, 3, 1}, hi{3, 3, 1}, g{3, 3, 1};
  Cell(float la, float lb, float lc, float aa, float bb, float gg, int na = 1, int nb = 1, int nc = 1)
      : a{la}, b{lb}, c{lc}, al{aa}, be{bb}, ga{gg}, n1{na}, n2{nb}, n3{nc} {
    rmc::makehm(1, {a, b, c, n1, n2, n3, al, be, ga}, vol, h);
    rmc::makehi(1, {a, b, c, n1, n2, n3, al, be, ga}, vol, hi);
    rmc::makegm(1, h, g);
  }
};

TEST(CellMatrices, CubicCopperBox) {
  Cell cu(3.615f, 3.615f, 3.615f, 90.0f, 90.0f, 90.0f, 4, 4, 4);
  // (3.615 f * 4)^3 = 14.46^3 in 4-byte precision.
  EXPECT_EQ(cu.vol[0], static_cast<double>(static_cast<float>(14.46f * 14.46 * 14.46)));
  EXPECT_NEAR(static_cast<float>(cu.vol[0]) / 64.0f, 47.241633f, 1e-4f);  // 3.615^3
  EXPECT_NEAR(cu.h(0, 0, 0), 14.46, 1e-5);
  EXPECT_NEAR(cu.h(1, 0, 0), 0.0, 1e-14);
  EXPECT_NE(cu.h(1, 0, 0), 0.0);  // cos 90 degrees is not exactly 0
  EXPECT_NEAR(cu.g(2, 2, 0), 14.46 * 14.46, 1e-3);
}

TEST(CellMatrices, TriclinicInverseAndMetric) {
  Cell t(5.0f, 6.0f, 7.0f, 80.0f, 95.0f, 110.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0, gij = 0.0;
      for (int k = 0; k < 3; ++k) {
        s += t.h(i, k, 0) * t.hi(k, j, 0);
        gij += t.h(i, k, 0) * t.h(j, k, 0);
      }
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-6);
      EXPECT_NEAR(t.g(i, j, 0), gij, 1e-9);
    }
  // Volume from the edges and angles, computed independently: V = abc sqrt(1 - sum cos^2 + 2 prod cos).
  double ca = std::cos(80 * M_PI / 180), cb = std::cos(95 * M_PI / 180), cg = std::cos(110 * M_PI / 180);
  EXPECT_NEAR(t.vol[0], 210.0 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg), 1e-4);
  // Box units to Angstrom and back.
  float u, v, w, x, y, z;
  rmc::tranco(0, 0.1f, -0.2f, 0.3f, t.h, u, v, w);
  rmc::tranoc(0, u, v, w, t.hi, x, y, z);
  EXPECT_NEAR(x, 0.1f, 1e-6f);
  EXPECT_NEAR(y, -0.2f, 1e-6f);
  EXPECT_NEAR(z, 0.3f, 1e-6f);
}

TEST(Distan, MinimumImageComponentByComponent) {
  Cell cube(10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f);
  EXPECT_NEAR(rmc::distan(0, 0.9f, 0, 0, 0.1f, 0, 0, cube.g), 2.0f, 1e-5f);
  EXPECT_NEAR(rmc::distan(0, 0.5f, 0, 0, 0.0f, 0, 0, cube.g), 5.0f, 1e-5f);
  EXPECT_NEAR(rmc::distan(0, 0.0f, 0, 0, 0.5f, 0, 0, cube.g), 5.0f, 1e-5f);
  EXPECT_NEAR(rmc::distan(0, 0.1f, 0.2f, 0.3f, -0.1f, -0.1f, -0.1f, cube.g), std::sqrt(4.0f + 9.0f + 16.0f), 1e-5f);
  EXPECT_EQ(rmc::anint(0.5), 1.0);
  EXPECT_EQ(rmc::anint(-0.5), -1.0);
  EXPECT_EQ(rmc::anint(-0.5f), -1.0f);
  EXPECT_EQ(rmc::anint(0.49999997f), 0.0f);
}

// The branch-free rounding of the pair loops gives anint's value, halves and the values
// next to them, the limit of 2^52 and beyond included; the distance from it is that of
// the rounding by anint, to the bit, in a skewed cell and for positions out of the box.
TEST(Distan, BranchFreeRoundingIsAnint) {
  const double big = 4503599627370496.0;
  for (double d : {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                   0.5000000000000001, -0.5000000000000001, 0.99999999999999989, -0.3, 7.25, -7.75, big - 0.5,
                   -(big - 0.5), big, -big, big + 1.0, 1e300, -1e300})
    EXPECT_EQ(rmc::nearest_whole(d), rmc::anint(d)) << d;
  Cell skew(9.0f, 11.0f, 13.0f, 80.0f, 95.0f, 110.0f);
  const double* g = skew.g.column(0, 0);
  unsigned s = 12345u;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return static_cast<float>(s >> 8) / 16777216.0f * 3.0f - 1.5f;  // -1.5 .. 1.5
  };
  for (int k = 0; k < 2000; ++k) {
    float a[3], b[3];
    for (float& v : a) v = next();
    for (float& v : b) v = k % 10 == 0 ? 0.5f : next();
    double d[3];
    for (int i = 0; i < 3; ++i) {
      d[i] = static_cast<double>(a[i]) - static_cast<double>(b[i]);
      d[i] -= rmc::anint(d[i]);
    }
    const double r2 = g[0] * d[0] * d[0] + g[4] * d[1] * d[1] + g[8] * d[2] * d[2] + 2.0 * g[3] * d[0] * d[1] +
                      2.0 * g[7] * d[1] * d[2] + 2.0 * g[6] * d[0] * d[2];
    ASSERT_EQ(rmc::distan(0, a[0], a[1], a[2], b[0], b[1], b[2], skew.g), static_cast<float>(std::sqrt(r2))) << k;
  }
}

TEST(Cengra, MeanWithoutUnwrapping) {
  common::Array<float> x(2, 1), y(2, 1), z(2, 1);
  x(0) = 0.05f;
  x(1) = 0.95f;
  int n[1] = {2};
  float cx[1], cy[1], cz[1];
  rmc::cengra(1, n, x, y, z, cx, cy, cz);
  EXPECT_FLOAT_EQ(cx[0], 0.5f);
  EXPECT_EQ(cy[0], 0.0f);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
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
    rmc::make_cell_matrix(1, {a, b, c, n1, n2, n3, al, be, ga}, vol, h);
    rmc::make_inverse_cell_matrix(1, {a, b, c, n1, n2, n3, al, be, ga}, vol, hi);
    rmc::make_metric(1, h, g);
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
  rmc::box_to_cartesian(0, 0.1f, -0.2f, 0.3f, t.h, u, v, w);
  rmc::cartesian_to_box(0, u, v, w, t.hi, x, y, z);
  EXPECT_NEAR(x, 0.1f, 1e-6f);
  EXPECT_NEAR(y, -0.2f, 1e-6f);
  EXPECT_NEAR(z, 0.3f, 1e-6f);
}

TEST(Distan, MinimumImageComponentByComponent) {
  Cell cube(10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f);
  EXPECT_NEAR(rmc::minimum_image_distance(0, 0.9f, 0, 0, 0.1f, 0, 0, cube.g), 2.0f, 1e-5f);
  EXPECT_NEAR(rmc::minimum_image_distance(0, 0.5f, 0, 0, 0.0f, 0, 0, cube.g), 5.0f, 1e-5f);
  EXPECT_NEAR(rmc::minimum_image_distance(0, 0.0f, 0, 0, 0.5f, 0, 0, cube.g), 5.0f, 1e-5f);
  EXPECT_NEAR(rmc::minimum_image_distance(0, 0.1f, 0.2f, 0.3f, -0.1f, -0.1f, -0.1f, cube.g),
              std::sqrt(4.0f + 9.0f + 16.0f), 1e-5f);
}

// The smallest perpendicular width of a box, against V / |e_j x e_k| of edge vectors built
// here, and what it means for minimum_image_distance: in a cubic, a thin, a monoclinic and a skewed box
// (the xray example's at 40, 40, 40 degrees, half its smallest width 4.187 A against a
// cube root of 10.4 A) every pair closer than half the width is measured at its true
// nearest image (found among all images), and every distance minimum_image_distance gives below it is one;
// beyond it, in the skewed box, pairs below 5 A are measured beyond, and pairs with two
// images below 5 A count once.
TEST(Distan, NearestImageOfEveryPairCloserThanHalfTheSmallestWidth) {
  struct Case {
    float a, b, c, al, be, ga;
    int na, nb, nc;
    double half;  // half the smallest width, 0: not checked
  };
  const Case cases[] = {{10, 10, 10, 90, 90, 90, 1, 1, 1, 5.0},
                        {3.615f, 3.615f, 3.615f, 90, 90, 90, 4, 4, 1, 1.8075},
                        {3.02f, 3.23f, 3.14f, 90, 100, 90, 3, 2, 6, 0},
                        {3.615f, 3.615f, 3.615f, 40, 40, 40, 4, 4, 4, 4.187},
                        {5, 6, 7, 80, 95, 110, 2, 2, 2, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a << " " << k.al << " " << k.be << " " << k.ga);
    Cell box(k.a, k.b, k.c, k.al, k.be, k.ga, k.na, k.nb, k.nc);
    const double d = M_PI / 180, A = k.a * k.na, B = k.b * k.nb, C = k.c * k.nc;
    const double ca = std::cos(k.al * d), cb = std::cos(k.be * d), cg = std::cos(k.ga * d), sg = std::sin(k.ga * d);
    const double cy = (ca - cb * cg) / sg;
    const double e[3][3] = {{A, 0, 0}, {B * cg, B * sg, 0}, {C * cb, C * cy, C * std::sqrt(1 - cb * cb - cy * cy)}};
    auto cross = [](const double* u, const double* v, double* w) {
      w[0] = u[1] * v[2] - u[2] * v[1], w[1] = u[2] * v[0] - u[0] * v[2], w[2] = u[0] * v[1] - u[1] * v[0];
    };
    double bc[3], ca3[3], ab[3];
    cross(e[1], e[2], bc), cross(e[2], e[0], ca3), cross(e[0], e[1], ab);
    const double vol = std::fabs(e[0][0] * bc[0] + e[0][1] * bc[1] + e[0][2] * bc[2]);
    double width = 1e300;
    for (const double* n : {bc, ca3, ab})
      width = std::min(width, vol / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
    EXPECT_NEAR(rmc::box_width(0, box.g), width, 1e-5 * width);
    if (k.half > 0) {
      EXPECT_NEAR(0.5 * width, k.half, 5e-4);
    }
    const double half = 0.5 * rmc::box_width(0, box.g);

    unsigned state = 12345u;
    auto uniform = [&state] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    };
    int near = 0, missed = 0, twice = 0;
    for (int n = 0; n < 20000; ++n) {
      const float p[3] = {uniform(), uniform(), uniform()}, q[3] = {uniform(), uniform(), uniform()};
      double truth = 1e300;
      int within = 0;  // images closer than 5 A
      for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
          for (int l = -2; l <= 2; ++l) {
            const double f[3] = {double(p[0]) - q[0] + i, double(p[1]) - q[1] + j, double(p[2]) - q[2] + l};
            double r2 = 0;
            for (int x = 0; x < 3; ++x) {
              const double c = f[0] * e[0][x] + f[1] * e[1][x] + f[2] * e[2][x];
              r2 += c * c;
            }
            truth = std::min(truth, std::sqrt(r2));
            within += r2 < 25.0;
          }
      const double r = rmc::minimum_image_distance(0, p[0], p[1], p[2], q[0], q[1], q[2], box.g);
      if (truth < half || r < half) {
        ++near;
        EXPECT_NEAR(r, truth, 1e-5 * truth) << n;
      }
      if (truth < 5.0 && r >= 5.0) ++missed;
      twice += within > 1;
    }
    EXPECT_GT(near, 50);
    if (k.al == 40) {
      EXPECT_GT(missed, 0);
      EXPECT_GT(twice, 0);
    }
  }
}

// The branch-free rounding of the pair loops gives the C library's round, halves and the
// values next to them, the limit of 2^52 and beyond included; the distance from it is that
// of the rounding by round, to the bit, in a skewed cell and for positions out of the box.
TEST(Distan, BranchFreeRoundingIsAnint) {
  const double big = 4503599627370496.0;
  for (double d : {0.0,
                   -0.0,
                   0.5,
                   -0.5,
                   1.5,
                   -1.5,
                   2.5,
                   -2.5,
                   0.49999999999999994,
                   -0.49999999999999994,
                   0.5000000000000001,
                   -0.5000000000000001,
                   0.99999999999999989,
                   -0.3,
                   7.25,
                   -7.75,
                   big - 0.5,
                   -(big - 0.5),
                   big,
                   -big,
                   big + 1.0,
                   1e300,
                   -1e300})
    EXPECT_EQ(rmc::nearest_whole(d), std::round(d)) << d;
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
      d[i] -= std::round(d[i]);
    }
    const double r2 = g[0] * d[0] * d[0] + g[4] * d[1] * d[1] + g[8] * d[2] * d[2] + 2.0 * g[3] * d[0] * d[1] +
                      2.0 * g[7] * d[1] * d[2] + 2.0 * g[6] * d[0] * d[2];
    ASSERT_EQ(rmc::minimum_image_distance(0, a[0], a[1], a[2], b[0], b[1], b[2], skew.g),
              static_cast<float>(std::sqrt(r2)))
        << k;
  }
}

TEST(Cengra, MeanWithoutUnwrapping) {
  common::Array<float> x(2, 1), y(2, 1), z(2, 1);
  x(0) = 0.05f;
  x(1) = 0.95f;
  float cx, cy, cz;
  rmc::centre_of_gravity(2, x.data(), y.data(), z.data(), cx, cy, cz);
  EXPECT_FLOAT_EQ(cx, 0.5f);
  EXPECT_EQ(cy, 0.0f);
}

}  // namespace

// Single-cell geometry against the cell's own edges and angles.
#include <gtest/gtest.h>

#include <cmath>

#include "rmc/periodic_cases.h"
#include "tools/analyse/cell/cell.h"

using namespace tools::cell;

namespace {

// Radians per degree in 8-byte precision, so the expected values don't share the 4-byte rounding
// of the code under test.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct Vec {
  double x, y, z;
};
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(Vec a) { return std::sqrt(dot(a, a)); }
double angle(Vec a, Vec b) { return std::acos(dot(a, b) / (len(a) * len(b))) / kDeg; }

// The 4-byte results are widened to double before any checking arithmetic. A unit fractional
// vector picks out one row of H: (0, 1, 0) gives box edge b.
Vec cart(const Matrix& h, float u, float v, float w) {
  float x, y, z;
  tranco(u, v, w, h, x, y, z);
  return {x, y, z};
}

struct Cell {
  Box box;
  SingleCellMatrices m;
};

// The order of calls matters: makehm sets the volume that makehi divides by, and the H that makegm
// reads.
Cell make(float a, float b, float c, float al, float be, float ga, int na = 1, int nb = 1, int nc = 1) {
  Cell k;
  // Box lists the cell counts before the angles, unlike the parameters here.
  k.box = {a, b, c, na, nb, nc, al, be, ga};
  makehm(k.box, k.m.volume, k.m.h);
  makehi(k.box, k.m.volume, k.m.hinv);
  makegm(k.m.h, k.m.g);
  return k;
}

}  // namespace

TEST(SingleCell, ObliqueCellEdgesHaveTheirLengthsAndAngles) {
  Cell k = make(5, 6, 7, 80, 95, 110);
  Vec a = cart(k.m.h, 1, 0, 0), b = cart(k.m.h, 0, 1, 0), c = cart(k.m.h, 0, 0, 1);
  EXPECT_NEAR(a.x, 5.0, 1e-6);
  // Exact comparison holds because tranco forms these components only from products with a zero
  // coordinate.
  EXPECT_EQ(a.y, 0.0);
  EXPECT_EQ(a.z, 0.0);
  EXPECT_EQ(b.z, 0.0);  // b in the x-y plane
  EXPECT_NEAR(len(b), 6.0, 1e-5);
  EXPECT_NEAR(len(c), 7.0, 1e-5);
  EXPECT_NEAR(angle(a, b), 110.0, 1e-4);
  EXPECT_NEAR(angle(a, c), 95.0, 1e-4);
  EXPECT_NEAR(angle(b, c), 80.0, 1e-4);
  // The volume is the triple product of the edges.
  double triple = a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
  // The tolerance is relative. The triple product is signed, so this also checks that the edges
  // are right-handed.
  EXPECT_NEAR(k.m.volume, triple, 1e-4 * triple);
}

// Round trip through H and Hinv for an oblique cell, a right-angled one and a hexagonal one. The
// last two have counts above 1, so both matrices must scale by the whole box.
TEST(SingleCell, InverseGivesTheFractionalPointBack) {
  for (const Cell& k :
       {make(5, 6, 7, 80, 95, 110), make(2, 4, 5, 90, 90, 90, 2, 2, 2), make(3, 3, 8, 90, 90, 120, 3, 3, 1)}) {
    const float pts[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25f, -0.4f, 0.7f}, {-0.5f, 0.5f, 0.125f}};
    for (const auto& p : pts) {
      float x, y, z, u, v, w;
      tranco(p[0], p[1], p[2], k.m.h, x, y, z);
      tranoc(x, y, z, k.m.hinv, u, v, w);
      EXPECT_NEAR(u, p[0], 1e-6);
      EXPECT_NEAR(v, p[1], 1e-6);
      EXPECT_NEAR(w, p[2], 1e-6);
    }
  }
}

TEST(SingleCell, RightAnglesAndCellCounts) {
  Cell k = make(2, 3, 4, 90, 90, 90, 2, 3, 4);
  // Box edges are cell edge times count: 2 x 2, 3 x 3 and 4 x 4, so the volume is 4 x 9 x 16 =
  // 576.
  EXPECT_NEAR(k.m.h.m[0][0], 4.0, 1e-6);
  EXPECT_NEAR(k.m.h.m[1][1], 9.0, 1e-6);
  EXPECT_NEAR(k.m.h.m[2][2], 16.0, 1e-5);
  EXPECT_NEAR(k.m.volume, 24.0 * 24.0, 1e-3);
  // cos of the 4-byte pi/2 is about -4.4e-8: small, not zero.
  for (float off : {k.m.h.m[1][0], k.m.h.m[2][0], k.m.h.m[2][1]}) {
    // The largest leftover is about 16 x 4.4e-8 = 7e-7, just inside the limit.
    EXPECT_LT(std::fabs(off), 1e-6);
    // Snapping right angles to exact zeros would fail here.
    EXPECT_NE(off, 0.0f);
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      // These must be exactly zero, since tranco never reads above the diagonal.
      EXPECT_EQ(k.m.h.m[i][j], 0.0f);
      EXPECT_EQ(k.m.hinv.m[i][j], 0.0f);
    }
}

TEST(SingleCell, MetricTensorHoldsTheEdgeProducts) {
  Cell k = make(5, 6, 7, 80, 95, 110);
  const double a = 5, b = 6, c = 7;
  // Element (i, j) is the dot product of edges i and j, for example 5 x 6 x cos 110 = -10.26.
  const double g[3][3] = {{a * a, a * b * std::cos(110 * kDeg), a * c * std::cos(95 * kDeg)},
                          {a * b * std::cos(110 * kDeg), b * b, b * c * std::cos(80 * kDeg)},
                          {a * c * std::cos(95 * kDeg), b * c * std::cos(80 * kDeg), c * c}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(k.m.g.m[i][j], g[i][j], 1e-4) << i << j;
}

TEST(SingleCell, DistanceWithAndWithoutMinimumImage) {
  Cell k = make(10, 10, 10, 90, 90, 90);
  const float p[3] = {0.95f, 0, 0}, q[3] = {0.05f, 0, 0};
  // The difference 0.9 becomes -0.1, which is 1 along an edge of 10; unreduced it stays 9.
  EXPECT_NEAR(distan(p, q, k.m.g, 1), 1.0f, 1e-5);
  EXPECT_NEAR(distan(p, q, k.m.g, 0), 9.0f, 1e-5);
  const float h[3] = {0.5f, 0, 0}, o[3] = {0, 0, 0};
  EXPECT_NEAR(distan(h, o, k.m.g, 1), 5.0f, 1e-5);  // a half keeps its length
  EXPECT_NEAR(distan(o, h, k.m.g, 1), 5.0f, 1e-5);
  Cell ob = make(5, 6, 7, 80, 95, 110);
  const float r[3] = {0.2f, -0.3f, 0.4f};
  Vec d = cart(ob.m.h, r[0], r[1], r[2]);
  // In an oblique cell the metric tensor's cross terms count, so this compares them with the
  // Cartesian length.
  EXPECT_NEAR(distan(r, o, ob.m.g, 0), len(d), 1e-5);
}

// The minimum image on the periodic rule's table: each component of the difference less
// its nearest whole number, halves away from zero, the float below a half kept.
TEST(SingleCell, MinimumImageOnThePeriodicTable) {
  Cell k = make(10, 10, 10, 90, 90, 90);
  const float o[3] = {0, 0, 0};
  for (float v : rmc_test::periodic_values()) {
    const float p[3] = {v, 0, 0};
    // The square of a subnormal's length is lost, as any length's below 1e-22.
    const float r = 10.0f * std::fabs(rmc_test::box_of(v));
    if (r < 1e-22f) {
      EXPECT_LT(distan(p, o, k.m.g, 1), 1e-22f) << std::hexfloat << v;
    } else {
      // Only the first component is non-zero, so the distance is just the edge, 10, times the
      // reduced value.
      EXPECT_FLOAT_EQ(distan(p, o, k.m.g, 1), r) << std::hexfloat << v;
    }
  }
}

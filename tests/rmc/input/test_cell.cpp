#include <gtest/gtest.h>

#include <cmath>

#include "rmc/input/cell.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

// The box vectors of a cell by the usual construction (a along x, b in the xy plane),
// scaled by the cell counts: rows of h are the vectors a, b, c. Independent of the code:
// the third vector from the direction cosines, its z from the volume.
struct Reference {
  double h[3][3];
  double volume;
  Reference(double a, double b, double c, double al, double be, double ga, int na, int nb, int nc) {
    a *= na, b *= nb, c *= nc;
    const double ca = std::cos(al * kDeg), cb = std::cos(be * kDeg), cg = std::cos(ga * kDeg), sg = std::sin(ga * kDeg);
    volume = a * b * c * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
    const double cy = c * (ca - cb * cg) / sg;
    const double v[3][3] = {{a, 0, 0}, {b * cg, b * sg, 0}, {c * cb, cy, std::sqrt(c * c - c * cb * c * cb - cy * cy)}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) h[i][j] = v[i][j];
  }
  double g(int i, int j) const { return h[i][0] * h[j][0] + h[i][1] * h[j][1] + h[i][2] * h[j][2]; }
};

void expect_cell(const rmc::Cell& cell, const Reference& box, const Reference& one) {
  EXPECT_NEAR(cell.volume(), box.volume, 1e-6 * box.volume);
  // The volume is held as a 4-byte value.
  EXPECT_EQ(cell.volume(), static_cast<double>(static_cast<float>(cell.volume())));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(cell.hmat()(i, j, 0), box.h[i][j], 1e-5) << i << j;
      EXPECT_NEAR(cell.gmet()(i, j, 0), box.g(i, j), 1e-4) << i << j;
      EXPECT_NEAR(cell.hmat1()(i, j, 0), one.h[i][j], 1e-5) << i << j;
      EXPECT_NEAR(cell.gmet1()(i, j, 0), one.g(i, j), 1e-4) << i << j;
      double unit = 0.0;  // H^-1 H
      for (int k = 0; k < 3; ++k) unit += cell.hinv()(i, k, 0) * cell.hmat()(k, j, 0);
      EXPECT_NEAR(unit, i == j ? 1.0 : 0.0, 1e-6) << i << j;
    }
}

TEST(Cell, TriclinicBoxAndOneCellAgainstTheirVectors) {
  rmc::Cell cell;
  cell.set({5.0f, 6.0f, 7.0f, 80.0f, 95.0f, 110.0f}, 2, 3, 1);
  EXPECT_EQ(cell.na(), 2);
  EXPECT_EQ(cell.nc(), 1);
  EXPECT_EQ(cell.cells(), 6.0f);
  expect_cell(cell, Reference(5, 6, 7, 80, 95, 110, 2, 3, 1), Reference(5, 6, 7, 80, 95, 110, 1, 1, 1));
  // A point in box units reaches its Cartesian place and comes back.
  float u, v, w, x, y, z;
  cell.to_cartesian(0.25f, -0.5f, 0.125f, u, v, w);
  const Reference box(5, 6, 7, 80, 95, 110, 2, 3, 1);
  EXPECT_NEAR(u, 0.25 * box.h[0][0] - 0.5 * box.h[1][0] + 0.125 * box.h[2][0], 1e-5);
  EXPECT_NEAR(w, 0.125 * box.h[2][2], 1e-5);
  cell.to_box(u, v, w, x, y, z);
  EXPECT_NEAR(x, 0.25f, 1e-6f);
  EXPECT_NEAR(y, -0.5f, 1e-6f);
  EXPECT_NEAR(z, 0.125f, 1e-6f);
}

// A cell set again (new edges, the counts kept) holds what a fresh cell of those edges
// holds, to the bit: nothing of the old cell survives.
TEST(Cell, SetAgainIsAFreshCell) {
  rmc::Cell cell;
  cell.set({3.615f, 3.615f, 3.615f, 90.0f, 90.0f, 90.0f}, 4, 4, 4);
  const rmc::CellEdges skew{4.1f, 5.2f, 6.3f, 75.0f, 100.0f, 118.0f};
  cell.set(skew);
  rmc::Cell fresh;
  fresh.set(skew, 4, 4, 4);
  EXPECT_EQ(cell.volume(), fresh.volume());
  EXPECT_EQ(cell.edges().gamma, 118.0f);
  for (const auto& [m, f] : {std::pair{&cell.hmat(), &fresh.hmat()}, std::pair{&cell.hinv(), &fresh.hinv()},
                             std::pair{&cell.gmet(), &fresh.gmet()}, std::pair{&cell.hmat1(), &fresh.hmat1()},
                             std::pair{&cell.gmet1(), &fresh.gmet1()}})
    for (int k = 0; k < 9; ++k) EXPECT_EQ(m->data()[k], f->data()[k]) << k;
  expect_cell(cell, Reference(4.1f, 5.2f, 6.3f, 75, 100, 118, 4, 4, 4),
              Reference(4.1f, 5.2f, 6.3f, 75, 100, 118, 1, 1, 1));
}

}  // namespace

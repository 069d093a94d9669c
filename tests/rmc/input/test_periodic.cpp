// The periodic rule on its table of values: the rule itself, in each width and in the
// vector lanes of the pair loops, and each caller of it among the inputs (the box's
// minimum-image distance, the box generated from a cell).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/format.h"
#include "rmc/input/cell.h"
#include "rmc/input/geometry.h"
#include "rmc/input/periodic.h"
#include "rmc/input/ucell.h"
#include "rmc/periodic_cases.h"
#include "rmc/rmc_test.h"
#include "support/tempdir.h"

namespace {

using rmc::BoxPosition;
using rmc::CellPosition;
using rmc_test::box_of;
using rmc_test::cell_of;
using rmc_test::periodic_values;

TEST(PeriodicRule, EveryValueOfTheTable) {
  typedef double v2d __attribute__((vector_size(16)));
  typedef long long v2l __attribute__((vector_size(16)));
  for (float v : periodic_values()) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << v);
    const double d = v;
    EXPECT_EQ(rmc::nearest_whole(v), std::round(v));
    EXPECT_EQ(std::signbit(rmc::nearest_whole(v)), std::signbit(std::round(v)));
    EXPECT_EQ(rmc::nearest_whole(d), std::round(d));
    EXPECT_EQ(BoxPosition{v}.wrapped().v, box_of(v));
    EXPECT_EQ(CellPosition{v}.wrapped().v, cell_of(v));
    EXPECT_EQ(rmc::nearest_image(d), d - std::round(d));
    if (std::fabs(d) < 1.5) {
      EXPECT_EQ(rmc::nearest_image_within(d), d - std::round(d));
      const v2d lanes = rmc::nearest_image_within<v2d, v2l>(v2d{d, -d});
      EXPECT_EQ(lanes[0], d - std::round(d));
      EXPECT_EQ(lanes[1], -d - std::round(-d));
    }
    // A box position and its images lie in one of the grid's cells: +1/2 in cell 0 with
    // -1/2, the float below +1/2 in the last.
    for (int n : {1, 2, 7}) {
      const int cell = BoxPosition{v}.cell_among(n);
      EXPECT_EQ(cell, BoxPosition{box_of(v)}.cell_among(n)) << n;
      EXPECT_TRUE(cell >= 0 && cell < n) << n;
      // How far across it: what is left of the cells counted from the lower edge, a whole
      // number of cells short of them.
      const double t = (static_cast<double>(v) + 0.5) * n;
      const BoxPosition::GridPlace at = BoxPosition{v}.grid_place(n);
      EXPECT_EQ(at.cell, cell) << n;
      EXPECT_TRUE(at.within >= 0.0 && at.within < 1.0) << n << " " << at.within;
      EXPECT_EQ(t - at.within, std::round(t - at.within)) << n;
    }
    // A point v cells from the box's lower edge, in a box of n cells.
    for (int n : {1, 2, 3}) EXPECT_EQ(BoxPosition::of_cells(v, n).v, box_of(-0.5f + v / static_cast<float>(n))) << n;
    // A box position's place in its own cell, and an offset from a site taken within half
    // a cell of it by the box rule.
    const float b = box_of(v);
    for (int n : {1, 2, 3}) EXPECT_EQ(CellPosition::in_cell({b}, n).v, cell_of((0.5f + b) * static_cast<float>(n)));
    for (float site : {0.0f, 0.5f, 1.0f, 0.98f, v}) {
      const float f = cell_of(v);
      const float near = CellPosition{f}.near({site}).v;
      EXPECT_EQ(near, static_cast<float>(f - std::round(static_cast<double>(f) - site))) << site;
      EXPECT_LE(std::fabs(static_cast<double>(near) - site), 0.5 + 1e-7) << site;
    }
  }
  EXPECT_EQ(BoxPosition{0.5f}.cell_among(4), 0);
  EXPECT_EQ(BoxPosition{-0.5f}.cell_among(4), 0);
  EXPECT_EQ(BoxPosition{std::nextafter(0.5f, 0.0f)}.cell_among(4), 3);
  // A half goes to the other half: both are the one place.
  EXPECT_EQ(BoxPosition{0.5f}.wrapped().v, -0.5f);
  EXPECT_EQ(BoxPosition{-0.5f}.wrapped().v, 0.5f);
  EXPECT_EQ(CellPosition{2.3f}.wrapped().v, 2.3f - 2.0f);
  EXPECT_EQ(CellPosition{-1e-8f}.wrapped().v, 0.0f);
}

// Places in the grid worked out by hand, the cells counted from the box's lower edge at
// -1/2: 0.8 box lengths from it in a box of two cells is 0.6 across cell 1.
TEST(PeriodicRule, GridPlacesWorkedOutByHand) {
  const struct {
    float v;
    int n, cell;
    double within;
  } places[] = {
      {0.25f, 2, 1, 0.5},
      {-0.375f, 4, 0, 0.5},
      {-0.5f, 3, 0, 0.0},
      {std::nextafter(0.5f, 0.0f), 4, 3, 1.0 - 0x1p-23},
      {std::nextafter(0.5f, 0.0f), 1, 0, 1.0 - 0x1p-25},
      {0.5f, 4, 0, 0.0},
      {0.75f, 2, 0, 0.5},   // the image at -0.25
      {-0.75f, 2, 1, 0.5},  // the image at 0.25
  };
  for (const auto& p : places) {
    const BoxPosition::GridPlace at = BoxPosition{p.v}.grid_place(p.n);
    EXPECT_EQ(at.cell, p.cell) << p.v << " " << p.n;
    EXPECT_EQ(at.within, p.within) << p.v << " " << p.n;
  }
  // Decimals a float holds only nearly.
  const BoxPosition::GridPlace a = BoxPosition{0.3f}.grid_place(2), b = BoxPosition{-0.1f}.grid_place(7);
  EXPECT_EQ(a.cell, 1);
  EXPECT_NEAR(a.within, 0.6, 1e-7);
  EXPECT_EQ(b.cell, 2);  // 2.8 cells from the edge
  EXPECT_NEAR(b.within, 0.8, 1e-6);
}

// The minimum-image distance of the box: each component of the difference taken to its
// nearest image, in a cube of 10 A and a skewed box.
TEST(PeriodicRule, MinimumImageDistanceOnTheTable) {
  rmc::Cell cube, skew;
  cube.set({10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f}, 1, 1, 1);
  skew.set({9.0f, 11.0f, 13.0f, 80.0f, 95.0f, 110.0f}, 1, 1, 1);
  const double* g = skew.gmet().data();
  for (float v : periodic_values()) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << v);
    EXPECT_FLOAT_EQ(rmc::minimum_image_distance(0, v, 0, 0, 0, 0, 0, cube.gmet()), 10.0f * std::fabs(box_of(v)));
    const double dx = box_of(v), dy = box_of(-v), dz = box_of(0.5f * v);
    const double r2 = g[0] * dx * dx + g[4] * dy * dy + g[8] * dz * dz + 2.0 * g[3] * dx * dy + 2.0 * g[7] * dy * dz +
                      2.0 * g[6] * dx * dz;
    EXPECT_EQ(rmc::minimum_image_distance(0, v, -v, 0.5f * v, 0, 0, 0, skew.gmet()), static_cast<float>(std::sqrt(r2)));
  }
}

// The box generated from a cell: a site at x = v of a cubic cell of 10 A, two cells along
// each axis, stands in the box at the point v (and v + 1) cells from its lower edge.
TEST(PeriodicRule, GeneratedBoxOnTheTable) {
  testing_support::TempDir dir;
  const int n = 2, matom = 8;
  for (float v : periodic_values()) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << v);
    testing_support::write_file("rmc.ucc.1", "1 " + common::shortest(v) + " 0.25 0.25\n");
    rmc_test::Io io;
    int typ = 0;
    float x = 0, y = 0, z = 0, occ = 0;
    ASSERT_EQ(rmc::read_unit_cell(io.io, 1, 1, 1, rmc::CellSites{&typ, &x, &y, &z, &occ}, "rmc.ucc.1"), 1);
    ASSERT_EQ(x, v);
    common::Array<int> utypr(1, 1), llatp(1, 1), lsite(matom, 1);
    common::Array<float> xui(1, 1), yui(1, 1), zui(1, 1), oci(1, 1);
    utypr(0) = typ, xui(0) = x, yui(0) = y, zui(0) = z, oci(0) = occ;
    rmc::Cell cell;
    cell.set({10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f}, n, n, n);
    std::vector<float> cx(matom), cy(matom), cz(matom);
    std::vector<int> typ1(matom);
    rmc::PhaseSites s{utypr, xui, yui, zui, oci, llatp, lsite.data()};
    rmc::RandomStream rs;
    int seed = -1;
    ASSERT_EQ(rmc::generate_box(io.io, {0, matom, 0, n, n, n, 1}, cell, s, {cx.data(), cy.data(), cz.data()}, rs, seed,
                                0.0f, typ1.data()),
              matom);
    // Atoms go cell by cell, the third index fastest: atom 4 is the first of cell 2 along a.
    for (int ia = 0; ia < n; ++ia) {
      float bx, by, bz;
      cell.to_box(cx[4 * ia], cy[4 * ia], cz[4 * ia], bx, by, bz);
      EXPECT_NEAR(bx, box_of(-0.5f + (v + static_cast<float>(ia)) / static_cast<float>(n)), 1e-6f) << ia;
    }
  }
}

}  // namespace

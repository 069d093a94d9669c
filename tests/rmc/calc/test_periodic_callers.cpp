// The periodic rule's table through the model calculations that take positions back into
// the box or a cell: a trial move, the fold of a box into its cell, the box rebuilt from a
// cell, and the neighbour grid's distances.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/array.h"
#include "rmc/calc/coupling.h"
#include "rmc/calc/lanes.h"
#include "rmc/calc/moves.h"
#include "rmc/calc/neighbours.h"
#include "rmc/input/cell.h"
#include "rmc/input/random.h"
#include "rmc/periodic_cases.h"

namespace {

using rmc_test::box_of;
using rmc_test::cell_of;
using rmc_test::periodic_values;

// A move of 0 wraps the place it starts from.
TEST(PeriodicCallers, TrialMoveOfNothing) {
  const rmc::Ranf half = [] { return 0.5f; };
  for (float v : periodic_values()) {
    rmc::Trial t{v, -v, 0.5f * v};
    rmc::trial_move(half, 0.0f, 0.0f, 0.0f, t);
    EXPECT_EQ(t.xnew, box_of(v)) << std::hexfloat << v;
    EXPECT_EQ(t.ynew, box_of(-v)) << std::hexfloat << v;
    EXPECT_EQ(t.znew, box_of(0.5f * v)) << std::hexfloat << v;
  }
}

// A one-site cell written at x = v, two cells along a: its atoms at their lattice places
// fold back to the site taken into [0, 1); a site without atoms keeps its place, so taken.
TEST(PeriodicCallers, FoldOfABoxOnItsSites) {
  rmc::Cell cell;
  cell.set({4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f}, 2, 1, 1);
  for (float v : periodic_values()) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << v);
    const std::vector<float> x{rmc::BoxPosition::of_cells(v, 2).v, rmc::BoxPosition::of_cells(v + 1.0f, 2).v},
        y{0.0f, 0.0f}, z{0.0f, 0.0f};
    const std::vector<int> lsite{1, 1}, none{2, 2};
    const std::vector<float> sx{v, v}, sy{0.5f, 0.5f}, sz{0.5f, 0.5f}, su{0.001f, 0.001f};
    const rmc::AveragedCell c = rmc::fold_box_into_cell(cell, {x, y, z, lsite}, {sx, sy, sz, su});
    EXPECT_LT(std::fabs(box_of(c.x[0] - cell_of(v))), 3e-7f) << c.x[0];  // 0 and a rounding short of 1 are one place
    EXPECT_TRUE(c.x[0] >= 0.0f && c.x[0] < 1.0f) << c.x[0];
    EXPECT_LT(c.umsq[0], 1e-10f);
    const rmc::AveragedCell e = rmc::fold_box_into_cell(cell, {x, y, z, none}, {sx, sy, sz, su});
    EXPECT_EQ(e.x[0], cell_of(v));
  }
}

// A box rebuilt from a cell whose one site is at x = v: each cell's atom at the point v
// cells (v + 1 in the second) from the box's lower edge, taken into the box.
TEST(PeriodicCallers, BoxRebuiltFromACell) {
  rmc::Cell cell;
  cell.set({4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f}, 2, 1, 1);
  common::Array<int> utypr(1, 1), llatp(1, 1);
  utypr(0) = 1;
  llatp(0) = 1;
  for (float v : periodic_values()) {
    rmc::AveragedCell refined(1);
    refined.occ[0] = 1.0f;
    refined.x[0] = v;
    std::vector<float> x(2), y(2), z(2);
    std::vector<int> typ(2), lsite(2);
    rmc::RandomStream rs;
    int seed = -1;
    ASSERT_EQ(rmc::box_from_cell({0, 2, 0, 2, 1, 1, 1}, utypr, refined, typ.data(), {x.data(), y.data(), z.data()}, rs,
                                 seed, llatp, lsite.data(), 0, cell),
              2);
    for (int ia = 0; ia < 2; ++ia)
      EXPECT_EQ(x[ia], box_of(-0.5f + (v + static_cast<float>(ia)) / 2.0f)) << std::hexfloat << v << " " << ia;
  }
}

// Atoms at the table's box positions: the grid offers each within its cut-off, with the
// box's minimum-image distance to the bit, in both widths of its lanes.
TEST(PeriodicCallers, NeighbourGridDistances) {
  std::vector<float> xs;
  for (float v : periodic_values()) xs.push_back(box_of(v));
  const int natom = static_cast<int>(xs.size());
  common::Array<float> X(natom), Y(natom), Z(natom);
  for (int a = 0; a < natom; ++a) {
    X(a) = xs[a];
    Y(a) = 0.01f * a - 0.2f;
    Z(a) = -xs[a];
  }
  rmc::Cell cell;
  cell.set({40.0f, 40.0f, 40.0f, 90.0f, 90.0f, 90.0f}, 1, 1, 1);
  const double* g = cell.gmet().data();
  rmc::NeighbourGrid grid;
  grid.build(g, 6.0f, natom, X.column(0), Y.column(0), Z.column(0));
  const bool was = rmc::wide_lanes();
  for (int wide = 0; wide < 2; ++wide) {
    rmc::use_wide_lanes(wide != 0);
    for (int i = 0; i < natom; ++i) {
      const float a[3] = {X(i), Y(i), Z(i)}, b[3] = {X(i), Y(i), Z(i)};
      std::vector<bool> offered(static_cast<std::size_t>(natom), false);
      grid.for_within_both(a, b, [&](int j, float ra, float) {
        offered[static_cast<std::size_t>(j)] = true;
        EXPECT_EQ(ra, rmc::metric_distance(g, a[0], a[1], a[2], X(j), Y(j), Z(j))) << i << " " << j;
        return false;
      });
      for (int j = 0; j < natom; ++j) {
        if (rmc::metric_distance(g, a[0], a[1], a[2], X(j), Y(j), Z(j)) < 6.0f) {
          EXPECT_TRUE(offered[static_cast<std::size_t>(j)]) << i << " " << j;
        }
      }
    }
  }
  rmc::use_wide_lanes(was);
}

}  // namespace

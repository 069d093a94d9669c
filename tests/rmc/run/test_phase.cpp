#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "rmc/run/structure_model.h"

namespace {

// The atoms the phase's grid finds within its cut-off of a point, with their distances.
using Found = std::vector<std::pair<int, float>>;
Found near(const rmc::NeighbourGrid& g, float x, float y, float z) {
  Found f;
  g.for_within(x, y, z, [&](int j, float r) {
    f.push_back({j, r});
    return false;
  });
  std::sort(f.begin(), f.end());
  return f;
}

// A box of natom atoms at scattered places (box units), written into the columns c.
int scattered(const rmc::Phase::Columns& c, int natom, unsigned s) {
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return static_cast<float>((s >> 8) & 0xffff) / 65536.0f - 0.5f;
  };
  for (int a = 0; a < natom; ++a) c.x[a] = next(), c.y[a] = next(), c.z[a] = next(), c.typ[a] = 1;
  return natom;
}
void scatter(rmc::Phase& ph, int natom, unsigned s) {
  ph.regenerate([&](const rmc::Phase::Columns& c) { return scattered(c, natom, s); });
}

// A skewed box of 4 x 3 x 5 cells with room for 200 atoms.
rmc::StructureModel skewed_model() {
  rmc::StructureModel s;
  s.allocate(1, 200);
  s.set_cell(0, {4.2f, 5.1f, 3.7f, 81.0f, 104.0f, 97.0f}, 4, 3, 5);
  return s;
}

// What the phase's grid finds at every atom and at a few other points is what a grid
// built afresh from its columns finds.
void expect_grid_follows_columns(const rmc::Phase& ph, float cutoff) {
  rmc::NeighbourGrid fresh;
  fresh.build(ph.cell().gmet().data(), cutoff, ph.natom(), ph.x().data(), ph.y().data(), ph.z().data());
  for (int a = 0; a < ph.natom(); ++a)
    ASSERT_EQ(near(ph.grid(), ph.x()[a], ph.y()[a], ph.z()[a]), near(fresh, ph.x()[a], ph.y()[a], ph.z()[a])) << a;
  for (float v : {-0.5f, -0.21f, 0.0f, 0.33f, 0.5f})
    ASSERT_EQ(near(ph.grid(), v, -v, 0.5f * v), near(fresh, v, -v, 0.5f * v)) << v;
}

TEST(Phase, MoveKeepsTheColumnsAndTheGridTogether) {
  const float cutoff = 3.0f;
  rmc::StructureModel s = skewed_model();
  rmc::Phase& ph = s.phase(0);
  scatter(ph, 200, 12345);
  ph.build_grid(cutoff);
  ASSERT_TRUE(ph.grid().useful());
  // Short steps, steps across the box and onto its faces.
  const struct {
    int atom;
    float x, y, z;
  } moves[] = {{0, 0.01f, 0.02f, -0.03f}, {7, 0.49f, -0.49f, 0.2f},  {7, -0.5f, 0.5f, 0.5f},
               {199, 0.0f, 0.0f, 0.0f},   {42, 0.3f, -0.1f, -0.45f}, {0, -0.3f, 0.4f, 0.1f}};
  for (const auto& m : moves) {
    const float before = ph.x()[m.atom == 0 ? 1 : 0];
    ph.move(m.atom, m.x, m.y, m.z);
    EXPECT_EQ(ph.x()[m.atom], m.x);
    EXPECT_EQ(ph.y()[m.atom], m.y);
    EXPECT_EQ(ph.z()[m.atom], m.z);
    EXPECT_EQ(ph.x()[m.atom == 0 ? 1 : 0], before);  // no other atom moves
    expect_grid_follows_columns(ph, cutoff);
  }
  // The moved atom is found where it went: by itself at distance 0.
  const Found at = near(ph.grid(), -0.3f, 0.4f, 0.1f);
  EXPECT_NE(std::find(at.begin(), at.end(), std::pair{0, 0.0f}), at.end());
}

// The grid follows a box made anew, and a refined cell with a box made anew in it, fewer
// atoms than before.
TEST(Phase, ARegeneratedBoxRebuildsItsGrid) {
  const float cutoff = 2.5f;
  rmc::StructureModel s = skewed_model();
  rmc::Phase& ph = s.phase(0);
  scatter(ph, 150, 12345);
  ph.build_grid(cutoff);
  scatter(ph, 170, 777);
  expect_grid_follows_columns(ph, cutoff);
  s.set_cells({{4.3f, 5.0f, 3.8f, 80.0f, 103.0f, 99.0f}},
              [](int, const rmc::Phase::Columns& c) { return scattered(c, 120, 99); });
  EXPECT_EQ(ph.cell().edges().a, 4.3f);
  EXPECT_EQ(ph.cell().na(), 4);
  EXPECT_EQ(ph.cell().nc(), 5);
  EXPECT_EQ(ph.natom(), 120);
  expect_grid_follows_columns(ph, cutoff);
}

// Once the model holds a radius, no cell is taken that would bring half the width of its
// box below it: of a set of refined cells none, when one fails. Orthogonal boxes, whose
// width is their shortest edge.
TEST(StructureModel, CellsThatWouldNotHoldTheRadiusAreTakenByNoPhase) {
  rmc::StructureModel s;
  s.allocate(2, 1);
  const rmc::CellEdges cubic{3.6f, 3.6f, 3.6f, 90.0f, 90.0f, 90.0f}, other{2.9f, 3.1f, 3.3f, 90.0f, 90.0f, 90.0f};
  s.set_cell(0, cubic, 4, 4, 4);  // 14.4 A wide
  s.set_cell(1, other, 5, 4, 6);  // 14.5, 12.4 and 19.8 A
  const rmc::RadiusBeyondBox held = s.hold_radius(6.0f);
  EXPECT_EQ(held.phase, 1);
  EXPECT_NEAR(held.half, 6.2f, 1e-5f);
  EXPECT_EQ(s.radius(), 6.0f);

  // Phase 1 shrunk along b to 4 x 2.95 = 11.8 A: half 5.9 < 6.
  int boxes = 0;
  auto one_atom = [&boxes](int, const rmc::Phase::Columns&) { return ++boxes, 1; };
  try {
    s.set_cells({{3.55f, 3.55f, 3.55f, 90.0f, 90.0f, 90.0f}, {2.9f, 2.95f, 3.3f, 90.0f, 90.0f, 90.0f}}, one_atom);
    ADD_FAILURE() << "cells taken";
  } catch (const rmc::RadiusBeyondBox& e) {
    EXPECT_EQ(e.phase, 1);
    EXPECT_NEAR(e.half, 5.9f, 1e-5f);
    EXPECT_EQ(e.radius, 6.0f);
    const std::string m = e.message("ERROR: refined cell of RMC cycle 3: ");
    EXPECT_EQ(m.rfind("ERROR: refined cell of RMC cycle 3: maximum radius of pdf:    6.00000     is larger than "
                      "0.5*width of box 2:    5.90000",
                      0),
              0u)
        << m;
  }
  EXPECT_EQ(s.phase(0).cell().edges().a, 3.6f);
  EXPECT_EQ(s.phase(1).cell().edges().b, 3.1f);
  EXPECT_EQ(boxes, 0);
  // Both shrunk within the radius: taken, the cell counts kept, both boxes made anew.
  s.set_cells({{3.55f, 3.55f, 3.55f, 90.0f, 90.0f, 90.0f}, {2.9f, 3.05f, 3.3f, 90.0f, 90.0f, 90.0f}}, one_atom);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(s.phase(1).natom(), 1);
  EXPECT_EQ(s.phase(0).cell().edges().a, 3.55f);
  EXPECT_EQ(s.phase(1).cell().nb(), 4);
  EXPECT_NEAR(s.phase(1).cell().half_width(), 6.1f, 1e-5f);

  // A cell set alone is checked as well, and so is a larger radius against the boxes as
  // they stand: refused, the radius held stays.
  EXPECT_THROW(s.set_cell(0, cubic, 3, 4, 4), rmc::RadiusBeyondBox);
  EXPECT_EQ(s.phase(0).cell().na(), 4);
  EXPECT_THROW(s.hold_radius(6.2f), rmc::RadiusBeyondBox);
  EXPECT_EQ(s.radius(), 6.0f);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "rmc/run/run.h"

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

// A skewed box of 4 x 3 x 5 cells with atoms at scattered places (box units).
rmc::Phase skewed_phase(int natom) {
  rmc::Phase ph;
  ph.cell.set({4.2f, 5.1f, 3.7f, 81.0f, 104.0f, 97.0f}, 4, 3, 5);
  ph.allocate(natom + 10);
  ph.natom = natom;
  unsigned s = 12345;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return static_cast<float>((s >> 8) & 0xffff) / 65536.0f - 0.5f;
  };
  for (int a = 0; a < natom; ++a) ph.x[a] = next(), ph.y[a] = next(), ph.z[a] = next(), ph.typ[a] = 1;
  return ph;
}

// What the phase's grid finds at every atom and at a few other points is what a grid
// built afresh from its columns finds.
void expect_grid_follows_columns(const rmc::Phase& ph, float cutoff) {
  rmc::NeighbourGrid fresh;
  fresh.build(ph.cell.gmet().data(), cutoff, ph.natom, ph.x.data(), ph.y.data(), ph.z.data());
  for (int a = 0; a < ph.natom; ++a)
    ASSERT_EQ(near(ph.grid(), ph.x[a], ph.y[a], ph.z[a]), near(fresh, ph.x[a], ph.y[a], ph.z[a])) << a;
  for (float v : {-0.5f, -0.21f, 0.0f, 0.33f, 0.5f})
    ASSERT_EQ(near(ph.grid(), v, -v, 0.5f * v), near(fresh, v, -v, 0.5f * v)) << v;
}

TEST(Phase, MoveKeepsTheColumnsAndTheGridTogether) {
  const float cutoff = 3.0f;
  rmc::Phase ph = skewed_phase(200);
  ph.build_grid(cutoff);
  ASSERT_TRUE(ph.grid().useful());
  // Short steps, steps across the box and onto its faces.
  const struct {
    int atom;
    float x, y, z;
  } moves[] = {{0, 0.01f, 0.02f, -0.03f}, {7, 0.49f, -0.49f, 0.2f}, {7, -0.5f, 0.5f, 0.5f}, {199, 0.0f, 0.0f, 0.0f},
               {42, 0.3f, -0.1f, -0.45f}, {0, -0.3f, 0.4f, 0.1f}};
  for (const auto& m : moves) {
    const float before = ph.x[m.atom == 0 ? 1 : 0];
    ph.move(m.atom, m.x, m.y, m.z);
    EXPECT_EQ(ph.x[m.atom], m.x);
    EXPECT_EQ(ph.y[m.atom], m.y);
    EXPECT_EQ(ph.z[m.atom], m.z);
    EXPECT_EQ(ph.x[m.atom == 0 ? 1 : 0], before);  // no other atom moves
    expect_grid_follows_columns(ph, cutoff);
  }
  // The moved atom is found where it went: by itself at distance 0.
  const Found at = near(ph.grid(), -0.3f, 0.4f, 0.1f);
  EXPECT_NE(std::find(at.begin(), at.end(), std::pair{0, 0.0f}), at.end());
}

TEST(Phase, ARegeneratedBoxRebuildsItsGrid) {
  const float cutoff = 2.5f;
  rmc::Phase ph = skewed_phase(150);
  ph.build_grid(cutoff);
  // A new box in the columns, fewer atoms, in a refined cell.
  rmc::Phase other = skewed_phase(190);
  ph.cell.set({4.3f, 5.0f, 3.8f, 80.0f, 103.0f, 99.0f});
  ph.natom = 120;
  for (int a = 0; a < ph.natom; ++a) ph.x[a] = other.y[a], ph.y[a] = other.z[a], ph.z[a] = other.x[a + 60];
  ph.regenerated();
  expect_grid_follows_columns(ph, cutoff);
}

}  // namespace

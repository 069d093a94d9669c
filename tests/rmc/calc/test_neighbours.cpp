#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/array.h"
#include "rmc/calc/lanes.h"
#include "rmc/calc/neighbours.h"
#include "tests/rmc/calc/geometry_stub.h"

namespace {

// The lanes in use for a scope, then those before.
struct Lanes {
  bool was = rmc::wide_lanes();
  explicit Lanes(bool wide) { rmc::use_wide_lanes(wide); }
  ~Lanes() { rmc::use_wide_lanes(was); }
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Both places of a move searched at once, wide lanes and narrow: every atom within the
// cut-off of a place is offered once with its minimum-image distance to the bit, none
// farther than the grid's reach gets a distance, in a plain and a skewed box, for places
// in one cell, in cells side by side, far apart, and one read a box length off.
TEST(NeighbourGrid, BothPlacesGetEveryAtomWithinOnceToTheBit) {
  const int cells = 8, natom = 4 * cells * cells * cells;
  common::Array<float> X(natom), Y(natom), Z(natom);
  common::Array<int> T(natom);
  stub::fcc_box(cells, X, Y, Z, T);
  stub::Uniform uni;
  for (int a = 0; a < natom; ++a) {
    X(a) += 0.01f * (uni() - 0.5f);
    Y(a) += 0.01f * (uni() - 0.5f);
    Z(a) += 0.01f * (uni() - 0.5f);
  }
  const float cutoff = 6.1f;
  const double edge = cells * 3.615;
  struct Step {
    const char* name;
    float d;      // box units along each axis, times a random sign
    float shift;  // added to b's x: a box length puts it beyond the near range
  };
  for (const auto& angles : {std::array<double, 3>{90, 90, 90}, std::array<double, 3>{80, 95, 100}}) {
    const stub::Box box = stub::make_box(edge, edge, edge, angles[0], angles[1], angles[2]);
    rmc::NeighbourGrid grid;
    grid.build(box.G, cutoff, natom, X.column(0), Y.column(0), Z.column(0));
    ASSERT_TRUE(grid.useful());
    for (const Step step :
         {Step{"same place", 0.0f, 0.0f}, Step{"step", 0.3f / 28.92f, 0.0f}, Step{"long step", 0.08f, 0.0f},
          Step{"apart", 0.3f, 0.0f}, Step{"box length off", 0.0f, 1.0f}}) {
      SCOPED_TRACE(testing::Message() << angles[1] << " " << step.name);
      for (int q = 0; q < 60; ++q) {
        const float a[3] = {uni() - 0.5f, uni() - 0.5f, uni() - 0.5f};
        float b[3];
        for (int d = 0; d < 3; ++d) b[d] = a[d] + (uni() < 0.5f ? -step.d : step.d);
        b[0] += step.shift;
        std::vector<std::vector<std::array<float, 2>>> offers[2];
        for (int wide = 0; wide < 2; ++wide) {
          const Lanes lanes(wide != 0);
          offers[wide].assign(natom, {});
          grid.for_within_both(a, b, [&](int j, float ra, float rb) {
            offers[wide][j].push_back({ra, rb});
            return false;
          });
        }
        for (int j = 0; j < natom; ++j) {
          for (int w : {0, 1}) {
            const float* place[2] = {a, b};
            for (int s = 0; s < 2; ++s) {
              const float* v = place[s];
              const float r = stub::minimum_image_distance(box.G, v[0], v[1], v[2], X(j), Y(j), Z(j));
              int met = 0;
              for (const auto& o : offers[w][j])
                if (!std::isinf(o[s])) {
                  ++met;
                  EXPECT_TRUE(same_bits(o[s], r)) << "atom " << j << " place " << s << ": " << o[s] << " " << r;
                }
              const int expected = r < cutoff * 0.999f ? 1 : r > cutoff * 1.001f ? 0 : met;
              EXPECT_EQ(met, expected) << "atom " << j << " place " << s << " at " << r << (w ? " wide" : " narrow");
              EXPECT_LE(met, 1);
            }
          }
          ASSERT_EQ(offers[0][j].size(), offers[1][j].size()) << "atom " << j;
          for (std::size_t u = 0; u < offers[0][j].size(); ++u)
            for (int s = 0; s < 2; ++s) EXPECT_TRUE(same_bits(offers[0][j][u][s], offers[1][j][u][s]));
        }
      }
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "rmc/calc/neighbours.h"
#include "rmc/calc/pdf.h"
#include "tests/rmc/calc/geometry_stub.h"

namespace {

struct Atoms {
  std::vector<float> x, y, z;
  std::vector<int> typ;
  void add(float a, float b, float c, int t = 1) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
    typ.push_back(t);
  }
  int n() const { return static_cast<int>(x.size()); }
};

Atoms fcc(int cells) {
  common::Array<float> X(4 * cells * cells * cells), Y(X.size()), Z(X.size());
  common::Array<int> T(X.size());
  Atoms a;
  const int n = stub::fcc_box(cells, X, Y, Z, T);
  for (int i = 0; i < n; ++i) a.add(X(i), Y(i), Z(i), i % 7 == 3 ? 2 : 1);
  return a;
}

Atoms scattered(int n, float centre, float spread) {
  stub::Uniform u;
  Atoms a;
  for (int i = 0; i < n; ++i)
    a.add(centre + spread * (u() - 0.5f), centre + spread * (u() - 0.5f), centre + spread * (u() - 0.5f),
          u() < 0.2f ? 2 : 1);
  return a;
}

struct Case {
  std::string name;
  stub::Box box;
  Atoms atoms;
  std::function<bool(int, int)> counted;  // by the two types
};

// The nearest and the farthest pair from the cells are those of the search of every pair
// i < j, to the bit, whatever the box, the spread of the atoms and the pairs counted.
TEST(PairExtremes, SameAsTheSearchOfEveryPair) {
  auto all = [](int, int) { return true; };
  auto rare = [](int s, int t) { return s == 2 && t == 2; };
  auto mixed = [](int s, int t) { return s != t; };
  std::vector<Case> cases;
  const double e8 = 8 * 3.615;
  cases.push_back({"fcc 8 skewed", stub::make_box(e8, e8, e8, 80, 95, 100), fcc(8), all});
  cases.push_back({"fcc 8, one rare pair", stub::make_box(e8, e8, e8), fcc(8), rare});
  cases.push_back({"fcc 6, unlike pairs", stub::make_box(6 * 3.615, 6 * 3.615, 6 * 3.615), fcc(6), mixed});
  cases.push_back({"random", stub::make_box(30, 40, 50, 90, 100, 90), scattered(1500, 0.0f, 1.0f), all});
  cases.push_back({"cluster in a large box", stub::make_box(200, 200, 200), scattered(800, 0.2f, 0.1f), all});
  cases.push_back({"flat slab", stub::make_box(60, 60, 3, 90, 90, 120), scattered(600, 0.0f, 1.0f), all});
  {
    // Stored outside the box, on both sides, some at exactly +-0.5.
    Atoms a = scattered(700, 0.0f, 1.0f);
    for (int i = 0; i < a.n(); i += 3) a.x[i] += (i % 2 == 0 ? 1.0f : -2.0f);
    for (int i = 1; i < a.n(); i += 50) a.y[i] = (i % 4 == 1 ? 0.5f : -0.5f);
    cases.push_back({"outside the box", stub::make_box(25, 25, 25), a, all});
  }
  {
    Atoms a = scattered(300, 0.0f, 1.0f);
    a.z[17] = 3.0e6f;  // too far out for cells: every pair measured
    cases.push_back({"one atom far out", stub::make_box(20, 20, 20), a, all});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Atoms& a = c.atoms;
    const stub::Dist dist{c.box.G};
    auto counted = [&](int i, int j) { return c.counted(a.typ[i], a.typ[j]); };
    float lo = 1e37f, hi = -1e37f;
    for (int i = 0; i < a.n(); ++i)
      for (int j = i + 1; j < a.n(); ++j)
        if (counted(i, j)) {
          const float r = dist(a.x[i], a.y[i], a.z[i], a.x[j], a.y[j], a.z[j]);
          lo = std::min(lo, r);
          hi = std::max(hi, r);
        }
    ASSERT_LT(lo, hi);
    float dmin = 0, dmax = 0;
    rmc::pair_extremes(c.box.G, a.n(), a.x.data(), a.y.data(), a.z.data(), counted, dist, dmin, dmax);
    EXPECT_EQ(dmin, lo);
    EXPECT_EQ(dmax, hi);
  }
}

// Without a counted pair the extremes stay at their starting values, as histogram_phase leaves
// them: one atom, or no pair of two types when the phase holds one of each.
TEST(PairExtremes, NoCountedPair) {
  const stub::Box box = stub::make_box(10, 10, 10);
  Atoms one;
  one.add(0.1f, 0.2f, 0.3f);
  Atoms two = one;
  two.add(-0.2f, 0.0f, 0.4f, 2);
  for (const Atoms* a : {&one, &two}) {
    float dmin = 0, dmax = 0;
    rmc::pair_extremes(
        box.G, a->n(), a->x.data(), a->y.data(), a->z.data(), [&](int i, int j) { return a->typ[i] == a->typ[j]; },
        stub::Dist{box.G}, dmin, dmax);
    EXPECT_EQ(dmin, 1e37f);
    EXPECT_EQ(dmax, -1e37f);
  }
}

}  // namespace

// The neighbours of each absorber within the bins, against a count of every pair over
// the box's images, and the end-of-run report on two counts of a box.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "common/signals.h"
#include "rmc/calc/coordination.h"
#include "tests/rmc/calc/geometry_stub.h"

namespace {

bool holds(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Random atoms of types 1 to 3 in an orthorhombic box of edges a, b, c: each count against
// the pairs found over the 27 nearest copies of the box, in 8-byte Cartesian arithmetic.
void expect_counts_of_every_pair(double a, double b, double c, int natom) {
  const stub::Box box = stub::make_box(a, b, c);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<float> x(natom), y(natom), z(natom);
  std::vector<int> typ(natom);
  for (int i = 0; i < natom; ++i) x[i] = u(random), y[i] = u(random), z[i] = u(random), typ[i] = 1 + i % 3;
  const rmc::BinAxis bins(1.0f, 0.1f, 20);  // 1 to 3 A
  const rmc::PhaseAtoms atoms{x.data(), y.data(), z.data(), typ.data(), natom, 0.0f};
  for (int absorber : {1, 2}) {
    const auto got = rmc::shell_counts(bins, atoms, box.G, absorber, 1, 3);
    ASSERT_EQ(got.size(), 3u);
    for (int t = 1; t <= 3; ++t) {
      std::vector<int> per;
      double nearest = 1e9;
      for (int i = 0; i < natom; ++i) {
        if (typ[i] != absorber) continue;
        int n = 0;
        for (int j = 0; j < natom; ++j) {
          if (j == i || typ[j] != t) continue;
          double best = 1e9;
          for (int p = -1; p <= 1; ++p)
            for (int q = -1; q <= 1; ++q)
              for (int s = -1; s <= 1; ++s) {
                const double dx = a * (static_cast<double>(x[j]) - x[i] + p),
                             dy = b * (static_cast<double>(y[j]) - y[i] + q),
                             dz = c * (static_cast<double>(z[j]) - z[i] + s);
                best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
              }
          if (best >= 1.0 && best < 3.0) ++n, nearest = std::min(nearest, best);
        }
        per.push_back(n);
      }
      double mean = 0, ss = 0;
      for (int n : per) mean += static_cast<double>(n) / per.size();
      for (int n : per) ss += (n - mean) * (n - mean);
      const rmc::ShellCount& g = got[static_cast<std::size_t>(t - 1)];
      EXPECT_EQ(g.absorber, absorber);
      EXPECT_EQ(g.type, t);
      EXPECT_EQ(g.atoms, static_cast<int>(per.size()));
      EXPECT_NEAR(g.mean, mean, 1e-12) << absorber << " " << t;
      EXPECT_NEAR(g.spread, std::sqrt(ss / (per.size() - 1)), 1e-12) << absorber << " " << t;
      EXPECT_FLOAT_EQ(g.nearest, 1.05f + 0.1f * std::floor((nearest - 1.0) / 0.1));
    }
  }
}

TEST(ShellCounts, CountEveryPairInTheBinsAroundEachAbsorber) {
  expect_counts_of_every_pair(14, 15, 16, 300);  // through a grid
  expect_counts_of_every_pair(6.5, 7, 7.5, 40);  // the box too small for one
}

// The counts are a stage of PLOVEN's start, which a large box makes long: a stop asked
// ends them while the start's stop points act; outside them they count on.
TEST(ShellCounts, AStopAskedInTheStartEndsTheCount) {
  const stub::Box box = stub::make_box(6.0, 6.0, 6.0);
  // A square of side 3 A in a plane: each atom has two neighbours at 3 A, one at 4.24 A.
  std::vector<float> x{0.0f, -0.5f, 0.0f, -0.5f}, y{0.0f, 0.0f, -0.5f, -0.5f}, z(4, 0.0f);
  std::vector<int> typ(4, 1);
  const rmc::BinAxis bins(2.0f, 0.5f, 4);  // 2 to 4 A
  const rmc::PhaseAtoms atoms{x.data(), y.data(), z.data(), typ.data(), 4, 0.0f};
  const common::StopSignals signals("ploven", true);
  std::raise(SIGTERM);
  const auto counted = rmc::shell_counts(bins, atoms, box.G, 1, 1, 1);
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].atoms, 4);
  EXPECT_DOUBLE_EQ(counted[0].mean, 2.0);
  const common::StopPoints points;
  EXPECT_THROW(rmc::shell_counts(bins, atoms, box.G, 1, 1, 1), common::StoppedBySignal);
}

// Counts of absorber type 1 with type 2 (which has a path) and with type 1 (which has none).
struct Counts {
  double with_path, spread_path, without_path;
  int atoms = 256;
};

std::vector<std::string> report(const Counts& start, const Counts& end) {
  auto counts = [](const Counts& c) {
    return std::vector<rmc::ShellCount>{{1, 1, c.atoms, c.without_path, 0.5, c.without_path > 0 ? 2.6f : -1.0f},
                                        {1, 2, c.atoms, c.with_path, c.spread_path, 2.05f}};
  };
  const rmc::PathCoverage covered = {{false, true}};
  const std::vector<int> labsty = {1}, lspec = {1, 0};
  return rmc::coordination_report(counts(start), counts(end), covered, labsty, lspec, rmc::BinAxis(1.8f, 0.05f, 16));
}

TEST(CoordinationReport, WarnsOfAShellThatLeftTheRadius) {
  const Counts lattice{6.0, 0.0, 0.0};
  const std::vector<std::string> lost = report(lattice, {5.17, 0.45, 0.0});
  ASSERT_EQ(lost.size(), 4u);
  EXPECT_EQ(lost[1],
            " coordination within the radius (the EXAFS bins,    1.80000    to    2.60000    A), at the start and at "
            "the end of the run:");
  EXPECT_EQ(lost[2], " absorber type 1, type 2:    6.00000        5.17000     (-13.8 %)");
  EXPECT_EQ(lost[3],
            " WARNING: the coordination of absorber type 1 by type 2 within the radius fell from    6.00000    at the "
            "start to    5.17000    at the end (-13.8 %), by more than the data can tell (2 %, or 3 standard errors "
            "over the absorbers): the box moved pairs across the radius, where the spectrum does not see them");
  struct Case {
    const char* what;
    Counts start, end;
    bool warned;
  } cases[] = {
      {"untouched", lattice, lattice, false},
      {"1.8 % fewer", lattice, {5.89, 0.3, 0.0}, false},
      {"3 % fewer", lattice, {5.82, 0.4, 0.0}, true},
      {"15 % more", {4.0, 0.0, 0.0}, {4.6, 0.6, 0.0}, true},
      // 32 absorbers: 3.3 % is within three standard errors of the mean, 0.32
      {"3.3 % fewer in a small box", {6.0, 0.0, 0.0, 32}, {5.8, 0.6, 0.0, 32}, false},
      {"13 % fewer in a small box", {6.0, 0.0, 0.0, 32}, {5.2, 0.6, 0.0, 32}, true},
      // one pair in 256 absorbers came within a radius that held none of the shell
      {"one pair into an empty radius", {0.0, 0.0, 0.0}, {1.0 / 256, 0.0625, 0.0}, false},
  };
  for (const Case& c : cases) {
    const auto lines = report(c.start, c.end);
    EXPECT_EQ(holds(lines, "WARNING"), c.warned) << c.what;
    EXPECT_EQ(holds(lines, c.end.with_path < c.start.with_path ? "fell" : "rose"), c.warned) << c.what;
  }
}

TEST(CoordinationReport, WarnsAtTheEndOfPairsWithoutAPathWithinTheRadius) {
  const std::vector<std::string> entered = report({6.0, 0.0, 0.0}, {6.0, 0.0, 0.855});
  ASSERT_EQ(entered.size(), 4u);
  EXPECT_EQ(entered[3],
            " WARNING: at the end rmc.the.1 gives no FEFF path for the pair of absorber type 1 and type 1, though the "
            "box holds such pairs within the radius, from    2.60000    A,   0.855000    per absorber (    0.00000    "
            "at the start): they add nothing to spectrum           1");
  EXPECT_FALSE(holds(report({6.0, 0.0, 0.5}, {6.0, 0.0, 0.0}), "WARNING"));  // none left at the end
}

}  // namespace

// The neighbours of each absorber within the bins, against a count of every pair over
// the box's images, and the end-of-run report on two tallies of a box.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <random>
#include <regex>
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

// A phase's atoms through a grid built as the run builds the phase's, to the bins' end.
struct Atoms {
  std::vector<float> x, y, z;
  std::vector<int> typ;
  rmc::NeighbourGrid grid;
  rmc::PhaseAtoms atoms() const { return {x.data(), y.data(), z.data(), typ.data(), static_cast<int>(x.size()), 0.0f}; }
  void build(const double* g, const rmc::BinAxis& bins) {
    grid.build(g, rmc::pdf_cutoff(bins, {}), static_cast<int>(x.size()), x.data(), y.data(), z.data());
  }
};

// Random atoms of types 1 to 3 in an orthorhombic box of edges a, b, c: each absorber's
// count against the pairs found over the 27 nearest copies of the box, in 8-byte
// Cartesian arithmetic.
void expect_counts_of_every_pair(double a, double b, double c, int natom) {
  const stub::Box box = stub::make_box(a, b, c);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  Atoms at;
  for (int i = 0; i < natom; ++i)
    at.x.push_back(u(random)), at.y.push_back(u(random)), at.z.push_back(u(random)), at.typ.push_back(1 + i % 3);
  const rmc::BinAxis bins(1.0f, 0.1f, 20);  // 1 to 3 A
  at.build(box.G, bins);
  const auto &x = at.x, &y = at.y, &z = at.z;
  for (int absorber : {1, 2}) {
    const std::vector<int> sample = rmc::shell_sample(at.atoms(), absorber);
    ASSERT_EQ(sample.size(), static_cast<std::size_t>((natom + 3 - absorber) / 3));
    const std::vector<int> got = rmc::sample_counts(bins, at.atoms(), at.grid, sample, 1, 3);
    ASSERT_EQ(got.size(), 3 * sample.size());
    for (std::size_t s = 0; s < sample.size(); ++s) {
      const int i = sample[s];
      ASSERT_EQ(at.typ[i], absorber);
      for (int t = 1; t <= 3; ++t) {
        int n = 0;
        for (int j = 0; j < natom; ++j) {
          if (j == i || at.typ[j] != t) continue;
          double best = 1e9;
          for (int p = -1; p <= 1; ++p)
            for (int q = -1; q <= 1; ++q)
              for (int w = -1; w <= 1; ++w) {
                const double dx = a * (static_cast<double>(x[j]) - x[i] + p),
                             dy = b * (static_cast<double>(y[j]) - y[i] + q),
                             dz = c * (static_cast<double>(z[j]) - z[i] + w);
                best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
              }
          if (best >= 1.0 && best < 3.0) ++n;
        }
        EXPECT_EQ(got[3 * s + static_cast<std::size_t>(t - 1)], n) << absorber << " " << t << " atom " << i;
      }
    }
  }
}

TEST(ShellCounts, CountEveryPairInTheBinsAroundEachAbsorber) {
  expect_counts_of_every_pair(14, 15, 16, 300);  // through a grid
  expect_counts_of_every_pair(6.5, 7, 7.5, 40);  // the box too small for one
}

// Beyond kShellSample absorbers a sample of so many, each once, from every site of a cell
// of four absorbers (atom numbers taken in turn through the cells), in atom order.
TEST(ShellCounts, ALargeBoxIsSampledOverEverySite) {
  const int cells = 3000;
  std::vector<int> typ;
  for (int c = 0; c < cells; ++c)
    for (int s = 0; s < 8; ++s) typ.push_back(s < 4 ? 2 : 1);
  const rmc::PhaseAtoms atoms{nullptr, nullptr, nullptr, typ.data(), static_cast<int>(typ.size()), 0.0f};
  const std::vector<int> sample = rmc::shell_sample(atoms, 2);
  ASSERT_EQ(sample.size(), static_cast<std::size_t>(rmc::kShellSample));
  int site[4] = {};
  for (std::size_t k = 0; k < sample.size(); ++k) {
    EXPECT_EQ(typ[static_cast<std::size_t>(sample[k])], 2);
    if (k > 0) {
      EXPECT_LT(sample[k - 1], sample[k]);
    }
    ++site[sample[k] % 8];
  }
  for (int s : site) EXPECT_NEAR(s, rmc::kShellSample / 4, rmc::kShellSample / 16);
}

// The counts are a stage of PLOVEN's start, which a large box makes long: a stop asked
// ends them while the start's stop points act; outside them they count on.
TEST(ShellCounts, AStopAskedInTheStartEndsTheCount) {
  const stub::Box box = stub::make_box(6.0, 6.0, 6.0);
  // A square of side 3 A in a plane: each atom has two neighbours at 3 A, one at 4.24 A.
  Atoms at;
  at.x = {0.0f, -0.5f, 0.0f, -0.5f}, at.y = {0.0f, 0.0f, -0.5f, -0.5f}, at.z.assign(4, 0.0f), at.typ.assign(4, 1);
  const rmc::BinAxis bins(2.0f, 0.5f, 4);  // 2 to 4 A
  at.build(box.G, bins);
  const std::vector<int> sample = rmc::shell_sample(at.atoms(), 1);
  const common::StopSignals signals("ploven", true);
  std::raise(SIGTERM);
  EXPECT_EQ(rmc::sample_counts(bins, at.atoms(), at.grid, sample, 1, 1), std::vector<int>(4, 2));
  const common::StopPoints points;
  EXPECT_THROW(rmc::sample_counts(bins, at.atoms(), at.grid, sample, 1, 1), common::StoppedBySignal);
}

// Every number of a line stands apart from its words: no digit or exponent runs into a
// letter or a bracket.
bool numbers_stand_apart(const std::string& line) {
  static const std::regex number(R"([-+]?[0-9]+(\.[0-9]*)?(E[-+][0-9]+)?)");
  for (auto m = std::sregex_iterator(line.begin(), line.end(), number); m != std::sregex_iterator(); ++m) {
    const std::size_t from = static_cast<std::size_t>(m->position()), to = from + static_cast<std::size_t>(m->length());
    if (to < line.size() && (std::isalpha(static_cast<unsigned char>(line[to])) || line[to] == '(')) return false;
    if (from > 0 && std::isalpha(static_cast<unsigned char>(line[from - 1]))) return false;
  }
  return true;
}

// Tallies of 256 absorbers of type 1 with neighbours of type 2 (which has a path), each
// absorber counted, and of type 1 (which has none, `without` such pairs in all).
rmc::ShellTally tally(const std::vector<int>& per, long long without = 0) {
  rmc::ShellTally t;
  t.absorber = 1, t.first_type = 1, t.last_type = 2;
  t.atoms = static_cast<int>(per.size());
  long long sum = 0;
  for (std::size_t a = 0; a < per.size(); ++a) {
    t.sample.push_back(static_cast<int>(a));
    t.counts.push_back(0);
    t.counts.push_back(per[a]);
    sum += per[a];
  }
  t.pairs = {without, sum};
  t.nearest = {without > 0 ? 2.6f : -1.0f, 2.05f};
  return t;
}

std::vector<std::string> report(const rmc::ShellTally& start, const rmc::ShellTally& end) {
  const rmc::PathCoverage covered = {{false, true}};
  const std::vector<int> labsty = {1}, lspec = {1, 0};
  return rmc::coordination_report({&start, 1}, {&end, 1}, covered, labsty, lspec, rmc::BinAxis(1.8f, 0.05f, 16));
}

// Each absorber's count: `base` (one value, or a pattern repeated) and changed by -1 at the
// first `fewer` absorbers and +1 at the next `more`.
std::vector<int> counts(std::vector<int> base, int fewer = 0, int more = 0) {
  std::vector<int> c(256);
  for (std::size_t a = 0; a < c.size(); ++a) c[a] = base[a % base.size()];
  for (int a = 0; a < fewer + more; ++a) c[static_cast<std::size_t>(a)] += a < fewer ? -1 : 1;
  return c;
}

TEST(CoordinationReport, WarnsOfAShellThatLeftTheRadius) {
  // 212 of 256 absorbers lost one of their six: 5.171875 at the end.
  const std::vector<std::string> lost = report(tally(counts({6})), tally(counts({6}, 256 - 44)));
  ASSERT_EQ(lost.size(), 4u);
  EXPECT_EQ(lost[1],
            " coordination within the radius (the EXAFS bins,    1.80000     to    2.60000     A), at the start and "
            "at the end of the run:");
  EXPECT_EQ(lost[2], " absorber type 1, type 2:    6.00000        5.17188     (-13.8 %)");
  EXPECT_EQ(lost[3],
            " WARNING: the coordination of absorber type 1 by type 2 within the radius fell from    6.00000     at the "
            "start to    5.17188     at the end (-13.8 %), by more than the data can tell (2 %, or 3 standard errors "
            "of the absorbers' own changes): the box moved pairs across the radius, where the spectrum does not see "
            "them");
}

// A first run (every absorber with its crystal's 4) and a run continued from a box whose
// absorbers hold 3 to 5 (mean 4) judged alike by the same changes of each absorber: the
// 2 % floor where the changes are alike, three standard errors of the changes where they
// spread, a little either side of each. The continued run's own spread, which a start and an
// end taken as independent would add, hides nothing.
TEST(CoordinationReport, AContinuedRunAndAFirstRunAreJudgedAlikeByEachAbsorbersChange) {
  const struct {
    const char* what;
    int fewer, more;
    bool warned;
  } cases[] = {
      {"no change", 0, 0, false},
      // 3 standard errors about 0.05: the floor, 0.08, holds
      {"-1.86 % alike", 19, 0, false},
      {"-2.05 % alike", 21, 0, true},
      {"+2.05 % alike", 0, 21, true},
      // -0.0938 against 3 standard errors of 0.0952, then -0.0977 against 0.0958
      {"-2.3 % spread below three errors", 46, 22, false},
      {"-2.4 % spread beyond three errors", 47, 22, true},
      {"+2.4 % spread beyond three errors", 22, 47, true},
  };
  for (const auto& c : cases)
    for (const std::vector<int>& base : {std::vector<int>{4}, std::vector<int>{3, 4, 5, 4}}) {
      const auto lines = report(tally(counts(base)), tally(counts(base, c.fewer, c.more)));
      bool warned = false;
      for (const auto& l : lines) warned = warned || l.find("WARNING") != std::string::npos;
      EXPECT_EQ(warned, c.warned) << c.what << (base.size() > 1 ? ", continued" : ", first run");
    }
}

// The error is that of each absorber's own change: taken only where the same absorbers
// were counted at both ends. Absorbers of 3 and 5 at the start, 5 and 3 at the end with
// 21 of them one fewer (-2.05 %): the same absorbers each moved by 2, a spread whose
// three errors (0.37) hold the change; other absorbers at the end give no paired change,
// and the 2 % floor alone judges it.
TEST(CoordinationReport, TheErrorIsTakenOverTheSameAbsorbersAtBothEnds) {
  const rmc::ShellTally start = tally(counts({3, 5}));
  const rmc::ShellTally same = tally(counts({5, 3}, 21));
  rmc::ShellTally other = same;
  for (int& a : other.sample) a += 256;
  EXPECT_NEAR(rmc::shell_change(start, same, 2).error, 0.126, 0.001);
  EXPECT_EQ(rmc::shell_change(start, other, 2).error, 0.0);
  EXPECT_FALSE(holds(report(start, same), "WARNING"));
  EXPECT_TRUE(
      holds(report(start, other), "WARNING: the coordination of absorber type 1 by type 2 within the radius fell"));
}

TEST(CoordinationReport, WarnsAtTheEndOfPairsWithoutAPathWithinTheRadius) {
  // 14 such pairs per 256 absorbers at the end, 4 at the start: each number apart from its
  // words, in its exponent form too.
  const std::vector<std::string> entered = report(tally(counts({6}), 4), tally(counts({6}), 14));
  ASSERT_EQ(entered.size(), 4u);
  EXPECT_EQ(entered[3],
            " WARNING: at the end rmc.the.1 gives no FEFF path for the pair of absorber type 1 and type 1, though the "
            "box holds such pairs within the radius, from    2.60000     A,   0.546875E-01 per absorber (   "
            "0.156250E-01 at the start): they add nothing to spectrum           1");
  EXPECT_FALSE(holds(report(tally(counts({6}), 128), tally(counts({6}))), "WARNING"));  // none left at the end
  // The report at values in either form of their fields.
  for (int n : {1, 14, 300, 3000000})
    for (const auto& line : report(tally(counts({n}), n), tally(counts({n}, 200), 3 * n)))
      EXPECT_TRUE(numbers_stand_apart(line)) << line;
}

}  // namespace

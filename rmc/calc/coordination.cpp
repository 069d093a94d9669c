/*
 * Measures how the neighbour counts of absorbers drift between two moments of a run. A sample of
 * atoms is picked and their neighbours are counted through the grid, one row of types per atom.
 * Two tallies then give the means from their full pair sums and the error from atom-by-atom
 * differences, which needs the same sample in the same order on both sides. The report holds each
 * change against a tolerance.
 */
#include "rmc/calc/coordination.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/signals.h"
#include "common/text.h"
#include "rmc/calc/neighbours.h"
#include "rmc/input/geometry.h"

namespace rmc {

std::vector<int> shell_sample(const PhaseAtoms& atoms, int absorber) {
  std::size_t n = 0;
  for (int i = 0; i < atoms.natom; ++i) n += atoms.typ[i] == absorber ? 1 : 0;
  const auto most = static_cast<std::size_t>(kShellSample);
  // The absorbers k times a prime on, modulo their number, for k below the sample:
  // distinct, and spread over every site of a cell whatever the cell's count of them.
  std::vector<std::size_t> rank;
  if (n > most) {
    // A prime that does not divide n shares no factor with it, and no int count is a multiple of
    // both primes. With n = 3000 the step acts as 1003, giving ranks 0, 1003, 2006, 9 and so on.
    const std::size_t step = n % 1000003 == 0 ? 999983 : 1000003;
    for (std::size_t k = 0; k < most; ++k) rank.push_back(k * step % n);
    // Ascending ranks let the single pass below match them against seen with one forward index.
    std::sort(rank.begin(), rank.end());
  }
  std::vector<int> out;
  out.reserve(std::min(n, most));
  std::size_t seen = 0, next = 0;
  for (int i = 0; i < atoms.natom; ++i) {
    if (atoms.typ[i] != absorber) continue;
    if (n <= most || (next < rank.size() && rank[next] == seen)) {
      out.push_back(i);
      ++next;
    }
    ++seen;
  }
  return out;
}

std::vector<int> sample_counts(const BinAxis& bins, const PhaseAtoms& atoms, const NeighbourGrid& grid,
                               std::span<const int> sample, int first_type, int last_type) {
  const int nt = last_type - first_type + 1;
  if (nt <= 0) return {};
  const auto n = static_cast<std::size_t>(nt);
  std::vector<int> counts(sample.size() * n, 0);
  const float *x = atoms.x, *y = atoms.y, *z = atoms.z;
  const int* typ = atoms.typ;
  int i = 0;
  int* here = counts.data();
  // Captures i and here by reference, so both must be set for an atom before its grid walk starts.
  auto pair = [&](int j, float r) {
    // A type below first_type wraps to a huge unsigned value, so the one test u < n rejects both
    // ends of the range.
    const unsigned u = static_cast<unsigned>(typ[j] - first_type);
    if (u < n && j != i && bins.bin(r) >= 0) ++here[u];
    return false;
  };
  for (const int a : sample) {
    // A start's stage: a large box takes long to count.
    common::stop_point();
    i = a;
    grid.for_within(x[a], y[a], z[a], pair);
    here += nt;
  }
  return counts;
}

ShellChange shell_change(const ShellTally& start, const ShellTally& end, int type) {
  ShellChange c;
  const int nt = start.types(), u = type - start.first_type;
  // Outside these conditions the change stays all zero; the atom counts are divisors below.
  if (u < 0 || u >= nt || end.types() != nt || start.atoms <= 0 || end.atoms <= 0) return c;
  const auto k = static_cast<std::size_t>(u);
  c.start = static_cast<double>(start.pairs[k]) / start.atoms;
  c.end = static_cast<double>(end.pairs[k]) / end.atoms;
  const std::size_t m = std::min(start.sample.size(), end.sample.size());
  // Differences mean something only atom against atom, and m - 1 must not be 0; otherwise the
  // error stays 0.
  if (m > 1 && start.sample == end.sample) {
    long long sd = 0, sd2 = 0;
    for (std::size_t a = 0; a < m; ++a) {
      const std::size_t at = a * static_cast<std::size_t>(nt) + k;
      const long long d = end.counts[at] - start.counts[at];
      sd += d;
      sd2 += d * d;
    }
    // Squares about the mean: changes 1, 0, -1, 0 give sd = 0, sd2 = 2 and ss = 2. With 4
    // absorbers the error is sqrt(2 / 3 / 4), about 0.41.
    const double ss =
        static_cast<double>(sd2) - static_cast<double>(sd) * static_cast<double>(sd) / static_cast<double>(m);
    // Rounding may leave ss just below 0, hence the max. The last divisor is the number of all
    // absorbers, not of the sample, since the means run over all of them.
    c.error = std::sqrt(std::max(0.0, ss) / static_cast<double>(m - 1) / start.atoms);
  }
  return c;
}

// A start of 12 with an error of 0.05 gives max(0.24, 0.15) = 0.24.
double coordination_tolerance(const ShellChange& c) { return std::max(0.02 * c.start, 3.0 * c.error); }

namespace {

std::string percent(const ShellChange& c) {
  // No percentage exists for a shell that was empty at the start, so the text is left out.
  if (!(c.start > 0.0)) return "";
  const double p = 100.0 * (c.end - c.start) / c.start;
  return " (" + std::string(p > 0.0 ? "+" : "") + common::trim(common::fmt_f(p, 12, 1)) + " %)";
}

}  // namespace

std::vector<std::string> coordination_report(std::span<const ShellTally> start, std::span<const ShellTally> end,
                                             const PathCoverage& covered, std::span<const int> labsty,
                                             std::span<const int> lspec, const BinAxis& bins) {
  using common::FreeLine;
  // The position of type a in labsty, or labsty.size() when it is not listed.
  auto entry = [&](int a) {
    for (std::size_t e = 0; e < labsty.size(); ++e)
      if (labsty[e] == a) return e;
    return labsty.size();
  };
  // An absorber or type beyond the coverage table counts as having no path.
  auto has_path = [&](int a, int t) {
    const std::size_t e = entry(a);
    const auto u = static_cast<std::size_t>(t - 1);
    return e < covered.size() && u < covered[e].size() && covered[e][u];
  };
  std::vector<std::string> out{FreeLine().str(),
                               (FreeLine() << "coordination within the radius (the EXAFS bins," << bins.r0() << " to"
                                           << bins.end() << " A), at the start and at the end of the run:")
                                   .str()};
  std::vector<std::string> warnings;
  // Tallies are matched by position; a surplus on either side is not reported.
  const std::size_t n = std::min(start.size(), end.size());
  for (std::size_t k = 0; k < n; ++k) {
    const ShellTally &s = start[k], &e = end[k];
    const std::string pair = "absorber type " + std::to_string(s.absorber);
    for (int t = s.first_type; t <= s.last_type; ++t) {
      const ShellChange c = shell_change(s, e, t);
      if (has_path(s.absorber, t)) {
        out.push_back(
            (FreeLine() << pair + ", type " + std::to_string(t) + ":" << c.start << c.end << percent(c)).str());
        if (std::fabs(c.end - c.start) > coordination_tolerance(c))
          warnings.push_back((FreeLine() << "WARNING: the coordination of " + pair + " by type " + std::to_string(t) +
                                                " within the radius " + (c.end < c.start ? "fell" : "rose") + " from"
                                         << c.start << " at the start to" << c.end
                                         << " at the end" + percent(c) +
                                                ", by more than the data can tell (2 %, or 3 standard errors of the "
                                                "absorbers' own changes): the box moved pairs across the radius, "
                                                "where the spectrum does not see them")
                                 .str());
      } else {
        // The loop runs over the start's types but this index uses the end's first_type, so both
        // tallies must span the same types. A negative value means no bin holds such a pair, and
        // nothing is said.
        const float nearest = e.nearest[static_cast<std::size_t>(t - e.first_type)];
        if (nearest >= 0.0f)
          warnings.push_back(pair_without_path(entry(s.absorber), s.absorber, t, nearest,
                                               lspec[static_cast<std::size_t>(s.absorber - 1)],
                                               PairsPerAbsorber{c.end, c.start}));
      }
    }
  }
  // Warnings were gathered apart so that the coordination lines stay together as one table above
  // them.
  out.insert(out.end(), warnings.begin(), warnings.end());
  return out;
}

}  // namespace rmc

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

std::vector<ShellCount> shell_counts(const BinAxis& bins, const PhaseAtoms& atoms, const double* gmet, int absorber,
                                     int first_type, int last_type) {
  const int nt = last_type - first_type + 1;
  if (nt <= 0) return {};
  const auto n = static_cast<std::size_t>(nt);
  std::vector<long long> sum(n, 0), sum2(n, 0);
  std::vector<int> here(n, 0), first_bin(n, bins.count());
  const float *x = atoms.x, *y = atoms.y, *z = atoms.z;
  const int* typ = atoms.typ;
  // A grid of its own: the phase's may reach far beyond these bins (to a set's radius).
  NeighbourGrid grid;
  grid.build(gmet, pdf_cutoff(bins, {}), atoms.natom, x, y, z);
  int i = 0;
  auto pair = [&](int j, float r) {
    if (j == i) return false;
    const int u = typ[j] - first_type;
    if (u < 0 || u >= nt) return false;
    const int k = bins.bin(r);
    if (k < 0) return false;
    const auto s = static_cast<std::size_t>(u);
    ++here[s];
    first_bin[s] = std::min(first_bin[s], k);
    return false;
  };
  int absorbers = 0;
  for (i = 0; i < atoms.natom; ++i) {
    if (typ[i] != absorber) continue;
    // A start's stage: a large box takes long to count.
    common::stop_point();
    ++absorbers;
    std::fill(here.begin(), here.end(), 0);
    if (grid.useful())
      grid.for_within(x[i], y[i], z[i], pair);
    else
      for (int j = 0; j < atoms.natom; ++j) pair(j, metric_distance(gmet, x[i], y[i], z[i], x[j], y[j], z[j]));
    for (std::size_t s = 0; s < n; ++s) {
      sum[s] += here[s];
      sum2[s] += static_cast<long long>(here[s]) * here[s];
    }
  }
  std::vector<ShellCount> out(n);
  for (std::size_t s = 0; s < n; ++s) {
    ShellCount& c = out[s];
    c.absorber = absorber;
    c.type = first_type + static_cast<int>(s);
    c.atoms = absorbers;
    if (absorbers > 0) c.mean = static_cast<double>(sum[s]) / absorbers;
    if (absorbers > 1) {
      const double ss = static_cast<double>(sum2[s]) - static_cast<double>(sum[s]) * c.mean;
      c.spread = std::sqrt(std::max(0.0, ss) / (absorbers - 1));
    }
    if (first_bin[s] < bins.count()) c.nearest = bins.centre(first_bin[s]);
  }
  return out;
}

double coordination_tolerance(const ShellCount& start, const ShellCount& end) {
  double var = 0.0;
  for (const ShellCount* c : {&start, &end})
    if (c->atoms > 0) var += c->spread * c->spread / c->atoms;
  return std::max(0.02 * start.mean, 3.0 * std::sqrt(var));
}

namespace {

std::string percent(const ShellCount& start, const ShellCount& end) {
  if (!(start.mean > 0.0)) return "";
  const double p = 100.0 * (end.mean - start.mean) / start.mean;
  return " (" + std::string(p > 0.0 ? "+" : "") + common::trim(common::fmt_f(p, 12, 1)) + " %)";
}

}  // namespace

std::vector<std::string> coordination_report(std::span<const ShellCount> start, std::span<const ShellCount> end,
                                             const PathCoverage& covered, std::span<const int> labsty,
                                             std::span<const int> lspec, const BinAxis& bins) {
  using common::FreeLine;
  auto entry = [&](int a) {
    for (std::size_t e = 0; e < labsty.size(); ++e)
      if (labsty[e] == a) return e;
    return labsty.size();
  };
  auto has_path = [&](const ShellCount& c) {
    const std::size_t e = entry(c.absorber);
    const auto t = static_cast<std::size_t>(c.type - 1);
    return e < covered.size() && t < covered[e].size() && covered[e][t];
  };
  std::vector<std::string> out{FreeLine().str(),
                               (FreeLine() << "coordination within the radius (the EXAFS bins," << bins.r0() << "to"
                                           << bins.end() << "A), at the start and at the end of the run:")
                                   .str()};
  std::vector<std::string> warnings;
  const std::size_t n = std::min(start.size(), end.size());
  for (std::size_t k = 0; k < n; ++k) {
    const ShellCount &s = start[k], &e = end[k];
    const std::string pair = "absorber type " + std::to_string(s.absorber);
    if (has_path(s)) {
      out.push_back(
          (FreeLine() << pair + ", type " + std::to_string(s.type) + ":" << s.mean << e.mean << percent(s, e)).str());
      if (std::fabs(e.mean - s.mean) > coordination_tolerance(s, e))
        warnings.push_back((FreeLine() << "WARNING: the coordination of " + pair + " by type " +
                                              std::to_string(s.type) + " within the radius " +
                                              (e.mean < s.mean ? "fell" : "rose") + " from"
                                       << s.mean << "at the start to" << e.mean
                                       << "at the end" + percent(s, e) +
                                              ", by more than the data can tell (2 %, or 3 standard errors over the "
                                              "absorbers): the box moved pairs across the radius, where the "
                                              "spectrum does not see them")
                               .str());
    } else if (e.nearest >= 0.0f) {
      warnings.push_back(pair_without_path(entry(s.absorber), s.absorber, s.type, e.nearest,
                                           lspec[static_cast<std::size_t>(s.absorber - 1)],
                                           PairsPerAbsorber{e.mean, s.mean}));
    }
  }
  out.insert(out.end(), warnings.begin(), warnings.end());
  return out;
}

}  // namespace rmc

#include "rmc/calc/neighbours.h"

#include <algorithm>
#include <cmath>

namespace rmc {

namespace {

// Diagonal of the inverse of a symmetric 3x3 matrix.
std::array<double, 3> inverse_diagonal(const double* g) {
  auto e = [g](int i, int j) { return g[i + 3 * j]; };
  const double c00 = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
  const double c11 = e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0);
  const double c22 = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
  const double det = e(0, 0) * c00 - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                     e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
  return {c00 / det, c11 / det, c22 / det};
}

}  // namespace

void NeighbourGrid::build(const double* gmet, float cutoff, int natom, const float* x, const float* y,
                          const float* z) {
  // A pair closer than the cut-off differs along axis d by at most cutoff*sqrt(Ginv(d,d))
  // box units, whichever image the distance takes. The margin covers rounding.
  const std::array<double, 3> ginv = inverse_diagonal(gmet);
  useful_ = std::isfinite(ginv[0]) && std::isfinite(ginv[1]) && std::isfinite(ginv[2]);
  std::array<double, 3> reach;
  std::array<int, 3> n;
  for (int d = 0; d < 3; ++d) {
    reach[d] = ginv[d] > 0.0 ? static_cast<double>(cutoff) * std::sqrt(ginv[d]) * 1.001 + 1e-6 : 1.0;
    // Counts are formed only from a reach within (0, 1): a cut-off beyond the box or a
    // box far beyond the cut-off (cell edges of 1e-30 or 1e30) overflows no conversion.
    const bool within = reach[d] > 0.0 && reach[d] < 1.0;
    n[d] = within ? (reach[d] > 1.0 / 256.0 ? static_cast<int>(1.0 / reach[d]) : 256) : 1;
  }
  // More cells than a few per atom are mostly empty ones to visit: coarser cells find
  // the same atoms.
  const long long most = std::max(27LL, 8LL * natom);
  while (static_cast<long long>(n[0]) * n[1] * n[2] > most) {
    int& big = n[0] >= n[1] && n[0] >= n[2] ? n[0] : (n[1] >= n[2] ? n[1] : n[2]);
    big = std::max(1, big / 2);
  }
  for (int d = 0; d < 3; ++d) {
    int r = reach[d] < 1.0 ? static_cast<int>(reach[d] * n[d]) + 1 : 0;
    int m = n[d];
    if (m < 2 || 2 * r + 1 > m || !useful_) {
      // the whole axis anyway: one layer, visited once
      m = 1;
      r = 0;
    }
    n_[d] = m;
    reach_[d] = r;
  }
  useful_ = useful_ && (n_[0] > 1 || n_[1] > 1 || n_[2] > 1);
  cells_.assign(static_cast<std::size_t>(n_[0]) * n_[1] * n_[2], {});
  cell_.assign(static_cast<std::size_t>(natom), 0);
  slot_.assign(static_cast<std::size_t>(natom), 0);
  for (int a = 0; a < natom; ++a) {
    const std::array<int, 3> c = cell_of(x[a], y[a], z[a]);
    const std::size_t i = index(c[0], c[1], c[2]);
    cell_[a] = i;
    slot_[a] = cells_[i].size();
    cells_[i].push_back(a);
  }
}

void NeighbourGrid::move(int atom, float x, float y, float z) {
  const std::array<int, 3> c = cell_of(x, y, z);
  const std::size_t to = index(c[0], c[1], c[2]);
  const std::size_t from = cell_[atom];
  if (to == from) return;
  std::vector<int>& old = cells_[from];
  const int last = old.back();
  old[slot_[atom]] = last;
  slot_[last] = slot_[atom];
  old.pop_back();
  cell_[atom] = to;
  slot_[atom] = cells_[to].size();
  cells_[to].push_back(atom);
}

std::array<int, 3> NeighbourGrid::cell_of(float x, float y, float z) const {
  const float v[3] = {x, y, z};
  std::array<int, 3> c{};
  for (int d = 0; d < 3; ++d) {
    // periodic: a position of exactly +0.5 lands in cell 0 like its image -0.5
    const double f = std::floor((static_cast<double>(v[d]) + 0.5) * n_[d]);
    int i = std::isfinite(f) ? static_cast<int>(std::fmod(f, static_cast<double>(n_[d]))) : 0;
    if (i < 0) i += n_[d];
    c[d] = i;
  }
  return c;
}

}  // namespace rmc

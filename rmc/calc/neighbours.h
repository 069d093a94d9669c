// The atoms of one phase sorted into cells of its box, so that a one-atom update visits
// only the atoms that can lie within a cut-off radius instead of the whole phase. The grid
// only narrows the search: every distance is still measured by the caller, with the
// run's own minimum-image rule, so the histograms are the same as from a full search.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "common/signals.h"
#include "rmc/input/geometry.h"
#include "rmc/input/periodic.h"

namespace rmc {

class NeighbourGrid {
 public:
  // Cells for the metric tensor gmet (3x3, column-major) of the phase and a cut-off in
  // Angstrom; positions in box units (-0.5..0.5, as stored).
  void build(const double* gmet, float cutoff, int natom, const float* x, const float* y, const float* z);
  // The atom's position changed (an accepted move).
  void move(int atom, float x, float y, float z);
  // False when the cells around one position span the whole box: a full search is no dearer.
  bool useful() const { return useful_; }

  // Calls f(j) for every atom j that may lie within the cut-off of (x, y, z), each atom
  // once (a superset of those within it), until f returns true; returns whether it did.
  // Cells whose every point lies beyond the cut-off along the box axes are passed over.
  template <class F>
  bool for_near(float x, float y, float z, F&& f) const {
    return walk(
        x, y, z, [&](const Entry& e) __attribute__((always_inline)) { return f(e.atom); });
  }

  // Calls f(j, r) for every atom j within the cut-off of (x, y, z), r being
  // metric_distance(gmet, x, y, z, x_j, y_j, z_j) to the bit, until f returns true;
  // returns whether it did. The atoms beyond it cost no root.
  template <class F>
  bool for_within(float x, float y, float z, F&& f) const {
    const double* g = g_.data();
    const double within2 = within2_;
    if (wide_ || !(std::fabs(x) <= kNear && std::fabs(y) <= kNear && std::fabs(z) <= kNear))
      return walk(
          x, y, z, [&](const Entry& e) __attribute__((always_inline)) {
            const double r2 = metric_distance2(g, x, y, z, e.x, e.y, e.z);
            if (!(r2 <= within2)) return false;
            return f(e.atom, static_cast<float>(std::sqrt(r2)));
          });
    // The atoms in reach gathered, their squared distances formed side by side, the
    // roots taken of those within.
    Gathered& b = gathered_;
    std::size_t m = 0, size = b.x.size();
    float *bx = b.x.data(), *by = b.y.data(), *bz = b.z.data();
    int* ba = b.atom.data();
    walk(
        x, y, z, [&](const Entry& e) __attribute__((always_inline)) {
          if (m == size) {
            b.grow();
            size = b.x.size();
            bx = b.x.data(), by = b.y.data(), bz = b.z.data();
            ba = b.atom.data();
          }
          bx[m] = e.x;
          by[m] = e.y;
          bz[m] = e.z;
          ba[m] = e.atom;
          ++m;
          return false;
        });
    squared_distances(x, y, z, m);
    const double* r2 = b.r2.data();
    for (std::size_t i = 0; i < m; ++i)
      if (r2[i] <= within2 && f(ba[i], static_cast<float>(std::sqrt(r2[i])))) return true;
    return false;
  }

  // For the two places of a move, a and b (x, y, z each): calls f(j, ra, rb) for atoms j
  // near either, until f returns true; returns whether it did. Every atom within the
  // cut-off of a is offered once with ra its distance from a as for_within gives it, and
  // likewise for b; in every other offer ra (rb) is +inf. Where the two lie in the same
  // or in neighbouring cells the atoms in reach of either are gathered once, and both
  // distances formed side by side.
  template <class F>
  bool for_within_both(const float* a, const float* b, F&& f) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::size_t m = gather_both(a, b);
    if (m == kApart) {
      if (for_within(
              a[0], a[1], a[2], [&](int j, float r) __attribute__((always_inline)) { return f(j, r, inf); }))
        return true;
      return for_within(
          b[0], b[1], b[2], [&](int j, float r) __attribute__((always_inline)) { return f(j, inf, r); });
    }
    const int* atom = both_.atom.data();
    const float *ra = both_.ra.data(), *rb = both_.rb.data();
    for (std::size_t i = 0; i < m; ++i)
      if (f(atom[i], ra[i], rb[i])) return true;
    return false;
  }

 private:
  // Cells per cut-off: a move looks at about twice the volume within the cut-off.
  static constexpr int kPerCutoff = 2;
  static constexpr int kSpan = 2 * (kPerCutoff + 1) + 1;
  static constexpr double kSlack = 1e-9;
  // An atom as its cell keeps it: the positions of a cell lie side by side.
  struct Entry {
    float x, y, z;
    int atom;
  };
  // Positions within this of 0 differ by less than 1.5 box units, whose nearest whole
  // number is -1, 0 or 1: found without a conversion.
  static constexpr float kNear = 0.75f;
  struct Gathered {
    std::vector<float> x, y, z;
    std::vector<int> atom;
    std::vector<double> r2;
    void grow();
  };
  // b.r2[i] = metric_distance2(gmet, x, y, z, b.x[i], b.y[i], b.z[i]) for i < m, all
  // positions within kNear.
  void squared_distances(float x, float y, float z, std::size_t m) const;
  // What for_within_both offers: the atoms in reach of either place with a distance
  // within the cut-off of one of them, and both distances (+inf beyond).
  struct Both {
    std::vector<Entry> entry;
    std::vector<int> atom;
    std::vector<float> ra, rb;
    void grow();
  };
  static constexpr std::size_t kApart = ~std::size_t{0};
  // Fills both_ and returns its count; kApart where the two places are too far apart for
  // one gathering (or a position lies beyond kNear).
  std::size_t gather_both(const float* a, const float* b) const;
  using Place = BoxPosition::GridPlace;
  static Place place(float v, int n);
  // Squared gap in box units, less the slack, from a place `within` across its cell to
  // the cell o away along an axis of n cells.
  static double cell_gap(int o, double within, int n) {
    double g = o > 0 ? (o - within) / n : o < 0 ? (within - (o + 1)) / n : 0.0;
    g = g > kSlack ? g - kSlack : 0.0;
    return g * g;
  }
  template <class F>
  bool walk(float x, float y, float z, F&& f) const {
    const float v[3] = {x, y, z};
    std::array<std::array<int, kSpan>, 3> idx;
    std::array<std::array<double, kSpan>, 3> gap;  // squared, box units
    std::array<int, 3> cnt;
    for (int d = 0; d < 3; ++d) {
      const Place at = place(v[d], n_[d]);
      cnt[d] = 2 * reach_[d] + 1;
      for (int s = 0; s < cnt[d]; ++s) {
        const int o = s - reach_[d];
        // |o| <= reach < n: one wrap at most
        const int c = at.cell + o;
        idx[d][s] = c < 0 ? c + n_[d] : c >= n_[d] ? c - n_[d] : c;
        gap[d][s] = cell_gap(o, at.within, n_[d]);
      }
    }
    for (int a = 0; a < cnt[0]; ++a) {
      const double qa = weight_[0] * gap[0][a], sa = gap[0][a];
      if (bound(qa, sa) > cut2_) continue;
      for (int b = 0; b < cnt[1]; ++b) {
        const double qb = qa + weight_[1] * gap[1][b], sb = sa + gap[1][b];
        if (bound(qb, sb) > cut2_) continue;
        for (int k = 0; k < cnt[2]; ++k) {
          if (bound(qb + weight_[2] * gap[2][k], sb + gap[2][k]) > cut2_) continue;
          for (const Entry& e : cells_[index(idx[0][a], idx[1][b], idx[2][k])])
            if (f(e)) return true;
        }
      }
    }
    return false;
  }
  // A lower bound of the squared distance in A^2 to a point apart by at least the gaps
  // whose squares, weighted by the metric's diagonal, sum to q and, unweighted, to s.
  double bound(double q, double s) const {
    const double a = q - cross_, b = lmin_ * s;
    return a > b ? a : b;
  }
  std::array<int, 3> cell_of(float x, float y, float z) const;
  std::size_t index(int i, int j, int k) const {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(n_[0]) * (j + static_cast<std::size_t>(n_[1]) * k);
  }
  std::array<int, 3> n_{1, 1, 1}, reach_{0, 0, 0};
  std::array<double, 3> weight_{0, 0, 0};
  std::array<double, 9> g_{};
  double cross_ = 0.0, lmin_ = 0.0, cut2_ = 0.0, within2_ = 0.0;
  bool useful_ = false;
  bool wide_ = false;  // a position beyond kNear
  mutable Gathered gathered_;
  mutable Both both_;
  std::vector<std::vector<Entry>> cells_;
  std::vector<std::size_t> cell_, slot_;
};

// The atoms of a phase in cells of a few atoms each, and every offset between two cells
// with bounds of the distance of any pair across it: the nearest and the farthest pair
// are found from the few offsets whose bounds can still hold them, not from all pairs.
class CellPairs {
 public:
  struct Offset {
    std::array<int, 3> d;
    double lower, upper;  // Angstrom, a little wide of the exact bounds
  };
  // False (and no cells) when a position is too far out of the box for its cell to be
  // exact: every pair must be measured then.
  bool build(const double* gmet, int natom, const float* x, const float* y, const float* z);
  const std::vector<Offset>& offsets() const { return offsets_; }
  // Calls f(i, j) for every atom i and every atom j in the cell at offset o from i's.
  template <class F>
  void visit(const Offset& o, F&& f) const {
    for (int a = 0; a < n_[0]; ++a)
      for (int b = 0; b < n_[1]; ++b)
        for (int c = 0; c < n_[2]; ++c) {
          const std::size_t from = index(a, b, c);
          if (start_[from] == start_[from + 1]) continue;
          common::stop_point();
          const std::size_t to = index((a + o.d[0]) % n_[0], (b + o.d[1]) % n_[1], (c + o.d[2]) % n_[2]);
          for (std::size_t u = start_[from]; u < start_[from + 1]; ++u)
            for (std::size_t v = start_[to]; v < start_[to + 1]; ++v) f(atoms_[u], atoms_[v]);
        }
  }

 private:
  std::size_t index(int i, int j, int k) const {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(n_[0]) * (j + static_cast<std::size_t>(n_[1]) * k);
  }
  std::array<int, 3> n_{1, 1, 1};
  std::vector<std::size_t> start_;
  std::vector<int> atoms_;
  std::vector<Offset> offsets_;
};

// The smallest and the largest distance over the pairs i < j of natom atoms for which
// counted(i, j) holds, each measured as dist(x[i], y[i], z[i], x[j], y[j], z[j]): the
// values a search of every pair gives, 1e37 and -1e37 without a counted pair.
template <class Counted, class Dist>
void pair_extremes(const double* gmet, int natom, const float* x, const float* y, const float* z, Counted&& counted,
                   Dist&& dist, float& dmin, float& dmax) {
  dmin = 1e37f;
  dmax = -1e37f;
  auto pair = [&](int i, int j) __attribute__((always_inline)) {
    if (j <= i || !counted(i, j)) return;
    const float r = dist(x[i], y[i], z[i], x[j], y[j], z[j]);
    if (r < dmin) dmin = r;
    if (r > dmax) dmax = r;
  };
  CellPairs cells;
  if (!cells.build(gmet, natom, x, y, z)) {
    for (int i = 0; i < natom; ++i) {
      common::stop_point();
      for (int j = i + 1; j < natom; ++j) pair(i, j);
    }
    return;
  }
  // Each pair i < j lies across exactly one offset. The nearest first, until no offset
  // left can come below the smallest distance met; then the farthest likewise.
  const std::vector<CellPairs::Offset>& off = cells.offsets();
  std::vector<std::size_t> order(off.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::vector<char> done(off.size(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return off[a].lower < off[b].lower; });
  for (std::size_t k : order) {
    if (off[k].lower > static_cast<double>(dmin)) break;
    cells.visit(off[k], pair);
    done[k] = 1;
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return off[a].upper > off[b].upper; });
  for (std::size_t k : order) {
    if (off[k].upper < static_cast<double>(dmax)) break;
    if (!done[k]) cells.visit(off[k], pair);
  }
}

}  // namespace rmc

// The rows of the Rietveld parameter vector, in the order rie.par gives them: a block per
// diffraction set, then per phase its block followed by one block per site.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include "rmc/input/cell.h"

namespace rmc {

// A set's rows: the scale, zero offset, sample displacement and transparency, the
// Caglioti U, V, W, then the background polynomial.
struct SetRows {
  enum : int { scale, offset, sample, transparency, u, v, w, background };
  static constexpr int background_count = 13;
  static constexpr int count = background + background_count;
};

// A phase's rows: molar fraction, column length, microstrain, the cell's edges and
// angles (degrees), and the number of sites that follow.
struct PhaseRows {
  enum : int { fraction, column, strain, a, b, c, alpha, beta, gamma, sites };
  static constexpr int count = sites + 1;
  // The cell the rows of a phase's block (from its first) hold.
  static CellEdges cell(const float* phase) {
    return {phase[a], phase[b], phase[c], phase[alpha], phase[beta], phase[gamma]};
  }
};

// A site's rows: atom type, occupancy, fractional x, y, z and mean square displacement.
struct SiteRows {
  enum : int { type, occupancy, x, y, z, umsq };
  static constexpr int count = umsq + 1;
};

// Where every block starts for a number of sets and the site counts of the phases.
class RietveldLayout {
 public:
  RietveldLayout(int nsets, std::span<const int> sites) : nsets_(nsets), sites_(sites.begin(), sites.end()) {
    start_.reserve(sites_.size() + 1);
    int row = SetRows::count * nsets;
    for (int n : sites_) {
      start_.push_back(row);
      row += PhaseRows::count + SiteRows::count * n;
    }
    start_.push_back(row);
  }
  // The site counts as the vector's own count rows give them, each through
  // count(value), phase by phase.
  template <class Count>
  static RietveldLayout of_vector(const float* rows, int nsets, int nphases, const Count& count) {
    std::vector<int> sites;
    int row = SetRows::count * nsets;
    for (int p = 0; p < nphases; ++p) {
      sites.push_back(count(rows[row + PhaseRows::sites]));
      row += PhaseRows::count + SiteRows::count * sites.back();
    }
    return RietveldLayout(nsets, sites);
  }
  // Rows of nsets sets and nphases phases of msites sites each: the storage a run needs.
  static long long capacity(long long nsets, long long nphases, long long msites) {
    return (SiteRows::count * msites + PhaseRows::count) * nphases + SetRows::count * nsets;
  }

  int sets() const { return nsets_; }
  int phases() const { return static_cast<int>(sites_.size()); }
  int sites(int p) const { return sites_[static_cast<std::size_t>(p)]; }
  // First rows (0-based) of set s, phase p and site k of phase p.
  int set(int s) const { return SetRows::count * s; }
  int phase(int p) const { return start_[static_cast<std::size_t>(p)]; }
  int site(int p, int k) const { return phase(p) + PhaseRows::count + SiteRows::count * k; }
  int rows() const { return start_.back(); }

 private:
  int nsets_;
  std::vector<int> sites_;
  std::vector<int> start_;  // per phase, and the end of the last
};

// The vector seen through its layout: each accessor gives the first row of its block.
template <class T>
class RietveldView {
 public:
  RietveldView(T* rows, RietveldLayout layout) : rows_(rows), layout_(std::move(layout)) {}
  T* set(int s) const { return rows_ + layout_.set(s); }
  T* phase(int p) const { return rows_ + layout_.phase(p); }
  T* site(int p, int k) const { return rows_ + layout_.site(p, k); }
  const RietveldLayout& layout() const { return layout_; }

 private:
  T* rows_;
  RietveldLayout layout_;
};

}  // namespace rmc

// The atoms of one phase sorted into cells of its box, so that a one-atom update visits
// only the atoms that can lie within a cut-off radius instead of the whole phase. The grid
// only narrows the search: every distance is still measured by the caller, with the
// run's own minimum-image rule, so the histograms are the same as from a full search.
#pragma once
#include <array>
#include <vector>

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
  template <class F>
  bool for_near(float x, float y, float z, F&& f) const {
    const std::array<int, 3> c = cell_of(x, y, z);
    std::array<std::array<int, 8>, 3> idx;
    std::array<int, 3> cnt;
    for (int d = 0; d < 3; ++d) {
      cnt[d] = 2 * reach_[d] + 1;
      for (int s = 0; s < cnt[d]; ++s) idx[d][s] = ((c[d] + s - reach_[d]) % n_[d] + n_[d]) % n_[d];
    }
    for (int a = 0; a < cnt[0]; ++a)
      for (int b = 0; b < cnt[1]; ++b)
        for (int k = 0; k < cnt[2]; ++k)
          for (int j : cells_[index(idx[0][a], idx[1][b], idx[2][k])])
            if (f(j)) return true;
    return false;
  }

 private:
  std::array<int, 3> cell_of(float x, float y, float z) const;
  std::size_t index(int i, int j, int k) const {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(n_[0]) * (j + static_cast<std::size_t>(n_[1]) * k);
  }
  std::array<int, 3> n_{1, 1, 1}, reach_{0, 0, 0};
  bool useful_ = false;
  std::vector<std::vector<int>> cells_;
  std::vector<std::size_t> cell_, slot_;
};

}  // namespace rmc

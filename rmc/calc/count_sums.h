// Models linear in the pair counts of histogram bins,
//   model(j) = base(j) + sum over the bins b of kernel(j, b) count(b),
// summed exactly: each point keeps its sum as a 64-bit integer in units of 2^-a(j), a(j)
// chosen once from the range of the point's kernel and base, to which the kernel and base
// are rounded once. Whole numbers add up to the same sum in any order, so a move that
// adds kernel x change of count over the bins it changed gives, to the bit, what a sum
// over every bin gives, and costs those bins alone. A point's value becomes a float once,
// at the end.
//
// No sum can overflow: a kernel value is at most 2^30 units and the base at most 2^61,
// so while the counts of all the bins add up to at most max_pairs (2^31) every sum stays
// within 2^62. Counts beyond that stop the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rmc/calc/pdf.h"

namespace rmc {

class CountSums {
 public:
  static constexpr std::int64_t kMaxPairs = std::int64_t{1} << 31;

  // n points over the given bins (flat histogram indices below size, each once): point(j,
  // k) writes the kernel of bins[r] at point j into k[r] and returns the constant part. A
  // point whose kernel or constant part is not finite has no value (NaN). name says which
  // model it is in a stop ("EXAFS model of spectrum 1").
  template <class Point>
  void build(int n, std::size_t size, std::vector<std::size_t> bins, Point&& point, std::string name,
             std::int64_t max_pairs = kMaxPairs) {
    start(n, size, std::move(bins), std::move(name), max_pairs);
    // A block of points at a time, so that each row's part of it is written at once.
    const std::size_t nrow = rows();
    std::vector<double> k(kBlock * nrow), base(kBlock);
    for (int j0 = 0; j0 < n_; j0 += kBlock) {
      const int m = n_ - j0 < kBlock ? n_ - j0 : kBlock;
      for (int u = 0; u < m; ++u) base[u] = point(j0 + u, k.data() + static_cast<std::size_t>(u) * nrow);
      place(j0, m, k.data(), base.data());
    }
  }
  bool built() const { return n_ >= 0; }
  int points() const { return n_; }
  std::size_t rows() const { return bins_.size(); }

  // The accepted sums from the counts of every bin (indexed as the flat histogram).
  void full(const int* counts);
  // The trial's sums: the accepted ones with the count changes of a move (bins outside
  // the model are passed over).
  void trial(const BinChanges& changes);
  // The trial becomes the accepted state.
  void keep();

  // The value at point j of the accepted sums or of the trial's.
  float value(int j) const { return to_float(acc_[static_cast<std::size_t>(j)], j); }
  float trial_value(int j) const { return to_float(trial_[static_cast<std::size_t>(j)], j); }
  // The values at every point, of the accepted sums or of the trial's, into out.
  void values(bool trial, float* out) const;
  // The pair counts summed over the model's bins, accepted and in the trial.
  std::int64_t pairs() const { return pairs_; }
  std::int64_t trial_pairs() const { return trial_pairs_; }

 private:
  float to_float(std::uint64_t sum, int j) const {
    // The bound keeps the true sum within 2^62: the wrapped unsigned sum is its value.
    return static_cast<float>(static_cast<double>(static_cast<std::int64_t>(sum)) * unit_[static_cast<std::size_t>(j)]);
  }
  void check(std::int64_t pairs) const;
  void start(int n, std::size_t size, std::vector<std::size_t> bins, std::string name, std::int64_t max_pairs);
  // Points j0 .. j0 + m - 1 rounded to their units: the kernel of point j0 + u in
  // k[u * rows()], its constant part in base[u].
  void place(int j0, int m, const double* k, const double* base);

  static constexpr int kBlock = 16;  // points the wide lanes hold in registers
  int bound_ = 30;                   // a kernel value is at most 2^bound_ units
  int n_ = -1;
  std::size_t stride_ = 0;  // points a row holds: n_ up to a whole number of the lanes' blocks
  std::string name_;
  std::int64_t max_pairs_ = kMaxPairs;
  std::vector<std::size_t> bins_;
  std::vector<int> row_of_;                        // per flat index: its row, -1 none
  std::vector<std::int32_t> kern_;                 // (point, row): a row's points side by side, 0 beyond n_
  std::vector<double> unit_;                       // per point: 2^-a, NaN for a point without a value
  std::vector<std::uint64_t> base_, acc_, trial_;  // two's complement, added modulo 2^64
  std::int64_t pairs_ = 0, trial_pairs_ = 0;
  // A trial's changed rows and their count changes.
  std::vector<const std::int32_t*> rows_;
  std::vector<std::int32_t> deltas_;
};

}  // namespace rmc

// The terms a model's histogram bins add to its points, kept between calls: a trial move
// changes a few bins, and the terms of the rest are those of the call before. The sums
// over the bins are still formed in the bins' order, so the model is the same to the bit.
#pragma once
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace rmc {

// The terms of every bin for the two last keys (the bin's value and the factors it was
// multiplied with) each bin met.
class BinTerms {
 public:
  // For n points and nbins bins: emptied when either changed.
  void shape(int n, int nbins);
  // The n terms of bin m for key, formed by make(row) when not kept.
  template <class Make>
  const float* row(int m, const std::array<float, 3>& key, Make&& make) {
    for (int s = 0; s < 2; ++s) {
      Slot& k = slots_[2 * static_cast<std::size_t>(m) + s];
      if (k.filled && std::memcmp(k.key.data(), key.data(), sizeof key) == 0) {
        older_[m] = static_cast<unsigned char>(1 - s);
        return data(m, s);
      }
    }
    const int s = older_[m];
    make(data(m, s));
    slots_[2 * static_cast<std::size_t>(m) + s] = {key, true};
    older_[m] = static_cast<unsigned char>(1 - s);
    return data(m, s);
  }

 private:
  struct Slot {
    std::array<float, 3> key{};
    bool filled = false;
  };
  float* data(int m, int s) { return terms_.data() + (2 * static_cast<std::size_t>(m) + s) * n_; }
  std::size_t n_ = 0;
  int nbins_ = -1;
  std::vector<float> terms_;  // (point, slot, bin)
  std::vector<Slot> slots_;
  std::vector<unsigned char> older_;
};

// out[j] = ((start[j] + rows[0][j]) + rows[1][j]) + ... for j < n (start nullptr: 0):
// a block of points at a time held in vector registers over all the rows (the wide ones
// where the processor has them), each lane adding in the rows' order. out may be start.
void sum_rows(const float* start, const float* const* rows, int nrows, int n, float* out);

}  // namespace rmc

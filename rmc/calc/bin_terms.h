// The terms a model's histogram bins add to its points, kept between calls: a trial move
// changes a few bins, and the terms of the rest are those of the call before. The sums
// over the bins are still formed in the bins' order, so the model is the same to the bit.
#pragma once
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "rmc/calc/lanes.h"

namespace rmc {

// The terms of every bin for the two last keys (the bin's value and the factors it was
// multiplied with) each bin met.
class BinTerms {
 public:
  // For n points and nbins bins: emptied when either changed.
  void shape(int n, int nbins);
  // The n terms of bin m for key, formed by make(row) when not kept; nullptr when the
  // bin's value key[0] is 0 and every term is 0 (of either sign). A sum that starts
  // from +0, or from anything but -0, is the same without them: x + 0 is x for every x
  // but -0, and a sum of such terms never reaches -0.
  template <class Make>
  const float* row(int m, const std::array<float, 3>& key, Make&& make) {
    for (int s = 0; s < 2; ++s) {
      Slot& k = slots_[2 * static_cast<std::size_t>(m) + s];
      if (k.filled && std::memcmp(k.key.data(), key.data(), sizeof key) == 0) {
        older_[m] = static_cast<unsigned char>(1 - s);
        return k.zero ? nullptr : data(m, s);
      }
    }
    const int s = older_[m];
    float* t = data(m, s);
    make(t);
    const bool zero = key[0] == 0.0f && all_zero(t);
    slots_[2 * static_cast<std::size_t>(m) + s] = {key, true, zero};
    older_[m] = static_cast<unsigned char>(1 - s);
    return zero ? nullptr : t;
  }

 private:
  struct Slot {
    std::array<float, 3> key{};
    bool filled = false;
    bool zero = false;  // every term 0
  };
  bool all_zero(const float* t) const;
  float* data(int m, int s) { return terms_.data() + (2 * static_cast<std::size_t>(m) + s) * n_; }
  std::size_t n_ = 0;
  int nbins_ = -1;
  std::vector<float> terms_;  // (point, slot, bin)
  std::vector<Slot> slots_;
  std::vector<unsigned char> older_;
};

// f(i) for i < n, in a loop compiled for the wide lanes where the processor has them: f
// is inlined into it, so each point's arithmetic is the same either way.
template <class F>
__attribute__((target("avx2"))) void each_point_wide(int n, F& f) {
  for (int i = 0; i < n; ++i) f(i);
}
template <class F>
void each_point(int n, F&& f) {
  if (wide_lanes()) {
    each_point_wide(n, f);
    return;
  }
  for (int i = 0; i < n; ++i) f(i);
}

// out[j] = ((start[j] + rows[0][j]) + rows[1][j]) + ... for j < n (start nullptr: 0):
// a block of points at a time held in vector registers over all the rows (the wide ones
// where the processor has them), each lane adding in the rows' order. out may be start.
void sum_rows(const float* start, const float* const* rows, int nrows, int n, float* out);

}  // namespace rmc

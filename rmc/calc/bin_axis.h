// The bins of the pair histograms along r: count() bins counted from 0, the first starting
// at the closest approach r0(), each width() wide. Edges and centres are formed in 4-byte
// arithmetic, the same way wherever they are used, so a bin's centre here is the centre
// the kernels were built at.
#pragma once
#include <cstddef>
#include <vector>

namespace rmc {

class BinAxis {
 public:
  BinAxis() = default;
  BinAxis(float r0, float width, int count) : r0_(r0), width_(width), inverse_(1.0f / width), count_(count) {}

  float r0() const { return r0_; }
  float width() const { return width_; }
  int count() const { return count_; }
  // The same origin and width with n bins.
  BinAxis with_count(int n) const { return BinAxis(r0_, width_, n); }

  // Where bin k starts and ends, and its centre (A).
  float lower(int k) const { return width_ * static_cast<float>(k) + r0_; }
  float upper(int k) const { return lower(k) + width_; }
  float centre(int k) const { return lower(k) + 0.5f * width_; }
  // The centres of all bins, for the routines that search or tabulate over them.
  std::vector<float> centres() const {
    std::vector<float> c(static_cast<std::size_t>(count_ > 0 ? count_ : 0));
    for (int k = 0; k < count_; ++k) c[static_cast<std::size_t>(k)] = centre(k);
    return c;
  }
  // Where the last bin ends.
  float end() const { return r0_ + static_cast<float>(count_) * width_; }

  // The bin of distance r: trunc((r - r0) / width), or -1 when it lies outside the bins.
  // The first bin starts at r0: a pair below it, however little, is in no bin.
  int bin(float r) const {
    const float q = (r - r0_) * inverse_;
    if (!(q >= 0.0f)) return -1;  // below the first bin (also NaN)
    if (q >= static_cast<float>(count_)) return -1;
    const int k = static_cast<int>(q);
    return k < count_ ? k : -1;
  }

 private:
  float r0_ = 0.0f, width_ = 0.0f, inverse_ = 0.0f;
  int count_ = 0;
};

}  // namespace rmc

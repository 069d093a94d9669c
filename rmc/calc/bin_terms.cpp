// The lanes' loads are inlined into their loops: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "rmc/calc/bin_terms.h"

#include "rmc/calc/lanes.h"

namespace rmc {

void BinTerms::shape(int n, int nbins) {
  if (static_cast<std::size_t>(n > 0 ? n : 0) == n_ && nbins == nbins_) return;
  n_ = static_cast<std::size_t>(n > 0 ? n : 0);
  nbins_ = nbins;
  const std::size_t nb = static_cast<std::size_t>(nbins > 0 ? nbins : 0);
  terms_.assign(2 * nb * n_, 0.0f);
  slots_.assign(2 * nb, Slot{});
  older_.assign(nb, 0);
}

bool BinTerms::all_zero(const float* t) const {
  for (std::size_t j = 0; j < n_; ++j)
    if (t[j] != 0.0f) return false;
  return true;
}

namespace {

typedef float v4 __attribute__((vector_size(16)));
typedef float v8 __attribute__((vector_size(32)));

template <class V>
__attribute__((always_inline)) inline V load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// sum_rows over the points from j0 on in lanes of V, 8 of them at a time, then one: each
// lane adds in the rows' order. Returns the first point not summed.
template <class V>
__attribute__((always_inline)) inline int sum_rows_lanes(const float* start, const float* const* rows, int nrows,
                                                         int j0, int n, float* out) {
  constexpr int w = sizeof(V) / sizeof(float);
  for (; j0 + 8 * w <= n; j0 += 8 * w) {
    V a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
    if (start != nullptr) {
      const float* s = start + j0;
      a0 = load<V>(s), a1 = load<V>(s + w), a2 = load<V>(s + 2 * w), a3 = load<V>(s + 3 * w);
      a4 = load<V>(s + 4 * w), a5 = load<V>(s + 5 * w), a6 = load<V>(s + 6 * w), a7 = load<V>(s + 7 * w);
    }
    for (int m = 0; m < nrows; ++m) {
      const float* t = rows[m] + j0;
      a0 = a0 + load<V>(t);
      a1 = a1 + load<V>(t + w);
      a2 = a2 + load<V>(t + 2 * w);
      a3 = a3 + load<V>(t + 3 * w);
      a4 = a4 + load<V>(t + 4 * w);
      a5 = a5 + load<V>(t + 5 * w);
      a6 = a6 + load<V>(t + 6 * w);
      a7 = a7 + load<V>(t + 7 * w);
    }
    const V acc[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
    std::memcpy(out + j0, acc, sizeof acc);
  }
  for (; j0 + w <= n; j0 += w) {
    V a0 = {};
    if (start != nullptr) a0 = load<V>(start + j0);
    for (int m = 0; m < nrows; ++m) a0 = a0 + load<V>(rows[m] + j0);
    std::memcpy(out + j0, &a0, sizeof a0);
  }
  return j0;
}

// The same sums a row at a time: the running sums of a block of points wait in out, in the
// first cache, and each row is read straight through, which the processor fetches ahead;
// across the rows a block of registers holds, every row would be a stream of its own.
template <class V>
__attribute__((always_inline)) inline int sum_rows_by_row(const float* start, const float* const* rows, int nrows,
                                                          int n, float* out) {
  constexpr int w = sizeof(V) / sizeof(float);
  constexpr int kBlock = 2048;  // points: 8 KB of sums
  const int nv = n / w * w;
  for (int b0 = 0; b0 < nv; b0 += kBlock) {
    const int b1 = nv - b0 < kBlock ? nv : b0 + kBlock;
    if (start == nullptr)
      for (int j = b0; j < b1; ++j) out[j] = 0.0f;
    else if (start != out)
      for (int j = b0; j < b1; ++j) out[j] = start[j];
    for (int m = 0; m < nrows; ++m) {
      const float* t = rows[m];
      for (int j = b0; j < b1; j += w) {
        const V a = load<V>(out + j) + load<V>(t + j);
        std::memcpy(out + j, &a, sizeof a);
      }
    }
  }
  return nv;
}

__attribute__((target("avx2"))) int sum_rows_wide(const float* start, const float* const* rows, int nrows, int n,
                                                  float* out) {
  return sum_rows_by_row<v8>(start, rows, nrows, n, out);
}

}  // namespace

void sum_rows(const float* start, const float* const* rows, int nrows, int n, float* out) {
  int j = wide_lanes() ? sum_rows_wide(start, rows, nrows, n, out) : 0;
  j = sum_rows_lanes<v4>(start, rows, nrows, j, n, out);
  for (; j < n; ++j) {
    float acc = start != nullptr ? start[j] : 0.0f;
    for (int m = 0; m < nrows; ++m) acc = acc + rows[m][j];
    out[j] = acc;
  }
}

}  // namespace rmc

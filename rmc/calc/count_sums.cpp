#include "rmc/calc/count_sums.h"

#include <immintrin.h>

#include <cmath>
#include <limits>

#include "rmc/calc/lanes.h"
#include "rmc/input/runio.h"

namespace rmc {

namespace {

// to[j] = from[j] + sum over r of rows[r][j] d[r], modulo 2^64, for the points from j on.
void add_rows_narrow(const std::uint64_t* from, const std::int32_t* const* rows, const std::int32_t* d, int nrows,
                     int j, int n, std::uint64_t* to) {
  for (; j < n; ++j) {
    std::uint64_t a = from[j];
    for (int r = 0; r < nrows; ++r)
      a += static_cast<std::uint64_t>(static_cast<std::int64_t>(rows[r][j]) * static_cast<std::int64_t>(d[r]));
    to[j] = a;
  }
}

// The same in the wide lanes, 16 points at a time held in registers over all the rows;
// returns the first point not summed. The products of 32-bit values are exact in 64.
__attribute__((target("avx2"))) int add_rows_wide(const std::uint64_t* from, const std::int32_t* const* rows,
                                                  const std::int32_t* d, int nrows, int n, std::uint64_t* to) {
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const auto* f = reinterpret_cast<const __m256i*>(from + j);
    __m256i a0 = _mm256_loadu_si256(f), a1 = _mm256_loadu_si256(f + 1), a2 = _mm256_loadu_si256(f + 2),
            a3 = _mm256_loadu_si256(f + 3);
    for (int r = 0; r < nrows; ++r) {
      const __m256i dv = _mm256_set1_epi64x(d[r]);
      const auto* k = reinterpret_cast<const __m128i*>(rows[r] + j);
      a0 = _mm256_add_epi64(a0, _mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm_loadu_si128(k)), dv));
      a1 = _mm256_add_epi64(a1, _mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm_loadu_si128(k + 1)), dv));
      a2 = _mm256_add_epi64(a2, _mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm_loadu_si128(k + 2)), dv));
      a3 = _mm256_add_epi64(a3, _mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm_loadu_si128(k + 3)), dv));
    }
    auto* t = reinterpret_cast<__m256i*>(to + j);
    _mm256_storeu_si256(t, a0);
    _mm256_storeu_si256(t + 1, a1);
    _mm256_storeu_si256(t + 2, a2);
    _mm256_storeu_si256(t + 3, a3);
  }
  return j;
}

void add_rows(const std::uint64_t* from, const std::int32_t* const* rows, const std::int32_t* d, int nrows, int n,
              std::uint64_t* to) {
  const int j = wide_lanes() ? add_rows_wide(from, rows, d, nrows, n, to) : 0;
  add_rows_narrow(from, rows, d, nrows, j, n, to);
}

// The float of sum[j] (two's complement) times unit[j], for the points from j on.
void to_floats_narrow(const std::uint64_t* sum, const double* unit, int j, int n, float* out) {
  for (; j < n; ++j) out[j] = static_cast<float>(static_cast<double>(static_cast<std::int64_t>(sum[j])) * unit[j]);
}

// The same four points at a time: the high half of each sum converted as a signed 32-bit
// number and scaled by 2^32, the low half as an unsigned one through the bits of 2^52 + it,
// both exact, so their sum is the sum rounded once, as the conversion of the whole sum.
__attribute__((target("avx2"))) int to_floats_wide(const std::uint64_t* sum, const double* unit, int n, float* out) {
  const __m256i high = _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0);
  const __m256i bits52 = _mm256_set1_epi64x(0x4330000000000000LL);
  const __m256d two52 = _mm256_set1_pd(4503599627370496.0), two32 = _mm256_set1_pd(4294967296.0);
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + j));
    const __m256d hi = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(x, high)));
    const __m256d lo = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_blend_epi32(x, bits52, 0xAA)), two52);
    const __m256d v = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(hi, two32), lo), _mm256_loadu_pd(unit + j));
    _mm_storeu_ps(out + j, _mm256_cvtpd_ps(v));
  }
  return j;
}

}  // namespace

void CountSums::start(int n, std::size_t size, std::vector<std::size_t> bins, std::string name,
                      std::int64_t max_pairs) {
  n_ = n > 0 ? n : 0;
  stride_ = (static_cast<std::size_t>(n_) + kBlock - 1) / kBlock * kBlock;
  name_ = std::move(name);
  max_pairs_ = max_pairs;
  bins_ = std::move(bins);
  row_of_.assign(size, -1);
  for (std::size_t r = 0; r < bins_.size(); ++r) row_of_[bins_[r]] = static_cast<int>(r);
  // The points beyond n_ to the stride hold 0 in every row and sum: the sums run over
  // whole blocks.
  kern_.assign(stride_ * bins_.size(), 0);
  unit_.assign(static_cast<std::size_t>(n_), 1.0);
  base_.assign(stride_, 0);
  acc_.assign(stride_, 0);
  trial_.assign(stride_, 0);
  pairs_ = trial_pairs_ = 0;
  // The per-count bound: 2^30 units at most, less when more counts are allowed, so that
  // the counts' sum times it stays within 2^61.
  bound_ = 30;
  while (bound_ > 0 && (std::int64_t{1} << (61 - bound_)) < max_pairs_) --bound_;
}

void CountSums::place(int j0, int m, const double* k, const double* base) {
  const std::size_t nrow = bins_.size();
  int scale[kBlock];
  bool finite[kBlock];
  for (int u = 0; u < m; ++u) {
    const double* ku = k + static_cast<std::size_t>(u) * nrow;
    double kmax = 0.0;
    finite[u] = std::isfinite(base[u]);
    for (std::size_t r = 0; r < nrow; ++r) {
      finite[u] = finite[u] && std::isfinite(ku[r]);
      kmax = std::fabs(ku[r]) > kmax ? std::fabs(ku[r]) : kmax;
    }
    const std::size_t j = static_cast<std::size_t>(j0 + u);
    if (!finite[u]) {
      unit_[j] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    // The largest a with kmax 2^a below 2^bound_ and |base| 2^a below 2^61.
    int a = 0, e = 0;
    bool any = false;
    if (kmax > 0.0) {
      std::frexp(kmax, &e);
      a = bound_ - e;
      any = true;
    }
    if (base[u] != 0.0) {
      std::frexp(std::fabs(base[u]), &e);
      a = any && a < 61 - e ? a : 61 - e;
    }
    scale[u] = a;
    unit_[j] = std::ldexp(1.0, -a);
    base_[j] = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::nearbyint(std::ldexp(base[u], a))));
  }
  for (std::size_t r = 0; r < nrow; ++r) {
    std::int32_t* row = kern_.data() + r * stride_ + j0;
    for (int u = 0; u < m; ++u)
      if (finite[u])
        row[u] =
            static_cast<std::int32_t>(std::nearbyint(std::ldexp(k[static_cast<std::size_t>(u) * nrow + r], scale[u])));
  }
}

void CountSums::check(std::int64_t pairs) const {
  if (pairs <= max_pairs_) return;
  stop("ERROR: " + name_ + " sums " + std::to_string(pairs) + " pair counts, more than it holds exactly (" +
       std::to_string(max_pairs_) + ")");
}

void CountSums::full(const int* counts) {
  rows_.clear();
  deltas_.clear();
  std::int64_t pairs = 0;
  for (std::size_t r = 0; r < bins_.size(); ++r) {
    const int c = counts[bins_[r]];
    // A count below 0 is no configuration's: the bound above would not hold.
    if (c < 0) check(max_pairs_ + 1);
    pairs += c;
    if (c == 0) continue;
    rows_.push_back(kern_.data() + r * stride_);
    deltas_.push_back(c);
  }
  check(pairs);
  pairs_ = trial_pairs_ = pairs;
  add_rows(base_.data(), rows_.data(), deltas_.data(), static_cast<int>(rows_.size()), static_cast<int>(stride_),
           acc_.data());
  trial_ = acc_;
}

void CountSums::trial(const BinChanges& changes) {
  rows_.clear();
  deltas_.clear();
  std::int64_t pairs = pairs_;
  const std::vector<std::size_t>& at = changes.bins();
  const std::vector<int>& by = changes.counts();
  for (std::size_t c = 0; c < at.size(); ++c) {
    const int r = at[c] < row_of_.size() ? row_of_[at[c]] : -1;
    if (r < 0 || by[c] == 0) continue;
    pairs += by[c];
    rows_.push_back(kern_.data() + static_cast<std::size_t>(r) * stride_);
    deltas_.push_back(by[c]);
  }
  check(pairs);
  trial_pairs_ = pairs;
  add_rows(acc_.data(), rows_.data(), deltas_.data(), static_cast<int>(rows_.size()), static_cast<int>(stride_),
           trial_.data());
}

void CountSums::values(bool trial, float* out) const {
  const std::uint64_t* sum = trial ? trial_.data() : acc_.data();
  const int j = wide_lanes() ? to_floats_wide(sum, unit_.data(), n_, out) : 0;
  to_floats_narrow(sum, unit_.data(), j, n_, out);
}

void CountSums::keep() {
  acc_.swap(trial_);
  pairs_ = trial_pairs_;
}

}  // namespace rmc

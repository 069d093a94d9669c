#include "rmc/calc/bin_terms.h"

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

void sum_rows(const float* start, const float* const* rows, int nrows, int n, float* out) {
  typedef float v4 __attribute__((vector_size(16)));
  auto load = [](const float* p) {
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  int j0 = 0;
  for (; j0 + 32 <= n; j0 += 32) {
    v4 a[8] = {};
    if (start != nullptr)
      for (int u = 0; u < 8; ++u) a[u] = load(start + j0 + 4 * u);
    v4 a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4], a5 = a[5], a6 = a[6], a7 = a[7];
    for (int m = 0; m < nrows; ++m) {
      const float* t = rows[m] + j0;
      a0 = a0 + load(t);
      a1 = a1 + load(t + 4);
      a2 = a2 + load(t + 8);
      a3 = a3 + load(t + 12);
      a4 = a4 + load(t + 16);
      a5 = a5 + load(t + 20);
      a6 = a6 + load(t + 24);
      a7 = a7 + load(t + 28);
    }
    const v4 acc[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
    std::memcpy(out + j0, acc, sizeof acc);
  }
  for (; j0 + 4 <= n; j0 += 4) {
    v4 a0 = {};
    if (start != nullptr) a0 = load(start + j0);
    for (int m = 0; m < nrows; ++m) a0 = a0 + load(rows[m] + j0);
    std::memcpy(out + j0, &a0, sizeof a0);
  }
  for (int j = j0; j < n; ++j) {
    float acc = start != nullptr ? start[j] : 0.0f;
    for (int m = 0; m < nrows; ++m) acc = acc + rows[m][j];
    out[j] = acc;
  }
}

}  // namespace rmc

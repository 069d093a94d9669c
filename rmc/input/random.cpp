/*
 * Draws uniform numbers by subtracting entries of a circular integer table, and turns pairs of
 * them into normal deviates. Both functions advance the caller's one RandomStream, so an extra
 * draw shifts those after it.
 */
#include "rmc/input/random.h"

#include <cmath>
#include <cstdlib>

namespace rmc {
namespace {
constexpr int kMbig = 1000000000;
constexpr int kMseed = 161803398;
constexpr float kFac = 1.0e-9f;
}  // namespace

float random_uniform(RandomStream& rs, int& seed) {
  auto& ma = rs.ma;
  if (seed < 0 || rs.iff == 0) {
    rs.iff = 1;
    // |INT_MIN| does not exist; its remainder is what the wrapped value would give.
    long long s = seed < 0 ? -static_cast<long long>(seed) : seed;
    int mj = static_cast<int>((kMseed - s) % kMbig);
    ma[55] = mj;
    int mk = 1;
    for (int i = 1; i <= 54; ++i) {
      // 21 and 55 share no factor, so the 54 steps fill entries 1 to 54 once each, scattered: 21,
      // 42, 8.
      int ii = (21 * i) % 55;
      ma[ii] = mk;
      mk = mj - mk;
      if (mk < 0) mk += kMbig;
      mj = ma[ii];
    }
    for (int k = 1; k <= 4; ++k)
      for (int i = 1; i <= 55; ++i) {
        ma[i] -= ma[1 + (i + 30) % 55];
        if (ma[i] < 0) ma[i] += kMbig;
      }
    rs.inext = 0;
    // Keeps the second index 31 places ahead: the first draw is ma[1] - ma[32].
    rs.inextp = 31;
    seed = 1;
  }
  if (++rs.inext == 56) rs.inext = 1;
  if (++rs.inextp == 56) rs.inextp = 1;
  int mj = ma[rs.inext] - ma[rs.inextp];
  if (mj < 0) mj += kMbig;
  ma[rs.inext] = mj;
  rs.mj = mj;
  return static_cast<float>(mj) * kFac;
}

float random_gaussian(RandomStream& rs, int& seed) {
  if (rs.iset == 1) {
    rs.iset = 0;
    return rs.gset;
  }
  float p, q, s;
  // s = 0 would put log(0) into the factor below, s > 1 a negative root.
  do {
    p = 2.0f * random_uniform(rs, seed) - 1.0f;
    q = 2.0f * random_uniform(rs, seed) - 1.0f;
    s = q * q + p * p;
  } while (!(s > 0.0f && s < 1.0f));
  float f = std::sqrt(-2.0f * std::log(s) / s);
  rs.gset = p * f;
  rs.iset = 1;
  return q * f;
}

}  // namespace rmc

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "rmc/calc/count_sums.h"
#include "rmc/calc/lanes.h"
#include "tests/rmc/calc/geometry_stub.h"

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// sums over the bins with the kernel of bin r at point j in kernel[r * n + j].
void build(rmc::CountSums& sums, int n, std::size_t size, const std::vector<std::size_t>& bins,
           const std::vector<double>& kernel, const std::vector<double>& base, const std::string& name,
           std::int64_t max_pairs = rmc::CountSums::kMaxPairs) {
  sums.build(
      n, size, bins,
      [&](int j, double* k) {
        for (std::size_t r = 0; r < bins.size(); ++r) k[r] = kernel[r * n + j];
        return base[static_cast<std::size_t>(j)];
      },
      name, max_pairs);
}

// A model over nbin of the size bins of a histogram (every third), with kernels of mixed
// signs and sizes over eight decades, so that a float sum in another order would round
// otherwise.
struct Model {
  int n;
  std::size_t size;
  std::vector<std::size_t> bins;
  std::vector<double> kernel, base;
  std::vector<int> counts;
  Model(int points, int nbin, stub::Uniform& uni) : n(points), size(3 * static_cast<std::size_t>(nbin) + 2) {
    for (int b = 0; b < nbin; ++b) bins.push_back(3 * static_cast<std::size_t>(b) + 1);
    for (int r = 0; r < nbin; ++r)
      for (int j = 0; j < n; ++j) kernel.push_back((uni() - 0.5) * std::pow(10.0, 8.0 * uni() - 4.0) / (1.0 + j % 7));
    for (int j = 0; j < n; ++j) base.push_back(j % 5 == 0 ? 0.0 : (uni() - 0.5) * 1e3);
    counts.assign(size, 0);
    for (std::size_t b : bins) counts[b] = static_cast<int>(uni() * 400.0f);
  }
  // sum over the bins of kernel x count plus base, in double.
  double exact(int j) const {
    double s = base[static_cast<std::size_t>(j)];
    for (std::size_t r = 0; r < bins.size(); ++r) s += kernel[r * n + j] * counts[bins[r]];
    return s;
  }
  // What rounding the kernel to units of 2^-30 of its largest value at the point can make:
  // that unit times the pair counts.
  double rounding(int j) const {
    double kmax = 0.0, pairs = 0.0;
    for (std::size_t r = 0; r < bins.size(); ++r) {
      kmax = std::max(kmax, std::fabs(kernel[r * n + j]));
      pairs += counts[bins[r]];
    }
    return std::ldexp(kmax, -30) * (pairs + 1.0);
  }
};

std::string stop_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const common::RunStop& s) {
    return s.message;
  }
  return "";
}

// Moves, refused and accepted, each changing a few bins (some outside the model, some by
// 0): every trial's values are those of a full sum over its counts, to the bit, in the
// wide lanes and the narrow ones and for point counts around the lanes' blocks.
TEST(CountSums, TrialsGiveTheFullSumToTheBit) {
  const bool was = rmc::wide_lanes();
  for (int n : {1, 15, 16, 17, 336, 651})
    for (bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << " points" << (wide ? ", wide" : ", narrow"));
      rmc::use_wide_lanes(wide);
      stub::Uniform uni;
      Model m(n, 40, uni);
      rmc::CountSums sums;
      build(sums, n, m.size, m.bins, m.kernel, m.base, "test model");
      sums.full(m.counts.data());
      rmc::BinChanges changes;
      changes.reset(m.size);
      for (int move = 0; move < 300; ++move) {
        changes.clear();
        std::vector<int> trial = m.counts;
        for (int c = 0; c < 1 + move % 9; ++c) {
          const std::size_t b = static_cast<std::size_t>(uni() * static_cast<float>(m.size)) % m.size;
          const int by = static_cast<int>(uni() * 7.0f) - 3;
          if (trial[b] + by < 0) continue;
          trial[b] += by;
          changes.add(b, by);
        }
        sums.trial(changes);
        rmc::CountSums fresh;
        build(fresh, n, m.size, m.bins, m.kernel, m.base, "test model");
        fresh.full(trial.data());
        std::vector<float> all(n);
        sums.values(true, all.data());
        for (int j = 0; j < n; ++j) ASSERT_TRUE(same_bits(all[j], fresh.value(j))) << "move " << move << " point " << j;
        ASSERT_EQ(sums.trial_pairs(), fresh.pairs());
        if (uni() < 0.4f) {
          sums.keep();
          m.counts = trial;
        }
        for (int j = 0; j < n; j += 7) {
          const double e = m.exact(j);
          ASSERT_LE(std::fabs(sums.value(j) - e), 6e-8 * std::fabs(e) + m.rounding(j)) << "point " << j;
        }
      }
    }
  rmc::use_wide_lanes(was);
}

// Counts up to the bound sum without wrapping, with kernels and base at the largest
// their units take (a sum near 2^62 units); beyond it a full sum or a trial stops the
// run naming the model, and the sums stay as they were.
TEST(CountSums, PairCountsBeyondTheBoundStopTheRun) {
  const std::int64_t max = rmc::CountSums::kMaxPairs;
  const double k = 1.0 - std::ldexp(1.0, -30), b = std::ldexp(1.0, 31) - 1.0, half = std::ldexp(1.0, 30);
  // (point, bin): point 0 over bins 0, 1, 2, then point 1
  const std::vector<double> kernel{k, -k, -k, -k, 0.5, 0.25}, base{b, -b};
  rmc::CountSums sums;
  build(sums, 2, 3, {0, 1, 2}, kernel, base, "scattering model of data set 2");
  std::vector<int> counts{1 << 30, 1 << 30, 0};
  sums.full(counts.data());
  EXPECT_EQ(sums.pairs(), max);
  EXPECT_EQ(sums.value(0), static_cast<float>(b + k * half - k * half));
  EXPECT_EQ(sums.value(1), static_cast<float>(-b - 2.0 * k * half));

  rmc::BinChanges changes;
  changes.reset(3);
  changes.add(1, 1);
  const std::string want = "ERROR: scattering model of data set 2 sums " + std::to_string(max + 1) +
                           " pair counts, more than it holds exactly (" + std::to_string(max) + ")";
  EXPECT_EQ(stop_of([&] { sums.trial(changes); }), want);
  EXPECT_EQ(sums.pairs(), max);
  EXPECT_EQ(sums.value(1), static_cast<float>(-b - 2.0 * k * half));
  counts[2] = 1;
  EXPECT_EQ(stop_of([&] { sums.full(counts.data()); }), want);

  // A bound of the run's choosing is held the same way.
  rmc::CountSums small;
  build(small, 2, 3, {0, 1, 2}, kernel, base, "EXAFS model of spectrum 1", 100);
  counts = {60, 40, 0};
  small.full(counts.data());
  changes.clear();
  changes.add(2, 3);
  changes.add(0, -2);
  EXPECT_EQ(stop_of([&] { small.trial(changes); }),
            "ERROR: EXAFS model of spectrum 1 sums 101 pair counts, more than it holds exactly (100)");
}

// The values of all the points at once, in the wide lanes and the narrow ones, are the
// values point by point, for sums over the whole range the bound leaves (to 2^62 units),
// where their conversion rounds.
TEST(CountSums, ValuesOfAllPointsAreThoseOfEachPoint) {
  const bool was = rmc::wide_lanes();
  stub::Uniform uni;
  const int n = 37;
  std::vector<double> kernel(2 * n), base(n);
  for (int j = 0; j < n; ++j) {
    kernel[j] = (uni() - 0.5) * 2.0 * (1.0 - std::ldexp(1.0, -30));
    kernel[n + j] = (uni() - 0.5) * 1e-3;
    base[j] = (uni() - 0.5) * std::ldexp(1.0, 32) * (j % 3 == 0 ? 1e-6 : 1.0);
  }
  rmc::CountSums sums;
  build(sums, n, 2, {0, 1}, kernel, base, "model");
  for (const std::vector<int>& counts : {std::vector<int>{1 << 30, 1 << 30}, std::vector<int>{12345, 678}}) {
    sums.full(counts.data());
    for (bool wide : {false, true}) {
      rmc::use_wide_lanes(wide);
      std::vector<float> all(n);
      sums.values(false, all.data());
      for (int j = 0; j < n; ++j) EXPECT_TRUE(same_bits(all[j], sums.value(j))) << j << (wide ? " wide" : "");
    }
  }
  rmc::use_wide_lanes(was);
}

// A point whose kernel or base has no value has none in the model; the others keep theirs.
TEST(CountSums, PointWithoutAFiniteKernelHasNoValue) {
  const std::vector<double> kernel{1.0, NAN, 3.0, 2.0, 0.0, 0.0}, base{0.5, 0.0, INFINITY};
  rmc::CountSums sums;
  build(sums, 3, 2, {0, 1}, kernel, base, "model");
  const std::vector<int> counts{4, 5};
  sums.full(counts.data());
  EXPECT_EQ(sums.value(0), 0.5f + 4.0f + 10.0f);
  EXPECT_TRUE(std::isnan(sums.value(1)));
  EXPECT_TRUE(std::isnan(sums.value(2)));
}

}  // namespace

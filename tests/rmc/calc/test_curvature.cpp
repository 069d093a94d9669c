// The curvature of a chi-square, its minimum within the rows' limits and the errors of
// the rows: on a linear model, whose covariance and minimum the test solves itself; on
// quadratics, whose minimum within the limits it finds by trying every set of rows held;
// and on small patterns of lines whose misfit changes from draw to draw, where the
// corrected error must follow the spread of the refitted cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "rmc/calc/curvature.h"
#include "support/bounded_search.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The solution of the n x n system m x = r (n <= 3) by Cramer's rule.
using Mat3 = std::array<std::array<double, 3>, 3>;
double det(const Mat3& m, int n) {
  if (n == 1) return m[0][0];
  if (n == 2) return m[0][0] * m[1][1] - m[0][1] * m[1][0];
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
std::vector<double> cramer(const Mat3& m, const std::vector<double>& r, int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) {
    Mat3 mc = m;
    for (int i = 0; i < n; ++i) mc[i][c] = r[static_cast<std::size_t>(i)];
    x[static_cast<std::size_t>(c)] = det(mc, n) / det(m, n);
  }
  return x;
}

// The minimum of -2 b'x + x'Ax within lo <= x <= hi, each row free or held at either
// limit in turn: the lowest of the solutions that keep within the limits.
struct Held {
  std::vector<double> x;
  std::vector<int> held;
};
Held brute_minimum(const Mat3& A, const std::vector<double>& b, const std::vector<double>& lo,
                   const std::vector<double>& hi, int n) {
  Held best;
  double lowest = 1e300;
  int combos = 1;
  for (int k = 0; k < n; ++k) combos *= 3;
  for (int c = 0; c < combos; ++c) {
    std::vector<int> held(static_cast<std::size_t>(n));
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    for (int k = 0, v = c; k < n; ++k, v /= 3) held[k] = v % 3 - 1;
    std::vector<int> free;
    for (int k = 0; k < n; ++k)
      if (held[k] != 0)
        x[k] = held[k] < 0 ? lo[k] : hi[k];
      else
        free.push_back(k);
    if (!free.empty()) {
      Mat3 m{};
      std::vector<double> r;
      for (std::size_t i = 0; i < free.size(); ++i) {
        double v = b[free[i]];
        for (int l = 0; l < n; ++l)
          if (held[l] != 0) v -= A[free[i]][l] * x[l];
        r.push_back(v);
        for (std::size_t j = 0; j < free.size(); ++j) m[i][j] = A[free[i]][free[j]];
      }
      const std::vector<double> s = cramer(m, r, static_cast<int>(free.size()));
      for (std::size_t i = 0; i < free.size(); ++i) x[free[i]] = s[i];
    }
    bool within = true;
    for (int k = 0; k < n; ++k) within = within && x[k] >= lo[k] - 1e-12 && x[k] <= hi[k] + 1e-12;
    if (!within) continue;
    double q = 0.0;
    for (int k = 0; k < n; ++k) {
      q -= 2.0 * b[k] * x[k];
      for (int l = 0; l < n; ++l) q += x[k] * A[k][l] * x[l];
    }
    if (q < lowest - 1e-12) lowest = q, best = {x, held};
  }
  return best;
}

TEST(BoundedMinimum, IsTheLowestPointWithinTheLimits) {
  struct Case {
    const char* what;
    int n;
    Mat3 A;
    std::vector<double> b, lo, hi;
  };
  const Case cases[] = {
      {"at its lower limit, the chi-square rising inwards: held",
       2,
       {{{2, 0.5, 0}, {0.5, 1, 0}}},
       {-1, 1},
       {0, -5},
       {3, 5}},
      {"at its upper limit, its minimum inside: let go", 2, {{{2, 0.5, 0}, {0.5, 1, 0}}}, {-1, 1}, {-5, -5}, {5, 0}},
      {"inside, its minimum beyond the upper limit: held there, the other solved again",
       2,
       {{{1, 0.6, 0}, {0.6, 1, 0}}},
       {3, 0},
       {-5, -5},
       {1, 5}},
      // The way to the minimum crosses row 1's lower limit first, and row 2's upper; with
      // row 2 held, the chi-square falls inwards from row 1's limit.
      {"held at a limit on the way, pulled back inside",
       2,
       {{{5.05, 2.57, 0}, {2.57, 1.66, 0}}},
       {2.8, 2.6},
       {-0.3, -1.8},
       {2.2, 1.1}},
      {"limits on both sides, three rows",
       3,
       {{{2, 0.8, 0.3}, {0.8, 1.5, -0.4}, {0.3, -0.4, 1}}},
       {-2, 3, 1},
       {0, -1, -0.5},
       {2, 0, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rmc::Square A(c.n);
    for (int i = 0; i < c.n; ++i)
      for (int j = 0; j < c.n; ++j) A(i, j) = c.A[i][j];
    const rmc::BoundedMinimum m = rmc::bounded_minimum(A, c.b, c.lo, c.hi);
    const Held want = brute_minimum(c.A, c.b, c.lo, c.hi, c.n);
    ASSERT_TRUE(m.solved);
    for (int k = 0; k < c.n; ++k) {
      EXPECT_NEAR(m.x[k], want.x[k], 1e-12) << k;
      EXPECT_EQ(m.held[k], want.held[k]) << k;
    }
    double fall = 0.0;
    for (int k = 0; k < c.n; ++k) {
      fall += 2.0 * c.b[k] * want.x[k];
      for (int l = 0; l < c.n; ++l) fall -= want.x[k] * c.A[k][l] * want.x[l];
    }
    EXPECT_NEAR(m.fall, fall, 1e-12);
  }
}

// y = t0 + t1 x + t2 x^2 at 40 points with weights of their own, and data off the model.
struct Linear {
  std::vector<double> x, data, weight;
  Linear() {
    for (int i = 0; i < 40; ++i) {
      const double v = -1.0 + 2.0 * i / 39.0;
      x.push_back(v);
      weight.push_back(1.0 + 0.5 * std::cos(3.0 * v));
      data.push_back(2.0 - 0.7 * v + 0.3 * v * v + 0.05 * std::sin(11.0 * v));
    }
  }
  rmc::LeastSquares problem(const std::vector<rmc::PassRow>& rows) const {
    rmc::LeastSquares ls;
    ls.data = data;
    ls.weight = weight;
    ls.rows = rows;
    ls.model = [this](std::span<const double> t, std::span<double> y) {
      for (std::size_t i = 0; i < x.size(); ++i) y[i] = t[0] + t[1] * x[i] + t[2] * x[i] * x[i];
    };
    ls.block_ends = {10, 20, 30, 40};
    return ls;
  }
  // X'WX and X'W data.
  void normal(Mat3& M, std::vector<double>& r) const {
    M = {};
    r.assign(3, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double f[3] = {1.0, x[i], x[i] * x[i]};
      for (int k = 0; k < 3; ++k) {
        r[k] += f[k] * weight[i] * data[i];
        for (int l = 0; l < 3; ++l) M[k][l] += f[k] * weight[i] * f[l];
      }
    }
  }
  double chisq(const std::vector<double>& t) const {
    double c = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double d = data[i] - (t[0] + t[1] * x[i] + t[2] * x[i] * x[i]);
      c += d * d * weight[i];
    }
    return c;
  }
};

// On a linear model one pass gives the covariance (X'WX)^-1 exactly and lands on the
// least-squares solution.
TEST(LeastSquaresPass, LinearModelGivesItsCovarianceAndMinimum) {
  const Linear lin;
  const std::vector<double> start = {1.0, 0.0, 0.0};
  const rmc::LeastSquares ls = lin.problem({{1.0, -10, 10, 0.1}, {0.0, -10, 10, 0.1}, {0.0, -10, 10, 0.1}});
  const rmc::Pass p = rmc::least_squares_pass(ls);
  ASSERT_TRUE(p.fault.empty()) << p.fault;
  Mat3 M;
  std::vector<double> r;
  lin.normal(M, r);
  const std::vector<double> best = cramer(M, r, 3);
  ASSERT_EQ(p.table.size(), 3u);
  const double scale = std::sqrt(lin.chisq(best) / (40 - 3));
  for (int k = 0; k < 3; ++k) {
    std::vector<double> e(3, 0.0);
    e[k] = 1.0;
    const double var = cramer(M, e, 3)[k];
    EXPECT_NEAR(p.error[k], std::sqrt(var), 1e-8 * std::sqrt(var)) << k;
    EXPECT_NEAR(p.others_held[k], 1.0 / std::sqrt(M[k][k]), 1e-8 / std::sqrt(M[k][k])) << k;
    EXPECT_NEAR(p.minimum.x[k], best[k] - start[k], 1e-8) << k;
    // The scale of the errors at the minimum's chi-square, where the pass starts away from it.
    EXPECT_GE(p.scaled[k], p.error[k] * scale) << k;
    EXPECT_GE(p.corrected[k], p.scaled[k]) << k;
  }
  EXPECT_NEAR(p.minimum.fall, lin.chisq(start) - lin.chisq(best), 1e-9 * lin.chisq(start));
  const rmc::Judged j = rmc::judge_minimum(ls, p, 0.0);
  EXPECT_TRUE(j.lowered);
  EXPECT_EQ(j.cuts, 0);
  EXPECT_NEAR(j.chisq, lin.chisq(best), 1e-9);

  // At the minimum: the scaled error is the error times sqrt(chi-square / (points - rows)).
  std::vector<rmc::PassRow> at;
  for (int k = 0; k < 3; ++k) at.push_back({best[k], -10, 10, 0.1});
  const rmc::Pass q = rmc::least_squares_pass(lin.problem(at));
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(q.scaled[k], q.error[k] * scale, 1e-8 * q.error[k]) << k;
    EXPECT_NEAR(q.minimum.x[k], 0.0, 1e-9) << k;
  }
  EXPECT_NEAR(q.chisq, lin.chisq(best), 1e-12);
}

// A row at a limit is let go when the chi-square falls inwards from it and held when it
// rises, in the same pass: the pass lands on the minimum within the limits.
TEST(LeastSquaresPass, RowsAtTheirLimitsAreHeldOrLetGoByTheSlope) {
  const Linear lin;
  Mat3 M;
  std::vector<double> r;
  lin.normal(M, r);
  const std::vector<double> best = cramer(M, r, 3);
  // t1 (about -0.7) at its upper limit -0.5: the minimum lies inside. t2 (about 0.3) at
  // its lower limit 0.4, the data pulling it below: held there.
  const std::vector<rmc::PassRow> rows = {{1.0, -10, 10, 0.1}, {-0.5, -5, -0.5, 0.1}, {0.4, 0.4, 5, 0.1}};
  const rmc::Pass p = rmc::least_squares_pass(lin.problem(rows));
  ASSERT_TRUE(p.fault.empty()) << p.fault;
  EXPECT_EQ(p.moves[1].place, rmc::RowPlace::at_upper);
  EXPECT_EQ(p.moves[2].place, rmc::RowPlace::at_lower);
  EXPECT_LT(p.moves[1].move, 0.0);
  EXPECT_GT(p.moves[2].move, 0.0);
  // The minimum with t2 at 0.4, by the normal equations of t0 and t1.
  Mat3 m2 = {{{M[0][0], M[0][1], 0}, {M[1][0], M[1][1], 0}}};
  const std::vector<double> t01 = cramer(m2, {r[0] - M[0][2] * 0.4, r[1] - M[1][2] * 0.4}, 2);
  ASSERT_LT(t01[1], -0.5);
  ASSERT_LT(best[2], 0.4);
  EXPECT_NEAR(rows[0].value + p.minimum.x[0], t01[0], 1e-8);
  EXPECT_NEAR(rows[1].value + p.minimum.x[1], t01[1], 1e-8);
  EXPECT_EQ(p.minimum.held[1], 0);
  EXPECT_EQ(p.minimum.held[2], -1);
  EXPECT_EQ(p.minimum.x[2], 0.0);
  // The row let go has its errors; the one held by the data none, and the chi-square
  // rises inwards from its limit.
  EXPECT_EQ(p.table, (std::vector<int>{0, 1}));
  EXPECT_LT(p.inwards[1], 0.0);
  EXPECT_GT(p.inwards[2], 0.0);
}

TEST(LeastSquaresPass, RowThatDoesNotChangeTheModelIsNamed) {
  const Linear lin;
  rmc::LeastSquares ls = lin.problem({{1.0, -10, 10, 0.1}, {0.0, -10, 10, 0.1}, {0.0, -10, 10, 0.1}});
  ls.model = [&lin](std::span<const double> t, std::span<double> y) {
    for (std::size_t i = 0; i < lin.x.size(); ++i) y[i] = t[0] + t[2] * lin.x[i];
  };
  const rmc::Pass p = rmc::least_squares_pass(ls);
  EXPECT_EQ(p.fault_row, 1);
  EXPECT_EQ(p.fault, "does not change the model");
  // Two rows that change it the same way.
  ls.model = [&lin](std::span<const double> t, std::span<double> y) {
    for (std::size_t i = 0; i < lin.x.size(); ++i) y[i] = t[0] + t[1] + t[2] * lin.x[i];
  };
  const rmc::Pass q = rmc::least_squares_pass(ls);
  EXPECT_EQ(q.fault_row, 1);
  EXPECT_EQ(q.fault, "does not change the model apart from the other free rows");
}

// The page's loop on a model whose curvature at the start sends one row to its limit,
// where the model is wholly other: a line's height h(t) = t + 10^11 t^4 is t where the
// rows stand (t = 0) and the data want h = 1 (t near 0.0018), besides a level a and a
// slope b that each need a move of many errors. Scaling every move down with t's left a
// and b short and the loop stopped far above the minimum; held within a box of its
// error, t moves as far as the model lets it and a, b to their minimum with it. The loop
// ends at the lowest point a simplex search of the test's own finds, from where the loop
// ends and from the rows the data were made with.
TEST(JudgedMinimum, ThePagesLoopEndsAtTheMinimumWhereOneRowsStepReachesItsLimit) {
  const Linear lin;
  auto height = [](double t) { return t + 1e11 * t * t * t * t; };
  std::vector<double> data(lin.x.size()), weight(lin.x.size(), 4e6);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = 2.0 - 0.7 * lin.x[i] + 3.0 * std::exp(-lin.x[i] * lin.x[i] / 0.1) + 2e-4 * std::sin(11.0 * lin.x[i]);
  rmc::LeastSquares ls;
  ls.data = data;
  ls.weight = weight;
  ls.model = [&](std::span<const double> v, std::span<double> y) {
    for (std::size_t i = 0; i < lin.x.size(); ++i)
      y[i] = v[0] + v[1] * lin.x[i] + 3.0 * height(v[2]) * std::exp(-lin.x[i] * lin.x[i] / 0.1);
  };
  ls.block_ends = {10, 20, 30, 40};
  std::vector<rmc::PassRow> rows = {{2.001, -10, 10, 1e-4}, {-0.698, -10, 10, 1e-4}, {0.0, 0.0, 0.5, 1e-4}};
  ls.rows = rows;
  const rmc::Pass first = rmc::least_squares_pass(ls);
  ASSERT_TRUE(first.fault.empty()) << first.fault;
  // The curvature takes t to its limit.
  ASSERT_EQ(first.minimum.held[2], 1);
  double end = 0.0;
  for (int passes = 0;; ++passes) {
    ls.rows = rows;
    const rmc::Pass p = rmc::least_squares_pass(ls);
    ASSERT_TRUE(p.fault.empty()) << p.fault;
    const rmc::Judged j = rmc::judge_minimum(ls, p, 0.0);
    end = p.chisq;
    if (!j.lowered || p.chisq - j.chisq < 1.0) break;
    ASSERT_LT(passes, 40);
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k].value = j.values[k];
  }
  std::vector<double> at, lo, hi;
  for (const rmc::PassRow& r : rows) at.push_back(r.value), lo.push_back(r.lo), hi.push_back(r.hi);
  const std::vector<double> size = {1e-4, 1e-4, 1e-4};
  const auto chi = [&](const std::vector<double>& v) { return rmc::chi_square(ls, v); };
  const double from_end = testing_support::bounded_search(chi, at, lo, hi, size, 1e-3).f;
  const double from_truth = testing_support::bounded_search(chi, {2.0, -0.7, 0.00178}, lo, hi, size, 1e-3).f;
  EXPECT_LE(end, from_end + 1.0);
  EXPECT_LE(end, from_truth + 1.0);
}

TEST(LineBlocks, EndWhereTheLinesAreLowestAndAtEverySet) {
  // Two sets of 600 and 400 points, lines 5 points wide every 37 points.
  std::vector<double> p;
  for (int i = 0; i < 1000; ++i) {
    const int j = i < 600 ? i : i - 600;
    const double d = std::remainder(j - 18.0, 37.0);
    p.push_back(100.0 * std::exp(-d * d / 8.0) + 0.01 * (i % 7));
  }
  int length = 0, width = 0;
  const std::vector<int> ends = rmc::line_blocks(p, std::vector<int>{600, 1000}, length, width);
  EXPECT_EQ(width, 5);
  EXPECT_EQ(length, 40);  // 8 widths, above a 64th of the points
  EXPECT_NE(std::find(ends.begin(), ends.end(), 600), ends.end());
  EXPECT_EQ(ends.back(), 1000);
  int from = 0;
  for (int e : ends) {
    SCOPED_TRACE(e);
    EXPECT_LE(e - from, 3 * length / 2);
    // A block that a set's end does not cut ends between two lines.
    if (e != 600 && e != 1000) {
      EXPECT_GT(e - from, length / 2);
      EXPECT_LT(p[e - 1], 1.0);
    }
    from = e;
  }
}

// A small powder pattern: Gaussian lines 0.3 degrees wide of a cubic cell a at the
// reflections of h^2 + k^2 + l^2 = n, a zero shift, a scale and a flat background, at
// 2-theta 30 + 0.1 i. The lines of a draw are displaced by a misfit the model lacks:
// the family n spaced d (1 + shift(n)).
struct Lines {
  std::vector<int> n = {3, 4, 8, 11, 12, 16, 19, 20};
  std::vector<double> intensity = {10, 5, 4, 4, 1.5, 1, 2, 2};
  static constexpr int points = 1000;
  static double angle(int i) { return 30.0 + 0.1 * i; }
  // The rows: scale, zero shift (degrees), background, a.
  std::vector<double> pattern(std::span<const double> rows, const std::function<double(int)>& shift = {}) const {
    const double sigma = 0.3 / 2.3548200450309493, lambda = 1.5406;
    std::vector<double> y(points, rows[2]);
    for (std::size_t l = 0; l < n.size(); ++l) {
      const double d = rows[3] / std::sqrt(n[l]) * (shift ? 1.0 + shift(n[l]) : 1.0);
      const double at = 360.0 / kPi * std::asin(lambda / (2.0 * d)) + rows[1];
      for (int i = std::max(0, static_cast<int>((at - 2.0 - 30.0) / 0.1)); i < points && angle(i) < at + 2.0; ++i) {
        const double u = (angle(i) - at) / sigma;
        y[i] += rows[0] * intensity[l] * std::exp(-0.5 * u * u) / (sigma * std::sqrt(2.0 * kPi));
      }
    }
    return y;
  }
};

// The cell refitted over many draws of a pattern with counting noise and a misfit that
// changes from draw to draw, by passes to the minimum from the pattern's own values:
// the spread of the refined a, and the root mean squares of its scaled and corrected
// errors at the minimum.
struct Refits {
  double spread = 0.0, scaled = 0.0, corrected = 0.0;
};
Refits refit(const Lines& lines, double misfit, bool one_line, int draws, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  const std::vector<double> truth = {1000.0, 0.02, 100.0, 4.0};
  std::vector<double> a;
  Refits r;
  for (int d = 0; d < draws; ++d) {
    std::map<int, double> shift;
    const auto y = lines.pattern(truth, [&](int n) {
      if (one_line && n != 3) return 0.0;
      if (!shift.count(n)) shift[n] = misfit * normal(random);
      return shift[n];
    });
    std::vector<double> data(y.size()), weight(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
      data[i] = y[i] + std::sqrt(y[i]) * normal(random);
      weight[i] = 1.0 / y[i];
    }
    std::vector<rmc::PassRow> rows = {
        {truth[0], 1, 1e5, 10}, {truth[1], -1, 1, 0.002}, {truth[2], 0, 1e4, 1}, {truth[3], 3.5, 4.5, 1e-4}};
    rmc::LeastSquares ls;
    ls.data = data;
    ls.weight = weight;
    ls.model = [&](std::span<const double> v, std::span<double> out) {
      const std::vector<double> p = lines.pattern(v);
      std::copy(p.begin(), p.end(), out.begin());
    };
    int length = 0, width = 0;
    ls.block_ends = rmc::line_blocks(lines.pattern(truth), std::vector<int>{Lines::points}, length, width);
    rmc::Pass p;
    for (int pass = 0; pass < 8; ++pass) {
      ls.rows = rows;
      p = rmc::least_squares_pass(ls);
      const rmc::Judged j = rmc::judge_minimum(ls, p, 0.0);
      if (!j.lowered || p.chisq - j.chisq < 1e-3) break;
      for (std::size_t k = 0; k < rows.size(); ++k) rows[k].value = j.values[k];
    }
    a.push_back(rows[3].value);
    r.scaled += p.scaled[3] * p.scaled[3] / draws;
    r.corrected += p.corrected[3] * p.corrected[3] / draws;
  }
  double mean = 0.0;
  for (double v : a) mean += v / draws;
  for (double v : a) r.spread += (v - mean) * (v - mean) / (draws - 1);
  r.spread = std::sqrt(r.spread);
  r.scaled = std::sqrt(r.scaled);
  r.corrected = std::sqrt(r.corrected);
  return r;
}

// With the misfit at the strongest line alone, the fit takes up part of it and leaves
// the rest in the residuals there; spread over every line, each line's misfit moves the
// residuals of the others too. Either way the corrected error follows the spread of the
// refits, where the scaled one, which takes the misfit for noise at every point, falls
// short; on counting noise alone the three agree.
TEST(CorrectedError, FollowsTheSpreadOfRefitsOfLinesDisplacedAtRandom) {
  const Lines lines;
  struct Case {
    const char* what;
    double misfit;
    bool one_line;
  } cases[] = {{"the strongest line displaced", 4e-4, true},
               {"every line displaced", 1.5e-4, false},
               {"counting noise alone", 0.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Refits r = refit(lines, c.misfit, c.one_line, 150, 63);
    std::printf("%s: corrected error %.2f times the spread of 150 refits, scaled %.2f times\n", c.what,
                r.corrected / r.spread, r.scaled / r.spread);
    EXPECT_GT(r.corrected, 0.75 * r.spread);
    EXPECT_LT(r.corrected, 1.4 * r.spread);
    if (c.misfit > 0.0) {
      EXPECT_LT(r.scaled, 0.5 * r.spread);
    }
  }
}

}  // namespace

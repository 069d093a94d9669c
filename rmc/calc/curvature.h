// The chi-square of a least-squares model near where its rows stand, from the model's
// changes as each row moves alone: its curvature and slope, its minimum within the rows'
// limits, and the errors of the rows. In 8-byte reals throughout.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace rmc {

// A symmetric matrix of n rows, stored whole, row by row.
struct Square {
  int n = 0;
  std::vector<double> a;
  explicit Square(int rows = 0) : n(rows), a(static_cast<std::size_t>(rows) * static_cast<std::size_t>(rows), 0.0) {}
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + j]; }
  double operator()(int i, int j) const { return a[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + j]; }
};

// The inverse of a symmetric positive-definite matrix. Empty when it is none: then
// dependent is the first row (from 0) that the rows before it determine.
Square inverse_of(const Square& m, int& dependent);

// The minimum of chi-square(x) = chi0 - 2 b'x + x'Ax, x the rows' moves, within lo <= x
// <= hi (lo <= 0 <= hi), from x = 0 by an active set: a row starts held where a limit
// is 0; a row whose move would cross a limit is held at it and the others solved again;
// at the minimum with the held rows where they are, a held row is let go whenever the
// chi-square falls inwards from its limit, the steepest first; it ends when none does.
struct BoundedMinimum {
  std::vector<double> x;
  std::vector<int> held;  // -1 at the lower limit, +1 at the upper, 0 free
  double fall = 0.0;      // chi0 - chi-square(x)
  bool solved = false;    // false when the free rows' curvature has no inverse
};
BoundedMinimum bounded_minimum(const Square& A, std::span<const double> b, std::span<const double> lo,
                               std::span<const double> hi);

// A row of a pass: where it stands (as it holds it), its limits and the move to try first.
struct PassRow {
  double value = 0.0, lo = 0.0, hi = 0.0, step = 0.0;
};

// The model of every point for the rows at the given values; and what a row holds of a
// value given it (PLOVEN's rows are 4-byte reals).
using PointsModel = std::function<void(std::span<const double> values, std::span<double> y)>;
using HoldFn = std::function<double(double)>;

// What a pass measures: the points' data and weights (1 / error^2), the free rows and the
// model; blocks end (one past their last point) where the residuals may be taken as
// independent of the next block's. y0, when it holds a value a point, is the model where
// the rows stand, which the pass then does not evaluate again.
struct LeastSquares {
  std::span<const double> data, weight;
  std::vector<PassRow> rows;
  PointsModel model;
  HoldFn hold;
  std::vector<int> block_ends;
  std::vector<double> y0;
};

// Where a row stands against its limits.
enum class RowPlace { inside, at_lower, at_upper, no_room };

// How a row was moved to measure its derivative: by move (as held), which changed the
// model by rise = sum w dy^2; a row moves inwards from a limit and from one within the
// move.
struct RowMove {
  RowPlace place = RowPlace::inside;
  double move = 0.0, rise = 0.0;
};

// One pass: the model where the rows stand, each row moved alone (a move that changes the
// model by a chi-square of 1/16 to 4, found by scaling the first), the curvature
// J'WJ and the slope J'W(data - model) of the chi-square, its minimum within the limits,
// and the errors of the rows in table (by their index in rows): every row with room but
// those at a limit that the data hold there.
// - error: the square root of the covariance (J'WJ)^-1, every other free row refined;
// - scaled: the error times sqrt(chi-square / (points - free rows));
// - corrected: from the misfit the residuals at the minimum leave block by block, as a
//   delete-a-block jackknife weighs them, less what the errors' noise gives them and
//   what the blocks give one another; never below the scaled error;
// - others_held: the error with every other row where it stands, 1 / sqrt(J'WJ)_kk.
struct Pass {
  int points = 0, evaluations = 0;
  double chisq = 0.0;
  std::vector<double> y0;
  std::vector<RowMove> moves;
  std::vector<std::vector<double>> derivative;  // per row, per point
  Square A;
  std::vector<double> b;
  BoundedMinimum minimum;
  std::vector<int> table;
  std::vector<double> error, scaled, corrected, others_held;  // per row of the table
  double scale = 1.0;                                         // sqrt(chi-square / (points - free rows))
  // Per row at a limit: the slope of the chi-square inwards from it (per unit of the
  // row), the other rows at the minimum.
  std::vector<double> inwards;
  // Why there is no pass: a row (fault_row) that does not change the model, alone or
  // apart from the others.
  int fault_row = -1;
  std::string fault;
};
Pass least_squares_pass(const LeastSquares& ls);

// The chi-square of the model at the values.
double chi_square(const LeastSquares& ls, std::span<const double> values);

// The fall the curvature must foretell for steps within a box to be tried: below it the
// minimum is close enough, and rieerr's verdict says so by this same number.
inline constexpr double kFallToSearch = 1.0;

// The minimum judged by the model: the pass's minimum, when the model there lies lower
// by a quarter of the fall the curvature foretells (or, where that fall is below 1, no
// higher by more than tolerance). Else the moves are kept within a box about the rows,
// each row within reach times its error with the others held: the minimum of the
// curvature within the box and the limits, a row that would cross the box held at its
// edge and the others solved with it there; reach is halved from half the full moves'
// (at most 64) down to a 64th, until one such step lies lower by a quarter of its own
// fall. Of the steps tried the lowest is taken, when one lies lower; else lowered is
// false and values are where the rows stand (so too when nothing moves). Rows held at a
// limit stand on it, whatever the rounding of the move.
struct Judged {
  bool lowered = false;
  int cuts = 0;        // the step's box, counted from 1 (0: the full moves); none taken: the boxes tried
  double reach = 0.0;  // of that box, in errors with the others held
  double chisq = 0.0;
  std::vector<double> values;
  std::vector<int> boxed;  // rows (their index in rows) held at the box's edge
  std::vector<int> held;   // per row: -1 at its lower limit, +1 at its upper, 0 within
};
Judged judge_minimum(const LeastSquares& ls, const Pass& pass, double tolerance);

// The ends of the blocks of the corrected error over sets of points that end at
// set_ends, from the lines' profile (model less background): each about a 64th of the
// points, at least 8 widths of the strongest line (its points above half its height:
// the line and its neighbours) and at most a 16th; each ends where the lines are lowest
// near its length, so that no line is cut in two, and at the end of each set. width is
// the strongest line's.
std::vector<int> line_blocks(std::span<const double> profile, std::span<const int> set_ends, int& length, int& width);

}  // namespace rmc

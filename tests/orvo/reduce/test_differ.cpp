/*
 * Tests the difference of two data sets, amplitude x (first - weight x second), taken on the
 * energies of the first set. Both sets are written as files and read by differ through scripted
 * answers; the second is brought onto the first set's energies by a spline through four
 * neighbouring points. These points need room at both ends, so the result is shorter than the
 * input, and the tests work out which rows survive. The last two tests show that a refusal
 * restores the data set on entry, while an escape does not.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "orvo/reduce/reduce.h"
#include "orvo/shell/files.h"
#include "reduce_fixtures.h"
#include "support/e2e.h"
#include "support/orvo_session.h"

using namespace orvo;
using namespace reduce_test;
using testing_support::OrvoSession;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// x = from, from + step, ..., y = f(x), errors 0.01, 0.02, 0.03 in turn.
template <class F>
Columns rows(float from, float step, int n, F f) {
  // The errors change from row to row so that a result built from the wrong neighbours gives a
  // different sum.
  Columns c;
  for (int i = 0; i < n; ++i) {
    float x = from + step * static_cast<float>(i);
    c.add(x, f(x), 0.01f * static_cast<float>(1 + i % 3));
  }
  return c;
}

float sine(float x) { return std::sin(x / 3.0f); }

// Both files, no shift, weight and amplitude, the pause and the save answers.
std::string script(const std::string& a, const std::string& b, const std::string& w, const std::string& amp,
                   const std::string& save) {
  // The newline after each file's answers accepts that set; the second newline after file b
  // declines the energy shift. Weight, amplitude and the pause follow, and then the replies to the
  // save question.
  return read_answers(a) + "\n" + read_answers(b) + "\n\n" + w + "\n" + amp + "\n\n" + save;
}

}  // namespace

TEST(Differ, SetMinusItselfIsZeroOnTheCommonRange) {
  TempDir dir;
  Columns c = rows(1.0f, 1.0f, 20, sine);
  write_data("a.xan", c, {{8, "avg: no. of averaged data sets:   4"}}, "first title");
  DataSet ds;
  OrvoSession s(script("a.xan", "a.xan", "1", "1", "\n\n"));
  EXPECT_EQ(differ(s.ctx, ds), orvo::Outcome::taken);
  // The common range runs from the third to the 18th energy: rows 3 to 15.
  ASSERT_EQ(ds.npts, 13);
  // Result row m belongs to input row m + 2. At a point of its own grid the spline returns the
  // stored value, so the difference is exactly 0.
  for (int m = 0; m < 13; ++m) {
    const int i = m + 2;
    EXPECT_EQ(ds.x[m], c.x[i]);
    EXPECT_EQ(ds.y[m], 0.0f);
    // The squared error of the first set is added to those of the four spline points, rows i - 2
    // to i + 1 of the second. Both sets are the same here, so row i counts twice: for m = 0 the
    // sum is 2 x 0.0009 + 0.0001 + 0.0004 + 0.0001 = 0.0024, an error of 0.049.
    const float e2 = 2 * c.err[i] * c.err[i] + c.err[i - 2] * c.err[i - 2] + c.err[i - 1] * c.err[i - 1] +
                     c.err[i + 1] * c.err[i + 1];
    EXPECT_FLOAT_EQ(ds.err[m], std::sqrt(e2)) << m;
  }
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" difference of 2 data sets\n The abscissa of the first data set is used as \n"
                   " a grid for binning the following data sets\n \n",
                   " is this the correct first data set [y] ?\n \n input data to subtract !\n",
                   " is this the correct data set [y] ?\n adjust energy scale of 2nd data set [n] ?\n",
                   " \n weight of 2nd data set \n \n",
                   " \n common minimum abscissa:     3.00000    \n common maximum abscissa:     18.0000    \n \n"
                   " map second data set by cubic spline interpolation\n  and substract it from the first \n \n"
                   " amplitude of difference \n \n",
                   " number of data in difference set:           13\n \n",
                   " \n average absolute error:       ", " save data [y] ?\n", " open: a.dff\n"}));
  // Line 8 stays the first set's; line 3 gets the mean error.
  EXPECT_EQ(common::rtrim(ds.history(8)), "avg: no. of averaged data sets:   4");
  // Position 39 is column 40, where the mean error begins.
  EXPECT_NE(common::rtrim(ds.history(3).substr(39)), "");
  auto lines = read_lines("a.dff");
  ASSERT_EQ(lines.size(), 23u + 13u);
  EXPECT_EQ(common::rtrim(lines[1]), "# first title");
  EXPECT_EQ(lines[22], " x             difference    0             0             error(absolut ");
}

TEST(Differ, WeightAndAmplitudeScaleValueAndError) {
  TempDir dir;
  Columns a = rows(1.0f, 1.0f, 20, sine);
  Columns b = rows(1.0f, 1.0f, 20, [](float x) { return std::cos(x / 3.0f); });
  write_data("a.xan", a);
  write_data("b.xan", b);
  DataSet ds;
  OrvoSession s(script("a.xan", "b.xan", "0.5", "-2", "n\n"));
  EXPECT_EQ(differ(s.ctx, ds), orvo::Outcome::taken);
  ASSERT_EQ(ds.npts, 13);
  for (int m = 0; m < 13; ++m) {
    const int i = m + 2;
    // The weight enters the squared error as 0.5^2 = 0.25. The amplitude scales the error by its
    // size alone, so -2 turns the sign of the difference but leaves a positive error.
    EXPECT_FLOAT_EQ(ds.y[m], -2.0f * (a.y[i] - 0.5f * b.y[i])) << m;
    float e2 = 0.0f;
    for (int l = i - 2; l <= i + 1; ++l) e2 += b.err[l] * b.err[l];
    EXPECT_FLOAT_EQ(ds.err[m], 2.0f * std::sqrt(a.err[i] * a.err[i] + 0.25f * e2)) << m;
  }
  EXPECT_FALSE(file_exists("a.dff"));
}

TEST(Differ, SecondSetMappedBySplineOnlyWhereBothReach) {
  TempDir dir;
  // Both sets lie on one straight line, so the difference must vanish at energies that the second
  // set does not contain.
  auto line = [](float x) { return 0.1f * x + 1.0f; };
  write_data("a.xan", rows(1.0f, 1.0f, 20, line));
  // Half-integer energies 7.5 .. 21.5: its third is 9.5, its third-last 19.5.
  write_data("b.xan", rows(7.5f, 1.0f, 15, line));
  DataSet ds;
  OrvoSession s(script("a.xan", "b.xan", "1", "1", "n\n"));
  EXPECT_EQ(differ(s.ctx, ds), orvo::Outcome::taken);
  // Rows above 9.5 up to two below the last under 19.5: 10 .. 17.
  ASSERT_EQ(ds.npts, 8);
  EXPECT_EQ(ds.x[0], 10.0f);
  EXPECT_EQ(ds.x[7], 17.0f);
  // A natural spline through four points of a line is that line.
  for (int m = 0; m < 8; ++m) EXPECT_NEAR(ds.y[m], 0.0f, 2e-6f) << m;
}

TEST(Differ, RepeatedEnergiesAreSkippedWithAWarning) {
  TempDir dir;
  Columns a = rows(1.0f, 1.0f, 20, sine), b;
  // The second set has 10 at positions 9 and 10 and from there on runs one energy behind, ending
  // at 19. Its third-last energy is thus 17, the last row under that is 16, and two below gives 14
  // as the last row.
  for (int i = 0; i < 20; ++i) b.add(i < 10 ? a.x[i] : a.x[i - 1], sine(a.x[i]), 0.01f);  // 10 twice
  write_data("a.xan", a);
  write_data("b.xan", b);
  DataSet ds;
  OrvoSession s(script("a.xan", "b.xan", "1", "1", "n\n"));
  EXPECT_EQ(differ(s.ctx, ds), orvo::Outcome::taken);
  const std::string out = s.screen();
  EXPECT_EQ(testing_support::count_of(out, " WARNING: repeated energies of the 2nd data set near "), 2);
  EXPECT_NE(out.find(" WARNING: repeated energies of the 2nd data set near     10.0000    , point skipped\n"),
            std::string::npos);
  // The points at 10 and 11 have both tens in their four spline points.
  ASSERT_EQ(ds.npts, 10);  // rows 3..14 of the first, less two
  for (int m = 0; m < ds.npts; ++m) EXPECT_TRUE(ds.x[m] != 10.0f && ds.x[m] != 11.0f) << ds.x[m];
}

TEST(Differ, NoCommonRangeLeavesTheDataSet) {
  TempDir dir;
  write_data("a.xan", rows(1.0f, 1.0f, 20, sine));
  write_data("far.xan", rows(100.0f, 1.0f, 20, sine), {{5, "far history"}});
  DataSet ds = data_set(rows(50.0f, 1.0f, 5, sine));
  ds.set_history(5, "history before");
  ds.set_stem("before");
  // The copy is taken after history and stem are set. Both files are read before the missing
  // overlap is found, so columns, history and stem must all be put back, and nothing of the second
  // file's history may remain.
  const DataSet entry = ds;
  OrvoSession s(script("a.xan", "far.xan", "1", "1", ""));
  EXPECT_EQ(differ(s.ctx, ds), orvo::Outcome::refused);
  EXPECT_NE(s.screen().find(" DIFFER ERROR: no common range of the two data sets, data unchanged\n"
                            " DIFFER: exit\n"),
            std::string::npos);
  EXPECT_EQ(ds.npts, 5);
  EXPECT_EQ(ds.x, entry.x);
  EXPECT_EQ(ds.y, entry.y);
  EXPECT_EQ(ds.hist, entry.hist);
  EXPECT_EQ(ds.stem, entry.stem);
}

TEST(Differ, EscapeKeepsTheFirstSetsHistoryOnClearedColumns) {
  TempDir dir;
  write_data("a.xan", rows(1.0f, 1.0f, 20, sine), {{5, "first set history"}});
  DataSet ds = data_set(rows(50.0f, 1.0f, 5, sine));
  // Leaves at the question about the energy shift, when both sets have been read but no difference
  // has been formed.
  OrvoSession s(read_answers("a.xan") + "\n" + read_answers("a.xan") + "\nexit\n");
  EXPECT_EQ(differ(s.ctx, ds), orvo::Outcome::left);
  EXPECT_NE(s.screen().find(" adjust energy scale of 2nd data set [n] ?\n DIFFER: exit\n"), std::string::npos);
  // The row count is still the one on entry, but the columns are cleared, x to 0 and the errors to
  // 1, and history and stem already belong to the first file. A caller cannot count on the old
  // data after an escape.
  EXPECT_EQ(ds.npts, 5);
  EXPECT_EQ(ds.x[0], 0.0f);
  EXPECT_EQ(ds.err[0], 1.0f);
  EXPECT_EQ(common::rtrim(ds.history(5)), "first set history");
  EXPECT_EQ(common::rtrim(ds.stem), "a");
}

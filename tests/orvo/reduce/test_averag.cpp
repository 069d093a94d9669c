/*
 * Runs the two averaging commands on scripted answers and checks the data set, the screen text and
 * the saved file they leave. A test writes its input files into a temporary directory, joins the
 * answers into one script and passes the session context and a DataSet to averag or binavg. The
 * first set read fixes the energy grid; further sets are interpolated onto it or sorted into bins
 * around its points, and the sums are divided at the end. Answers are used up in the order of the
 * questions, so one newline too many shifts the later answers to the wrong questions.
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

// The text runs past column 39 on purpose: the mean error replaces the old number from column 40
// on and the tail must be blanked, which a shorter record could not show.
const std::string IMPORT_RECORD = "input: personal format, error of y:    0.100000E-02 rest of the record";

// First set, one further set, no shift, no more sets, the pause, then the save answer.
std::string two_sets(const std::string& first, const std::string& second, const std::string& save) {
  // The empty line after each file's answers accepts that set as the correct one; the four
  // newlines after the second file therefore are its acceptance and the three replies named above.
  return read_answers(first) + "\n" + read_answers(second) + "\n\n\n\n" + save;
}

// Columns count from 1, so first 40 with width 13 covers string positions 39 to 51. An unreadable
// field fails the test and prints the whole line, but the test goes on.
float field(const std::string& line, int first, int width) {
  float v = 0.0f;
  EXPECT_TRUE(common::read_real(common::column(line, first, width), 6, v)) << line;
  return v;
}

// Both ends are included, since whole-number steps are exact in float. The offset gives a set the
// values of energies further up: x = 95 with offset 5 has y = 1.0, the value that x = 100 has
// without one.
Columns line_rows(float from, float to, float offset = 0.0f) {
  Columns c;
  for (float x = from; x <= to; x += 1.0f) c.add(x, 0.01f * (x + offset), 0.01f);
  return c;
}

}  // namespace

TEST(Averag, SetWithItselfKeepsYAndDividesTheErrorByRootTwo) {
  TempDir dir;
  Columns c = foil();
  write_data("foil.xan", c, {{3, IMPORT_RECORD}, {8, "E0fit afraction= something"}}, "foil title");
  DataSet ds;
  ds.set_title("title before the command");
  ds.set_label(5, "label 5 before");
  OrvoSession s(two_sets("foil.xan", "foil.xan", "\n\n"));
  EXPECT_EQ(averag(s.ctx, ds), orvo::Outcome::taken);

  ASSERT_EQ(ds.npts, 1101);
  for (int i = 0; i < ds.npts; ++i) {
    ASSERT_EQ(ds.y[i], c.y[i]) << i;
    ASSERT_FLOAT_EQ(ds.err[i], c.err[i] / std::sqrt(2.0f)) << i;
  }
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" averaging of data after background subtraction\n (of type \"xan\")\n"
                   " The abscissa of the first data set is used as \n a grid for linear interpolation mapping \n"
                   " of the following data sets\n \n",
                   " is this the correct first data set [y] ?\n", " input of data sets to average !\n",
                   " is this the correct data set [y] ?\n", " adjust energy scale of data [n] ?\n",
                   " merging of data\n", " more data to average with [n] ?\n", " normalize average\n",
                   " \n number of averaged data sets:            2\n average absolute error:       ",
                   " save data [y] ?\n", " open: foil.avg\n"}));
  // History: the import record up to column 39, the mean error in 40-52, blank after.
  EXPECT_EQ(ds.history(3).substr(0, 39), IMPORT_RECORD.substr(0, 39));
  EXPECT_NEAR(field(ds.history(3), 40, 13), 0.001f / std::sqrt(2.0f), 1e-8f);
  EXPECT_EQ(ds.history(3).substr(52), std::string(28, ' '));
  EXPECT_EQ(ds.history(8), common::pad("avg: no. of averaged data sets:   2", 80));
  EXPECT_EQ(common::rtrim(ds.stem), "foil");
  // The command keeps its own title and labels; the file gets the first set's.
  EXPECT_EQ(common::rtrim(ds.title), "title before the command");
  EXPECT_EQ(common::rtrim(ds.lab[4]), "label 5 before");
  auto lines = read_lines("foil.avg");
  // The file has 23 header lines and then one line per row. The title is at index 1, history line
  // n at index n + 1, and the column labels close the header at index 22.
  ASSERT_EQ(lines.size(), 23u + 1101u);
  EXPECT_EQ(common::rtrim(lines[1]), "# foil title");
  EXPECT_EQ(common::rtrim(lines[4]), "# " + common::rtrim(ds.history(3)));
  EXPECT_EQ(common::rtrim(lines[9]), "# avg: no. of averaged data sets:   2");
  EXPECT_EQ(lines[22], " E/eV          ln(I0/I0)(ave 0             0             error(absolut ");
  Columns saved = read_rows("foil.avg");
  EXPECT_EQ(saved.y[500], as_stored(c.y[500]));
  EXPECT_EQ(saved.u[500], 0.0f);
}

TEST(Averag, RowsOutsideAFurtherSetAreDividedOnlyByTheSetsThatReachThem) {
  TempDir dir;
  Columns c = foil(), low;
  // The second set covers rows 0 to 550, the lower half of the grid. There two values are averaged
  // and the error is sqrt(0.001^2 + 0.003^2) / 2, about 0.00158; from row 551 on the divisor stays
  // 1, so values and errors must come back bit for bit.
  for (int i = 0; i <= 550; ++i) low.add(c.x[i], c.y[i] + 0.01f, 0.003f);
  write_data("foil.xan", c);
  write_data("low.xan", low);
  DataSet ds;
  OrvoSession s(two_sets("foil.xan", "low.xan", "n\n"));
  EXPECT_EQ(averag(s.ctx, ds), orvo::Outcome::taken);
  ASSERT_EQ(ds.npts, 1101);
  EXPECT_FLOAT_EQ(ds.y[100], (c.y[100] + low.y[100]) / 2.0f);
  EXPECT_FLOAT_EQ(ds.err[100], std::sqrt(0.001f * 0.001f + 0.003f * 0.003f) / 2.0f);
  EXPECT_FLOAT_EQ(ds.y[550], (c.y[550] + low.y[550]) / 2.0f);  // the last energy of the set
  for (int i = 551; i < 1101; ++i) {
    ASSERT_EQ(ds.y[i], c.y[i]) << i;
    ASSERT_EQ(ds.err[i], c.err[i]) << i;
  }
  EXPECT_FALSE(file_exists("foil.avg"));
}

TEST(Averag, EnergyShiftOfAFurtherSet) {
  TempDir dir;
  write_data("a.xan", line_rows(100.0f, 200.0f));
  write_data("b.xan", line_rows(95.0f, 195.0f, 5.0f));  // the same line, 5 eV lower
  DataSet ds;
  // The shift of 3 is rejected and 5 typed after one unreadable answer. The last shift must
  // replace the first and not add to it: a total of 8 would move the second line off the first and
  // lower the averages by 0.015.
  OrvoSession s(read_answers("a.xan") + "\n" + read_answers("b.xan") + "\ny\n3\nn\ny\nabc\n5\n\n\n\nn\n");
  EXPECT_EQ(averag(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" adjust energy scale of data [n] ?\n calibration constant Ec ( E(cal)=E(old)+Ec ): \n",
                   " Ec=     3.00000     correct [y] ?\n adjust energy scale of data [n] ?\n",
                   " input not readable, numbers expected: please repeat (\"abc\")\n",
                   " Ec=     5.00000     correct [y] ?\n data calibration by Ec \n merging of data\n"}));
  for (int i = 0; i <= 100; ++i) ASSERT_FLOAT_EQ(ds.y[i], 0.01f * (100.0f + i)) << i;
}

TEST(Binavg, PointsGoToTheBinOfTheNearerGridPointAndTheUpperOneOnAMidpoint) {
  TempDir dir;
  Columns grid, extra, more;
  // The bins reach half a step to either side of the grid points: 9.5 to 10.5 for the first, 12.5
  // to 13.5 for the last, with the upper end left out.
  for (float x : {10.0f, 11.0f, 12.0f, 13.0f}) grid.add(x, 1.0f, 0.1f);
  // 9.4 lies below the first bin, 13.5 at the end of the last: neither is used.
  for (float x : {9.4f, 10.5f, 12.2f, 13.49f, 13.5f}) extra.add(x, 4.0f, 0.2f);
  more.add(12.9f, 7.0f, 0.2f);
  write_data("grid.raw", grid, {}, "grid title");
  write_data("extra.raw", extra);
  write_data("more.raw", more);
  DataSet ds;
  OrvoSession s(read_answers("grid.raw") + "\n" + read_answers("extra.raw") + "\n\ny\n" + read_answers("more.raw") +
                "\n\n\n\n\n\n");
  EXPECT_EQ(binavg(s.ctx, ds), orvo::Outcome::taken);
  ASSERT_EQ(ds.npts, 4);
  const float e1 = std::sqrt(0.01f + 0.04f) / 2.0f;
  // The grid's own value counts as one entry in its bin. The bin at 11 holds 1 and 4, giving 2.5;
  // the bin at 13 holds 1, 4 and 7, giving 4, with the root of the summed squared errors divided
  // by 3.
  const float y[4] = {1.0f, 2.5f, 2.5f, 4.0f};
  const float e[4] = {0.1f, e1, e1, std::sqrt(0.01f + 0.04f + 0.04f) / 3.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(ds.y[i], y[i]) << i;
    EXPECT_FLOAT_EQ(ds.err[i], e[i]) << i;
  }
  EXPECT_TRUE(
      testing_support::in_order(s.screen(), {" bin-averaging of data\n The abscissa of the first data set is used as \n"
                                             " a grid for binning the following data sets\n \n",
                                             " number of averaged data sets:            3\n"}));
  EXPECT_EQ(ds.history(8), common::pad("avg: no. of averaged data sets:   3", 80));
  auto lines = read_lines("grid.bav");
  ASSERT_EQ(lines.size(), 27u);
  EXPECT_EQ(common::rtrim(lines[1]), "# grid title");
}

TEST(Averag, UnusableSetsAreReadAgain) {
  TempDir dir;
  Columns up = line_rows(100.0f, 110.0f), down;
  for (int i = up.size() - 1; i >= 0; --i) down.add(up.x[i], up.y[i], up.err[i]);
  Columns one;
  one.add(100.0f, 1.0f, 0.1f);
  write_data("up.xan", up);
  write_data("down.xan", down);
  write_data("one.xan", one);
  DataSet ds;
  // The two files that cannot be used are accepted at the question, and the command still asks for
  // another one. The final count of 2 shows that neither of them entered the average.
  OrvoSession s(read_answers("up.xan") + "\n" + read_answers("down.xan") + "\n" + "missing.xan\n\n\n" +
                read_answers("up.xan") + "\n\n\n\nn\n");
  EXPECT_EQ(averag(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" AVERAG ERROR: energies are not ascending\n is this the correct data set [y] ?\n"
                   " this data set cannot be used: read another one\n",
                   " READAT ERROR: open/close file error missing.xan\n is this the correct data set [y] ?\n"
                   " this data set cannot be used: read another one\n",
                   " number of averaged data sets:            2\n"}));
  for (int i = 0; i < up.size(); ++i) EXPECT_EQ(ds.y[i], up.y[i]);

  // A grid of one point gives the bins no width.
  OrvoSession b(read_answers("one.xan") + "end\n");
  EXPECT_EQ(binavg(b.ctx, ds), orvo::Outcome::left);
  EXPECT_TRUE(testing_support::in_order(
      b.screen(), {" BINAVG ERROR: at least 2 data points needed\n is this the correct first data set [y] ?\n"
                   " BINAVG: exit\n"}));
}

TEST(Averag, EscapeLeavesTheRunningSumsAndSavesNothing) {
  TempDir dir;
  Columns c = line_rows(100.0f, 110.0f);
  write_data("a.xan", c);
  DataSet ds;
  // The script quits after the second set has been merged but before the closing division. The
  // data set therefore holds sums: y is doubled, and err is the sum of the squares, 2 x 0.01^2 =
  // 0.0002, with no root taken.
  OrvoSession s(read_answers("a.xan") + "\n" + read_answers("a.xan") + "\n\nquit\n");
  EXPECT_EQ(averag(s.ctx, ds), orvo::Outcome::left);
  EXPECT_NE(s.screen().find(" more data to average with [n] ?\n AVERAG: exit\n"), std::string::npos);
  EXPECT_EQ(ds.npts, c.size());
  EXPECT_FLOAT_EQ(ds.y[3], 2.0f * c.y[3]);
  EXPECT_FLOAT_EQ(ds.err[3], 2.0f * c.err[3] * c.err[3]);
  EXPECT_EQ(common::rtrim(ds.history(8)), "");
  EXPECT_FALSE(file_exists("a.avg"));
}

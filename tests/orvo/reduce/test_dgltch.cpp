#include <gtest/gtest.h>

#include <algorithm>

#include "orvo/reduce/reduce.h"
#include "reduce_fixtures.h"
#include "support/e2e.h"
#include "support/orvo_session.h"

using namespace orvo;
using namespace reduce_test;
using testing_support::OrvoSession;
using testing_support::TempDir;

namespace {

// Rows x = 0..10, y = 0 but for a spike of 2 at x = 5: t is 2 at x = 4, 5, 6 and 1 at
// x = 3 and 7, 0 elsewhere.
Columns spike_rows(int at = 5) {
  // The u column is 100 + x, so a row that moves up without its u value is noticed.
  Columns c;
  for (int i = 0; i <= 10; ++i) c.add(static_cast<float>(i), i == at ? 2.0f : 0.0f, 0.1f, 100.0f + i);
  return c;
}

// Range, its confirmation, a typed noise level, the start energy and the two pauses.
std::string answers(const std::string& range, const std::string& noise, const std::string& start) {
  // The first and the last empty line answer the two pauses. The "n" turns down the computed noise
  // level so that one can be typed, and the empty line after the number confirms it.
  return "\n" + range + "\n\nn\n" + noise + "\n\n" + start + "\n\n";
}

}  // namespace

TEST(Dgltch, FindsAndRemovesAnInsertedGlitch) {
  TempDir dir;
  Columns c = foil();
  // The spike of 0.3 lies above the typed noise of 0.2, and it lies outside the range 8800 to 8900
  // that is declared free of glitches.
  c.y[321] = as_stored(c.y[321] + 0.3f);  // E = 9100 eV
  DataSet ds = data_set(c);
  OrvoSession s(answers("8800 8900", "0.2", "9000"));
  EXPECT_EQ(dgltch(s.ctx, ds), orvo::Outcome::taken);
  const std::string out = s.screen();
  EXPECT_TRUE(testing_support::in_order(
      out,
      {" \n deglitching by removal of data by searching for \n"
       "  sudden changes in the derivative of the x-ray\n  absorption coefficient\n \n",
       " select Emin and Emax without glitches: \n",
       " are Emin=     8800.00     and Emax=     8900.00     correct [y] ?\n",
       " is the noise level (*4.0): ", " noise level: \n", " \n deglitch from energy: \n \n",
       // A spike also lifts the measure of both neighbours to its height.
       " glitch #            1 found at     9099.00     eV\n", " glitch #            2 found at     9100.00     eV\n",
       " glitch #            3 found at     9101.00     eV\n", " \n            3 glitches detected and removed\n \n",
       " number of deglitched data:         1098\n \n"}));
  // Three of 1101 rows go, 9099 to 9101 eV. The rows behind them move up by three, so position 320
  // holds what was row 323, with its y and error.
  EXPECT_EQ(ds.npts, 1098);
  EXPECT_EQ(ds.x[319], 9098.0f);
  EXPECT_EQ(ds.x[320], 9102.0f);
  EXPECT_EQ(ds.y[320], c.y[323]);
  EXPECT_EQ(ds.err[320], c.err[323]);
  EXPECT_EQ(ds.history(4), common::pad("dgltch: found    3 glitches", 80));
  // Both plots: the derivative before and after.
  EXPECT_EQ(s.plots.size(), 2u);
}

TEST(Dgltch, NoiseLevelFromInteriorRowsOfTheRange) {
  TempDir dir;
  DataSet ds = data_set(spike_rows());
  // The range -1..3 holds row x = 0, which is not interior: 4 x (0 + 0 + 1) / 3.
  OrvoSession s("\n-1 3\n\n\n0\n\n");
  EXPECT_EQ(dgltch(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" is the noise level (*4.0):     1.33333     correct [y] ?\n"), std::string::npos);
  // Only t = 2 exceeds 1.33: x = 4, 5, 6.
  EXPECT_EQ(ds.npts, 8);
  EXPECT_EQ(ds.x[4], 7.0f);
  EXPECT_EQ(ds.u[4], 107.0f);  // u moves with its row
}

TEST(Dgltch, DetectionRules) {
  struct Case {
    const char* name;
    int spike_at;
    const char* noise;
    const char* start;
    std::vector<float> removed;
  };
  // The limits are tested from both sides. The measure must be greater than the noise, so 2
  // against 2 keeps its row and 2 against 1.9 does not. A start energy of 5 includes the row at 5,
  // while the row at 4 stays although its measure is just as high.
  const Case cases[] = {
      {"measure equal to the noise stays", 5, "2", "0", {}},
      {"measure above the noise goes", 5, "1.9", "0", {4, 5, 6}},
      {"row at the start energy is tested, rows below are not", 5, "1.9", "5", {5, 6}},
      {"start above the last energy removes nothing", 5, "0.5", "11", {}},
      // An end row keeps its spike; the interior rows it lifts go.
      {"first row stays", 0, "0.5", "0", {1, 2}},
      {"last row stays", 10, "0.5", "0", {8, 9}},
  };
  for (const Case& k : cases) {
    TempDir dir;
    Columns c = spike_rows(k.spike_at);
    DataSet ds = data_set(c);
    OrvoSession s(answers("0 10", k.noise, k.start));
    EXPECT_EQ(dgltch(s.ctx, ds), orvo::Outcome::taken);
    std::vector<float> kept;
    // The expected rows are the input less the listed energies. These are whole numbers, so
    // comparing floats for equality is exact.
    for (float x : c.x)
      if (std::find(k.removed.begin(), k.removed.end(), x) == k.removed.end()) kept.push_back(x);
    ASSERT_EQ(ds.npts, static_cast<int>(kept.size())) << k.name;
    for (int i = 0; i < ds.npts; ++i) EXPECT_EQ(ds.x[i], kept[i]) << k.name;
    // The record is written even when nothing was found; the count takes four places.
    EXPECT_EQ(common::rtrim(ds.history(4)),
              "dgltch: found " + common::fmt_i(static_cast<int>(k.removed.size()), 4) + " glitches")
        << k.name;
  }
}

TEST(Dgltch, RangeAnswers) {
  TempDir dir;
  // "n" asks again; a range without interior rows and an unreadable answer are refused.
  DataSet ds = data_set(spike_rows());
  // After the pause the replies are: range 0 to 10, refused; 20 to 30, accepted but without data;
  // an unreadable line; 0 to 3, accepted by "no"; the noise level, the start energy and the last
  // pause.
  OrvoSession s("\n0 10\nn\n20 30\n\nabc\n0 3\nno\n\n0\n\n");
  EXPECT_EQ(dgltch(s.ctx, ds), orvo::Outcome::taken);
  const std::string out = s.screen();
  EXPECT_TRUE(testing_support::in_order(
      out,
      {" are Emin=     0.00000     and Emax=     10.0000     correct [y] ?\n \n"
       " select Emin and Emax without glitches: \n",
       " are Emin=     20.0000     and Emax=     30.0000     correct [y] ?\n",
       " DGLTCH ERROR: no data between Emin and Emax (first and last point excluded)\n",
       " input not readable, numbers expected: please repeat (\"abc\")\n select Emin and Emax without glitches: \n",
       // "no" is not "n": it accepts.
       " are Emin=     0.00000     and Emax=     3.00000     correct [y] ?\n",
       " is the noise level (*4.0):     1.33333     correct [y] ?\n"}));
  EXPECT_EQ(ds.npts, 8);
}

TEST(Dgltch, EscapeAndTooFewRowsLeaveTheData) {
  // The scripts leave at the range confirmation, at its repetition after an "n", and at the noise
  // question. All three points lie before the removal, so rows and history must be as they were.
  for (const char* script : {"\n0 10\nquit\n", "\n0 10\nn\n0 10\nend\n", "\n0 10\n\nexit\n"}) {
    TempDir dir;
    DataSet ds = data_set(spike_rows());
    ds.set_history(4, "before");
    OrvoSession s(script);
    EXPECT_EQ(dgltch(s.ctx, ds), orvo::Outcome::left);
    EXPECT_NE(s.screen().find(" DGLTCH: exit\n"), std::string::npos) << script;
    EXPECT_EQ(ds.npts, 11);
    EXPECT_EQ(ds.y[5], 2.0f);
    EXPECT_EQ(common::rtrim(ds.history(4)), "before");
  }
  TempDir dir;
  Columns two;
  two.add(1.0f, 1.0f, 0.1f);
  two.add(2.0f, 5.0f, 0.1f);
  DataSet ds = data_set(two);
  // Two rows have no interior one to measure, and the refusal comes before any question is asked.
  OrvoSession s("");
  EXPECT_EQ(dgltch(s.ctx, ds), orvo::Outcome::refused);
  EXPECT_NE(s.screen().find(" DGLTCH ERROR: at least 3 data points needed\n DGLTCH: exit\n"), std::string::npos);
  EXPECT_EQ(ds.npts, 2);
}

/*
 * Checks how ksmth averages rows of k, chi and error into groups no wider than a chosen interval.
 * Scripted answers drive the interval dialogue, and the tests then read the changed data set, its
 * history lines and the screen text. Accepted runs shorten the set and leave the last input row
 * out; refused runs return Outcome::refused and keep the row count.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "orvo/reduce/reduce.h"
#include "reduce_fixtures.h"
#include "support/e2e.h"
#include "support/orvo_session.h"

using namespace orvo;
using namespace reduce_test;
using testing_support::OrvoSession;

namespace {

// Every row gets the same error, which may be negative. Chi is taken at k + 1, so a row at k = 0
// uses known_chi(1).
Columns k_rows(std::initializer_list<float> ks, float err = 0.01f) {
  Columns c;
  for (float k : ks) c.add(k, known_chi(k + 1.0f), err);
  return c;
}

}  // namespace

TEST(Ksmth, GroupsOfTheDefaultInterval) {
  Columns c = k_rows({0.00f, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0.10f});
  DataSet ds = data_set(c);
  const std::string record = "input: chi file, its record longer than thirty-nine characters";
  ds.set_history(3, record);
  OrvoSession s("\n");
  EXPECT_EQ(ksmth(s.ctx, ds), orvo::Outcome::taken);
  // {0.00 .. 0.04} and {0.05 .. 0.09}; the last row never reaches the output.
  ASSERT_EQ(ds.npts, 2);
  // The output k is the mean of the group, not its start or middle of the interval: (0.00 + 0.01 +
  // 0.02 + 0.03 + 0.04) / 5 = 0.02.
  EXPECT_FLOAT_EQ(ds.x[0], 0.02f);
  EXPECT_FLOAT_EQ(ds.x[1], 0.07f);
  EXPECT_FLOAT_EQ(ds.y[0], (c.y[0] + c.y[1] + c.y[2] + c.y[3] + c.y[4]) / 5.0f);
  // Errors combine as for a mean of independent values: five errors of 0.01 give 0.01 / sqrt(5) =
  // 0.00447214, the average printed below.
  EXPECT_FLOAT_EQ(ds.err[0], 0.01f / std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(ds.err[1], 0.01f / std::sqrt(5.0f));
  EXPECT_EQ(s.screen(),
            " average data on a linear (k-space) grid\n \n"
            " interval of k-space grid:    0.400000E-01 [y] ?\n"
            " number of original data points:           11\n"
            " number of averaged data points:            2\n"
            " average absolute error:            0.447214E-02\n \n");
  EXPECT_EQ(ds.history(10), common::pad("ksmooth: interval of k-space grid:  0.4000E-01", 80));
  EXPECT_EQ(ds.history(3), common::pad(record.substr(0, 39) + " 0.447214E-02", 80));
  // The input in u and v until the command loop clears them.
  EXPECT_EQ(ds.u[10], c.x[10]);
  // Index 10 is the input row that was left out of the groups, so u and v hold the whole input and
  // not just the two rows kept.
  EXPECT_EQ(ds.v[10], c.y[10]);
  EXPECT_EQ(ds.x[2], 0.0f);
}

TEST(Ksmth, GroupingRules) {
  struct Case {
    const char* name;
    Columns in;
    const char* dk;
    std::vector<float> k;  // output abscissae
  };
  // A row is copied when the next one lies at least dk away; otherwise it opens a group that takes
  // rows up to and including k0 + dk. So with dk = 0.5, the pair 0, 0.5 is split, while 0, 0.25,
  // 0.5 becomes one group with mean 0.25. The quarter steps are exact in binary, which keeps these
  // equalities free of rounding.
  const Case cases[] = {
      // Every gap at least the interval: each row but the last copied.
      {"sparse data are copied",
       k_rows({0.0f, 0.05f, 0.10f, 0.15f, 0.20f}, -0.02f),
       "0.04",
       {0.0f, 0.05f, 0.10f, 0.15f}},
      {"a gap equal to the interval copies the row", k_rows({0.0f, 0.5f, 0.75f, 2.0f}), "0.5", {0.0f, 0.625f}},
      {"a point at k0 + dk joins the group", k_rows({0.0f, 0.25f, 0.5f, 1.5f, 3.0f}), "0.5", {0.25f, 1.5f}},
      {"repeated k are grouped", k_rows({1.0f, 1.0f, 1.0f, 2.0f, 3.0f}), "0.1", {1.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    DataSet ds = data_set(c.in);
    // "n" declines the default interval, dk replaces it, and the blank line accepts the new value.
    OrvoSession s(std::string("n\n") + c.dk + "\n\n");
    EXPECT_EQ(ksmth(s.ctx, ds), orvo::Outcome::taken);
    ASSERT_EQ(ds.npts, static_cast<int>(c.k.size())) << c.name;
    for (int i = 0; i < ds.npts; ++i) EXPECT_FLOAT_EQ(ds.x[i], c.k[i]) << c.name;
    EXPECT_GE(ds.err[0], 0.0f) << c.name;  // a copied row keeps |err|
  }
}

TEST(Ksmth, IntervalDialogueHasNoEscape) {
  Columns c = k_rows({-2.0f, -1.75f, -1.5f, -1.25f, -1.0f});
  DataSet ds = data_set(c);
  // "end" arrives at the [y] question for 0.3 and counts as acceptance there, so the outcome is
  // taken and not left.
  OrvoSession s("n\nwide\n0.3\nend\n");
  EXPECT_EQ(ksmth(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" interval of k-space grid:    0.400000E-01 [y] ?\n interval of k-space grid ?\n"
                   " input not readable, numbers expected: please repeat (\"wide\")\n interval of k-space grid ?\n"
                   " interval of k-space grid:    0.300000     [y] ?\n",
                   // A group whose summed k does not rise above the row before is shown.
                   "            2           2   -1.50000       -2.75000       -1.00000    \n"}));
  ASSERT_EQ(ds.npts, 2);
  // From -2 the group reaches to -1.7 and holds -2 and -1.75, mean -1.875. The next holds -1.5 and
  // -1.25, whose sum is the -2.75 on the screen.
  EXPECT_FLOAT_EQ(ds.x[0], -1.875f);
  EXPECT_FLOAT_EQ(ds.x[1], -1.375f);
  EXPECT_EQ(ds.history(10), common::pad("ksmooth: interval of k-space grid:  0.3000    ", 80));
}

TEST(Ksmth, DataThatCannotBeGroupedAreLeftAlone) {
  for (Columns c : {k_rows({1.0f}), k_rows({0.0f, 0.2f, 0.1f, 0.3f})}) {
    DataSet ds = data_set(c);
    ds.set_history(10, "before");
    // With no answers at all, a question would end in InputEnded, so the refusal has to come
    // before the dialogue.
    OrvoSession s("");
    EXPECT_EQ(ksmth(s.ctx, ds), orvo::Outcome::refused);
    EXPECT_NE(s.screen().find(" KSMTH ERROR: "), std::string::npos);
    EXPECT_EQ(ds.npts, c.size());
    for (int i = 0; i < c.size(); ++i) EXPECT_EQ(ds.x[i], c.x[i]);
    EXPECT_EQ(common::rtrim(ds.history(10)), "before");
  }
}

TEST(Ksmth, ValuesThatAreNotFiniteAreRefused) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    // Rows count from 1, as in the error message; columns are 0 for x, 1 for y and 2 for err.
    int row;
    int column;
    float value;
  };
  for (const Case& bad : {Case{3, 0, nan}, Case{1, 0, inf}, Case{4, 1, nan}, Case{2, 2, -inf}}) {
    Columns c = k_rows({0.00f, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f});
    (bad.column == 0 ? c.x : bad.column == 1 ? c.y : c.err)[bad.row - 1] = bad.value;
    DataSet ds = data_set(c);
    OrvoSession s("\n");
    EXPECT_EQ(ksmth(s.ctx, ds), orvo::Outcome::refused);
    EXPECT_NE(s.screen().find(" KSMTH ERROR: row " + std::to_string(bad.row) +
                              " holds a value that is not finite, data unchanged\n"),
              std::string::npos)
        << s.screen();
    EXPECT_EQ(ds.npts, c.size());
  }
}

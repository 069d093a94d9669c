#include <gtest/gtest.h>

#include <cmath>

#include "common/text.h"
#include "orvo/import/rules.h"
#include "support/e2e.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using namespace orvo;
using common::FreeLine;
using common::rtrim;
using imp::Columns;
using imp::splida;
using testing_support::in_order;
using testing_support::OrvoSession;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// n rows from e_start at a fixed spacing; y counts the rows, err 0.01 (0.02 on odd rows).
Columns scan(int n, double e_start, double de) {
  Columns c(10000);
  for (int i = 0; i < n; ++i) {
    c.x[i] = static_cast<float>(e_start + de * i);
    c.y[i] = 0.001f * static_cast<float>(i);
    c.u[i] = 1.0f;
    c.v[i] = 2.0f;
    c.err[i] = i % 2 ? 0.02f : 0.01f;
  }
  return c;
}

DataSet named(const char* stem) {
  DataSet ds;
  ds.set_stem(stem);
  ds.set_history(3, "input: hasylb; average absolute error:  0.500000E-02");
  return ds;
}

int run(OrvoSession& s, DataSet& ds, int& n, Columns& c) {
  try {
    return splida(s.ctx, ds, n, c, 't', 'c', "hsb");
  } catch (const common::InputEnded&) {
    ADD_FAILURE() << "input ended\n" << s.screen();
    return -1;
  }
}

}  // namespace

TEST(Splida, DefaultStepAveraging) {
  TempDir dir;
  // 3000 rows from 7000 to 10000 eV.
  Columns c(10000);
  for (int i = 0; i < 3000; ++i) c.x[i] = static_cast<float>(7000.0 + 3000.0 * i / 2999.0);
  DataSet ds = named("scan3.dat");
  int n = 3000;
  OrvoSession s("a\n\n\n\n\n");
  ASSERT_EQ(run(s, ds, n, c), 0);
  EXPECT_TRUE(in_order(
      s.screen(),
      {"number of data exceeds 2048", (FreeLine() << "(s)plit data at least in " << 2 << "  parts  or").str(),
       (FreeLine() << "(a)verage data with energy increment larger than " << 1.46484375f << " /eV  [s] ?").str(),
       (FreeLine() << "number of original data points: " << 3000).str(),
       "number of averaged data points: ", "save data [y] ?", "open: scan3.dat.hsb"}));
  EXPECT_GT(n, 0);
  EXPECT_LE(n, 2048);
  EXPECT_EQ(read_lines("scan3.dat.hsb").size(), 23u + n);
  // The history record keeps its text and takes the new average.
  EXPECT_EQ(ds.history(3).substr(0, 39), "input: hasylb; average absolute error: ");
  EXPECT_NE(ds.history(3).substr(39, 13), "  0.500000E-02");
  // The rest of the working columns is cleared.
  EXPECT_EQ(c.x[n], 0.0f);
  EXPECT_EQ(c.err[n], 1.0f);
}

TEST(Splida, AveragingBins) {
  // 0.5 eV rows at a 1.2 eV step: three rows a point.
  TempDir dir;
  Columns c = scan(2100, 8000.0, 0.5);
  Columns orig = c;
  DataSet ds = named("run");
  int n = 2100;
  OrvoSession s("a\nn\n1.2\n\n\nn\n");
  ASSERT_EQ(run(s, ds, n, c), 0);
  ASSERT_EQ(n, 700);
  EXPECT_FLOAT_EQ(c.x[0], (orig.x[0] + orig.x[1] + orig.x[2]) / 3.0f);
  EXPECT_FLOAT_EQ(c.y[1], (orig.y[3] + orig.y[4] + orig.y[5]) / 3.0f);
  EXPECT_FLOAT_EQ(c.err[0], std::sqrt(0.01f * 0.01f + 0.02f * 0.02f + 0.01f * 0.01f) / 3.0f);
  // The last row (2100) never enters: the last point holds rows 2098 and 2099.
  EXPECT_FLOAT_EQ(c.x[699], (orig.x[2097] + orig.x[2098]) / 2.0f);
}

TEST(Splida, SingleRowsAtWideGapsAndRefusedSteps) {
  TempDir dir;
  Columns c = scan(2100, 8000.0, 2.0);
  for (int i = 1500; i < 2100; ++i) c.x[i] = static_cast<float>(11000.0 + 0.5 * (i - 1500));
  Columns orig = c;
  DataSet ds = named("run");
  int n = 2100;
  // 0 and -1 are refused; 0.1 would leave more than 2048 points; 1.5 takes the wide rows singly.
  OrvoSession s("a\nn\n0\n\nn\n-1\n\nn\n0.1\n\nn\n1.5\n\n\nn\n");
  ASSERT_EQ(run(s, ds, n, c), 0);
  const std::string out = s.screen();
  EXPECT_TRUE(in_order(out, {"the energy increment must be larger than 0", "the energy increment must be larger than 0",
                             "averaged data points: choose a larger increment"}))
      << out;
  // 1500 single rows, then points of four rows (the bin end is inclusive).
  ASSERT_EQ(n, 1500 + 150);
  EXPECT_EQ(c.x[0], orig.x[0]);
  EXPECT_EQ(c.err[1], orig.err[1]);
  EXPECT_FLOAT_EQ(c.x[1500], (orig.x[1500] + orig.x[1501] + orig.x[1502] + orig.x[1503]) / 4.0f);
}

TEST(Splida, SubSpectraNamedAndHandedBack) {
  TempDir dir;
  Columns c(10000);
  for (int i = 0; i < 3000; ++i) c.x[i] = static_cast<float>(7000.0 + 3000.0 * i / 2999.0);
  for (int i = 0; i < 3000; ++i) c.y[i] = static_cast<float>(i);
  DataSet ds = named("run7");
  int n = 3000;
  // 11 parts refused; a reversed pair, a range above 2048 rows and a "n" asked again.
  OrvoSession s(
      "\n11\n3\n9000 8000\n7000 10000\n7000 8000\nn\n7000 8000\n\n7900 9000\n\n"
      "20000 30000\n\n\n\n\n\n\n\n\nn\n");
  ASSERT_EQ(run(s, ds, n, c), 0);
  const std::string out = s.screen();
  EXPECT_TRUE(in_order(out, {"the number of subspectra must be 1 to ", "start larger than end energy",
                             "data points in this range", "/eV correct [y] ?", "subspectrum ", "open: run7.1.hsb",
                             "open: run7.2.hsb", "no data in this energy range"}))
      << out;
  // Both overlapping ranges hold the rows from 7900 to 8000 eV.
  auto one = read_lines("run7.1.hsb"), two = read_lines("run7.2.hsb");
  EXPECT_EQ(one.size(), 23u + 1000u);
  EXPECT_EQ(two.size(), 23u + 1100u);
  EXPECT_EQ(one[23 + 900], two[23]);
  EXPECT_EQ(rtrim(ds.stem), "run7.2");
  // The set gets the last sub-spectrum: the empty third range.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(c.x[0], 0.0f);
}

TEST(Splida, LeavingKeepsTheCallersColumns) {
  TempDir dir;
  Columns c(10000);
  for (int i = 0; i < 3000; ++i) c.x[i] = static_cast<float>(7000 + i);
  DataSet ds = named("run7");
  int n = 3000;
  // At the save, at a range and at its confirmation.
  for (const char* answers : {"\n1\n7000 7500\n\n\nquit\n", "\n1\nend\n", "\n1\n7000 7500\nexit\n"}) {
    OrvoSession s(answers);
    EXPECT_EQ(run(s, ds, n, c), 1) << answers;
    EXPECT_NE(s.screen().find("SPLIDA exit"), std::string::npos) << answers;
    EXPECT_EQ(n, 3000);
    EXPECT_EQ(c.x[2999], 9999.0f);
  }
  // Enter chooses sub-spectra: an escape word at their count leaves before any range.
  OrvoSession t("\nend\n");
  EXPECT_EQ(run(t, ds, n, c), 1);
  EXPECT_TRUE(in_order(t.screen(), {"number of subspectra (<11): ", "SPLIDA exit"})) << t.screen();
  EXPECT_EQ(n, 3000);
}

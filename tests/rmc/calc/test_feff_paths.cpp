#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <tuple>

#include "common/console.h"
#include "rmc/calc/feff_paths.h"
#include "rmc_calc_fixtures.h"

using rmc_test::copy_fixture;
using rmc_test::list_line;
using rmc_test::RunArrays;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// One phase of one type that absorbs into spectrum 1: 20 bins from 2.2 A, k 3 .. 18.
struct OneAbsorber : RunArrays {
  std::ostringstream log;
  OneAbsorber() : RunArrays(64, 20, 2, 1) {
    lspec = {1, 1};
    labsty = {1, 0};
    bins(2.2f, 0.05f);
    spectrum(1, 31, 3.0f, 0.5f);
  }
  void run(int nabst = 1, int ntyp = 2) { tables(nabst, ntyp, log); }
  // The stop's message, or "" when the run went through.
  std::string stop(int nabst = 1, int ntyp = 2) {
    try {
      run(nabst, ntyp);
    } catch (const common::RunStop& s) {
      return s.message;
    }
    return "";
  }
};

TEST(FeffPaths, LogRowOfTheRealFirstShellPath) {
  TempDir dir;
  copy_fixture("feff0001.dat");
  write_file("rmc.the.1", list_line(1, "feff0001.dat"));
  OneAbsorber r;
  r.spectra[0].SIG2 = 0.003f;
  r.run();
  auto lines = testing_support::split_lines(r.log.str());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 35), "    1    1    1   29   29    2   12");
  EXPECT_EQ(lines[0], "    1    1    1   29   29    2   12   2.55       2.63      -5.54      feff0001.dat");
  EXPECT_EQ(lines[1].find(" gaussian randomization of feff with DW= "), 0u);
  EXPECT_EQ(lines.back(), " ");      // the empty line after the lists holds one blank
  EXPECT_EQ(r.spectra[0].NDAT, 31);  // k 3 .. 18 lie inside the file's 0 .. 20
}

TEST(FeffPaths, DataBeyondTheFeffRangeShortenTheSpectrum) {
  // The file ends at k = 20: a point within 1e-4 of it stays, one beyond goes with all after.
  struct Case {
    std::vector<float> k;
    int kept;
  } cases[] = {
      {{19.0f, 20.0f, 20.0001f}, 3},
      {{19.0f, 20.0f, 20.0002f, 20.5f}, 2},
      {{19.5f, 21.0f, 19.9f}, 1},  // the first point beyond ends the spectrum
      {{25.0f}, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    copy_fixture("feff0001.dat");
    write_file("rmc.the.1", list_line(1, "feff0001.dat"));
    OneAbsorber r;
    r.spectra[0].NDAT = static_cast<int>(c.k.size());
    for (std::size_t j = 0; j < c.k.size(); ++j) r.vec(j, 0) = c.k[j];
    r.tab.AMP.fill(-7.0f);
    r.run();
    EXPECT_EQ(r.spectra[0].NDAT, c.kept) << c.k.back();
    if (c.kept > 0) {
      EXPECT_NE(r.tab.AMP(0, 0, 0, 0), -7.0f);
    }
    EXPECT_EQ(r.tab.AMP(c.kept, 0, 0, 0), -7.0f);  // points dropped are not written
  }
}

TEST(FeffPaths, FileCutShort) {
  const std::string full = read_file(rmc_test::fixture("feff0001.dat"));
  {
    // Cut inside the leg table: the k table is never reached.
    TempDir dir;
    write_file("feff0001.dat", full.substr(0, full.find("absorbing atom")));
    write_file("rmc.the.1", list_line(1, "feff0001.dat"));
    EXPECT_EQ(OneAbsorber().stop(), "ERROR while reading theoretical data file feff0001.dat");
  }
  {
    // Cut in the middle of the k = 11 row, as a run stopped while writing it leaves it:
    // refused by its row, never read as a table that ends at k = 10.
    TempDir dir;
    write_file("feff0001.dat", full.substr(0, full.find(" 11.000") + 20));
    write_file("rmc.the.1", list_line(1, "feff0001.dat"));
    const std::string stop = OneAbsorber().stop();
    EXPECT_EQ(stop.rfind("ERROR while reading theoretical data file feff0001.dat: k-table row", 0), 0u) << stop;
    EXPECT_NE(stop.find(": the row is cut"), std::string::npos) << stop;
  }
}

TEST(FeffPaths, BadPathFilesStopTheRun) {
  using rmc_test::feff_text;
  using rmc_test::smooth_rows;
  // With k ascending the zero row is among the last two only after rows of negative k.
  const std::vector<rmc_test::FeffRow> zero_last = {{-1.0, 3, 0.1, -5, 1, 8, 1},
                                                    {-0.5, 3, 0.1, -5, 1, 8, 1},
                                                    {0.0, 3, 0.1, -5, 1, 8, 1}},
                                       zero_second_last = {{-1.0, 3, 0.1, -5, 1, 8, 1},
                                                           {0.0, 3, 0.1, -5, 1, 8, 1},
                                                           {0.5, 3, 0.1, -5, 1, 8, 1}};
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"101 rows", feff_text(29, 29, 2.55, smooth_rows(101, 0.2)),
       "ERROR while reading theoretical data file path.dat: k-table row         101: k rows above 100: 101"},
      {"one row", feff_text(29, 29, 2.55, smooth_rows(1, 0.2)),
       "ERROR while reading theoretical data file path.dat: k rows below 2: 1"},
      {"zero row last", feff_text(29, 29, 2.55, zero_last), "ERROR while reading theoretical data file path.dat"},
      {"zero row second last", feff_text(29, 29, 2.55, zero_second_last),
       "ERROR while reading theoretical data file path.dat"},
      {"a word in a row", feff_text(29, 29, 2.55, smooth_rows(40, 0.5)) + "  20.0 1 2 abc 4 5 6\n",
       "ERROR while reading theoretical data file path.dat: k-table row          41 (line 48): not a number: abc"},
      {"no dashed line", "a header only\n", "ERROR while reading theoretical data file path.dat"},
      {"two equal k", feff_text(29, 29, 2.55, {{0, 1, 1, 1, 1, 8, 1}, {4, 1, 1, 1, 1, 8, 4}, {4, 1, 1, 1, 1, 8, 4}}),
       "TERP: error x(i)=x(i+1)"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file("path.dat", c.text);
    write_file("rmc.the.1", list_line(1, "path.dat"));
    EXPECT_EQ(OneAbsorber().stop(), c.message) << c.what;
  }
  TempDir dir;
  write_file("path.dat", feff_text(29, 29, 2.55, smooth_rows(100, 0.2)));
  write_file("rmc.the.1", list_line(1, "path.dat"));
  OneAbsorber r;
  EXPECT_EQ(r.stop(), "") << "100 rows are within the table";
  EXPECT_EQ(r.spectra[0].NDAT, 31);
}

// Rows that would put a NaN or an infinity into the tables, and so into every spectrum,
// table and chi-square after them, are refused by their place in the k table.
TEST(FeffPaths, RowsThatGiveNoNumberAreRefusedByTheirRow) {
  using rmc_test::feff_text;
  using rmc_test::smooth_rows;
  const std::string good = feff_text(29, 29, 2.55, smooth_rows(40, 0.5));
  // The text of the k table up to and after its row n (1-based).
  auto with_row = [&](int n, const std::string& row) {
    std::size_t at = good.find("real[p]@#\n") + 10;
    for (int i = 1; i < n; ++i) at = good.find('\n', at) + 1;
    return good.substr(0, at) + row + "\n" + good.substr(at);
  };
  auto row_message = [](int n, const std::string& why) {
    return "ERROR while reading theoretical data file path.dat: k-table row" + common::fmt_i(n, 12) + ": " + why;
  };
  // A number that breaks the number rule: its row, its line in the file and the token.
  const int table_line = static_cast<int>(std::count(good.begin(), good.begin() + good.find("real[p]@#"), '\n')) + 1;
  auto rule_message = [&](int n, const std::string& why) {
    return "ERROR while reading theoretical data file path.dat: k-table row" + common::fmt_i(n, 12) + " (line " +
           std::to_string(table_line + n) + "): " + why;
  };
  struct Case {
    std::string text, message;
  } cases[] = {
      {with_row(6, "  2.6 3.0 0.2 -6.0 nan 8.0 3.0"), rule_message(6, "not a finite number: nan")},
      {with_row(6, "  2.6 3.0 Infinity -6.0 0.9 8.0 3.0"), rule_message(6, "not a finite number: Infinity")},
      {with_row(6, "  2.6 3.0 0.2 -6.0 0.9 8.0 -inf"), rule_message(6, "not a finite number: -inf")},
      {with_row(6, "  2.6 3,0 0.2 -6.0 0.9 8.0 3.0"), rule_message(6, "decimal comma: 3,0")},
      {with_row(6, "  2.6 3.0 0.2 -6.0 0.9 8.0 3,0E+00"), rule_message(6, "decimal comma: 3,0E+00")},
      // FEFF's 4-byte reals read in 8 bytes: below their least is no 0, beyond them no number.
      {with_row(6, "  2.6 1e-320 0.2 -6.0 0.9 8.0 3.0"), rule_message(6, "underflows to 0: 1e-320")},
      {with_row(6, "  2.6 3.0 0.2 -6.0 0.9 1.0E-320 3.0"), rule_message(6, "underflows to 0: 1.0E-320")},
      {with_row(6, "  2.6 3.0 1e39 -6.0 0.9 8.0 3.0"), rule_message(6, "not a finite number: 1e39")},
      // A row short of its numbers took the rest from the next row.
      {with_row(6, "  2.6 3.0 0.2 -6.0"), rule_message(6, "only 4 of 7 numbers")},
      // Seven zeros in mid-table: k falls back to 0 and the mean free path is 0.
      {with_row(20, "  0 0 0 0 0 0 0"), row_message(20, "k below the k 9 of the row before: 0")},
      {with_row(20, "  9.6 0 0 0 0 0 0"), row_message(20, "mean free path 0 or below: 0")},
      {with_row(20, "  9.6 1 1 1 1 -8 1"), row_message(20, "mean free path 0 or below: -8")},
      // A quote left open runs to the end of the file: an input error of its row, and so
      // is a token glued to a number, or a comment line in the table.
      {with_row(7, "  3.1 '3.0 0.2 -6.0 0.9 8.0 3.0"), rule_message(7, "a quote left open: '3.0")},
      {with_row(7, "  3.1 3.0 0.2D0 -6.0 0.9 8.0x 3.0"), rule_message(7, "not a number: 8.0x")},
      {with_row(7, "# a comment"), rule_message(7, "not a number: #")},
      // The header: a path of one leg is none, a half path length of 0 divides every
      // amplitude; a line short of its numbers is no header.
      {[&] {
         std::string t = good;
         t.replace(t.find("   2  12.000"), 12, "   1  12.000");
         return t;
       }(),
       "ERROR while reading theoretical data file path.dat: line 3: nleg below 2: 1"},
      {feff_text(29, 29, 0.0, smooth_rows(40, 0.5)),
       "ERROR while reading theoretical data file path.dat: line 3: reff 0 or below: 0.0000"},
      {[&] {
         std::string t = good;
         t.replace(t.find("    2.6300   -5.53502"), 21, "");
         return t;
       }(),
       "ERROR while reading theoretical data file path.dat: line 3: not a number: nleg"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file("path.dat", c.text);
    write_file("rmc.the.1", list_line(1, "path.dat"));
    EXPECT_EQ(OneAbsorber().stop(), c.message) << c.text.substr(c.text.find("real[p]"), 400);
  }
  {
    // A 4-byte real below the normal ones still is one.
    TempDir dir;
    write_file("path.dat", with_row(6, "  2.2 3.0 1e-40 -6.0 0.9 8.0 3.0"));
    write_file("rmc.the.1", list_line(1, "path.dat"));
    EXPECT_EQ(OneAbsorber().stop(), "");
  }
  // The degeneracy is only shown: a value beyond the integers fills its field, not a number
  // of the header at all stops.
  std::string huge = good, none = good;
  huge.replace(huge.find("  12.000 "), 9, "  1e20   ");
  none.replace(none.find("  12.000 "), 9, "  nan    ");
  {
    TempDir dir;
    write_file("path.dat", huge);
    write_file("rmc.the.1", list_line(1, "path.dat"));
    OneAbsorber r;
    ASSERT_EQ(r.stop(), "");
    EXPECT_EQ(r.log.str().substr(0, 36), "    1    1    1   29   29    2 **** ");
  }
  TempDir dir;
  write_file("path.dat", none);
  write_file("rmc.the.1", list_line(1, "path.dat"));
  const int head_line = static_cast<int>(std::count(none.begin(), none.begin() + none.find("  nan    "), '\n')) + 1;
  EXPECT_EQ(OneAbsorber().stop(), "ERROR while reading theoretical data file path.dat: line " +
                                      std::to_string(head_line) + ": not a finite number: nan");
}

TEST(FeffPaths, ListErrorsStopTheRun) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<int> labsty;
    int nabst;
    std::string message;
  } cases[] = {
      {"missing path file", list_line(1, "feff0009.dat"), {1, 0}, 1, "ERROR: no theoretical data found feff0009.dat"},
      {"no path file named", " 1\n", {1, 0}, 1, "ERROR: no theoretical data found (a line names no file)"},
      {"second absorber missing", list_line(1, "feff0001.dat"), {1, 0}, 2, "ERROR incomplete file rmc.the.2"},
      {"type above ntyp",
       list_line(3, "feff0001.dat"),
       {1, 0},
       1,
       "ff2chi: input error in line:            1 of rmc.the.1: scatterer type above the run's 2 types: 3"},
      {"blank type",
       "    feff0001.dat\n",
       {1, 0},
       1,
       "ff2chi: input error in line:            1 of rmc.the.1: only 0 of 1 numbers"},
      // The type is the number written, never the part of it in columns 1 and 2.
      {"type 10",
       " 10 feff0001.dat\n",
       {1, 0},
       1,
       "ff2chi: input error in line:            1 of rmc.the.1: scatterer type above the run's 2 types: 10"},
      {"type 1e-320",
       " 1e-320 feff0001.dat\n",
       {1, 0},
       1,
       "ff2chi: input error in line:            1 of rmc.the.1: not a whole number: 1e-320"},
      {"type 1x",
       " 1x feff0001.dat\n",
       {1, 0},
       1,
       "ff2chi: input error in line:            1 of rmc.the.1: not a whole number: 1x"},
      {"type 1.",
       " 1. feff0001.dat\n",
       {1, 0},
       1,
       "ff2chi: input error in line:            1 of rmc.the.1: not a whole number: 1."},
      {"type not a number",
       list_line(1, "feff0001.dat") + " x  feff0001.dat\n",
       {1, 0},
       1,
       "ff2chi: input error in line:            2 of rmc.the.1: not a whole number: x"},
      {"blank line at the end",
       list_line(1, "feff0001.dat") + "\n",
       {1, 0},
       1,
       "ff2chi: input error in line:            2 of rmc.the.1: a blank line"},
      {"ten absorbers",
       list_line(1, "feff0001.dat"),
       {1, 0},
       10,
       "FF2CHI ERROR: absorbers           10 >            9"},
      // A spectrum to fit with no path to model it.
      {"empty list", "", {1, 0}, 1, "ERROR: FEFF path list rmc.the.1 names no FEFF path file"},
      {"second list missing", list_line(1, "feff0001.dat"), {1, 2}, 2, "ERROR: FEFF path list rmc.the.2 not found"},
      // "1,5" for a type read as 1, with ",5" taken into the file's name.
      {"decimal comma in the type",
       " 1,5  feff0001.dat\n",
       {1, 0},
       1,
       "ff2chi: input error in line:            1 of rmc.the.1: decimal comma: 1,5"},
      {"quote in the type column",
       list_line(1, "feff0001.dat") + "'1  feff0001.dat\n",
       {1, 0},
       1,
       "ff2chi: input error in line:            2 of rmc.the.1: not a whole number: '1"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    copy_fixture("feff0001.dat");
    write_file("rmc.the.1", c.list);
    OneAbsorber r;
    r.labsty = c.labsty;
    r.labsty.resize(12, 0);
    EXPECT_EQ(r.stop(c.nabst), c.message) << c.what;
  }
  OneAbsorber big;
  big.tab.allocate(2049, big.mr, big.mtyp);
  EXPECT_EQ(big.stop(), "FF2CHI ERROR:         2049 >         2048");
}

TEST(FeffPaths, PathsOfOneTypeMustShareTheirAtoms) {
  const std::string second = read_file(rmc_test::fixture("feff0002.dat"));
  // Type 2 is no absorber: its paths share one scatterer, whatever it is.
  for (auto [from, to, message] :
       {std::tuple{
            "  0  29 Cu       absorbing", "  0  47 Cu       absorbing",
            "ERROR inconsistent absorber atoms in: rmc.the.1: line 2 of rmc.the.1: feff0002.dat absorbs at Z 47, "
            "the list's first path at Z 29"},
        std::tuple{
            "  1  29 Cu", "  1  28 Cu",
            "ERROR inconsistent scatterer atoms in: rmc.the.1: line 2 of rmc.the.1: feff0002.dat scatters from Z "
            "28, the paths of type 2 before it from Z 29"}}) {
    TempDir dir;
    copy_fixture("feff0001.dat");
    std::string t = second;
    t.replace(t.find(from), std::string(from).size(), to);
    write_file("feff0002.dat", t);
    write_file("rmc.the.1", list_line(2, "feff0001.dat") + list_line(2, "feff0002.dat"));
    EXPECT_EQ(OneAbsorber().stop(), message);
  }
}

// Path files of a zinc selenide stand-in: copper's two paths with their atoms renamed.
std::string path_of(const char* fixture, int zabs, int zsca) {
  std::string t = read_file(rmc_test::fixture(fixture));
  t.replace(t.find("  0  29 Cu       absorbing"), 8, "  0  " + std::to_string(zabs) + " ");
  t.replace(t.find("  1  29 Cu"), 8, "  1  " + std::to_string(zsca) + " ");
  return t;
}

// A list matches its types: the absorber's own type scatters from the absorbing element,
// a type is one element, a list one absorber, a spectrum one absorbing element, and the
// types ascend; each wrong list names the line it fails at.
TEST(FeffPaths, PathListsMatchTheirTypes) {
  struct Case {
    const char* what;
    std::vector<std::string> lists;  // rmc.the.1, rmc.the.2
    std::vector<int> lspec;          // per type; type 2 absorbs where it has a spectrum
    std::string message;
  } cases[] = {
      {"Zn-Zn, Zn-Se", {list_line(1, "znzn.dat") + list_line(2, "znse.dat")}, {1, 0}, ""},
      {"only Zn-Se", {list_line(2, "znse.dat")}, {1, 0}, ""},
      {"own type from Se",
       {list_line(1, "znse.dat")},
       {1, 0},
       "ff2chi: input error in line:            1 of rmc.the.1: type 1 is the absorber (Z 30), but the scatterer of "
       "znse.dat is Z 34"},
      {"type 2 of two elements",
       {list_line(2, "znse.dat") + list_line(2, "znzn3.dat")},
       {1, 0},
       "ERROR inconsistent scatterer atoms in: rmc.the.1: line 2 of rmc.the.1: znzn3.dat scatters from Z 30, the paths "
       "of type 2 before it from Z 34"},
      {"types descending",
       {list_line(2, "znse.dat") + list_line(1, "znzn3.dat")},
       {1, 0},
       "ff2chi: input error in line:            2 of rmc.the.1: type 1 after type 2: the rows of a list ascend in "
       "type, all of one type together"},
      {"two absorbers in a list",
       {list_line(1, "znzn.dat") + list_line(2, "sese3.dat")},
       {1, 0},
       "ERROR inconsistent absorber atoms in: rmc.the.1: line 2 of rmc.the.1: sese3.dat absorbs at Z 34, the list's "
       "first path at Z 30"},
      {"one spectrum, two absorbing elements",
       {list_line(1, "znzn.dat"), list_line(2, "sese3.dat")},
       {1, 1},
       "ERROR: spectrum 1 has absorbers of two elements: Z 30 in line 1 of rmc.the.1 (absorber type 1) and Z 34 in "
       "line 1 of rmc.the.2 (absorber type 2)"},
      {"type 1 Zn in one list, Se in the other",
       {list_line(1, "znzn.dat"), list_line(1, "sese.dat") + list_line(2, "sese3.dat")},
       {1, 2},
       "ff2chi: input error in line:            1 of rmc.the.2: type 1 scatters from Z 34 in sese.dat, but is Z 30 in "
       "rmc.the.1 (its absorber)"},
      {"Zn and Se, each with its own spectrum",
       {list_line(1, "znzn.dat") + list_line(2, "znse3.dat"), list_line(1, "sezn.dat") + list_line(2, "sese3.dat")},
       {1, 2},
       ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file("znzn.dat", path_of("feff0001.dat", 30, 30));
    write_file("znse.dat", path_of("feff0001.dat", 30, 34));
    write_file("znzn3.dat", path_of("feff0002.dat", 30, 30));
    write_file("znse3.dat", path_of("feff0002.dat", 30, 34));
    write_file("sese.dat", path_of("feff0001.dat", 34, 34));
    write_file("sezn.dat", path_of("feff0001.dat", 34, 30));
    write_file("sese3.dat", path_of("feff0002.dat", 34, 34));
    for (std::size_t i = 0; i < c.lists.size(); ++i) write_file("rmc.the." + std::to_string(i + 1), c.lists[i]);
    RunArrays r(64, 20, 2, 2);
    r.lspec = c.lspec;
    r.labsty = {1, 2};
    r.bins(2.2f, 0.05f);
    r.spectrum(1, 31, 3.0f, 0.5f);
    r.spectrum(2, 31, 3.0f, 0.5f);
    std::ostringstream log;
    std::string stop;
    try {
      r.tables(static_cast<int>(c.lists.size()), 2, log);
    } catch (const common::RunStop& e) {
      stop = e.message;
    }
    EXPECT_EQ(stop, c.message) << c.what;
  }
}

// A pair of an absorber that its list gives no path is warned of where the box holds such
// pairs within the radius, by the nearest; the run goes on.
TEST(FeffPaths, PairsWithoutAPathAreWarnedOf) {
  const rmc::PathCoverage covered = {{false, true}};
  const std::vector<int> labsty = {1}, lspec = {1, 0}, first = {1, 1}, last = {2, 2};
  auto warnings = [&](float nearest_own) {
    return rmc::pairs_without_path(covered, labsty, lspec, first, last,
                                   [&](int a, int t) { return a == 1 && t == 1 ? nearest_own : 2.45f; });
  };
  const auto w = warnings(3.99f);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0],
            " WARNING: rmc.the.1 gives no FEFF path for the pair of absorber type 1 and type 1, though the box holds "
            "such pairs within the radius, from    3.99000     A: they add nothing to spectrum           1");
  EXPECT_TRUE(warnings(-1.0f).empty());  // no such pair within the radius
}

// The fixed fields of a path's head are read whole: an atom number past its columns, an
// edge energy across column 80. An atom number is an element's.
TEST(FeffPaths, HeadFieldsAreReadWhole) {
  const std::string good = read_file(rmc_test::fixture("feff0001.dat"));
  for (const auto& [z, why] : {std::pair{"  1  290 Cu", "runs past columns 36-38: 290"},
                               {"  1  -8 Cu", "atomic number below 1: -8"},
                               {"  1   0 Cu", "atomic number below 1: 0"},
                               {"  1    Cu", "a blank field in columns 36-38"},
                               {"  1 119 Cu", "atomic number above 118: 119"}}) {
    TempDir dir;
    std::string t = good;
    t.replace(t.find("  1  29 Cu"), 10, z);
    write_file("path.dat", t);
    write_file("rmc.the.1", list_line(1, "path.dat"));
    EXPECT_EQ(OneAbsorber().stop(), std::string("ERROR while reading theoretical data file path.dat: line 11: ") + why);
  }
  TempDir dir;
  std::string t = good;
  const std::size_t at = t.find("   2  12.000");
  const std::string head = "   2  12.000   2.5478    2.6300";
  t.replace(at, t.find('\n', at) - at, head + std::string(78 - head.size(), ' ') + "-50.0000 edge");
  write_file("path.dat", t);
  write_file("rmc.the.1", list_line(1, "path.dat"));
  OneAbsorber r;
  ASSERT_EQ(r.stop(), "");
  EXPECT_NE(r.log.str().find("-50.0"), std::string::npos) << r.log.str();
}

// The rows of one type ascend in reff: a row below the one before left the bins beyond it
// with the tables of the nearer path. It stops the run naming the row; a lower reff after
// a new type starts that type's paths.
TEST(FeffPaths, RowsOfATypeOutOfAscendingReffAreRefused) {
  TempDir dir;
  copy_fixture("feff0001.dat");
  copy_fixture("feff0002.dat");
  write_file("rmc.the.1", list_line(1, "feff0002.dat") + list_line(1, "feff0001.dat"));
  const std::string stop = OneAbsorber().stop();
  EXPECT_EQ(
      stop.rfind((common::FreeLine() << "ff2chi: input error in line: " << 2 << " of rmc.the.1: reff").str().substr(1),
                 0),
      0u)
      << stop;
  EXPECT_NE(stop.find("(the rows of a type ascend in reff)"), std::string::npos) << stop;
  write_file("rmc.the.1", list_line(1, "feff0002.dat") + list_line(2, "feff0001.dat"));
  EXPECT_EQ(OneAbsorber().stop(), "");
}

// Bins between two paths of a type are interpolated linearly in r; bins before the
// first carry the first path's tables, bins from the last path's reff on the last's.
TEST(FeffPaths, TwoPathsOfOneType) {
  auto single = [](const char* file) {
    TempDir dir;
    copy_fixture(file);
    write_file("rmc.the.1", list_line(1, file));
    OneAbsorber r;
    r.run();
    return r;
  };
  OneAbsorber p1 = single("feff0001.dat"), p2 = single("feff0002.dat");
  TempDir dir;
  copy_fixture("feff0001.dat");
  copy_fixture("feff0002.dat");
  write_file("rmc.the.1", list_line(1, "feff0001.dat") + list_line(1, "feff0002.dat"));
  OneAbsorber both;
  // Centres 2.225 .. 3.625: bin 7 (2.525) lies below path 1 at 2.5478, bin 8 (2.575)
  // between, bin 28 (3.575) below path 2 at 3.6032, bin 29 (3.625) beyond.
  both.mr = 30;
  both.rad.resize(30);
  both.tab.AMP.resize(64, 30, 2, 2);
  both.tab.PHA.resize(64, 30, 2, 2);
  both.tab.LAMFF.resize(64, 30, 2, 2);
  both.bins(2.2f, 0.05f);
  both.run();
  const double twopi = 2.0 * 3.14159265358979;
  for (int j : {0, 10, 30}) {
    for (int m : {0, 6}) {
      EXPECT_EQ(both.tab.AMP(j, m, 0, 0), p1.tab.AMP(j, 0, 0, 0));
      EXPECT_EQ(both.tab.PHA(j, m, 0, 0), p1.tab.PHA(j, 0, 0, 0));
    }
    EXPECT_EQ(both.tab.LAMFF(j, 28, 0, 0), p2.tab.LAMFF(j, 0, 0, 0));
    EXPECT_EQ(both.tab.AMP(j, 29, 0, 0), p2.tab.AMP(j, 0, 0, 0));
    // The second path's phase moves by whole turns next to the first's.
    double aligned = p2.tab.PHA(j, 0, 0, 0);
    aligned += twopi * std::round((p1.tab.PHA(j, 0, 0, 0) - aligned) / twopi);
    EXPECT_NEAR(both.tab.PHA(j, 29, 0, 0), aligned, 1e-4);
    for (int m : {7, 20, 27}) {
      double w = (both.rad[m] - 3.6032) / (2.5478 - 3.6032);
      EXPECT_NEAR(both.tab.AMP(j, m, 0, 0), w * p1.tab.AMP(j, 0, 0, 0) + (1 - w) * p2.tab.AMP(j, 0, 0, 0),
                  1e-5 * (std::fabs(p1.tab.AMP(j, 0, 0, 0)) + std::fabs(p2.tab.AMP(j, 0, 0, 0))));
      EXPECT_NEAR(both.tab.PHA(j, m, 0, 0), w * p1.tab.PHA(j, 0, 0, 0) + (1 - w) * aligned, 1e-4);
      EXPECT_NEAR(both.tab.LAMFF(j, m, 0, 0), w * p1.tab.LAMFF(j, 0, 0, 0) + (1 - w) * p2.tab.LAMFF(j, 0, 0, 0), 1e-6);
    }
  }
  EXPECT_EQ(testing_support::count_of(both.log.str(), "   29   29    2"), 2);
}

// A type without a path in this list keeps what its tables held, whatever the paths
// read before; the other types of the list are filled.
TEST(FeffPaths, TypesWithoutPathsKeepTheirTables) {
  TempDir dir;
  copy_fixture("feff0001.dat");
  write_file("rmc.the.1", list_line(1, "feff0001.dat"));
  write_file("rmc.the.2", list_line(2, "feff0001.dat"));
  OneAbsorber r;
  r.labsty = {1, 2};
  r.lspec = {1, 1};
  r.tab.AMP.fill(-7.0f);
  r.run(2);
  EXPECT_NE(r.tab.AMP(0, 0, 0, 0), -7.0f);  // absorber 1, scatterer 1
  EXPECT_EQ(r.tab.AMP(0, 0, 1, 0), -7.0f);  // absorber 1, scatterer 2: no path listed
  EXPECT_EQ(r.tab.AMP(0, 5, 0, 1), -7.0f);  // absorber 2, scatterer 1: its list starts at type 2
  EXPECT_EQ(r.tab.AMP(0, 5, 1, 1), r.tab.AMP(0, 5, 0, 0));
  // No list at all: the spectrum would have no model.
  TempDir empty;
  OneAbsorber none;
  EXPECT_EQ(none.stop(), "ERROR: FEFF path list rmc.the.1 not found");
}

TEST(FeffPaths, DisorderOnlyWhenPositive) {
  TempDir dir;
  copy_fixture("feff0001.dat");
  write_file("rmc.the.1", list_line(1, "feff0001.dat"));
  OneAbsorber zero, negative, positive;
  negative.spectra[0].SIG2 = -0.01f;
  positive.spectra[0].SIG2 = 0.004f;
  zero.run();
  negative.run();
  positive.run();
  for (int j = 0; j < 31; ++j) {
    EXPECT_EQ(zero.tab.AMP(j, 3, 0, 0), negative.tab.AMP(j, 3, 0, 0));
    float k = zero.vec(j, 0);
    EXPECT_NEAR(positive.tab.AMP(j, 3, 0, 0) / zero.tab.AMP(j, 3, 0, 0), std::exp(-2.0 * 0.004 * k * k), 2e-5);
  }
  EXPECT_EQ(negative.log.str().find("gaussian"), std::string::npos);
}

TEST(FeffPaths, PijumpAndTerp) {
  const double pi = 3.1415927f;
  std::ostringstream log;
  struct Case {
    double ph, ref, want;
  } cases[] = {
      {0.5, 0.0, 0.5},           // within half a turn: unchanged
      {0.5 + 2 * pi, 0.0, 0.5},  // one turn off
      {-13.0, 0.2, -13.0 + 2 * 2 * pi},
      {pi + 0.001, 0.0, pi + 0.001 - 2 * pi},  // just over half a turn goes down
      {100.0, 100.0 - 2 * pi, 100.0 - 2 * pi},
  };
  for (const auto& c : cases) {
    double ph = c.ph;
    rmc::phase_closest_to(ph, c.ref, log);
    EXPECT_NEAR(ph, c.want, 1e-9) << c.ph;
  }
  EXPECT_EQ(log.str(), "");
  double ph = std::numeric_limits<double>::quiet_NaN();
  rmc::phase_closest_to(ph, 0.0, log);
  EXPECT_TRUE(std::isnan(ph));
  EXPECT_EQ(log.str(), " PIJUMP error\n");

  const double x[] = {1.0, 2.0, 4.0}, y[] = {10.0, 20.0, 0.0};
  EXPECT_DOUBLE_EQ(rmc::interpolate_table(x, y, 3, 3.0), 10.0);
  EXPECT_DOUBLE_EQ(rmc::interpolate_table(x, y, 3, 0.0), 0.0);    // the first interval extrapolated
  EXPECT_DOUBLE_EQ(rmc::interpolate_table(x, y, 3, 5.0), -10.0);  // the last one
  EXPECT_DOUBLE_EQ(rmc::interpolate_table(x, y, 3, 2.0), 20.0);
  const double xe[] = {1.0, 1.0, 4.0};
  try {
    rmc::interpolate_table(xe, y, 3, 0.5);
    ADD_FAILURE() << "no stop";
  } catch (const common::RunStop& s) {
    EXPECT_EQ(s.message, "TERP: error x(i)=x(i+1)");
  }
}

}  // namespace

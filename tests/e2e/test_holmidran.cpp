// HOLMIDRAN run as a program: the rows of rie.par.0, site names, and its stops.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/text.h"
#include "support/e2e.h"
#include "support/empty_inputs.h"

using namespace testing_support;

namespace {

// The running index of a parameter row (columns 2-7).
int index_of(const std::string& row) { return std::stoi(row.substr(1, 6)); }
// The name from column 99 on.
std::string name_of(const std::string& row) { return row.size() > 98 ? row.substr(98) : ""; }

}  // namespace

TEST(Holmidran, TwoPatternsOnePhase) {
  TempDir dir;
  write_file("cell1", "1 0.0 0.0 0.0 1.0\n2 0.5 0.5 0.5\n");
  write_file("rie.par", "mine\n");
  ProgramRun run = run_program(HOLMIDRAN_BIN, "2\n1\ncell1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(
      run.screen, {" HOLMIDRAN\n \n", " generate rie.par file for ploven \n \n",
                   " input data from rmc.uc\n output data to rie.par.0\n \n", " number of diffractograms: \n",
                   " number of crystallographic phases: \n \n", " filename of rmc.uc file for phase            1\n \n",
                   " cell1   ", " number of sites in phase            1 :            2\n"}))
      << run.screen;
  std::vector<std::string> l = read_lines("rie.par.0");
  ASSERT_EQ(l.size(), 69u);
  EXPECT_EQ(l[6], " # ");
  for (std::size_t i = 7; i < l.size(); ++i) EXPECT_EQ(index_of(l[i]), int(i) - 6);
  EXPECT_EQ(l[7],
            "      1   100.000      0.100000E-01   1000.00      0.100000E-01      0   0.00000       0.00000    "
            "intensity_scale");
  EXPECT_EQ(name_of(l[6 + 21]), "intensity_scale");
  EXPECT_EQ(name_of(l[6 + 40]), "backgrpos");
  EXPECT_EQ(name_of(l[6 + 41]), "phasefraction");
  EXPECT_EQ(l[6 + 50],
            "     50   2.00000       2.00000       2.00000       0.00000          0   0.00000       0.00000    nsit");
  EXPECT_EQ(name_of(l[6 + 51]), "atomtype1  ");
  EXPECT_EQ(l[6 + 61],
            "     61  0.500000       0.00000       1.00000       0.00000          0   0.00000       0.00000    zuc2  ");
  EXPECT_EQ(name_of(l[6 + 62]), "umsq2  ");
  // The occupancy column is not read: every occ row starts at 1.0.
  EXPECT_EQ(l[6 + 52].substr(7, 14), "   1.00000    ");
  EXPECT_EQ(read_file("rie.par"), "mine\n");
}

TEST(Holmidran, NoPatternsOnePhase) {
  TempDir dir;
  write_file("cell", "1 0 0 0\n");
  ProgramRun run = run_program(HOLMIDRAN_BIN, "0\n1\ncell\n");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> l = read_lines("rie.par.0");
  ASSERT_EQ(l.size(), 7u + 10 + 6);
  EXPECT_EQ(name_of(l[7]), "phasefraction");
  l.resize(7);
  EXPECT_EQ(
      l, (std::vector<std::string>{"         1000 ngmcyc", "           10         100          10 ncycs, ncyce, ncycex",
                                   "          100 gnadjst", "    0.100000E-01 gacratio", "    0.100000E-01 gadjst",
                                   "     10.0000     atmov", " # "}));
}

// Sites across lines, more sites (1000) than the old fixed fields held and the most
// phases PLOVEN reads: every name distinct, the index without a gap.
TEST(Holmidran, SiteNamesAndManyPhases) {
  TempDir dir;
  std::string big;
  for (int k = 1; k <= 1000; ++k) big += "1 0.1 0.2 0.3\n";
  write_file("big", big);
  write_file("split", "\n3 0.25 0.5 0.75 1.0 extra words\n");
  write_file("one", "2 0.5 0.5 0.5\n");
  std::string answers = "0\n5\nbig\nsplit\n";
  for (int p = 3; p <= 5; ++p) answers += "one\n";
  ProgramRun run = run_program(HOLMIDRAN_BIN, answers);
  EXPECT_EQ(run.status, 0) << run.screen;
  std::vector<std::string> l = read_lines("rie.par.0");
  ASSERT_EQ(l.size(), 7u + 5 * 10 + 6 * 1004);
  for (std::size_t i = 7; i < l.size(); ++i) ASSERT_EQ(index_of(l[i]), int(i) - 6);
  auto site_row = [&](int site, int row) { return l[7 + 10 + 6 * (site - 1) + row]; };
  EXPECT_EQ(name_of(site_row(9, 0)), "atomtype9  ");
  EXPECT_EQ(name_of(site_row(10, 0)), "atomtype10 ");
  EXPECT_EQ(name_of(site_row(100, 0)), "atomtype100");
  EXPECT_EQ(name_of(site_row(1000, 5)), "umsq1000");
  // The site of phase 2 after a blank line: type 3 at (0.25, 0.5, 0.75).
  std::size_t p2 = 7 + 10 + 6 * 1000;
  EXPECT_EQ(name_of(l[p2 + 9]), "nsit");
  EXPECT_EQ(l[p2 + 10].substr(7, 14), "   3.00000    ");
  EXPECT_EQ(l[p2 + 14].substr(7, 14), "  0.750000    ");
  EXPECT_EQ(l[p2 + 25].substr(7, 14), "   1.00000    ");  // nsit of phase 3
  EXPECT_NE(run.screen.find("number of sites in phase            5 :            1"), std::string::npos);
}

// Every row's limits hold its start value, with the sign each quantity can take: rows 2 to
// 7 started at 0 below their minimum 0.01, occupancy and umsq within [0, 0], and the
// cell's limits wide enough for the cell typed over them (2 to 10 A held a cell of 10.6 A
// where it stood).
TEST(Holmidran, EveryRowsLimitsHoldItsValue) {
  TempDir dir;
  write_file("cell", "1 0.0 0.0 0.0\n2 -0.25 0.5 1.25\n");
  ProgramRun run = run_program(HOLMIDRAN_BIN, "1\n1\ncell\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  std::vector<std::string> l = read_lines("rie.par.0");
  ASSERT_EQ(l.size(), 7u + 20 + 10 + 12);
  std::map<std::string, std::array<double, 3>> rows;  // value, minimum, maximum by name
  for (std::size_t i = 7; i < l.size(); ++i) {
    const double v = std::stod(l[i].substr(7, 14)), lo = std::stod(l[i].substr(21, 14)),
                 hi = std::stod(l[i].substr(35, 14));
    EXPECT_LE(lo, v) << l[i];
    EXPECT_LE(v, hi) << l[i];
    rows[common::rtrim(name_of(l[i]))] = {v, lo, hi};
  }
  for (const char* either : {"offset", "sample", "transparency", "v_cagliotti"}) {
    EXPECT_LT(rows[either][1], 0.0) << either;
    EXPECT_GT(rows[either][2], 0.0) << either;
  }
  for (const char* positive : {"u_cagliotti", "w_cagliotti", "occ1", "umsq2"}) {
    EXPECT_EQ(rows[positive][1], 0.0) << positive;
    EXPECT_GT(rows[positive][2], 0.0) << positive;
  }
  EXPECT_EQ(rows["occ2"][2], 1.0);
  EXPECT_EQ(rows["xuc2"], (std::array<double, 3>{-0.25, -0.25, 1.0}));
  EXPECT_EQ(rows["zuc2"], (std::array<double, 3>{1.25, 0.0, 1.25}));
  EXPECT_EQ(rows["atomtype2"], (std::array<double, 3>{2.0, 2.0, 2.0}));
  // The cell is typed over its start: the limits hold any cell of 1 to 100 A.
  for (const char* edge : {"alatt(A)", "blatt(A)", "clatt(A)"})
    EXPECT_EQ(rows[edge], (std::array<double, 3>{5.0, 1.0, 100.0})) << edge;
  for (const char* angle : {"alpha(deg)", "beta(deg)", "gamma(deg)"})
    EXPECT_EQ(rows[angle], (std::array<double, 3>{90.0, 0.01, 180.0})) << angle;
}

// A count that PLOVEN does not read is asked again: PLOVEN names its patterns by one
// digit and reads 1 to 5 phases (2 x 10^9 patterns wrote 12 GB in a minute).
TEST(Holmidran, CountsOutsideWhatPlovenReadsAreAskedAgain) {
  TempDir dir;
  write_file("cell", "1 0 0 0\n");
  ProgramRun run = run_program(HOLMIDRAN_BIN, "2000000000\n-1\n1\n10\n6\n0\n1\ncell\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {" number of diffractograms above 9 (the sets PLOVEN reads): 2000000000\n",
                                    " number of diffractograms below 0: -1\n",
                                    " number of crystallographic phases above 5 (the phases PLOVEN reads): 10\n",
                                    " number of crystallographic phases above 5 (the phases PLOVEN reads): 6\n",
                                    " number of crystallographic phases below 1: 0\n"}))
      << run.screen;
  EXPECT_EQ(count_of(run.screen, " number of diffractograms: \n"), 3);
  EXPECT_EQ(count_of(run.screen, " number of crystallographic phases: \n"), 4);
  EXPECT_EQ(read_lines("rie.par.0").size(), 7u + 20 + 10 + 6);
}

// A FIFO where the temporary would go (left there by someone) is neither waited on nor
// written: the output fails naming it and what to do, rie.par.0 and the FIFO stay.
TEST(Holmidran, AFifoOfTheTemporarysNameIsNotWaitedOn) {
  TempDir dir;
  write_file("cell", "1 0 0 0\n");
  write_file("answers", "1\n1\ncell\n");
  write_file("rie.par.0", "old\n");
  ASSERT_EQ(mkfifo("rie.par.0.part", 0600), 0);
  const std::string cmd = "timeout -s TERM 10 " + std::string(HOLMIDRAN_BIN) + " < answers > screen 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 1) << read_file("screen");
  EXPECT_NE(read_file("screen").find(" holmidran: rie.par.0.part is in the way of rie.par.0 (no plain file): rie.par.0 "
                                     "not written; remove rie.par.0.part after checking what made it\n"),
            std::string::npos)
      << read_file("screen");
  EXPECT_EQ(std::filesystem::status("rie.par.0.part").type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(read_file("rie.par.0"), "old\n");
}

TEST(Holmidran, StopsLeaveRieParZeroAsItWas) {
  struct Case {
    std::string answers, cell, message;
  };
  const Case cases[] = {
      {"1\n1\nnothere\n", "", "holmidran: open file error           2 (no such file) nothere"},
      {"1\n1\ncell\n", "1 0 0 0\n2 0.5 half 0.5\n", "holmidran: input error in cell: line 2: not a number: half"},
      {"1\n1\ncell\n", "1 0 0 0\n2 0.5 nan 0.5\n", "holmidran: input error in cell: line 2: not a finite number: nan"},
      // A last site that ends before z (it was not counted): a file cut while it was written.
      {"1\n1\ncell\n", "1 0 0 0\n2 0.5 0.5", "holmidran: input error in cell: line 2: only 3 of 4 numbers"},
      // A quote left open would take every site after it.
      {"1\n1\ncell\n", "1 0 0 0\n2 '0.5 0.5 0.5\n3 0 0 0\n",
       "holmidran: input error in cell: line 2: a quote left open: '0.5"},
      // A site that lost a number took it from the next site; the last one was dropped.
      {"1\n1\ncell\n", "1 0 0\n2 0.5 0.5 0.5\n", "holmidran: input error in cell: line 1: only 3 of 4 numbers"},
      // A site over two lines took the next line's numbers as its own.
      {"1\n1\ncell\n", "1 0 0 0\n\n2 0.5\n 0.5 0.5\n", "holmidran: input error in cell: line 3: only 2 of 4 numbers"},
      {"two\n", "", "holmidran: input error at the terminal: \"two\" is not a whole number"},
      {"1\n", "", "holmidran: input ended"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.cell.empty()) write_file("cell", c.cell);
    write_file("rie.par.0", "old\n");
    ProgramRun run = run_program(HOLMIDRAN_BIN, c.answers);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << run.screen;
    EXPECT_EQ(read_file("rie.par.0"), "old\n");
    EXPECT_FALSE(std::filesystem::exists("nothere"));
    EXPECT_FALSE(std::filesystem::exists("rie.par.0.part"));
  }
}

// A unit cell without sites, or a directory in its place, gave a phase of no sites: it is
// refused, naming the file.
TEST(Holmidran, EmptyCellsAreRefusedNamingTheFile) {
  expect_empty_inputs_refused(HOLMIDRAN_BIN, "1\n1\ncell\n", "cell", "holmidran: no sites in cell",
                              "holmidran: open file error          21 (is a directory) cell", {"rie.par.0"});
}

TEST(Holmidran, ExampleFccCopper) {
  TempDir dir;
  copy_in("examples/tools/holmidran/rmc.uc.1");
  copy_in("examples/tools/holmidran/answers");
  ProgramRun run = run_program(HOLMIDRAN_BIN, read_file("answers"));
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> l = read_lines("rie.par.0");
  ASSERT_EQ(l.size(), 7u + 20 + 10 + 24);
  EXPECT_EQ(l[7 + 29].substr(0, 21), "     30   4.00000    ");
  EXPECT_EQ(
      l.back(),
      "     54  0.200000E-02   0.00000       1.00000       0.00000          0   0.00000       0.00000    umsq4  ");
}

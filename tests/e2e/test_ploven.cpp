// PLOVEN from start-up to its structural model, run as a program in a fresh directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

using testing_support::in_order;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;

// Standard input is empty, so the tests steer a run through the files they put in the current
// directory first. Calling it again in the same directory runs on the same files and writes its
// results under the same names.
testing_support::ProgramRun ploven() { return run_program(PLOVEN_BIN, ""); }

// Tokens are compared instead of text so that the log's column spacing doesn't enter the checks.
// It reads the log of the latest run, so call it after ploven().
std::vector<std::string> log_tokens() { return rmc_test::tokens(read_file("rmc.log")); }

// The tokens of want appear in order in have, each run of them contiguous.
bool has_run(const std::vector<std::string>& have, const std::vector<std::string>& want) {
  // The sizes are added, not subtracted, because have.size() - want.size() would wrap round to a
  // huge unsigned number when want is the longer. With 5 tokens in have and 3 in want, i takes 0,
  // 1 and 2.
  for (std::size_t i = 0; i + want.size() <= have.size(); ++i)
    if (std::equal(want.begin(), want.end(), have.begin() + static_cast<long>(i))) return true;
  return false;
}

TEST(Ploven, EmptyDirectory) {
  testing_support::TempDir dir;
  auto run = ploven();
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(in_order(run.screen, {" PLOVEN: ", " 01/22/26zv", "\n PID ", "\n \n initialize rmc\n", " open log book\n",
                                    " inipar: no such file: rmc.par\n"}))
      << run.screen;
  // The log must already be open when the parameter file is looked for, so the refusal appears
  // here as well as on the screen.
  EXPECT_TRUE(in_order(read_file("rmc.log"), {" PLOVEN: ", "PID: ", "inipar: no such file: rmc.par"}));
  EXPECT_FALSE(std::filesystem::exists("rmc.par"));
}

// The expected numbers follow from a cubic cell with edge 3.615: its volume is 3.615 cubed,
// 47.2416, and four atoms in each of 4 x 4 x 4 cells make 256 lattice points.
TEST(Ploven, CopperBoxOfF1) {
  testing_support::TempDir dir;
  rmc_test::f1_files();
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  auto log = log_tokens();
  // Each list has to be found unbroken somewhere in the log, but the order of the lists among
  // themselves is not checked. A failure prints the first three tokens, so a list needs at least
  // three.
  for (const auto& want : std::vector<std::vector<std::string>>{
           {"STRUCTURAL", "MODEL", "number", "of", "phases:", "1", "input", "mode:", "g"},
           {"bin", "width", "of", "pdf:", "0.500000E-01", "max.", "pdf", "radius", "(EXAFS,", "diff.)", "6.00000",
            "6.00000", "closest", "approach:", "2.20000"},
           {"number", "of", "spectra:", "1", "#", "scatt.", "&", "#", "abs.", "/", "phase:", "1", "1"},
           {"number", "of", "scattering", "data", "sets", "0"},
           {"generated", "256", "lattice", "points"},
           {"initial", "unit", "cell", "volume", "for", "phase", "1", ":", "47.2416"},
           {"max.", "move", "x(can.)", "(phase", "1)", ":", "0.691563E-02"},
           {"PLOVEN", "END", "(initialization", "only)"}})
    EXPECT_TRUE(has_run(log, want)) << want[0] << " " << want[1] << " " << want[2];
  EXPECT_TRUE(
      in_order(run.screen, {" generated          256 lattice points\n", " PLOVEN END (initialization only)\n"}));
  auto rows = read_lines("rmc.coo.ini.1");
  ASSERT_EQ(rows.size(), 256u);
  // The width is fixed: 6 for the index, a blank, 2 for the type, then five numbers of 13
  // characters with a blank before each, 6 + 1 + 2 + 5 * 14 = 79. Trailing blanks count.
  for (const auto& r : rows) EXPECT_EQ(r.size(), 79u);
  // In cell edges of 3.615 the first atom lies at (2, 2, 2) and the last at (1, 1.5, 1.5).
  EXPECT_EQ(rows[0], "     1  1   7.23000       7.23000       7.23000       0.00000       1.00000    ");
  EXPECT_EQ(rows[255], "   256  1   3.61500       5.42250       5.42250       0.00000       1.00000    ");
}

TEST(Ploven, BlurredBoxIsTheSameOnEveryRun) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  par[26] = "-0.01";
  rmc_test::f1_files(par);
  auto first = ploven();
  ASSERT_EQ(first.status, 0) << first.screen;
  EXPECT_TRUE(has_run(rmc_test::tokens(first.screen),
                      {"gaussian", "randomization", "of", "coordinates", "with", "DW=", "0.100000"}));
  // Both files are kept in memory before the second run, which writes to the same names.
  std::string coo = read_file("rmc.coo.ini.1");
  std::string log = read_file("rmc.log");
  // Without this check two empty configurations would pass as equal.
  EXPECT_NE(coo, "");
  auto second = ploven();
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(read_file("rmc.coo.ini.1"), coo);
  // The logs differ only in the process id.
  auto a = testing_support::split_lines(log), b = testing_support::split_lines(read_file("rmc.log"));
  // A fatal check, because the loop below indexes b with positions taken from a.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].rfind(" PID: ", 0) != 0) {
      EXPECT_EQ(a[i], b[i]);
    }
}

// Atoms come from rmc.coo.1 here, not from the unit cell. The row indexed 9 comes out as 2, since
// atoms are renumbered in the order read, and the two columns missing from the first row are
// written as 0.
TEST(Ploven, ReadConfigurationKeepsFlagsAndDisplacements) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  par[4] = "c";
  rmc_test::f1_files(par);
  testing_support::write_file("rmc.coo.1",
                              "     1  1   7.23000       7.23000       7.23000\n"
                              "     9  1   1.00000       2.00000       3.00000      0.250000             1\n");
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(has_run(log_tokens(), {"incoo:", "number", "of", "atoms", "2"}));
  EXPECT_NE(run.screen.find(" input coordinates            2\n"), std::string::npos);
  auto rows = read_lines("rmc.coo.ini.1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "     1  1   7.23000       7.23000       7.23000       0.00000       0.00000    ");
  // A flag written "1" is 1 (six implied decimals made it 1e-6).
  EXPECT_EQ(rows[1], "     2  1   1.00000       2.00000       3.00000      0.250000       1.00000    ");
}

// Each case spoils one input of a valid set and expects exit 1, the message on the screen and in
// the log, and no configuration written.
TEST(Ploven, BadInputStopsWithTheMessageAndNoConfiguration) {
  auto f1 = rmc_test::f1_par();
  // Takes the line number as the messages print it, counted from 1, and changes a copy, so f1
  // stays valid for the next case.
  auto changed = [&](int line, const std::string& text) {
    auto l = f1;
    l[line - 1] = text;
    return l;
  };
  const std::string degenerate = " ERROR: degenerate unit cell of phase            1 (volume below 1e-4 a*b*c)\n";
  // ucc chooses the unit cell file: "" keeps the valid one, "-" empties it, "none" removes it, and
  // other text replaces its contents. log is a fragment expected only in the log, left empty where
  // the screen's wording is enough.
  struct Case {
    std::string what;
    std::vector<std::string> par;
    std::string ucc, screen, log;
  } cases[] = {
      {"word for a number", changed(17, "abc"), "",
       " inipar: input error in line:           17 of rmc.par: not a number: abc\n", ""},
      {"bin width 0", changed(17, "0.0"), "",
       " inipar: input error in line:           17 of rmc.par: bin width 0 or below: 0.0\n", ""},
      {"short line", changed(29, "16 1 2 0"), "",
       " inidat: input error in line:           29 of rmc.par: only 4 of 5 items\n", ""},
      {"type above ntyp", f1, "1 0 0 0\n2 0.5 0.5 0\n",
       " INUCC ERROR: wrong format in line:            2 of rmc.ucc.1: type above the phase's last type 1: 2\n", ""},
      {"empty unit cell", f1, "-", " ERROR: no atoms found  in rmc.ucc.1\n", ""},
      {"missing unit cell", f1, "none", " ERROR: no atoms found  no such file: rmc.ucc.1\n", ""},
      {"missing data file", changed(29, "16 1 2 0 none.chi"), "",
       " inexp error: open file error none.chi (no such file), named in line 29 of rmc.par\n",
       "indat error: open file error   none.chi (no such file), named in line 29 of rmc.par\n"},
      {"inconsistent types", changed(16, "2"), "",
       " inipar: input error in line:           16 of rmc.par: inconsistent ntyp and nscat: line 2's type counts sum "
       "to 1: 2\n",
       ""},
      // Angles that lay the axes in a plane; an angle of 0 is none.
      {"flat cell",
       [&] {
         auto l = changed(12, "60");
         l[12] = "60";
         l[13] = "120";
         return l;
       }(),
       "", degenerate, ""},
      // A box whose volume, or an edge, is beyond 4-byte reals: an edge named by its line,
      // the volume by line 8, each quoting the numbers it is made of as written.
      {"edge 1e38", changed(6, "1e38"), "",
       " inpar: input error in line:            6 of rmc.par: box edge (edge times cells) of phase 1 above "
       "3.40282e+38 (the largest 4-byte real): 1e38 times 4 cells (lines 6 and 9)\n",
       ""},
      {"edge beyond by its cells",
       [&] {
         auto l = changed(7, "1e37");
         l[9] = "100";
         return l;
       }(),
       "",
       " inpar: input error in line:            7 of rmc.par: box edge (edge times cells) of phase 1 above "
       "3.40282e+38 (the largest 4-byte real): 1e37 times 100 cells (lines 7 and 10)\n",
       ""},
      {"volume 6.4e40",
       [&] {
         // Each box edge is 4e13, well within range, so only their product, 6.4e40, is too large.
         auto l = changed(6, "1e13");
         l[6] = l[7] = "1e13";
         return l;
       }(),
       "",
       " inpar: input error in line:            8 of rmc.par: box volume (edges times cells) of phase 1 above "
       "3.40282e+38 (the largest 4-byte real): 1e13 times 4 cells, 1e13 times 4 cells and 1e13 times 4 cells (lines "
       "6 to 11)\n",
       ""},
      {"no beta", changed(13, "0"), "",
       " inpar: input error in line:           13 of rmc.par: angle beta of phase 1 0 or below: 0\n", ""},
      {"no molar fraction", changed(15, "0"), "",
       " inpar: input error in line:           15 of rmc.par: sum of the molar fractions 0 or below: 0\n", ""},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so that no file from an earlier case can affect the checks
    // below.
    testing_support::TempDir dir;
    rmc_test::f1_files(c.par);
    // Runs after f1_files, which has to write the valid unit cell before it is replaced or
    // removed.
    if (c.ucc == "-")
      testing_support::write_file("rmc.ucc.1", "");
    else if (c.ucc == "none")
      std::filesystem::remove("rmc.ucc.1");
    else if (!c.ucc.empty())
      testing_support::write_file("rmc.ucc.1", c.ucc);
    auto run = ploven();
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.screen.find(c.screen), std::string::npos) << c.what << "\n" << run.screen;
    std::string log = read_file("rmc.log");
    EXPECT_NE(log.find(c.screen), std::string::npos) << c.what;
    // An empty c.log is found at position 0, so this check passes for the cases that leave it
    // empty.
    EXPECT_NE(log.find(c.log), std::string::npos) << c.what;
    EXPECT_EQ(run.screen.find("PLOVEN END"), std::string::npos) << c.what;
    EXPECT_FALSE(std::filesystem::exists("rmc.coo.ini.1")) << c.what;
  }
}

TEST(Ploven, RunLogThatCannotBeOpened) {
  testing_support::TempDir dir;
  rmc_test::f1_files();
  // A directory under the log's name makes the open fail while the other input stays valid, so the
  // log alone stops the run.
  std::filesystem::create_directory("rmc.log");
  auto run = ploven();
  EXPECT_NE(run.status, 0);
  // The file is named: in a directory that cannot be written it is the first one.
  EXPECT_TRUE(
      in_order(run.screen, {" initialize rmc\n", " ploven: open file error          21 (is a directory) rmc.log\n"}));
  EXPECT_EQ(run.screen.find("open log book"), std::string::npos);
}

}  // namespace

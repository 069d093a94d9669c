// PLOVEN's input files as a user writes them, mistakes included: every input that cannot
// give a sound run stops it with the reader's message naming the file and the line, and
// a non-zero status; the rest runs as if written plainly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::write_file;

testing_support::ProgramRun ploven() { return testing_support::run_program(PLOVEN_BIN, ""); }

// A real as the run's free-format lines write it.
std::string g15(float v) { return common::fmt_g(v, 15, 6); }

std::vector<std::string> changed(std::vector<std::string> par, int line, const std::string& text) {
  par[static_cast<std::size_t>(line - 1)] = text;
  return par;
}

// One atom type, so one pair distribution: two shells held on it by rmc.con, no atom
// moving (DRMAX 0), so that the chi-square of the run is that of the perfect lattice.
TEST(PlovenInputs, ConstraintsBeyondThePairCountAllAct) {
  testing_support::TempDir dir;
  testing_support::copy_in("examples/ploven/rmc.ucc.1");
  auto par = testing_support::read_lines(testing_support::source_file("examples/ploven/rmc.par"));
  par[19] = "0";
  par[21] = "1";
  par[22] = "1";
  rmc_test::write_par(par);
  write_file("rmc.con", "1 2.2 3.0 10 1\n1 3.2 3.8 5 1\n");
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::string log = read_file("rmc.log");
  EXPECT_TRUE(testing_support::in_order(log, {"Coordination number constraints applied: \n",
                                              "   1   2.22500       2.97500       10.0000       1.00000    \n",
                                              "   1   3.17500       3.77500       5.00000       1.00000    \n"}))
      << log;
  // fcc: 12 neighbours at a / sqrt 2 and 6 more at a, so (12 - 10)^2 + (6 - 5)^2; the
  // Simpson weights of the running coordination number add about 0.01 %.
  EXPECT_NEAR(rmc_test::logged("final:"), 5.0f, 0.02f);
}

// Inputs that a run cannot do without name the file that is missing or unreadable.
TEST(PlovenInputs, MissingInputsAreNamed) {
  struct Case {
    std::string what, remove, screen;
    std::vector<std::string> par;
  } cases[] = {
      {"configuration", "", " ERROR: no atoms found  no such file: rmc.coo.1\n", changed(rmc_test::f1_par(), 5, "c")},
      {"data file", "cu.chi", " inexp error: open file error cu.chi (no such file), named in line 29 of rmc.par\n",
       rmc_test::f1_par()},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    rmc_test::f1_files(c.par);
    if (!c.remove.empty()) fs::remove(c.remove);
    auto run = ploven();
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.screen.find(c.screen), std::string::npos) << c.what << "\n" << run.screen;
    EXPECT_NE(read_file("rmc.log").find(c.screen), std::string::npos) << c.what;
  }
  // Constraints asked for without their file: the run goes on, and says so.
  testing_support::TempDir dir;
  rmc_test::f1_files(changed(rmc_test::f1_par(), 21, "T"));
  auto run = ploven();
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" WARNING: no file rmc.con: no constraint applied\n"), std::string::npos) << run.screen;
  EXPECT_FALSE(fs::exists("rmc.con"));
}

// A comment after the items of a line reads as if absent, and raises no warning; one that
// begins with a number is warned of, naming the line, and changes nothing either.
TEST(PlovenInputs, CommentsAfterTheItemsChangeNothing) {
  std::vector<std::string> files = {"rmc.coo.ini.1", "rmc.pdf.ini", "rmc.spe.ini.1"};
  std::vector<std::string> plain;
  {
    testing_support::TempDir dir;
    rmc_test::f1_files();
    ASSERT_EQ(ploven().status, 0);
    for (const auto& f : files) plain.push_back(read_file(f));
  }
  for (const std::string comment : {"   ! as measured", "   3 cells, as in runs 1,2", "   4 5"}) {
    testing_support::TempDir dir;
    auto par = rmc_test::f1_par();
    for (int line : {2, 6, 17, 19, 29}) par[static_cast<std::size_t>(line - 1)] += comment;
    rmc_test::f1_files(par);
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    const bool numbers = comment != std::string("   ! as measured");
    for (int line : {2, 6, 17, 19, 29}) {
      const std::string w =
          (common::FreeLine() << "WARNING: more items than read in line: " << line << " of rmc.par").str() + "\n";
      EXPECT_EQ(run.screen.find(w) != std::string::npos, numbers) << line << "\n" << run.screen;
      EXPECT_EQ(read_file("rmc.log").find(w) != std::string::npos, numbers) << line;
    }
    if (!numbers) {
      EXPECT_EQ(read_file("rmc.log").find("WARNING: more items"), std::string::npos) << comment;
    }
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(read_file(files[i]), plain[i]) << files[i];
  }
}

// Inputs that cannot give a finite run, each a one-field change of F1: the run stops
// with a message naming the line and writes no table (and no half of one).
TEST(PlovenInputs, InputsThatCannotGiveAFiniteRunStop) {
  const auto f1 = rmc_test::f1_par();
  auto with_constraints = changed(changed(f1, 21, "T"), 18, "-1 -1");
  struct Case {
    std::string what;
    std::vector<std::string> par;
    std::string file, text, screen;
  } cases[] = {
      {"decimal comma", changed(f1, 6, "3,615"), "", "",
       " inpar: input error in line:            6 of rmc.par: decimal comma: 3,615\n"},
      {"closest approach 1e9", changed(f1, 19, "1e9"), "", "",
       " inpar: input error in line:           19 of rmc.par: smallest closest approach above line 18's radius 6: "
       "1e9\n"},
      {"radii -1e9", changed(f1, 18, "-1e9 -1e9"), "", "",
       " inipar: input error in line:           18 of rmc.par: radius below 0: -1e9\n"},
      {"radius -1e9 and a word, mode s", changed(changed(f1, 4, "0 s"), 18, "-1e9 x"), "", "",
       " inipar: input error in line:           18 of rmc.par: radius below 0: -1e9\n"},
      {"radii -1 with constraints", with_constraints, "rmc.con", "1 2.2 3.0 12 1\n",
       " inipar: input error in line:           18 of rmc.par: radius below 0: -1\n"},
      {"100 atom types", changed(f1, 16, "100"), "", "",
       " inipar: input error in line:           16 of rmc.par: inconsistent ntyp and nscat: line 2's type counts sum "
       "to 1: 100\n"},
      {"radius 100001", changed(f1, 18, "100001 100001"), "", "",
       " inipar: input error in line:           18 of rmc.par: radius above 100000 bins (5000 A): 100001\n"},
      {"k power 30", changed(f1, 24, "30"), "", "",
       " ERROR: k**kpow beyond 1e15 (kpow: line 24 of rmc.par) in line:           81 of cu.chi\n"},
      {"k power -40", changed(f1, 24, "-40"), "", "",
       " ERROR: k**kpow beyond 1e15 (kpow: line 24 of rmc.par) in line:           18 of cu.chi\n"},
      {"constraint no number", changed(f1, 21, "T"), "rmc.con", "1 2.2 3.0 12 1\n1 2.2 3.0 nan 1\n",
       " incst: input error in line:            2 of rmc.con: not a finite number: nan\n"},
      // Values that read and would give a chi-square that is not finite: refused at the
      // start, before any output takes its name.
      {"constraint sigma 1e-19", changed(f1, 21, "T"), "rmc.con", "1 2.2 3.0 12 1e-19\n",
       " incst: input error in line:            1 of rmc.con: sigma below 1e-10: 1e-19\n"},
      {"spectrum error mode 1e-30", changed(f1, 28, "1e-30"), "", "",
       " ERROR: chi-square scale of spectrum           1 not finite: line 28 of rmc.par: error mode of spectrum 1 too "
       "small for its data (m^2 times the sum of the squares of its data underflows): 1e-30\n"},
      // A quote left open runs to the end of its file: an input error, not the end of it.
      {"quote in rmc.par", changed(f1, 29, "16 1 2 0 'cu.chi"), "", "",
       " inidat: input error in line:           29 of rmc.par: a quote left open: 'cu.chi\n"},
      {"quote in rmc.con", changed(f1, 21, "T"), "rmc.con", "1 2.2 3.0 12 1\n1 2.2 '3.0 12 1\n1 2.2 3.0 12 1\n",
       " incst: input error in line:            2 of rmc.con: a quote left open: '3.0\n"},
      {"quote in rmc.ucc.1", f1, "rmc.ucc.1", "1 0 0 0\n1 0.5 '0.5 0\n1 0.5 0 0.5\n1 0 0.5 0.5\n",
       " INUCC ERROR: wrong format in line:            2 of rmc.ucc.1: a quote left open: '0.5\n"},
      {"quote in rmc.coo.1", changed(f1, 5, "c"), "rmc.coo.1",
       "     1  1   7.23000       7.23000       7.23000\n     2  1  '1.00000       2.00000       3.00000\n",
       " INCOO: input error in line:            2 of rmc.coo.1: not a number: '1.00000\n"},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    rmc_test::f1_files(c.par);
    if (!c.file.empty()) write_file(c.file, c.text);
    auto run = ploven();
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.screen.find(c.screen), std::string::npos) << c.what << "\n" << run.screen;
    EXPECT_NE(read_file("rmc.log").find(c.screen), std::string::npos) << c.what;
    for (const char* f : {"rmc.pdf.ini", "rmc.spe.ini.1"}) EXPECT_FALSE(fs::exists(f)) << c.what << " " << f;
    for (const auto& e : fs::directory_iterator(".")) EXPECT_NE(e.path().extension(), ".part") << c.what;
  }
}

// Rows of a data file that cannot give a finite chi-square, named by their line.
TEST(PlovenInputs, DataRowsThatCannotGiveAFiniteChiSquareStop) {
  struct Case {
    std::string what, row, screen;
  } cases[] = {
      {"no number", "   .9000000E+01    nan",
       " inexp error: input error in line:          197 of cu.chi: not a finite number: nan\n"},
      {"open quote", "   .9000000E+01    '.6096633E-01",
       " inexp error: input error in line:          197 of cu.chi: a quote left open: '.6096633E-01\n"},
      {"k below 0", "   -90.0    .6096633E-01", " ERROR: k below 0 in line:          197 of cu.chi\n"},
      {"k falling back", "   1.0    .6096633E-01", " ERROR: k below the row before in line:          197 of cu.chi\n"},
      {"value 1e38", "   .9000000E+01    1e38",
       " ERROR: k-weighted data beyond 1e15 in line:          197 of cu.chi\n"},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    rmc_test::f1_files();
    auto rows = read_lines("cu.chi");
    rows[196] = c.row;
    std::string text;
    for (const auto& r : rows) text += r + "\n";
    write_file("cu.chi", text);
    auto run = ploven();
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.screen.find(c.screen), std::string::npos) << c.what << "\n" << run.screen;
    EXPECT_FALSE(fs::exists("rmc.spe.ini.1")) << c.what;
  }
  // A scattering set: the X-ray example, initialisation only.
  testing_support::TempDir dir;
  for (const char* f : {"rmc.par", "rmc.ucc.1", "rmc.aff.1", "deb.par", "cu_blurred.sq"})
    testing_support::copy_in(std::string("examples/ploven/xray/") + f);
  rmc_test::write_par(changed(read_lines("rmc.par"), 22, "0"));
  auto rows = read_lines("cu_blurred.sq");
  rows[49] = "1.98000 1e38";
  std::string text;
  for (const auto& r : rows) text += r + "\n";
  write_file("cu_blurred.sq", text);
  auto run = ploven();
  EXPECT_EQ(run.status, 1);
  const std::string message = " ERROR: data beyond 1e15 in line:           50 of cu_blurred.sq";
  EXPECT_NE(run.screen.find(message + "\n"), std::string::npos) << run.screen;
  // An error mode whose errors leave the first intensity beyond 1e15 of them.
  write_file("cu_blurred.sq", read_file(testing_support::source_file("examples/ploven/xray/cu_blurred.sq")));
  rmc_test::write_par(changed(changed(read_lines("rmc.par"), 25, "1e-19"), 22, "0"));
  run = ploven();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(" ERROR: input error in line:          25 of rmc.par: error mode of set 1 below 1e-15 "
                            "times the intensity -1.25317 in line 1 of cu_blurred.sq: 1e-19\n"),
            std::string::npos)
      << run.screen;
}

// Values at the edge of their range run: a radius of exactly 100000 bins (6 A of 0.00006
// A bins, neither exact in a 4-byte real) and a constraint's sigma of 1e-10, on the
// copper example without a spectrum.
TEST(PlovenInputs, ValuesAtTheEdgeOfTheirRangeRun) {
  const auto par = read_lines(testing_support::source_file("examples/ploven/rmc.par"));
  const std::pair<const char*, std::string> radii[] = {
      {"6.0 6.0", ""},
      {"6.00001 6.0",
       "inipar: input error in line:           18 of rmc.par: radius above 100000 bins (6 A): 6.00001\n"},
  };
  for (const auto& [radius, stop] : radii) {
    testing_support::TempDir dir;
    testing_support::copy_in("examples/ploven/rmc.ucc.1");
    rmc_test::write_par(changed(changed(changed(par, 17, "0.00006"), 18, radius), 22, "0"));
    write_file("rmc.con", "1 2.2 3.0 10.0 1e-10\n");
    const auto run = ploven();
    EXPECT_EQ(run.status, stop.empty() ? 0 : 1) << run.screen;
    EXPECT_EQ(fs::exists("rmc.pdf.ini"), stop.empty()) << radius;
    EXPECT_TRUE(stop.empty() || run.screen.find(stop) != std::string::npos) << run.screen;
  }
}

// Distances take each box-unit component to its nearest whole number, the nearest image
// only for pairs closer than half the smallest perpendicular width of the box: a radius of
// the pair distributions beyond it stops the run with both figures, in every kind of run.
// The xray example skewed to 40, 40, 40 degrees (half its cube root 5.2 A, half its
// smallest width 4.187 A) at rmax 5.0 and 4.1, and the copper example (constraints only,
// no data) in a box two cells thin along c (half width 3.615 A) at rmax 6.0 and 3.6.
TEST(PlovenInputs, RadiusBeyondHalfTheSmallestWidthOfTheBoxStopsTheRun) {
  struct Case {
    const char* what;
    const char* folder;
    std::vector<std::pair<int, std::string>> lines;
    const char* beyond;
    const char* within;
    std::string half;
  };
  const Case cases[] = {
      {"skewed", "examples/ploven/xray/", {{12, "40"}, {13, "40"}, {14, "40"}}, "5.0 5.0", "4.1 4.1", "4.18739"},
      {"thin", "examples/ploven/", {{11, "2"}}, "6.0 6.0", "3.6 3.6", "3.61500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* radius : {c.beyond, c.within}) {
      testing_support::TempDir dir;
      for (const auto& e : fs::directory_iterator(testing_support::source_file(c.folder)))
        if (e.is_regular_file()) fs::copy_file(e.path(), e.path().filename());
      auto par = changed(changed(read_lines("rmc.par"), 22, "0"), 18, radius);
      for (const auto& [line, text] : c.lines) par = changed(par, line, text);
      rmc_test::write_par(par);
      auto run = ploven();
      const std::string r = g15(std::stof(radius));
      if (radius == c.beyond) {
        EXPECT_EQ(run.status, 1) << run.screen;
        const std::string message = " ERROR: maximum radius of pdf:" + r +
                                    " is larger than 0.5*width of box 1:" + g15(std::stof(c.half)) + "\n";
        EXPECT_NE(run.screen.find(message), std::string::npos) << run.screen;
        EXPECT_NE(read_file("rmc.log").find(message), std::string::npos);
        EXPECT_FALSE(fs::exists("rmc.pdf.ini"));
      } else {
        EXPECT_EQ(run.status, 0) << run.screen;
        EXPECT_NE(read_file("rmc.log").find(" rmax:          " + r + " < 0.5*width: " + g15(std::stof(c.half))),
                  std::string::npos);
      }
    }
  }
}

// Cell edges far from any crystal: a box 1e30 A long still gives a clean run (no overflow
// in the search of neighbours); one 4e-30 A thin is narrower than the radius of its pair
// distributions, which stops the run naming both.
TEST(PlovenInputs, ExtremeCellEdges) {
  for (const char* edge : {"1e-30", "1e30"}) {
    testing_support::TempDir dir;
    rmc_test::f1_files(changed(changed(rmc_test::f1_par(), 6, edge), 22, "2"));
    auto run = ploven();
    if (std::string(edge) == "1e-30") {
      EXPECT_EQ(run.status, 1) << run.screen;
      EXPECT_NE(run.screen.find(" ERROR: maximum radius of pdf:    6.00000     is larger than 0.5*width of box 1: "
                                "  0.200000E-29\n"),
                std::string::npos)
          << run.screen;
      EXPECT_FALSE(std::filesystem::exists("rmc.cyc"));
      continue;
    }
    EXPECT_EQ(run.status, 0) << edge << "\n" << run.screen;
    EXPECT_NE(run.screen.find(" STOP AFTER            2 RMC CYCLES\n"), std::string::npos) << edge;
    EXPECT_EQ(read_file("rmc.cyc").find("NaN"), std::string::npos) << edge;
  }
}

// An error column that the error mode replaces is said on the terminal and in the log,
// once: a spectrum's column counts only in a negative error mode, a set's never.
TEST(PlovenInputs, AnErrorColumnThatTheErrorModeReplacesIsSaid) {
  const std::string spectrum = "only a negative error mode takes a spectrum's errors from its file";
  const std::string set = "a scattering set's errors come from its error mode, never from its file";
  struct Case {
    std::string what, mode, data_line, warning;
  } cases[] = {
      {"a spectrum, mode 0.005", "0.005", "16 1 2 3 cu3.chi",
       "WARNING: the error column of cu3.chi is not used in error mode" + g15(0.005f) + ": " + spectrum},
      {"a spectrum, mode 0", "0", "16 1 2 3 cu3.chi",
       "WARNING: the error column of cu3.chi is not used in error mode" + g15(0.0f) + ": " + spectrum},
      {"a spectrum, mode -1", "-1", "16 1 2 3 cu3.chi", ""},
      {"a spectrum without an error column", "0.005", "16 1 2 0 cu3.chi", ""},
      {"a set, mode -1", "", "1 1 4 7 cu.xrd",
       "WARNING: the error column of cu.xrd is not used in error mode" + g15(-1.0f) + ": " + set},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    if (c.mode.empty()) {
      for (const char* f : {"rie.par", "rmc.aff.1", "cu.xrd"})
        testing_support::copy_in(std::string("tests/rmc/fixtures/f3/") + f);
      auto par = read_lines(testing_support::source_file("tests/rmc/fixtures/f3/rmc.par"));
      par.back() = c.data_line;
      rmc_test::write_par(par);
    } else {
      auto par = rmc_test::f1_par();
      par[27] = c.mode;
      par[28] = c.data_line;
      rmc_test::f1_files(par);
      std::string errors;
      for (const auto& line : read_lines("cu.chi")) errors += line + (line[0] == '#' ? "" : " 0.01") + "\n";
      write_file("cu3.chi", errors);
    }
    const auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::string log = read_file("rmc.log");
    if (c.warning.empty()) {
      EXPECT_EQ(run.screen.find("error column"), std::string::npos) << run.screen;
      EXPECT_EQ(log.find("error column"), std::string::npos);
      continue;
    }
    const std::string line = " " + c.warning + "\n";
    EXPECT_NE(run.screen.find(line), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find(line), run.screen.rfind(line));
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line));
  }
}

}  // namespace

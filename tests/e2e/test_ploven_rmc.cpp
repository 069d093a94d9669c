// PLOVEN from its pair distributions through the RMC cycles to its closing lines, run as
// a program in a fresh directory.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "rmc/f1.h"
#include "rmc/ploven_output.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using rmc_test::expect_closing;
using rmc_test::last_line;
using testing_support::in_order;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;

testing_support::ProgramRun ploven() { return run_program(PLOVEN_BIN, ""); }

// rmc.par of the F1 copper box without spectra: one phase of one type, counted as an
// absorber so that its pair distribution is computed.
std::vector<std::string> bare_par(const std::string& mode, const std::string& drmax, bool usecon, int ncyc, int nout) {
  return {"fcc Cu without data",
          "1 1 1",
          "0",
          "0 d",
          mode,
          "3.615",
          "3.615",
          "3.615",
          "4",
          "4",
          "4",
          "90",
          "90",
          "90",
          "1",
          "1",
          "0.05",
          "6.0 6.0",
          "2.2",
          drmax,
          usecon ? "T" : "F",
          std::to_string(ncyc),
          std::to_string(nout)};
}

// The generated F1 box without data: its unit cell, rmc.par with a changed line when
// given, and a run.
testing_support::ProgramRun bare_run(const std::vector<std::string>& par) {
  testing_support::copy_in("tests/rmc/fixtures/f1/rmc.ucc.1");
  rmc_test::write_par(par);
  return ploven();
}

std::vector<std::vector<float>> table(const std::string& name) {
  std::vector<std::vector<float>> rows;
  for (const auto& line : read_lines(name)) {
    if (line.rfind("#", 0) == 0) continue;
    std::vector<float> row;
    for (const auto& t : rmc_test::tokens(line)) row.push_back(std::stof(t));
    rows.push_back(row);
  }
  return rows;
}

// The last value of the log line that starts with the label.
float logged(const std::string& label) {
  float v = NAN;
  for (const auto& line : read_lines("rmc.log"))
    if (line.find(label) != std::string::npos) v = std::stof(rmc_test::tokens(line).back());
  return v;
}

TEST(PlovenRmc, PerfectCopperBoxPairDistribution) {
  testing_support::TempDir dir;
  rmc_test::f1_files();
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(last_line(read_file("rmc.log")), " PLOVEN END (initialization only)");
  EXPECT_EQ(last_line(run.screen), " PLOVEN END (initialization only)");
  EXPECT_FALSE(fs::exists("rmc.cyc"));
  EXPECT_TRUE(fs::exists("rmc.coo.ini.1"));
  // The spectrum is read and logged; its one FEFF path has amplitude 0, so its model is empty.
  std::string log = read_file("rmc.log");
  EXPECT_TRUE(in_order(
      log, {" INPUT EXPERIMENTAL DATA", " input spectrum no.            1 from cu.chi", " number of data          500",
            " largest possible chisq: ", " INPUT THEORETICAL DATA (FEFF): ", " initial chisq:     10000.0    ",
            " initial R[%](            1 )     100.000    "}));
  EXPECT_FLOAT_EQ(logged("minimum atomic distance:"), 2.55619f);
  EXPECT_FLOAT_EQ(logged("WARNING: maximum atomic distance:"), 12.5227f);
  EXPECT_FLOAT_EQ(logged("is larger than 0.5*box:"), 7.23f);

  auto lines = read_lines("rmc.pdf.ini");
  ASSERT_EQ(lines.size(), 77u);
  for (const auto& l : lines) EXPECT_EQ(l.size(), 42u);
  EXPECT_EQ(lines[0], "  2.22500       0.00000       0.00000     ");
  auto rows = table("rmc.pdf.ini");
  for (const auto& r : rows) {
    // The nearest neighbours at a/sqrt(2) = 2.556 A all fall into the bin 2.55..2.60.
    if (r[0] < 3.5f) {
      if (std::fabs(r[0] - 2.575f) < 1e-4f)
        EXPECT_GT(r[1], 1.0f);
      else
        EXPECT_EQ(r[1], 0.0f) << r[0];
    }
    // fcc shells: 12 at 2.556, 6 at 3.615, 24 at 4.427, 12 at 5.112 A.
    if (r[0] > 2.6f && r[0] < 3.5f) {
      EXPECT_NEAR(r[2], 12.0f, 0.01f) << r[0];
    }
    if (r[0] > 3.7f && r[0] < 4.35f) {
      EXPECT_NEAR(r[2], 18.0f, 0.02f) << r[0];
    }
    if (r[0] > 4.5f && r[0] < 5.05f) {
      EXPECT_NEAR(r[2], 42.0f, 0.05f) << r[0];
    }
    if (r[0] > 5.2f && r[0] < 5.65f) {
      EXPECT_NEAR(r[2], 54.0f, 0.06f) << r[0];
    }
  }
}

TEST(PlovenRmc, CyclesWithoutDataAcceptEveryMoveThatIsNotTooClose) {
  testing_support::TempDir dir;
  auto first = bare_run(bare_par("g", "0.3", false, 5, 1));
  ASSERT_EQ(first.status, 0) << first.screen;
  expect_closing(first, 5);
  auto lines = read_lines("rmc.cyc");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "# icyc ratio toocr srmsd cog" + std::string(52, ' '));
  EXPECT_EQ(lines[1], "     0    1.00000       0.00000       0.00000      0.108253    ");
  auto rows = table("rmc.cyc");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(lines[i + 1].size(), 63u);
    EXPECT_EQ(rows[i][0], static_cast<float>(i));
    EXPECT_NEAR(rows[i][1] + rows[i][2], 1.0f, 2e-6f) << lines[i + 1];
  }
  EXPECT_GT(rows.back()[2], 0.0f);  // some moves came too close
  // Nothing is ever below the chi-square of 0 that the start has: the lowest box is the
  // starting one, whose atoms have made no step.
  const auto lowest = read_lines("rmc.coo.min.1");
  EXPECT_EQ(lowest.size(), 256u);
  for (const auto& row : lowest) EXPECT_EQ(rmc_test::tokens(row).at(5), "0.00000") << row;
  EXPECT_EQ(read_lines("rmc.coo.1").size(), 256u);
  EXPECT_EQ(read_lines("rmc.pdf").size(), 77u);

  const std::string cyc = read_file("rmc.cyc"), coo = read_file("rmc.coo.1"), pdf = read_file("rmc.pdf"),
                    log = read_file("rmc.log");
  auto second = ploven();
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(read_file("rmc.cyc"), cyc);
  EXPECT_EQ(read_file("rmc.coo.1"), coo);
  EXPECT_EQ(read_file("rmc.pdf"), pdf);
  auto a = testing_support::split_lines(log), b = testing_support::split_lines(read_file("rmc.log"));
  ASSERT_EQ(a.size(), b.size());
  int differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      ++differ;
      EXPECT_EQ(a[i].rfind(" PID: ", 0), 0u) << a[i];
    }
  EXPECT_LE(differ, 1);
}

// A closest approach of 2.6 A, above the box's nearest pairs at a/sqrt(2) = 2.556 A: bin 1
// starts at 2.6 A and holds none of them; the log and the terminal warn of the 1536 pairs
// (256 atoms with 12 such neighbours each) and that their atoms are stuck: no move of
// 0.05 A parts all twelve, so every trial comes too close.
TEST(PlovenRmc, PairsBelowTheirClosestApproachAreInNoBinAndWarned) {
  testing_support::TempDir dir;
  auto par = bare_par("g", "0.05", false, 2, 1);
  par[18] = "2.6";
  auto run = bare_run(par);
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::string warning = " WARNING: pairs closer than their closest approach in phase ";
  for (const std::string& text : {run.screen, read_file("rmc.log")}) {
    const auto at = text.find(warning);
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos) continue;
    EXPECT_EQ(text.substr(at, text.find('\n', at) - at),
              warning +
                  "           1:        1536: their atoms cannot move until one move takes all their pairs"
                  " to the closest approach of line 19 of rmc.par or beyond");
  }
  EXPECT_TRUE(in_order(read_file("rmc.log"), {" minimum atomic distance: ", warning, "maximum atomic distance:"}));
  const auto pdf = table("rmc.pdf.ini");
  ASSERT_FALSE(pdf.empty());
  EXPECT_FLOAT_EQ(pdf[0][0], 2.625f);
  for (const auto& row : pdf)
    if (row[0] < 3.5f) {
      EXPECT_EQ(row[1], 0.0f) << row[0];
    }
  const auto cyc = table("rmc.cyc");
  ASSERT_EQ(cyc.size(), 3u);
  EXPECT_EQ(cyc[2][1], 0.0f);
  EXPECT_EQ(cyc[2][2], 1.0f);

  // The same box at a closest approach of 2.5 A holds no such pair and no warning.
  par[18] = "2.5";
  run = bare_run(par);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(read_file("rmc.log").find("WARNING: pairs closer"), std::string::npos);
  EXPECT_EQ(run.screen.find("WARNING: pairs closer"), std::string::npos);
}

TEST(PlovenRmc, SpectrumGetsItsColumnInTheTable) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  par[21] = "2";
  rmc_test::f1_files(par);
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 2);
  auto lines = read_lines("rmc.cyc");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "# icyc ratio toocr Rxafs srmsd cog" + std::string(46, ' '));
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 77u);
}

// The penalty of the first-shell constraint (target 10, sigma 0.1) on the running
// coordination number at 2.975 A, the bin that holds R2 = 3.0.
float first_shell_cn(const std::string& name) { return table(name)[15][2]; }
float penalty(float cn) { return ((10.0f - cn) / 0.1f) * ((10.0f - cn) / 0.1f); }

// A blurred box as blurred.coo (F1 with a negative Debye-Waller parameter, no cycles)
// and one first-shell constraint with the given sigma.
void blurred_box(const std::string& sigma) {
  auto f1 = rmc_test::f1_par();
  f1[26] = "-0.005";
  rmc_test::f1_files(f1);
  ASSERT_EQ(ploven().status, 0);
  fs::rename("rmc.coo.ini.1", "blurred.coo");
  write_file("rmc.con", "1 2.2 3.0 10.0 " + sigma + "\n");
}

TEST(PlovenRmc, ConstraintPullsTheFirstShellTowardsItsTarget) {
  testing_support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(blurred_box("0.1"));

  std::vector<float> cn;
  for (int ncyc : {4, 8}) {
    fs::copy_file("blurred.coo", "rmc.coo.1", fs::copy_options::overwrite_existing);
    rmc_test::write_par(bare_par("r", "0.1", true, ncyc, ncyc));
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    expect_closing(run, ncyc);
    if (cn.empty()) cn.push_back(first_shell_cn("rmc.pdf.ini"));
    cn.push_back(first_shell_cn("rmc.pdf"));
    // The final chi-square is the penalty of the configuration written last.
    EXPECT_NEAR(logged("final:"), penalty(cn.back()), 0.01f * penalty(cn.back()));
    EXPECT_LE(logged("minimum:"), logged("final:"));
  }
  EXPECT_TRUE(in_order(read_file("rmc.log"), {"Coordination number constraints applied: \n",
                                              "   1   2.22500       2.97500       10.0000      "
                                              "0.100000    \n"}));
  EXPECT_NEAR(cn[0], 12.0f, 0.1f);
  EXPECT_LT(cn[1], cn[0] - 0.3f);
  EXPECT_LT(cn[2], cn[1]);
  EXPECT_GT(cn[2], 9.5f);
  EXPECT_LT(penalty(cn[2]), penalty(cn[1]));
  EXPECT_LT(penalty(cn[1]), penalty(cn[0]));
  // A lower chi-square than any before was reached after the first cycle.
  EXPECT_EQ(read_lines("rmc.coo.min.1").size(), 256u);
}

// The box of the lowest chi-square, from a run whose moves go uphill now and then: the
// file left at the end is the same whether the last new minimum came after the last
// periodic output (every 2nd of 5 cycles) or the only output is the last cycle (the
// outputs draw no random numbers), it is not the box written last, and it holds what
// this run has always left there.
TEST(PlovenRmc, LowestBoxIsTheSameWhateverTheOutputInterval) {
  testing_support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(blurred_box("1.0"));
  for (int nout : {2, 5}) {
    SCOPED_TRACE(nout);
    fs::copy_file("blurred.coo", "rmc.coo.1", fs::copy_options::overwrite_existing);
    fs::remove("rmc.coo.min.1");
    rmc_test::write_par(bare_par("r", "0.1", true, 5, nout));
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    expect_closing(run, 5);
    EXPECT_LT(logged("minimum:"), logged("final:"));
    EXPECT_NE(read_file("rmc.coo.min.1"), read_file("rmc.coo.1"));
    EXPECT_EQ(read_file("rmc.coo.min.1"),
              read_file(testing_support::source_file("tests/rmc/fixtures/f1/lowest.coo.1")));
  }
}

TEST(PlovenRmc, SnapshotModeNamesItsOutputByCycle) {
  testing_support::TempDir dir;
  rmc_test::f1_files();
  ASSERT_EQ(ploven().status, 0);
  fs::rename("rmc.coo.ini.1", "rmc.coo.1");
  fs::remove("rmc.pdf.ini");
  rmc_test::write_par(bare_par("p", "0.1", false, 2, 1));
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 2);
  auto lines = read_lines("rmc.pro");
  ASSERT_EQ(lines.size(), 3u);  // no row 0
  EXPECT_EQ(lines[1].substr(0, 6), "     1");
  for (const char* f : {"rmc.coo.1.p1", "rmc.coo.1.p2", "rmc.pdf.p1", "rmc.pdf.p2"}) EXPECT_TRUE(fs::exists(f)) << f;
  for (const char* f : {"rmc.cyc", "rmc.pdf.ini", "rmc.coo.ini.1", "rmc.coo.min.1", "rmc.pdf"})
    EXPECT_FALSE(fs::exists(f)) << f;
}

TEST(PlovenRmc, ReadBoxMovesWithoutUnitCellSites) {
  testing_support::TempDir dir;
  rmc_test::f1_files();
  ASSERT_EQ(ploven().status, 0);
  fs::rename("rmc.coo.ini.1", "rmc.coo.1");
  rmc_test::write_par(bare_par("c", "0.1", false, 1, 1));
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 1);
}

TEST(PlovenRmc, OutputIntervalZeroWritesTheFirstRowAndTheEndOnly) {
  testing_support::TempDir dir;
  auto run = bare_run(bare_par("g", "0.1", false, 2, 0));
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 2);
  for (const std::string& said : {read_file("rmc.log"), run.screen})
    EXPECT_NE(said.find(" WARNING: output interval 0: no periodic output, the state at the end only\n"),
              std::string::npos);
  const auto rows = read_lines("rmc.cyc");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].substr(0, 6), "     2");
  for (const char* f : {"rmc.pdf", "rmc.coo.1", "rmc.coo.min.1"}) EXPECT_TRUE(fs::exists(f)) << f;
}

TEST(PlovenRmc, ProgressTableThatCannotBeOpened) {
  testing_support::TempDir dir;
  fs::create_directory("rmc.cyc");
  auto run = bare_run(bare_par("g", "0.1", false, 2, 1));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(last_line(run.screen), " ploven: open file error          21 (is a directory) rmc.cyc");
  EXPECT_EQ(read_file("rmc.log").find("STOP AFTER"), std::string::npos);
  EXPECT_FALSE(fs::exists("rmc.pdf"));
}

TEST(PlovenRmc, ScatteringSetIsReadAndLoggedBesideTheSpectrum) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  par[3] = "1 x d 0";
  par[17] = "6.0 5.0";
  for (const char* l : {"0.7093", "1", "0 1 2 0 cu.sq"}) par.push_back(l);
  rmc_test::f1_files(par);
  write_file("cu.sq", "1.0 2.0\n2.0 2.0\n3.0 2.0\n");
  write_file("rmc.aff.1", "13.338 3.5828 7.1676 0.247 5.6158 11.3966 1.6735 64.8126 1.191\n");
  std::string deb = "0\n0 0\n10\n0.5\n0.1\n1.0\n# scale and background\n";
  for (int j = 1; j <= 8; ++j) deb += std::to_string(j) + (j == 1 ? " 1.0" : " 0.0") + " -10 10 0 0 1 0 p\n";
  write_file("deb.par", deb);
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  std::string log = read_file("rmc.log");
  EXPECT_TRUE(
      in_order(log, {" SCATTERING / DIFFRACTION", " input data set no.            1 from cu.sq",
                     " largest possible chisq:     12.0000               1",
                     " # of pPDFs to compute (diffraction):            1", " initial chisq of scatt. data set "}))
      << log;
  // The pair distributions run to the spectrum's radius, beyond the set's: 6.0 A in 0.05 A
  // bins from 2.2 A.
  EXPECT_EQ(read_lines("rmc.pdf.ini").size(), 77u);
}

// Constraints that were asked for and cannot be read stop the run: it would go on without them.
TEST(PlovenRmc, BadConstraintFileStopsTheRun) {
  testing_support::TempDir dir;
  write_file("rmc.con", "1 2.2 3.0 ten 0.1\n");
  auto run = bare_run(bare_par("g", "0.1", true, 1, 1));
  EXPECT_EQ(run.status, 1) << run.screen;
  const std::string message = " incst: input error in line:            1 of rmc.con: not a number: ten\n";
  EXPECT_NE(read_file("rmc.log").find(message), std::string::npos);
  EXPECT_NE(run.screen.find(message), std::string::npos);
  EXPECT_FALSE(fs::exists("rmc.cyc"));
  EXPECT_EQ(read_file("rmc.con"), "1 2.2 3.0 ten 0.1\n");
}

TEST(PlovenRmc, MissingConstraintFileHoldsNoConstraintAndIsNotCreated) {
  testing_support::TempDir dir;
  auto run = bare_run(bare_par("g", "0.1", true, 1, 1));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(read_file("rmc.log"),
                       {" input coordination number constraints\n", "Coordination number constraints applied: \n"}));
  expect_closing(run, 1);
  EXPECT_EQ(logged("final:"), 0.0f);
  EXPECT_FALSE(fs::exists("rmc.con"));
}

TEST(PlovenRmc, ConstraintOnAPairDistributionNotComputedIsReported) {
  testing_support::TempDir dir;
  auto par = bare_par("g", "0.1", true, 1, 1);
  par[1] = "1 1 0";  // no absorber: no pPDF in use
  write_file("rmc.con", "1 2.2 3.0 10.0 0.1\n");
  auto run = bare_run(par);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(read_file("rmc.log").find(" WARNING: constraint on a pPDF that is not computed:           1\n"),
            std::string::npos);
}

TEST(PlovenRmc, BadPairDistributionInputStops) {
  // Six phases of one atom each: more than the pair-distribution tables hold.
  std::vector<std::string> six = {"six phases", "6 1 1 1 1 1 1 1 1 1 1 1 1", "0", "0 d", "g"};
  for (std::string v : {"3.615", "3.615", "3.615", "1", "1", "1", "90", "90", "90", "1"})
    six.push_back(v + " " + v + " " + v + " " + v + " " + v + " " + v);
  for (const char* l : {"6", "0.05", "6.0 6.0", "2.2 2.2 2.2 2.2 2.2 2.2", "0.1 0.1 0.1 0.1 0.1 0.1", "F", "1", "1"})
    six.push_back(l);
  auto f1 = bare_par("g", "0.1", false, 1, 1);
  f1[18] = "-1.0";
  struct Case {
    std::string what;
    std::vector<std::string> par;
    std::string message;
  } cases[] = {
      {"closest approach below 0", f1,
       " inpar: input error in line:           19 of rmc.par: closest approach of pPDF 1 below 0: -1.0\n"},
      {"six phases", six, " inipar: input error in line:            2 of rmc.par: number of phases above 5: 6\n"},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    for (int p = 1; p <= 6; ++p) write_file("rmc.ucc." + std::to_string(p), std::to_string(p) + " 0 0 0\n");
    write_file("rmc.ucc.1", read_file(testing_support::source_file("tests/rmc/fixtures/f1/rmc.ucc.1")));
    rmc_test::write_par(c.par);
    auto run = ploven();
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << c.what << "\n" << run.screen;
    EXPECT_NE(read_file("rmc.log").find(c.message), std::string::npos) << c.what;
    EXPECT_EQ(run.screen.find("STOP AFTER"), std::string::npos) << c.what;
    for (const char* f : {"rmc.pdf.ini", "rmc.cyc", "rmc.coo.1", "rmc.pdf"}) EXPECT_FALSE(fs::exists(f)) << c.what << f;
  }
}

}  // namespace

namespace {

TEST(PlovenRmc, ExampleRunsAsItStands) {
  testing_support::TempDir dir;
  for (const char* f : {"rmc.par", "rmc.ucc.1", "rmc.con"})
    testing_support::copy_in(std::string("examples/ploven/") + f);
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 20);
  EXPECT_EQ(read_lines("rmc.cyc").size(), 6u);
  EXPECT_LT(first_shell_cn("rmc.pdf"), first_shell_cn("rmc.pdf.ini") - 1.0f);
}

}  // namespace

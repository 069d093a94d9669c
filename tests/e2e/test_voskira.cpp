// VOSKIRA run as a program: its parameter file, the edited pair-distribution table and
// the spectra computed from it, and the input it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "e2e/example_files.h"
#include "rmc/calc/rmc_calc_fixtures.h"
#include "support/e2e.h"

using namespace testing_support;

namespace {

ProgramRun voskira() { return run_program(VOSKIRA_BIN, ""); }

// One phase of two types, no spectra: lines 5 to 12 and the spectrum lines are absent.
const std::string kParNoSpectra =
    "no spectra\n"
    "1 2 1\n"
    "0 0 0\n"
    "2\n"
    "in.pdf\n"
    "1 2.0 2.5 0.0\n"
    "2, 3.0, 3.5, 1.5\n";

struct Stop {
  std::string par, message;
};

}  // namespace

TEST(VoskiraParameters, EchoWithoutSpectraShowsHeldValuesAndRegions) {
  TempDir dir;
  write_file("voskira.par", kParNoSpectra);
  write_file("in.pdf", "1.0 0 0 0 0\n1.1 0 0 0 0\n1.2 0 0 0 0\n");
  ProgramRun run = voskira();
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::string log = read_file("voskira.log");
  const std::string title = " " + std::string("no spectra") + std::string(70, ' ') + "\n";
  EXPECT_TRUE(in_order(
      log,
      {" INPUT PARAMETERS: \n \n \n", title, " \n STRUCTURAL MODEL \n", " number of phases:              ",
       " molar fractions of phases:    ", " number of atoms types:         ", " \n number of spectra:             ",
       " # scatt. & # abs. / phase:     ", " correl. absorber to spectrum:  ", " phase fractions:               ",
       " density of phases:             ", " molar fractions of atoms       ", " power of k-vector used:        ",
       " pPDFs from:    in.pdf                         \n \n # g(r) start    end      value\n"}))
      << log;
  EXPECT_EQ(count_of(log, "parameters for spectrum:"), 0);
  EXPECT_TRUE(in_order(run.screen, {" pPDFs from in.pdf", " number of regions in g(r) to be changed: 2\n"}))
      << run.screen;
  // Both region lines, blanks or commas between the values.
  EXPECT_EQ(count_of(log, "# g(r) start    end      value\n"), 1);
  const std::size_t at = log.find("# g(r) start");
  ASSERT_NE(at, std::string::npos);
  const std::vector<std::string> tail = split_lines(log.substr(at));
  ASSERT_GE(tail.size(), 4u) << log;
  EXPECT_NE(tail[1].find("2.00000"), std::string::npos) << tail[1];
  EXPECT_NE(tail[2].find("1.50000"), std::string::npos) << tail[2];
  EXPECT_EQ(tail[3], " ");
}

TEST(VoskiraParameters, RefusedFilesStopWithTheirMessage) {
  const Stop cases[] = {
      {"", "inpar: input error in line: 1 of voskira.par: no such file"},
      {"t\n4 1 1 1 1 1 1 1 1\n0\n", "inpar: input error in line: 2 of voskira.par: number of phases above 3: 4"},
      {"t\n0\n0\n", "inpar: input error in line: 2 of voskira.par: number of phases below 1: 0"},
      {"t\n1 0 0\n0\n", "inpar: input error in line: 2 of voskira.par: atom types of phase 1 below 1: 0"},
      {"t\n1 2 1\n4 1 0\n2\n", "inpar: input error in line: 3 of voskira.par: number of spectra above 3: 4"},
      {"t\n1 2 1\n-1\n2\n", "inpar: input error in line: 3 of voskira.par: number of spectra below 0: -1"},
      {"t\n2 3 1 3 1\n0\n6\nx\n", "inpar: input error in line: 4 of voskira.par: number of atom types above 5: 6"},
      {"t\n2 3 1 2 1\n0\n6\nx\n",
       "inpar: input error in line: 4 of voskira.par: inconsistent ntyp and nscat: line 2's type counts sum to 5: 6"},
      {"t\n1 2 1\n0\nx\nin.pdf\n", "inpar: input error in line: 4 of voskira.par: not a whole number: x"},
      // The pair-distribution table's name is missing.
      {"t\n1 2 1\n0\n2\n", "inpar: input error in line: 5 of voskira.par: the file ends before this line"},
      // A letter in the second region line of a file with one spectrum.
      {"t\n1 2 1\n1 1 0\n2\n2\n0\n1\n1\n0\n1\n0.1\n0.5 0.5\n0 1 2 0 d.chi\nin.pdf\n1 2 3 4\n1 x 3 4\n",
       "inpar: input error in line: 16 of voskira.par: not a number: x"},
      // Numbers that are not finite: S0^2 of the spectrum, the value of a region.
      {"t\n1 2 1\n1 1 0\n2\n2\n0\nnan\n1\n0\n1\n0.1\n0.5 0.5\n0 1 2 0 d.chi\nin.pdf\n",
       "inpar: input error in line: 7 of voskira.par: not a finite number: nan"},
      {"t\n1 2 1\n0\n2\nin.pdf\n1 2 3 4\n1 2 3 inf\n",
       "inpar: input error in line: 7 of voskira.par: not a finite number: inf"},
      {"t\n1 2 1\n0\n2\nin.pdf\n1 2 3 4\n1 2,5 3 4\n",
       "inpar: input error in line: 7 of voskira.par: decimal comma: 2,5"},
      // A region of no pPDF of the table, or one that ends before it starts, changes nothing
      // in silence; a blank line between regions keeps the lines counted as the file's.
      {"t\n1 2 1\n0\n2\nin.pdf\n1 2 3 4\n\n4 1 2 3\n",
       "inpar: input error in line: 8 of voskira.par: pPDF above the run's 3 pPDFs: 4"},
      {"t\n1 2 1\n0\n2\nin.pdf\n2 2.9 2.8 5.0\n",
       "inpar: input error in line: 6 of voskira.par: end of the region below its start: 2.8"},
      // A region that lost a value took it from the next region; the last one was dropped.
      {"t\n1 2 1\n0\n2\nin.pdf\n1 2 3\n1 2 3 4\n", "inpar: input error in line: 6 of voskira.par: only 3 of 4 numbers"},
      {"t\n1 2 1\n0\n2\nin.pdf\n1 2 3 4\n1 2\n", "inpar: input error in line: 7 of voskira.par: only 2 of 4 numbers"},
      // A line short of its values took them from the next, and every later line was read
      // one out of step: line 12 with one of the two types' fractions.
      {"t\n1 2 1\n1 1 0\n2\n2\n0\n0.9\n0.005\n0.01\n1.0\n0.0847\n0.5\n23 1 2 0 d.chi\nin.pdf\n",
       "inpar: input error in line: 12 of voskira.par: only 1 of 2 numbers"},
      // "1,5" after a whole number read as the list 1, 5.
      {"t\n1,5 1\n0\n2\nin.pdf\n", "inpar: input error in line: 2 of voskira.par: decimal comma: 1,5"},
      // Counts beyond the capacities stop before anything is held for them.
      {"t\n100000000 1 1\n0\n", "inpar: input error in line: 2 of voskira.par: number of phases above 3: 100000000"},
      {"t\n1 2000000000 1\n0\n2\n",
       "inpar: input error in line: 2 of voskira.par: the phases' atom types sum to 2000000000, above the 5 a run "
       "holds: 2000000000"},
      {"t\n2 2000000000 1 2000000000 1\n0\n2\n",
       "inpar: input error in line: 2 of voskira.par: the phases' atom types sum to 4000000000, above the 5 a run "
       "holds: 2000000000 2000000000"},
      // Columns of the spectrum file: counted from 1, the error column from 0, none beyond 999.
      {"t\n1 2 1\n1 1 0\n2\n2\n0\n1\n1\n0\n1\n0.1\n0.5 0.5\n23 1 -2 0 d.chi\nin.pdf\n",
       "inpar: input error in line: 13 of voskira.par: y column below 1: -2"},
      {"t\n1 2 1\n1 1 0\n2\n2\n0\n1\n1\n0\n1\n0.1\n0.5 0.5\n23 2000000000 2 0 d.chi\nin.pdf\n",
       "inpar: input error in line: 13 of voskira.par: x column above 999: 2000000000"},
      // A density divides; a concentration is a share.
      {"t\n1 2 1\n1 1 0\n2\n2\n0\n1\n1\n0\n1\n0\n0.5 0.5\n23 1 2 0 d.chi\nin.pdf\n",
       "inpar: input error in line: 11 of voskira.par: density of phase 1 0 or below: 0"},
      {"t\n1 2 1\n1 1 0\n2\n2\n0\n1\n1\n0\n1\n0.1\n1.5 0.5\n23 1 2 0 d.chi\nin.pdf\n",
       "inpar: input error in line: 12 of voskira.par: molar fraction of type 1 above 1: 1.5"},
      {"t\n1 2 1\n1 1 0\n2\n2\n0\n1\n1\n0\n1\n0.1\n0.5 0.5\n-1 1 2 0 d.chi\nin.pdf\n",
       "inpar: input error in line: 13 of voskira.par: header lines below 0: -1"},
      // A quote left open runs to the end of the file: an input error of the line it is on,
      // not the end of the regions.
      {"t\n1 '2 1\n0\n2\nin.pdf\n", "inpar: input error in line: 2 of voskira.par: a quote left open: '2"},
      {"t\n1 2 1\n0\n2\n'in.pdf\n1 2 3 4\n",
       "inpar: input error in line: 5 of voskira.par: a quote left open: 'in.pdf"},
      {"t\n1 2 1\n0\n2\nin.pdf\n1 2 3 4\n1 2 '3 4\n1 2 3 4\n",
       "inpar: input error in line: 7 of voskira.par: a quote left open: '3"},
      {"t\n1 2 1\n1 1 0\n2\n2\n0\n1\n1\n0\n1\n0.1\n0.5 0.5\n0 1 2 0 'd.chi\nin.pdf\n",
       "inpar: input error in line: 13 of voskira.par: a quote left open: 'd.chi"},
  };
  for (const Stop& c : cases) {
    TempDir dir;
    if (!c.par.empty()) write_file("voskira.par", c.par);
    write_file("voskira.log", "earlier log\n");
    ProgramRun run = voskira();
    EXPECT_NE(run.status, 0) << c.par;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << c.par << "\n" << run.screen;
    // A run that stops leaves the log of the run before it.
    EXPECT_EQ(read_file("voskira.log"), "earlier log\n") << c.par;
  }
}

TEST(VoskiraParameters, NoRegionBeyondTheHundredth) {
  TempDir dir;
  std::string par = kParNoSpectra;
  for (int k = 0; k < 99; ++k) par += "1 0 1 0\n";
  write_file("voskira.par", par);
  ProgramRun run = voskira();
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.screen.find(" inpar: # regions in g(r) > 100\n"), std::string::npos) << run.screen;
}

namespace {

// A table of n rows from r = 1.0 in steps of 0.1: per pPDF g = 10 r + k, cn = 100 + row.
std::string pdf_table(int rows, int npdf) {
  std::string t;
  for (int i = 0; i < rows; ++i) {
    const float r = 1.0f + 0.1f * static_cast<float>(i);
    t += common::g13(r) + " ";
    for (int k = 0; k < npdf; ++k)
      t += common::g13(10.0f * r + static_cast<float>(k)) + " " + common::g13(100 + i) + " ";
    t += "\n";
  }
  return t;
}

using example_files::numbers;

}  // namespace

// A single value written with a decimal comma would read as its integer part; numbers
// beyond a line's items are values the run does not read, shown on both channels.
TEST(VoskiraParameters, DecimalCommaStopsAndSurplusNumbersAreWarnedOf) {
  const std::string one_spectrum = "t\n1 2 1\n1 1 0\n2\n2\n0\n1\n1\n0\n1\n0.1\n0.5 0.5\n0 1 2 0 d.chi\nin.pdf\n";
  auto with_line = [](std::string par, int line, const std::string& text) {
    std::size_t at = 0;
    for (int k = 1; k < line; ++k) at = par.find('\n', at) + 1;
    return par.replace(at, par.find('\n', at) - at, text);
  };
  const Stop stops[] = {
      {with_line(one_spectrum, 5, "2,5"), "inpar: input error in line: 5 of voskira.par: decimal comma: 2,5"},
      {with_line(one_spectrum, 11, "0,1"), "inpar: input error in line: 11 of voskira.par: decimal comma: 0,1"},
  };
  for (const Stop& c : stops) {
    TempDir dir;
    write_file("voskira.par", c.par);
    write_file("voskira.log", "earlier log\n");
    ProgramRun run = voskira();
    EXPECT_NE(run.status, 0) << c.par;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << c.par << "\n" << run.screen;
    EXPECT_EQ(read_file("voskira.log"), "earlier log\n") << c.par;
  }
  struct Warned {
    std::string par;
    int line;  // 0: no warning
  } warned[] = {
      {with_line(kParNoSpectra, 4, "2 2"), 4},
      {with_line(kParNoSpectra, 2, "1 2 1 3"), 2},
      {with_line(one_spectrum, 13, "0 1 2 0 d.chi 7"), 13},
      // Words after the values are a comment; without spectra line 3 may hold a 0 per type,
      // and a spectrum number there is none the run reads.
      {with_line(with_line(kParNoSpectra, 4, "2  types, 2 of them"), 3, "0 0 0"), 0},
      {with_line(kParNoSpectra, 3, "0 9 9"), 3},
  };
  for (const Warned& c : warned) {
    TempDir dir;
    write_file("voskira.par", c.par);
    write_file("in.pdf", pdf_table(21, 2));
    ProgramRun run = voskira();
    const std::string w = " WARNING: more items than read in line: " + common::fmt_i(c.line, 12) + " of voskira.par\n";
    EXPECT_EQ(count_of(run.screen, " WARNING: more items"), c.line ? 1 : 0) << c.par << run.screen;
    if (c.line == 0) continue;
    EXPECT_NE(run.screen.find(w), std::string::npos) << c.par << run.screen;
    // The spectrum's run stops (it has no data file) and keeps no log.
    if (run.status == 0) {
      EXPECT_TRUE(in_order(read_file("voskira.log"), {w, " STRUCTURAL MODEL"})) << c.par;
    }
  }
}

TEST(VoskiraRun, WithoutSpectraTheEditedTableIsWrittenAndNothingElse) {
  TempDir dir;
  // Phase of two types, type 1 the absorber: pPDFs 1 (1-1) and 2 (1-2) are listed, 3 (2-2) not.
  write_file("voskira.par",
             "t\n1 2 1\n0 0 0\n2\nrmc.pdf\n"
             "1 2.0 2.5 0.0\n"                 // both limits inclusive
             "2 1.5 1.7 7.0\n2 1.7 1.9 8.0\n"  // the later of two overlapping regions wins at 1.7
             "3 1.0 3.0 5.0\n");               // no absorber in pPDF 3: nothing
  write_file("rmc.pdf", pdf_table(21, 2));
  ProgramRun run = voskira();
  EXPECT_EQ(run.status, 0) << run.screen;
  const auto in = numbers("rmc.pdf"), out = numbers("rmc.pdf.sim");
  ASSERT_EQ(out.size(), 21u);
  for (const std::string& line : read_lines("rmc.pdf.sim")) EXPECT_EQ(line.size(), 5u * 14u) << line;
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i].size(), 5u);
    const double r = in[i][0];
    double g1 = in[i][1], g2 = in[i][3];
    if (r >= 2.0 - 1e-6 && r <= 2.5 + 1e-6) g1 = 0.0;
    if (r >= 1.5 - 1e-6 && r < 1.7 - 1e-6) g2 = 7.0;
    if (r >= 1.7 - 1e-6 && r <= 1.9 + 1e-6) g2 = 8.0;
    EXPECT_EQ(out[i][0], r);
    EXPECT_NEAR(out[i][1], g1, 1e-4) << "r " << r;
    EXPECT_NEAR(out[i][3], g2, 1e-4) << "r " << r;
    // Running coordination numbers pass unchanged, also on edited rows.
    EXPECT_EQ(out[i][2], in[i][2]);
    EXPECT_EQ(out[i][4], in[i][4]);
  }
  const std::string log = read_file("voskira.log");
  EXPECT_NE(log.find(" output modified pdf to rmc.pdf.sim\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(" EXAFS \n"), std::string::npos) << log;
  EXPECT_EQ(log.find(" EXAFS\n"), std::string::npos) << log;
  EXPECT_NE(run.screen.find(" number of bins           21\n"), std::string::npos) << run.screen;
}

TEST(VoskiraRun, TablesItCannotUseStopTheRun) {
  struct Case {
    std::string table, message;
  };
  const Case cases[] = {
      {pdf_table(5001, 2), "number of bins exceeds physical storage: "},
      {"", "needs at least two rows, it holds 0"},
      // No table at all: the run says which file is missing.
      {"<none>", " voskira: no such file: rmc.pdf\n"},
      {pdf_table(1, 2), "needs at least two rows, it holds 1"},
      {pdf_table(3, 2) + "1.3 x 1 2 3\n", "pair-distribution table not read: rmc.pdf"},
      {pdf_table(3, 2) + "1.3 1 2 nan 3\n",
       "inpdf: input error in row           4 of rmc.pdf (line           4): not a finite number: nan"},
      {pdf_table(3, 2) + "1.3 x 1 2 3\n",
       " inpdf: input error in row           4 of rmc.pdf (line           4): not a number: x\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("voskira.par", "t\n1 2 1\n0 0 0\n2\nrmc.pdf\n");
    if (c.table != "<none>") write_file("rmc.pdf", c.table);
    ProgramRun run = voskira();
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    EXPECT_FALSE(std::filesystem::exists("rmc.pdf.sim"));
  }
  // The bin-count stop: one log record and one terminal line, each with its own head.
  TempDir dir;
  write_file("voskira.par", "t\n1 2 1\n0 0 0\n2\nrmc.pdf\n");
  write_file("rmc.pdf", pdf_table(5001, 2));
  ProgramRun run = voskira();
  const std::string counts = common::fmt_i(5001, 12) + " > " + common::fmt_i(5000, 12) + "\n";
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find("\n error: number of bins exceeds physical storage: " + counts), std::string::npos)
      << run.screen;
  EXPECT_EQ(count_of(run.screen, "number of bins exceeds"), 1) << run.screen;
  EXPECT_FALSE(std::filesystem::exists("voskira.log"));
}

// The edited regions and the bins are placed by r: a row whose r does not rise above the
// row before (equal or falling) is named and nothing is written.
TEST(VoskiraRun, ATableWhoseRDoesNotRiseIsRefusedNamingTheRow) {
  for (const char* row : {"1.2 1 2 3 4\n", "1.15 1 2 3 4\n"}) {
    TempDir dir;
    write_file("voskira.par", "t\n1 2 1\n0 0 0\n2\nrmc.pdf\n");
    write_file("rmc.pdf", pdf_table(3, 2) + row + pdf_table(6, 2).substr(pdf_table(5, 2).size()));
    ProgramRun run = voskira();
    EXPECT_NE(run.status, 0);
    const std::string line = " inpdf: input error in row" + common::fmt_i(4, 12) + " of rmc.pdf: r does not rise\n";
    EXPECT_NE(run.screen.find(line), std::string::npos) << run.screen;
    EXPECT_FALSE(std::filesystem::exists("voskira.log"));
    EXPECT_FALSE(std::filesystem::exists("rmc.pdf.sim"));
  }
}

// A stray quote early in a large table: the rest of the table is read once, the row is
// named, and nothing is written.
TEST(VoskiraRun, StrayQuoteInALargeTableIsAnInputErrorOfItsRow) {
  TempDir dir;
  write_file("voskira.par", "t\n1 2 1\n0 0 0\n2\nrmc.pdf\n");
  write_file("rmc.pdf", pdf_table(2, 2) + "1.2 '12.0 102 13.0 102\n" + pdf_table(96000, 2));
  ProgramRun run = voskira();
  EXPECT_EQ(run.status, 1);
  const std::string row = " inpdf: input error in row" + common::fmt_i(3, 12) + " of rmc.pdf (line" +
                          common::fmt_i(3, 12) + "): a quote left open: '12.0\n";
  EXPECT_NE(run.screen.find(row), std::string::npos) << run.screen.substr(0, 2000);
  EXPECT_FALSE(std::filesystem::exists("voskira.log"));
  EXPECT_FALSE(std::filesystem::exists("rmc.pdf.sim"));
}

// Reads that run over many lines take each line once: 100,000 blank lines after the last
// region and the table's last row end them, and a last region or row cut short before
// them is refused naming its line (both were dropped).
TEST(VoskiraRun, ReadsOverManyBlankLinesEndAtTheEndOfTheFile) {
  TempDir dir;
  const std::string blanks(100000, '\n');
  write_file("voskira.par", "t\n1 2 1\n0 0 0\n2\nrmc.pdf\n1 2.0 2.5 0.0\n" + blanks);
  write_file("rmc.pdf", pdf_table(21, 2) + blanks);
  ProgramRun run = voskira();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" number of regions in g(r) to be changed: 1\n"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find(" number of bins           21\n"), std::string::npos) << run.screen;
  EXPECT_EQ(numbers("rmc.pdf.sim").size(), 21u);
  write_file("rmc.pdf", pdf_table(21, 2) + "3.1 1 2\n" + blanks);
  run = voskira();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(" inpdf: input error in row" + common::fmt_i(22, 12) + " of rmc.pdf (line" +
                            common::fmt_i(22, 12) + "): only 3 of 5 numbers\n"),
            std::string::npos)
      << run.screen.substr(0, 2000);
  write_file("voskira.par", "t\n1 2 1\n0 0 0\n2\nrmc.pdf\n1 2.0 2.5 0.0\n1 2.0\n" + blanks);
  run = voskira();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(" inpar: input error in line: 7 of voskira.par: only 2 of 4 numbers\n"), std::string::npos)
      << run.screen.substr(0, 2000);
}

namespace {

// Copper as one phase of two types, type 1 the absorber of spectrum 1; g of 1-1 a peak
// at the first-shell distance.
void full_run_inputs(const std::string& spectrum_line, const std::string& kpow, const std::string& e0,
                     const std::string& errmod) {
  write_file("voskira.par", "cu\n1 2 1\n1 1 0\n2\n" + kpow + "\n" + e0 + "\n0.9\n0.005\n" + errmod +
                                "\n1.0\n0.0847\n0.5 0.5\n" + spectrum_line + "\nrmc.pdf\n");
  std::string t;
  for (int i = 0; i < 81; ++i) {
    const float r = 1.0f + 0.05f * static_cast<float>(i);
    const float g = std::exp(-(r - 2.55f) * (r - 2.55f) / 0.02f) * 10.0f;
    t += common::g13(r) + " " + common::g13(g) + " " + common::g13(0) + " " + common::g13(1.0f) + " " + common::g13(0) +
         " \n";
  }
  write_file("rmc.pdf", t);
  std::string d = "# k chi err\n";
  for (int i = 0; i < 19; ++i) {
    const float k = 3.0f + 0.5f * static_cast<float>(i);
    d += common::g13(k) + " " + common::g13(0.05f * std::sin(5.1f * k) / k) + " " + common::g13(0.01f * k) + "\n";
  }
  write_file("d.chi", d);
  copy_in("tests/rmc/fixtures/feff0001.dat");
  write_file("rmc.the.1", " 1  feff0001.dat\n");
}

double log_value(const std::string& log, const std::string& label) {
  const std::size_t at = log.find(label);
  if (at == std::string::npos) return -1.0;
  return std::stod(log.substr(at + label.size()));
}

}  // namespace

TEST(VoskiraParameters, EchoOfOneSpectrum) {
  TempDir dir;
  // A run that ends well: its log is the one kept.
  full_run_inputs("1 1 2 0 d.chi", "2.0", "0.0", "1.0");
  std::filesystem::rename("d.chi", "my data.chi");
  std::filesystem::rename("rmc.pdf", "in.pdf");
  write_file("voskira.par",
             "one spectrum\n1 2 1\n1 1 0\n2\n2.0\n-1.5\n0.9\n-1\n0.5\n1.0\n0.085\n0.25 0.75\n"
             "1 1 2 0 'my data.chi'\nin.pdf\n");
  ProgramRun run = voskira();
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::string log = read_file("voskira.log");
  auto real = [](const char* label, double v) { return std::string(" ") + label + common::fmt_g(v, 15, 6) + "\n"; };
  EXPECT_TRUE(in_order(
      log, {" \n parameters for spectrum:       " + common::fmt_i(1, 12) + "\n",
            real("e0 shift / eV :                ", -1.5), real("amplitude reduction factor s02:", 0.9),
            real("DW-factor (-#:pdf,+#feff):     ", -1.0), real("error mode used:               ", 0.5),
            " experimental file(s) exafs:    my data.chi" + std::string(20, ' ') + "\n", " pPDFs from:    in.pdf"}))
      << log;
}

TEST(VoskiraRun, SpectrumTableAgreesWithItsChiSquareAndR) {
  TempDir dir;
  full_run_inputs("1 1 2 0 d.chi", "2.0", "0.0", "1.0");
  ProgramRun run = voskira();
  ASSERT_EQ(run.status, 0) << run.screen;
  const auto rows = numbers("rmc.spe.sim.1");
  ASSERT_EQ(rows.size(), 19u);
  double dsq = 0, d2 = 0, dabs = 0, d1 = 0, model = 0;
  for (const auto& v : rows) {
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[2], v[3]);
    EXPECT_EQ(v[2], v[4]);
    EXPECT_NEAR(v[5], v[1] - v[2], 1e-5 * (std::abs(v[1]) + std::abs(v[2])) + 1e-9);
    EXPECT_EQ(v[6], 1.0);
    dsq += (v[1] - v[2]) * (v[1] - v[2]);
    d2 += v[1] * v[1];
    dabs += std::abs(v[1] - v[2]);
    d1 += std::abs(v[1]);
    model += std::abs(v[2]);
  }
  EXPECT_GT(model, 0.0);  // the absorber's first shell gives a spectrum
  const std::string log = read_file("voskira.log");
  EXPECT_NEAR(log_value(log, " final R [%]: "), 100.0 * dabs / d1, 1e-3 * 100.0 * dabs / d1) << log;
  EXPECT_NEAR(log_value(log, " initial chisq: "), dsq / d2, 1e-3 * dsq / d2) << log;
  EXPECT_TRUE(in_order(run.screen, {" exafs kernels\n", " calculate initial spectrum\n", " calculate initial chisq ",
                                    " output simulated spectra\n"}))
      << run.screen;
}

TEST(VoskiraRun, SpectrumPreparationShiftsWeightsAndGivesErrors) {
  const double c = 0.5123150;
  struct Case {
    std::string kpow, e0, errmod;
    std::size_t kept;
  };
  const Case cases[] = {
      {"2.0", "0.0", "0.5", 19}, {"3.0", "0.0", "-1", 19},  {"0.0", "0.0", "-1", 19},
      {"1.0", "0.0", "0", 19},   {"2.0", "-50.0", "1", 17},
  };
  for (const Case& cs : cases) {
    TempDir dir;
    full_run_inputs("1 1 2 3 d.chi", cs.kpow, cs.e0, cs.errmod);
    ProgramRun run = voskira();
    ASSERT_EQ(run.status, 0) << run.screen;
    const auto rows = numbers("rmc.spe.sim.1");
    ASSERT_EQ(rows.size(), cs.kept) << cs.e0;
    const double kpow = std::stod(cs.kpow), e0 = std::stod(cs.e0), errmod = std::stod(cs.errmod);
    // The points dropped by the shift are the first ones: k^2/c^2 + e0 <= 0.
    const std::size_t first = 19 - cs.kept;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const double k0 = 3.0 + 0.5 * static_cast<double>(i + first);
      const double k = c * std::sqrt(k0 * k0 / (c * c) + e0);
      const double chi = 0.05 * std::sin(5.1 * k0) / k0 * std::pow(k, kpow);
      const double err = errmod > 0 ? errmod : errmod == 0 ? 1.0 : 0.01 * k0 * std::pow(k, kpow);
      EXPECT_NEAR(rows[i][0], k, 1e-5 * k) << cs.e0;
      EXPECT_NEAR(rows[i][1], chi, 1e-4 * std::abs(chi) + 1e-9) << cs.kpow;
      EXPECT_NEAR(rows[i][6], err, 1e-4 * err) << cs.errmod;
    }
    const std::string log = read_file("voskira.log");
    EXPECT_EQ(log.find(" shift experimental k-scale by ") != std::string::npos, e0 != 0.0);
    if (errmod == 0) {
      EXPECT_EQ(log_value(log, " initial chisq: "), 0.0) << log;
    }
  }
}

// Twelve atoms at the first-shell distance of feff0001.dat in one bin of a thin medium,
// against data that are the textbook single-scattering chi(k) of the same FEFF columns:
//   chi(k) = N S0^2 q |f| / (k R^2) exp(-2R/lambda) sin(2kR + 2delta_c + phi),
// read at the FEFF rows. Whatever the k power, the computed spectrum must carry the same
// weight as the data; the bound is FEFF's reference disorder, as in the kernel tests.
TEST(VoskiraRun, ModelCarriesTheWeightOfTheDataForEveryKPower) {
  const auto rows = rmc_test::feff_rows(rmc_test::fixture("feff0001.dat"));
  const double pi = 3.14159265358979, R = 2.5478, dr = 0.05, rho = 1e-6, n = 12.0, s02 = 0.9, s0 = 0.005;
  std::string data = "# k chi\n", table;
  std::vector<const rmc_test::FeffRow*> at;
  for (const auto& f : rows)
    if (f.k >= 3.0 && f.k <= 19.0) {
      at.push_back(&f);
      const double chi = n * s02 * f.red * f.mag / (f.k * R * R) * std::exp(-2.0 * R / f.lambda) *
                         std::sin(2.0 * f.k * R + f.cphase + f.phase);
      char line[64];
      std::snprintf(line, sizeof line, "%.4f %.9e\n", f.k, chi);
      data += line;
    }
  for (int i = 0; i < 20; ++i) {
    const double g = i == 10 ? n / (4.0 * pi * rho * R * R * dr) : 0.0;
    char line[80];
    std::snprintf(line, sizeof line, "%.4f %.9e 0\n", R + (i - 10) * dr, g);
    table += line;
  }
  for (int kpow = 0; kpow <= 3; ++kpow) {
    TempDir dir;
    write_file("voskira.par", "one shell\n1 1 1\n1 1\n1\n" + std::to_string(kpow) +
                                  "\n0.0\n0.9\n0.0\n1.0\n1.0\n1e-6\n1.0\n1 1 2 0 d.chi\nrmc.pdf\n");
    write_file("d.chi", data);
    write_file("rmc.pdf", table);
    copy_in("tests/rmc/fixtures/feff0001.dat");
    write_file("rmc.the.1", " 1  feff0001.dat\n");
    ProgramRun run = voskira();
    ASSERT_EQ(run.status, 0) << run.screen;
    const auto out = numbers("rmc.spe.sim.1");
    ASSERT_EQ(out.size(), at.size());
    for (std::size_t j = 0; j < at.size(); ++j) {
      const auto& f = *at[j];
      const double env = n * s02 * f.red * f.mag / (f.k * R * R) * std::exp(-2.0 * R / f.lambda) * std::pow(f.k, kpow);
      const double corr = std::fabs(1.0 - std::exp(-2.0 * s0 * (f.p * f.p - 1.0 / (f.lambda * f.lambda) - f.k * f.k))) +
                          4.0 * s0 * f.p / f.lambda;
      EXPECT_NEAR(out[j][1], out[j][2], env * (corr + 2e-4)) << "k power " << kpow << " k " << f.k;
    }
    EXPECT_LT(log_value(read_file("voskira.log"), " final R [%]: "), 5.0) << "k power " << kpow;
  }
}

TEST(VoskiraRun, SpectrumWithoutPointsLeftStops) {
  TempDir dir;
  full_run_inputs("1 1 2 3 d.chi", "2.0", "-1000.0", "1");
  ProgramRun run = voskira();
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.screen.find(" ERROR: no experimental data found \n"), std::string::npos) << run.screen;
  EXPECT_FALSE(std::filesystem::exists("voskira.log"));
}

// Spectrum and FEFF input that cannot give a model: the run stops and the spectrum table of
// an earlier run stays. A path list that is missing or empty would leave the model zeros.
TEST(VoskiraRun, SpectrumOrFeffInputMissingStopsAndLeavesTheSpectrumTable) {
  const struct {
    std::string spectrum, list, message;
  } cases[] = {
      {"1 1 2 0 none.chi", " 1  feff0001.dat\n",
       " inexp error: open file error none.chi (no such file), named in line 13 of voskira.par\n"},
      {"1 1 2 0 d.chi", "none", " ERROR: FEFF path list rmc.the.1 not found\n"},
      {"1 1 2 0 d.chi", "", " ERROR: FEFF path list rmc.the.1 names no FEFF path file\n"},
      {"1 1 2 0 d.chi", " \n\n", " ff2chi: input error in line:            1 of rmc.the.1: a blank line\n"},
      {"1 1 2 0 d.chi", " 1  feff0009.dat\n", " ERROR: no theoretical data found feff0009.dat\n"},
      {"1 1 2 0 d.chi", " 1  feff0001.dat\n'1  feff0001.dat\n",
       " ff2chi: input error in line:            2 of rmc.the.1: not a whole number: '1\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    full_run_inputs(c.spectrum, "2.0", "0.0", "1.0");
    std::filesystem::remove("rmc.the.1");
    if (c.list != "none") write_file("rmc.the.1", c.list);
    write_file("rmc.spe.sim.1", "earlier\n");
    ProgramRun run = voskira();
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    EXPECT_FALSE(std::filesystem::exists("voskira.log")) << c.message;
    EXPECT_EQ(read_file("rmc.spe.sim.1"), "earlier\n") << c.message;
    EXPECT_FALSE(std::filesystem::exists("rmc.the.1") && c.list == "none");
  }
}

// A FEFF row that gives no finite model (a mean free path of 1e-3 A damps the path to 0
// and every spectrum was NaN) is refused by its row, after rmc.pdf.sim is made: neither
// output is replaced, the edited table included.
TEST(VoskiraRun, FeffRowWithoutAFiniteModelStopsBeforeAnyOutputIsReplaced) {
  TempDir dir;
  full_run_inputs("1 1 2 0 d.chi", "2.0", "0.0", "1.0");
  std::string feff = read_file("feff0001.dat");
  feff.replace(feff.find("6.9979E+00", feff.find("\n  5.000 ")), 10, "1.0000E-03");
  write_file("feff0001.dat", feff);
  write_file("rmc.pdf.sim", "earlier\n");
  write_file("rmc.spe.sim.1", "earlier\n");
  ProgramRun run = voskira();
  EXPECT_EQ(run.status, 1);
  const std::string message =
      " ERROR while reading theoretical data file feff0001.dat: k-table row          36: gives a "
      "model that is not finite (magnitude 0.591870, mean free path 0.100000E-02)\n";
  EXPECT_NE(run.screen.find(message), std::string::npos) << run.screen;
  EXPECT_FALSE(std::filesystem::exists("voskira.log"));
  EXPECT_EQ(read_file("rmc.pdf.sim"), "earlier\n");
  EXPECT_EQ(read_file("rmc.spe.sim.1"), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists("rmc.pdf.sim.part"));
}

// A table reached through a symbolic link that loops is an open error, not an abort.
TEST(VoskiraRun, TableBehindALinkThatLoopsIsAnOpenError) {
  TempDir dir;
  full_run_inputs("1 1 2 0 d.chi", "2.0", "0.0", "1.0");
  std::filesystem::remove("rmc.pdf");
  std::filesystem::create_symlink("rmc.pdf", "rmc.pdf");
  ProgramRun run = voskira();
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_NE(run.screen.find(" inpdf: open file error          40 (a symbolic link or a loop of them) rmc.pdf\n"),
            std::string::npos)
      << run.screen;
  EXPECT_NE(run.screen.find(" voskira: pair-distribution table not read: rmc.pdf\n"), std::string::npos) << run.screen;
}

// Fractions, concentrations or data that leave a weight or the chi-square factor without
// a value: a stop, or a share of 0 with a warning, never NaN or infinity in a file.
TEST(VoskiraRun, WeightsAndChiSquareFactorWithoutAValue) {
  const struct {
    std::size_t line;  // of voskira.par, counted from 0, or 99 for the data
    std::string text, message;
    bool stops;
  } cases[] = {
      {9, "0", " inpar: input error in line: 10 of voskira.par: sum of the phase fractions 0 or below: 0\n", true},
      // An error mode whose square takes the chi-square factor beyond 4-byte reals.
      {8, "1e-30",
       " voskira: spectrum 1 has no chi-square factor: line 9 of voskira.par: error mode of spectrum 1 too small for "
       "its data (m^2 times the sum of the squares of its data underflows): 1e-30\n",
       true},
      {11, "0 0.5", " WARNING: the absorber types of phase           1 on spectrum           1 have concentration 0",
       false},
      {99, "", " voskira: spectrum 1 has no chi-square factor: its data are all 0\n", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    full_run_inputs("1 1 2 0 d.chi", "2.0", "0.0", "1.0");
    auto par = read_lines("voskira.par");
    if (c.line < par.size()) par[c.line] = c.text;
    std::string text;
    for (const auto& l : par) text += l + "\n";
    write_file("voskira.par", text);
    if (c.line == 99) write_file("d.chi", "# k chi\n3.0 0.0\n3.5 0.0\n4.0 0.0\n");
    write_file("rmc.spe.sim.1", "earlier\n");
    ProgramRun run = voskira();
    EXPECT_EQ(run.status, c.stops ? 1 : 0) << c.message;
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    // A run that stops keeps no log of its own.
    EXPECT_EQ(std::filesystem::exists("voskira.log"), !c.stops) << c.message;
    if (!c.stops) {
      EXPECT_NE(read_file("voskira.log").find(c.message), std::string::npos) << c.message;
    }
    const std::string table = read_file("rmc.spe.sim.1");
    if (c.stops) {
      EXPECT_EQ(table, "earlier\n") << c.message;
    }
    for (const std::string& file : {table, read_file("voskira.log")}) {
      EXPECT_EQ(file.find("NaN"), std::string::npos) << c.message;
      EXPECT_EQ(file.find("Infinity"), std::string::npos) << c.message;
    }
  }
}

TEST(VoskiraRun, TwoPhasesListOnlyThePairsWithAnAbsorber) {
  TempDir dir;
  // Phase 1: types 1-3, type 1 the absorber: pPDFs 1, 2, 3 listed, 4-6 not. Phase 2:
  // types 4-5, both absorbers: 7, 8, 9. The table's six column pairs are 1, 2, 3, 7, 8, 9.
  write_file("voskira.par", "t\n2 3 1 2 2\n0\n5\nrmc.pdf\n7 1.0 1.1 -1.0\n4 1.0 3.0 -2.0\n9 1.2 1.2 -3.0\n");
  write_file("rmc.pdf", pdf_table(5, 6));
  ProgramRun run = voskira();
  ASSERT_EQ(run.status, 0) << run.screen;
  const auto in = numbers("rmc.pdf"), out = numbers("rmc.pdf.sim");
  ASSERT_EQ(out.size(), 5u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i].size(), 13u);
    for (std::size_t c = 0; c < 13; ++c) {
      double want = in[i][c];
      if (c == 7 && i <= 1) want = -1.0;   // pPDF 7 is the fourth pair
      if (c == 11 && i == 2) want = -3.0;  // pPDF 9 the sixth
      EXPECT_NEAR(out[i][c], want, 1e-4) << "row " << i << " column " << c;
    }
  }
  const std::string log = read_file("voskira.log");
  EXPECT_EQ(count_of(log, " # of pPDFs to compute (EXAFS): " + common::fmt_i(6, 12) + "\n"), 2) << log;
  EXPECT_EQ(log.find("NaN"), std::string::npos) << log;
  EXPECT_EQ(log.find("nan"), std::string::npos) << log;
}

TEST(VoskiraRun, AbsorbersThatDisagreeWithTheirCountsAreRefused) {
  const Stop cases[] = {
      // Type 2 has a spectrum but the phase has one absorber type.
      {"t\n1 2 1\n1 1 1\n2\n",
       "inpar: input error in line: 3 of voskira.par: type 2 is no absorber (line 2: the first 1 types of phase 1 "
       "absorb), its spectrum is 0, not: 1"},
      // More absorber types than types.
      {"t\n1 2 3\n0\n2\n",
       "inpar: input error in line: 2 of voskira.par: absorber types of phase 1 above its 2 atom types: 3"},
      // A spectrum number beyond the spectra.
      {"t\n1 2 1\n1 2 0\n2\n",
       "inpar: input error in line: 3 of voskira.par: spectrum of type 1 above the 1 spectra: 2"},
  };
  for (const Stop& c : cases) {
    TempDir dir;
    const bool spectra = c.par.find("\n0\n") == std::string::npos;
    write_file("voskira.par", c.par + (spectra ? "2\n0\n1\n1\n1\n1\n0.1\n0.5 0.5\n0 1 2 0 d.chi\n" : "") + "rmc.pdf\n");
    ProgramRun run = voskira();
    EXPECT_NE(run.status, 0) << c.par;
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << c.par << run.screen;
  }
}

TEST(VoskiraRun, PhaseWeightOfAnAbsorberAloneOnItsSpectrumIsOne) {
  // Two one-type phases with fractions 3 : 7, the same FEFF path, density and share, so
  // each absorber's spectrum is the one of its pair distribution. Fed by both absorbers,
  // spectrum 1 is 0.3 of the first one's plus 0.7 of the second's; fed by the first alone,
  // it is the first one's (weight 1). The second distribution is 0: its spectrum is the
  // part from beyond the table alone, the same as for a first distribution that is 0.
  auto model = [](const std::string& phases, const std::string& lspec, bool peak) {
    TempDir dir;
    full_run_inputs("1 1 2 0 d.chi", "2.0", "0.0", "1.0");
    write_file("voskira.par", "two\n" + phases + "\n" + lspec +
                                  "\n2\n2.0\n0.0\n0.9\n0.005\n1.0\n3 7\n0.0847 0.0847\n1 1\n1 1 2 0 d.chi\nrmc.pdf\n");
    std::string t;
    for (int i = 0; i < 81; ++i) {
      const float r = 1.0f + 0.05f * static_cast<float>(i);
      const float g = peak ? std::exp(-(r - 2.55f) * (r - 2.55f) / 0.02f) * 10.0f : 0.0f;
      t += common::g13(r) + " " + common::g13(g) + " " + common::g13(0) + " " + common::g13(0) + " " + common::g13(0) +
           " \n";
    }
    write_file("rmc.pdf", t);
    write_file("rmc.the.2", " 2  feff0001.dat\n");
    ProgramRun run = voskira();
    EXPECT_EQ(run.status, 0) << run.screen;
    std::vector<double> sim;
    for (const auto& v : numbers("rmc.spe.sim.1")) sim.push_back(v.size() > 2 ? v[2] : 0.0);
    return sim;
  };
  const std::vector<double> both = model("2 1 1 1 1", "1 1 1", true), alone = model("2 1 1 1 0", "1 1 0", true),
                            tail = model("2 1 1 1 0", "1 1 0", false);
  ASSERT_EQ(both.size(), 19u);
  ASSERT_EQ(alone.size(), 19u);
  ASSERT_EQ(tail.size(), 19u);
  double scale = 0;
  for (double v : alone) scale = std::max(scale, std::abs(v));
  ASSERT_GT(scale, 0.0);
  for (std::size_t i = 0; i < both.size(); ++i) EXPECT_NEAR(both[i], 0.3 * alone[i] + 0.7 * tail[i], 1e-4 * scale) << i;
}

TEST(VoskiraRun, LogThatCannotBeOpenedStopsAtOnce) {
  TempDir dir;
  std::filesystem::create_directory("voskira.log");
  write_file("voskira.par", kParNoSpectra);
  write_file("in.pdf", pdf_table(3, 2));
  ProgramRun run = voskira();
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.screen, " voskira: open file error          21 (is a directory) voskira.log\n");
  EXPECT_FALSE(std::filesystem::exists("rmc.pdf.sim"));
}

TEST(VoskiraRun, HeadingLinesOnTheTerminalAndInTheLog) {
  TempDir dir;
  write_file("voskira.par", kParNoSpectra);
  write_file("in.pdf", pdf_table(3, 2));
  ProgramRun run = voskira();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(run.screen.rfind(" VOSKIRA 09/03/25zv ", 0), 0u) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {" PID ", "\n \n open log book\n",
                                    " Be AWARE that this procedure does NOT conserve \n  number density of atoms \n \n",
                                    " pPDFs from in.pdf", " in.pdf", " input parameters\n", " phase number ",
                                    " number of partial pair distribution functions (pPDFs): ",
                                    " # of pPDFs to compute (EXAFS): ", " number of bins ", " output modified pdf\n"}))
      << run.screen;
  const std::string log = read_file("voskira.log");
  EXPECT_EQ(log.rfind(" VOSKIRA 09/03/25zv ", 0), 0u) << log;
  EXPECT_TRUE(in_order(log, {"\n \n PID: ",
                             "\n \n \n Be AWARE that this procedure does NOT conserve \n"
                             "  number density of atoms and \n  integration of pPDFs is not updated\n \n"
                             " INPUT PARAMETERS: \n \n",
                             " \n START COMPUTATION: \n \n", " \n \n INPUT EXAFS DATA\n", " \n Initialize pPDFs\n \n",
                             " total number of pPDFs: ", " total number of absorbers: ", " INPDF in.pdf"}))
      << log;
}

// The example of examples/tools/voskira as it stands: PLOVEN's fitted Cu table with the
// region of its last parameter line set to 0.
TEST(VoskiraExample, FittedCopperTableWithoutItsFirstShell) {
  TempDir dir;
  example_files::copy_folder("examples/tools/voskira");
  const auto par = read_lines("voskira.par");
  std::istringstream region(par.back()), spectrum(par.at(12));
  int ipdf = 0, headers = 0;
  double from = 0, to = 0, value = -1;
  region >> ipdf >> from >> to >> value;
  ASSERT_EQ(ipdf, 1);
  spectrum >> headers;
  ProgramRun run = voskira();
  ASSERT_EQ(run.status, 0) << run.screen;
  const auto in = numbers("rmc.pdf"), out = numbers("rmc.pdf.sim");
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool edited = from <= in[i][0] && in[i][0] <= to;
    EXPECT_EQ(out[i][1], edited ? value : in[i][1]) << in[i][0];
    EXPECT_EQ(out[i][2], in[i][2]);
  }
  // One row per measured point, and a model that has lost the data's first shell.
  EXPECT_EQ(numbers("rmc.spe.sim.1").size(), read_lines("cu_metal_rt.xdi.chi").size() - headers);
  EXPECT_GT(log_value(read_file("voskira.log"), " final R [%]: "), 80.0);
}

// VOSKIRA run as a program: its parameter file, the edited pair-distribution table and
// the spectra computed from it, and the input it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/e2e.h"

using namespace testing_support;

namespace {

ProgramRun voskira() { return run_program(VOSKIRA_BIN, ""); }

// One phase of two types, no spectra: lines 5 to 12 and the spectrum lines are absent.
const std::string kParNoSpectra =
    "no spectra\n"
    "1 2 1\n"
    "0 9 9\n"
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
  write_file("in.pdf", "");
  ProgramRun run = voskira();
  const std::string log = read_file("voskira.log");
  const std::string title = " " + std::string("no spectra") + std::string(70, ' ') + "\n";
  EXPECT_TRUE(in_order(log, {" INPUT PARAMETERS: \n \n \n", title, " \n STRUCTURAL MODEL \n",
                             " number of phases:              ", " molar fractions of phases:    ",
                             " number of atoms types:         ", " \n number of spectra:             ",
                             " # scatt. & # abs. / phase:     ", " correl. absorber to spectrum:  ",
                             " phase fractions:               ", " density of phases:             ",
                             " molar fractions of atoms       ", " power of k-vector used:        ",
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

TEST(VoskiraParameters, EchoOfOneSpectrum) {
  TempDir dir;
  write_file("voskira.par",
             "one spectrum\n1 2 1\n1 1 0\n2\n2.0\n-1.5\n0.9\n-1\n0.5\n1.0\n0.085\n0.25 0.75\n"
             "1 1 2 0 'my data.chi'\nin.pdf\n");
  write_file("in.pdf", "");
  voskira();
  const std::string log = read_file("voskira.log");
  auto real = [](const char* label, double v) { return std::string(" ") + label + common::fmt_g(v, 15, 6) + "\n"; };
  EXPECT_TRUE(in_order(log, {" \n parameters for spectrum:       " + common::fmt_i(1, 12) + "\n",
                             real("e0 shift / eV :                ", -1.5),
                             real("amplitude reduction factor s02:", 0.9),
                             real("DW-factor (-#:pdf,+#feff):     ", -1.0), real("error mode used:               ", 0.5),
                             " experimental file(s) exafs:    my data.chi" + std::string(20, ' ') + "\n",
                             " pPDFs from:    in.pdf"}))
      << log;
}

TEST(VoskiraParameters, RefusedFilesStopWithTheirMessage) {
  const Stop cases[] = {
      {"", "inpar: input error in line: 1"},
      {"t\n4 1 1 1 1 1 1 1 1\n0\n", "WARNING # Phases 4 > 3"},
      {"t\n1 2 1\n4 1 0\n2\n", "WARNING # Spectra 4 > 3"},
      {"t\n2 3 1 3 1\n0\n6\nx\n", "inpar: # atom type 6 > 5"},
      {"t\n2 3 1 2 1\n0\n6\nx\n", "inpar: inconsistent ntyp and nscat"},
      {"t\n1 2 1\n0\nx\nin.pdf\n", "inpar: input error in line: 4"},
      // The pair-distribution table's name is missing.
      {"t\n1 2 1\n0\n2\n", "inpar: input error in line: 5"},
      // A letter in the second region line of a file with one spectrum.
      {"t\n1 2 1\n1 1 0\n2\n2\n0\n1\n1\n0\n1\n0.1\n0.5 0.5\n0 1 2 0 d.chi\nin.pdf\n1 2 3 4\n1 x 3 4\n",
       "inpar: input error in line: 16"},
  };
  for (const Stop& c : cases) {
    TempDir dir;
    if (!c.par.empty()) write_file("voskira.par", c.par);
    ProgramRun run = voskira();
    EXPECT_NE(run.status, 0) << c.par;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << c.par << "\n" << run.screen;
    EXPECT_NE(read_file("voskira.log").find(" " + c.message + "\n"), std::string::npos) << c.par;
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
    for (int k = 0; k < npdf; ++k) t += common::g13(10.0f * r + static_cast<float>(k)) + " " + common::g13(100 + i) + " ";
    t += "\n";
  }
  return t;
}

std::vector<std::vector<double>> numbers(const std::string& file) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : read_lines(file)) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    rows.push_back(v);
  }
  return rows;
}

}  // namespace

TEST(VoskiraRun, WithoutSpectraTheEditedTableIsWrittenAndNothingElse) {
  TempDir dir;
  // Phase of two types, type 1 the absorber: pPDFs 1 (1-1) and 2 (1-2) are listed, 3 (2-2) not.
  write_file("voskira.par",
             "t\n1 2 1\n0 9 9\n2\nrmc.pdf\n"
             "1 2.0 2.5 0.0\n"        // both limits inclusive
             "2 1.5 1.7 7.0\n2 1.7 1.9 8.0\n"  // the later of two overlapping regions wins at 1.7
             "2 2.9 2.8 5.0\n"         // start above end: nothing
             "3 1.0 3.0 5.0\n");       // no absorber in pPDF 3: nothing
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
      {pdf_table(1, 2), "needs at least two rows, it holds 1"},
      {pdf_table(3, 2) + "1.3 x 1 2 3\n", "pair-distribution table not read: rmc.pdf"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("voskira.par", "t\n1 2 1\n0 9 9\n2\nrmc.pdf\n");
    write_file("rmc.pdf", c.table);
    ProgramRun run = voskira();
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    EXPECT_FALSE(std::filesystem::exists("rmc.pdf.sim"));
  }
  TempDir dir;
  write_file("voskira.par", "t\n1 2 1\n0 9 9\n2\nrmc.pdf\n");
  write_file("rmc.pdf", pdf_table(5001, 2));
  ProgramRun run = voskira();
  EXPECT_NE(run.screen.find(" error: number of bins exceeds physical storage: " + common::fmt_i(5001, 12)),
            std::string::npos)
      << run.screen;
  EXPECT_NE(read_file("voskira.log").find(" error: exafs\n"), std::string::npos);
}

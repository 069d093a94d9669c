// rebin run as a program: bin geometry, bin means, and the settings and data it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.h"
#include "support/e2e.h"

using namespace testing_support;

namespace {

const std::string kData = "0.2 1\n0.7 3\n-0.5 7\n-1.5 9\n10 5\n";

ProgramRun rebin(const std::string& par, const std::string& data = kData) {
  write_file("reb.par", par);
  if (!data.empty()) write_file("d.txt", data);
  return run_program(REBIN_BIN, "");
}

std::string row(float centre, float mean) { return " " + common::g13(centre) + " " + common::g13(mean); }

}  // namespace

TEST(Rebin, BinGeometryAndMeans) {
  struct Case {
    const char* line3;
    std::string message;
    std::vector<std::string> rows;
    std::string per_bin;  // the fewest and the most points of a bin that holds any
  };
  const Case cases[] = {
      // w = 1 is not above dbin 1: the count becomes 11 and x = 10 falls into bin 11; the
      // points below xmin (-0.5, -1.5) lie in no bin.
      {"10 0 10 1",
       "number of bins set to           11",
       {"  0.500000       2.00000    ", "   10.5000       5.00000    "},
       "1 to            2"},
      // w = 1 above dbin 0.5: the width becomes 1 and x = 10 (bin 11) is dropped.
      {"10 0 10 0.5", "bin width set to     1.00000    ", {"  0.500000       2.00000    "}, "2 to            2"},
      // More bins than the tables hold, then the count from the width.
      {"200000 0 10 1",
       "maximum number of rebinned data set to       180000",
       {"  0.500000       2.00000    ", "   10.5000       5.00000    "},
       "1 to            2"},
      // Every point beyond the bins.
      {"2 20 30 5", "number of bins set to            3", {}, "0 to            0"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ProgramRun run = rebin(std::string("d.txt\n0 0 1 2\n") + c.line3 + "\n");
    EXPECT_EQ(run.status, 0) << c.line3;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << c.line3 << run.screen;
    EXPECT_NE(run.screen.find(" number of data points            5\n points per bin            " + c.per_bin + "\n"),
              std::string::npos)
        << c.line3 << run.screen;
    EXPECT_EQ(read_lines("reb.dat"), c.rows) << c.line3;
  }
}

TEST(Rebin, ColumnsRecordsAndDroppedPoints) {
  TempDir dir;
  // x from column 3, y from column 1; values after the third on a line are not read.
  ProgramRun run =
      rebin("d.txt\n2 1 3 1\n4 0 4 1\n", "title\nheader\n1 0 0.5\n3 0 1.5\n\n 6 0 3.5 7 8\n-4 0 2.5\n3 0 0.9\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("number of data points            5"), std::string::npos) << run.screen;
  EXPECT_EQ(read_lines("reb.dat"),
            (std::vector<std::string>{row(0.5f, 2.0f), row(1.5f, 3.0f), row(2.5f, -4.0f), row(3.5f, 6.0f)}));
  // The same column for x and y: the mean x of each bin; empty bins and zero means get no row.
  run = rebin("d.txt\n0 0 1 1\n5 -1 5 2\n", "-0.5 1\n0.5 2\n2.25\n2.75\n");
  EXPECT_EQ(read_lines("reb.dat"), (std::vector<std::string>{row(2.0f, 2.5f)}));
}

// Bin 1 starts at xmin: the points from xmin - dbin to xmin are no part of it.
TEST(Rebin, FirstBinTakesNothingBelowXmin) {
  TempDir dir;
  ProgramRun run = rebin("d.txt\n0 0 1 2\n10 1.0 3.0 1.0\n", "0.25 100\n0.75 100\n1.25 1\n1.75 1\n2.25 2\n2.75 2\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("number of bins set to            3"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("number of data points            6"), std::string::npos) << run.screen;
  EXPECT_EQ(read_lines("reb.dat"), (std::vector<std::string>{row(1.5f, 1.0f), row(2.5f, 2.0f)}));
}

// (xmax - xmin) / dbin of exactly 180000 asked for 180001 bins, one beyond the tables.
TEST(Rebin, BinCountStaysWithinTheTables) {
  TempDir dir;
  ProgramRun run = rebin("d.txt\n0 0 1 2\n180000 0 180000 1\n", "179999.5 4\n180000.2 9\n1e30 1\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("number of bins set to       180000"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("number of data points            3"), std::string::npos);
  EXPECT_EQ(read_lines("reb.dat"), (std::vector<std::string>{row(179999.5f, 4.0f)}));
}

// A point whose x is not a number is refused as any number that is not finite, naming
// its line: a file with such a column is no data to bin.
TEST(Rebin, RecordWithoutAFiniteXIsRefused) {
  TempDir dir;
  write_file("reb.dat", "old\n");
  ProgramRun run = rebin("d.txt\n0 0 1 2\n10 0 10 1\n", "0.2 1\nnan 5\n0.7 3\n-inf 2\n");
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_NE(run.screen.find(" rebin: input error in d.txt: line 2: not a finite number: nan\n"), std::string::npos)
      << run.screen;
  EXPECT_EQ(read_file("reb.dat"), "old\n");
}

// Every refusal: the message, exit 1, and an existing reb.dat left as it was.
TEST(Rebin, BadSettingsAndDataStopAndKeepTheOutput) {
  struct Case {
    std::string par, data, message;
  };
  const Case cases[] = {
      {"d.txt\n0 0 1025 2\n10 0 10 1\n", kData,
       "rebin: input error in reb.par: line 2: x column above 1024 (too many columns): 1025"},
      {"d.txt\n0 0 1 0\n10 0 10 1\n", kData, "rebin: input error in reb.par: line 2: y column below 1: 0"},
      {"d.txt\n-1 0 1 2\n10 0 10 1\n", kData, "rebin: input error in reb.par: line 2: header lines below 0: -1"},
      {"d.txt\n0 0 1 2\n0 0 10 1\n", kData, "rebin: input error in reb.par: line 3: number of bins below 1: 0"},
      {"d.txt\n0 0 1 2\n10 0 10 0\n", kData, "rebin: input error in reb.par: line 3: bin width 0 or below: 0"},
      {"d.txt\n0 0 1 2\n10 0 10 1e-400\n", kData, "rebin: input error in reb.par: line 3: underflows to 0: 1e-400"},
      {"d.txt\n0 0 1 2\n10 10 0 1\n", kData, "rebin: input error in reb.par: line 3: xmax not above xmin: 0"},
      {"d.txt\n0 0 1 2\n10 zero 10 1\n", kData, "rebin: input error in reb.par: line 3: not a number: zero"},
      // A line that lost a value took the next line's for its own.
      {"d.txt\n0 0 1\n10 0 10 1\n", kData, "rebin: input error in reb.par: line 2: only 3 of 4 numbers"},
      {"d.txt\n0 0 1 2\n10 0 10\n", kData, "rebin: input error in reb.par: line 3: only 3 of 4 numbers"},
      {"d.txt\n0 0 1 '2\n10 0 10 1\n", kData, "rebin: input error in reb.par: line 2: a quote left open: '2"},
      {"", "", "rebin: open file error           2 (no such file) reb.par"},
      {"d.txt\n0 0 1 2\n10 0 10 1\n", "0.2 1\n0.7 3\n0.8 three\n",
       "rebin: input error in d.txt: line 3: not a number: three"},
      {"d.txt\n0 0 1 2\n10 0 10 1\n", "0.2 1\n0.7 nan\n",
       "rebin: input error in d.txt: line 2: not a finite number: nan"},
      // A last record that ends before its y: a file cut while it was written.
      {"d.txt\n0 0 1 2\n10 0 10 1\n", "0.2 1\n0.7", "rebin: input error in d.txt: line 2: only 1 of 2 numbers"},
      {"d.txt\n5 0 1 2\n10 0 10 1\n", "h\n0.2 1\n", "rebin: input error in d.txt: fewer than ncom header lines"},
      // A mistyped data file name reads no points; it must not empty reb.dat.
      {"nothere.txt\n0 0 1 2\n10 0 10 1\n", kData, "rebin: open file error           2 (no such file) nothere.txt"},
      // A record that lost a number took it from the next one; the last one was dropped.
      {"d.txt\n0 0 1 2\n10 0 10 1\n", "0.2 1\n0.7\n0.8 4\n",
       "rebin: input error in d.txt: line 2: only 1 of 2 numbers"},
      {"d.txt\n1 0 1 2\n10 0 10 1\n", "h\n0.2 1\n0.7\n", "rebin: input error in d.txt: line 3: only 1 of 2 numbers"},
      // A quote left open would swallow every record after it.
      {"d.txt\n0 0 1 2\n10 0 10 1\n", "0.2 1\n0.7 '3\n0.8 4\n",
       "rebin: input error in d.txt: line 2: a quote left open: '3"},
      // Finite values whose bin sum leaves the 4-byte range.
      {"d.txt\n0 0 1 2\n10 0 10 1\n", "0.2 3e38\n0.3 3e38\n",
       "rebin: input error in d.txt: record 2 overflows the sum of its bin in 4-byte reals"},
      {"d.txt\n0 0 1 2\n1 -3e38 3e38 1\n", kData, "rebin: xmax - xmin is too large for 4-byte reals"},
      {"d.txt\n0 0 1 2\n1 2e38 3e38 3e38\n", kData, "rebin: the centre of bin 1 is too large for 4-byte reals"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("reb.dat", "old\n");
    if (!c.par.empty()) write_file("reb.par", c.par);
    if (!c.data.empty()) write_file("d.txt", c.data);
    ProgramRun run = run_program(REBIN_BIN, "");
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << c.message << "\n" << run.screen;
    EXPECT_EQ(read_file("reb.dat"), "old\n") << c.message;
    EXPECT_FALSE(std::filesystem::exists("reb.dat.part"));
    if (c.par.empty()) {
      EXPECT_FALSE(std::filesystem::exists("reb.par"));
    }
    EXPECT_FALSE(std::filesystem::exists("nothere.txt"));
  }
}

// The example working directory runs as docs/tools.md says.
TEST(Rebin, Example) {
  TempDir dir;
  copy_in("examples/tools/rebin/reb.par");
  copy_in("examples/tools/rebin/cu_10k.xmu");
  ProgramRun run = run_program(REBIN_BIN, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("number of bins set to          251"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("number of data points          612"), std::string::npos);
  std::vector<std::string> rows = read_lines("reb.dat");
  ASSERT_EQ(rows.size(), 162u);
  // The first point, 8786.204 eV with mu 1.013661, is alone in the bin from 8786 to 8788 eV.
  EXPECT_EQ(rows[0], row(8787.0f, 1.013661f));
}

// reb.dat a directory: the stop names the error number and what it means.
TEST(Rebin, AnOutputThatIsADirectorySaysSo) {
  TempDir dir;
  std::filesystem::create_directory("reb.dat");
  write_file("reb.par", "d.txt\n0 0 1 2\n10 0 10 1\n");
  write_file("d.txt", kData);
  ProgramRun run = run_program(REBIN_BIN, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(" rebin: open file error          21 (is a directory) reb.dat\n"), std::string::npos)
      << run.screen;
}

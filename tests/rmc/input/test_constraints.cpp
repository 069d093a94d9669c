#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/freefmt.h"
#include "rmc/input/constraints.h"
#include "rmc/rmc_test.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The bin centres of the fcc Cu run: r0 2.2, width 0.05, 77 bins.
std::vector<float> cu_grid() {
  std::vector<float> rad(77, 0.0f);
  for (int k = 1; k <= 77; ++k) rad[k - 1] = (0.05f * static_cast<float>(k - 1) + 2.2f) + 0.5f * 0.05f;
  return rad;
}

struct Constraints {
  int mpair = 3, npdf = 3, ncst = -1;
  std::vector<int> LCPAIR = std::vector<int>(3), INCST1 = std::vector<int>(3), INCST2 = std::vector<int>(3);
  std::vector<float> CNCST = std::vector<float>(3), SIGCST = std::vector<float>(3);
  std::ostringstream log, term;
  fs::path dir;

  Constraints() {
    dir = fs::temp_directory_path() /
          ("rmc_con_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Constraints() { fs::remove_all(dir); }
  fs::path file() const { return dir / "rmc.con"; }
  void write(const std::string& text) { std::ofstream(file()) << text; }
  void read() {
    const auto rad = cu_grid();
    rmc::read_constraints(rad, npdf, ncst, {LCPAIR, INCST1, INCST2, CNCST, SIGCST}, file().string(), log, term);
  }
};

TEST(Constraints, OneRecordShowsTheBinCentres) {
  Constraints c;
  c.write("1 2.3 3.0 12.0 0.5\n");
  c.read();
  ASSERT_EQ(c.ncst, 1);
  EXPECT_EQ(c.LCPAIR[0], 0);
  EXPECT_EQ(c.INCST1[0], 1);   // centres 2.225 and 2.275 lie below 2.3
  EXPECT_EQ(c.INCST2[0], 15);  // centres up to 2.975
  EXPECT_FLOAT_EQ(c.CNCST[0], 12.0f);
  EXPECT_FLOAT_EQ(c.SIGCST[0], 0.5f);
  EXPECT_EQ(c.log.str(),
            " input coordination number constraints\n \n"
            "Coordination number constraints applied: \n"
            " pdf#  R1/A          R2/A          CN           weight\n"
            "   1   2.27500       2.97500       12.0000      0.500000    \n \n");
  EXPECT_EQ(c.term.str(),
            " Coordination number constraints applied: \n pdf#  R1/A  R2/A  CN  weight\n"
            "            1    2.27500        2.97500        12.0000       0.500000    \n \n");
}

TEST(Constraints, RadiiBecomeBins) {
  struct Case {
    std::string text;
    int bin1, bin2;
  };
  for (const Case& k : {Case{"1 1.0 7.0 1 1", 0, 76},     // below the first centre; above the last
                        Case{"1 2.225 2.375 1 1", 0, 2},  // on a centre: the bin below, at least the first
                        Case{"2 2.3 3.0 12.0 0.5 first shell", 1, 15}}) {  // a comment after it
    Constraints c;
    c.write(k.text + "\n");
    c.read();
    ASSERT_EQ(c.ncst, 1) << k.text;
    EXPECT_EQ(c.INCST1[0], k.bin1) << k.text;
    EXPECT_EQ(c.INCST2[0], k.bin2) << k.text;
  }
}

// A record that cannot be applied stops the run, naming the line the record starts on:
// a wrong item, a pPDF outside the run, a value that is no number, a value outside its
// range (radii from 0 and ascending, a count from 0, sigma above 0), one
// record more than the slots, a quote left open (it runs to the end of the file), a
// record of fewer than five numbers (a record is a line).
TEST(Constraints, BadRecordsStopTheRun) {
  struct Case {
    std::string text;
    int line;
    std::string why = "";
  } cases[] = {
      {"1 2.3 3.0 12 0.5\n2 2.3 3.0 6 1\n3 2.3 abc 4 1\n", 3, ": not a number: abc"},
      {"0 2.3 3.0 12 0.5\n", 1, ": pPDF below 1: 0"},
      {"4 2.3 3.0 12 0.5\n", 1, ": pPDF above the run's 3 pPDFs: 4"},
      {"1 2.3 3.0 12 0\n", 1, ": sigma below 1e-10: 0"},
      {"1 2.3 3.0 12 -0.5\n", 1, ": sigma below 1e-10: -0.5"},
      // A sigma whose penalty leaves the 4-byte range, the most a coordination number holds.
      {"1 2.3 3.0 12 1e-19\n", 1, ": sigma below 1e-10: 1e-19"},
      {"1 2.3 3.0 1e7 1\n", 1, ": coordination number above 1000000: 1e7"},
      {"1 2.3 3.0 12 1e-400\n", 1, ": underflows to 0: 1e-400"},  // read as 0, it was "sigma 0"
      {"1 -0.1 3.0 12 0.5\n", 1, ": lower radius below 0: -0.1"},
      {"1 3.0 3.0 12 0.5\n", 1, ": upper radius not above the lower radius: 3.0"},
      {"1 2.3 3.0 -1 0.5\n", 1, ": coordination number below 0: -1"},
      {"1 2 3 4 1\n1 2 3 4 1\n1 2 3 4 1\n\n1 2 3 4 1\n", 5, ": more constraints than the run holds"},
      {"1.0 2.3 3.0 12 0.5\n", 1, ": not a whole number: 1.0"},
      {"1 2.3 3.0 12 0.5\n1 2.3 3.0 nan 0.5\n", 2, ": not a finite number: nan"},
      {"1 2.3 3.0 12 inf\n", 1, ": not a finite number: inf"},
      {"1 -inf 3.0 12 0.5\n", 1, ": not a finite number: -inf"},
      {"1 2.3 3.0 12 0.5\n1 2,3 3.0 6 1\n", 2, ": decimal comma: 2,3"},
      {"1 2.3 3.0 12 0.5\n\n1 2.3 '3.0 6 1\n1 2.3 3.0 12 0.5\n", 3, ": a quote left open: '3.0"},
      // A record of fewer than five numbers took the rest from the next line and dropped
      // what that line held beyond them, or, last in the file, was dropped in silence.
      {"1 2.3 3.0 12 0.5\n2 2.3 3.0\n", 2, ": only 3 of 5 numbers"},
      {"1 2.3 3.0\n2 2.3 3.0 6 1\n", 1, ": only 3 of 5 numbers"},
      {"1 2.3 3.0 12 0.5\n\n\n3 2.3\n3.0 6\n", 4, ": only 2 of 5 numbers"},
      {"1 2.3 3.0 12\n", 1, ": only 4 of 5 numbers"},
      {"2 2.3\n 3.0 12.0\n\n 0.5\n", 1, ": only 2 of 5 numbers"},
      // "1,5 2.2 3.0 10.0 0.1" read as a list gave R1 5, R2 2.2, CN 3, weight 10.
      {"1,5 2.2 3.0 10.0 0.1\n", 1, ": decimal comma: 1,5"},
      {"1 2.3 3.0 1,2E+01 0.5\n", 1, ": decimal comma: 1,2E+01"},
  };
  for (const auto& k : cases) {
    Constraints c;
    c.write(k.text);
    const std::string stop = rmc_test::stop_of([&] { c.read(); });
    EXPECT_EQ(
        stop,
        (common::FreeLine() << "incst: input error in line: " << k.line << " of " + c.file().string()).str().substr(1) +
            k.why)
        << k.text;
    EXPECT_EQ(c.log.str().find("applied"), std::string::npos) << k.text;
    EXPECT_EQ(c.term.str(), "") << k.text;
  }
}

// The constraints are read only when line 21 of rmc.par asks for them: a file that holds
// none (empty, blank lines, CR line ends read as such) would drop them and stops the run;
// a missing one is warned of.
TEST(Constraints, EmptyMissingAndShortFiles) {
  for (const char* text : {"", "\n  \n", "\r\r"}) {
    Constraints c;
    c.write(text);
    EXPECT_EQ(rmc_test::stop_of([&] { c.read(); }),
              "incst: no constraint in " + c.file().string() + ", though line 21 of rmc.par asks for them");
  }
  {
    Constraints c;
    c.write("1 2.3 3.0 12 0.5\r2 2.3 3.0 6 1\r");
    c.read();
    EXPECT_EQ(c.ncst, 2);
  }
  {
    // a missing file holds none, is named, and is not created
    Constraints c;
    c.read();
    EXPECT_EQ(c.ncst, 0);
    const std::string warning = " WARNING: no file " + c.file().string() + ": no constraint applied\n";
    EXPECT_TRUE(testing_support::in_order(c.log.str(), {warning, "applied"}));
    EXPECT_NE(c.term.str().find(warning), std::string::npos);
    EXPECT_FALSE(fs::exists(c.file()));
  }
  {
    Constraints c;
    fs::create_directory(c.file());
    EXPECT_EQ(rmc_test::stop_of([&] { c.read(); }),
              (common::FreeLine() << "incst: open file error" << 21 << " (is a directory) " + c.file().string())
                  .str()
                  .substr(1));
  }
}

// The slots are sized by the records of the file: constraint_records counts them up to the end or the
// first bad record.
TEST(Constraints, RecordCountSizesTheSlots) {
  Constraints c;
  c.write("1 2.3 3.0 12 0.5\n\n1 3.2 3.8 6 0.5\n1 4.2 4.6 24 1\n");
  EXPECT_EQ(rmc::constraint_records(c.file().string()), 3);
  // A record is a line: the count ends before one short of its numbers, which the read refuses.
  c.write("1 2.3 3.0 12 0.5\n1 3.2\n 3.8 6 0.5\n1 4.2 4.6 24 1\n");
  EXPECT_EQ(rmc::constraint_records(c.file().string()), 1);
  c.write("1 2.3 3.0 12 0.5\nx\n1 4.2 4.6 24 1\n");
  EXPECT_EQ(rmc::constraint_records(c.file().string()), 1);
  EXPECT_EQ(rmc::constraint_records((c.dir / "none").string()), 0);
  // Two records on one pPDF both act.
  c.write("1 2.3 3.0 12 0.5\n1 3.2 3.8 6 0.5\n");
  c.npdf = 1;
  c.read();
  ASSERT_EQ(c.ncst, 2);
  EXPECT_EQ(c.LCPAIR[1], 0);
  EXPECT_EQ(c.INCST1[1], 19);  // centres up to 3.175 lie below 3.2
  EXPECT_EQ(c.INCST2[1], 31);
}

TEST(Constraints, PenaltySumsSquaredDeviations) {
  common::Array<float> con(10, 3);
  con(2, 2) = 1.0f;  // bin 3 of pPDF 3
  con(6, 2) = 4.5f;  // bin 7
  con(4, 0) = 12.0f;
  const std::vector<int> lc = {2, 0}, b1 = {2, 0}, b2 = {6, 4};
  const std::vector<float> cn = {4.0f, 11.0f}, sig = {0.5f, 2.0f};
  EXPECT_FLOAT_EQ(rmc::constraint_penalty(1, lc, b1, b2, con, cn, sig), 1.0f);  // ((4 - 3.5) / 0.5)^2
  EXPECT_FLOAT_EQ(rmc::constraint_penalty(2, lc, b1, b2, con, cn, sig), 1.25f);
  EXPECT_EQ(rmc::constraint_penalty(0, lc, b1, b2, con, cn, sig), 0.0f);
}

// pPDF n of the file is the n-th pPDF of the run: its coordination numbers are the ones
// the penalty takes, and the table shows n again.
TEST(Constraints, APdfNumberOfTheFileReachesThatPdf) {
  Constraints c;
  c.write("2 2.3 3.0 12.0 0.5\n3 2.3 3.0 40.0 1.0\n");
  c.read();
  ASSERT_EQ(c.ncst, 2);
  // coordination numbers rising by 0, 1 and 3 a bin in pPDFs 1, 2 and 3: over the 14 bins
  // of the range, 14 in pPDF 2 and 42 in pPDF 3
  common::Array<float> con(121, 3);
  for (int k = 0; k < 121; ++k) con(k, 1) = static_cast<float>(k), con(k, 2) = 3.0f * static_cast<float>(k);
  EXPECT_FLOAT_EQ(rmc::constraint_penalty(2, c.LCPAIR, c.INCST1, c.INCST2, con, c.CNCST, c.SIGCST),
                  16.0f + 4.0f);  // ((12 - 14) / 0.5)^2 + ((40 - 42) / 1)^2
  EXPECT_NE(c.log.str().find("\n   2   2.27500"), std::string::npos) << c.log.str();
  EXPECT_NE(c.log.str().find("\n   3   2.27500"), std::string::npos) << c.log.str();
}

}  // namespace

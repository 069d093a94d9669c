// orvo itself: the copper foil's chi(k) read, transformed forward and back, written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvo/exafs/exafs_fixtures.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

// Feeds orvo scripted answers and checks its screen, exit status and written files. One session
// chains cu.chi through the forward transform to cu.rsp and back to cu.ksp, each command working
// on the set the previous one left. The other gives "bf" an unusable record, then lets the input
// run out inside "ff".
std::vector<std::string> rows_of(const std::vector<std::string>& lines) {
  // Needs at least 23 lines, or the range is invalid; the caller asserts the size first.
  return std::vector<std::string>(lines.begin() + 23, lines.end());
}

}  // namespace

TEST(ExafsEndToEnd, ReadForwardBackWrite) {
  TempDir dir;
  exafs_test::write_column_file("cu.chi", exafs_test::cu_chi());
  std::string answers = "\n";
  answers += "re\n" + exafs_test::file_answer("cu.chi") + "\n";
  answers += "ff\n" + exafs_test::FF_DEFAULTS;
  answers += "wr\n\n";
  answers += "bf\n" + exafs_test::bf_window("1.8 3.0 0");
  answers += "wr\n\n";
  answers += "end\n";
  ProgramRun run = run_orvo(answers);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {"orvo(cu.chi)> ", " fast fourier forward transformation\n", "orvo(cu.rsp)> ",
                                    " writing            5 columns and          907 rows\n",
                                    " fast fourier back transformation\n", "orvo(cu.ksp)> "}));

  auto rsp = read_lines("cu.rsp");
  ASSERT_EQ(rsp.size(), 23u + 907u);
  EXPECT_EQ(rsp[13].substr(0, 25), "# fft: kpower: 3.0 kmin= ");
  // The "# " prefix shifts the record by two, so offset 54 is its column 53, where "bf" looks for
  // the window letter, here the b of bessel.
  EXPECT_EQ(rsp[13].substr(54, 16), "bessel wheight: ");
  EXPECT_EQ(rsp[14], "# " + common::pad("fft: phase corr.: n", 80));
  EXPECT_EQ(rsp[22].substr(0, 57), " r/A           magnitude     imaginary     real_part     ");
  EXPECT_EQ(rsp.back().substr(0, 14), "   20.0200    ");
  // The fifth column starts at 57: one blank plus four columns of 14 characters.
  for (const auto& row : rows_of(rsp)) ASSERT_EQ(row.substr(57, 13), "  1.00000    ");

  auto ksp = read_lines("cu.ksp");
  ASSERT_GT(ksp.size(), 23u + 400u);
  EXPECT_EQ(ksp[16], "# bft: Rpower: 0.0 Rmin=   1.800     Rmax=   3.000    hanning fract.:   0.000     ");
  // The back transform must carry the forward record over unchanged.
  EXPECT_EQ(ksp[13], rsp[13]);
  EXPECT_EQ(ksp[22].substr(0, 57), " k*A           imaginary_par magnitude     phase         ");
}

TEST(ExafsEndToEnd, RefusedInputAndEndOfInput) {
  TempDir dir;
  kernels::DataSet ds = exafs_test::cu_chi();
  // Column 53 falls on the first question mark, so neither h nor b is found there.
  const std::string line12 = "fft: kpower: 3.0 kmin=   3.000     kmax=   15.00    ??????????????:   4.000";
  ds.set_history(12, line12);
  exafs_test::write_column_file("cu.chi", ds);
  // "bf" refuses a line 12 that names no window, the set left as it was; "ff" then runs
  // until the input ends inside its window dialogue, which leaves it and stops orvo,
  // saying so.
  std::string answers = "\nre\n" + exafs_test::file_answer("cu.chi") + "\n" + "bf\n" + "ff\n\n\n";
  ProgramRun run = run_orvo(answers);
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {" BFT ERROR: history line 12 holds no forward transform record: no window letter "
                                    "(h or b) in column 53: " +
                                        line12 + "\n",
                                    "orvo(cu.chi)> ", " power of k:     3.00000     correct ? [y] \n",
                                    " input ended inside \"ff\": the command is left, and orvo stops\n"}))
      << run.screen;
}

// orvo itself: a FEFF-made shell and its reference filtered by "ff" and "bf", then the
// cumulant-ratio analysis "cu" and the reconstruction "di" on the filtered set, written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/text.h"
#include "orvo/exafs/exafs_fixtures.h"
#include "orvo/exafs/test_cumfit_data.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;
using exafs_test::file_answer;

namespace {

// data.ffc (N 6, sigma^2 0.008) and ref.ffc (N 9, sigma^2 0.005) from the Cu first-shell
// path; the answers that read, transform forward and back and write each as ".ksp", then
// read data.ksp again. The r window keeps the whole first-shell peak of both: a narrower
// one cuts the broader peak of the data more and biases the ratio.
std::string filtered_pair() {
  exafs_test::write_column_file("data.ffc", cumulant_test::feff_path("6", "0.008"));
  exafs_test::write_column_file("ref.ffc", cumulant_test::feff_path());
  std::string a = "\n";
  for (const char* stem : {"data", "ref"}) {
    a += "re\n" + file_answer(std::string(stem) + ".ffc") + "\n";
    a += "ff\n\n\n\n\n\nn\n3 3 15 4\n\n\n\n";
    a += "bf\n" + exafs_test::bf_window("1.5 3.4 0");
    a += "wr\n\n";
  }
  return a + "re\n" + file_answer("data.ksp") + "\n";
}

std::vector<std::string> rows_of(const std::vector<std::string>& lines) {
  return std::vector<std::string>(lines.begin() + 23, lines.end());
}

float column_value(const std::string& row, int col) { return std::stof(row.substr(1 + 14 * col, 13)); }

}  // namespace

TEST(ExafsEndToEnd, CumulantRatioOfAFilteredShell) {
  TempDir dir;
  std::string answers = filtered_pair();
  answers += "cu\n" + file_answer("ref.ksp") + "\n\n" + "\n" + "n\n16 169\n\n" + "fi\n\nend\n" + "\n" +
             "n\n" + "fi\n\nend\n" + "n\n" + "0\n\n" + "\n";
  answers += "wr\n\nend\n";
  // A terminal without UTF-8 shows the Angstrom sign as "A".
  ProgramRun run = run_orvo(answers, false, "LC_ALL=C");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(
      in_order(run.screen, {"orvo(data.ksp)> ", " cumulant expansion up to the 4th cumulant\n",
                            " n=     9.00000     r/A=     2.54800     s^2/A^2=    0.500000E-02\n",
                            " parameter of unknown:\n", "orvo(data.cum)> ", " open: data.cum\n"}))
      << run.screen;
  EXPECT_EQ(run.screen.find("CUMFIT"), std::string::npos);
  const auto n = cumulant_test::result(run.screen, "N"), r = cumulant_test::result(run.screen, "R/A"),
             s2 = cumulant_test::result(run.screen, "s2/A2"), c3 = cumulant_test::result(run.screen, "c3/A3"),
             e0 = cumulant_test::result(run.screen, "e0/eV");
  EXPECT_NEAR(n.value, 6.0f, 0.3f);
  EXPECT_NEAR(r.value, 2.553f, 0.01f);
  EXPECT_NEAR(s2.value, 0.008f, 0.0005f);
  EXPECT_NEAR(c3.value, 0.0f, 1e-4f);
  EXPECT_NEAR(e0.value, 0.0f, 1.0f);

  auto res = read_lines("data.acu.res");
  ASSERT_GT(res.size(), 15u);
  EXPECT_EQ(res[res.size() - 15], " parameter of unknown:");
  EXPECT_EQ(res.back(), "mean free path       =  0.100000E+36");

  auto cum = read_lines("data.cum");
  ASSERT_GT(cum.size(), 23u + 100u);
  EXPECT_EQ(cum[16], "# bft: Rpower: 0.0 Rmin=   1.500     Rmax=   3.400    hanning fract.:   0.000     ");
  EXPECT_EQ(cum[22].substr(0, 57), " k2*A2         phase(data-re ln(amplitude- chi(data)     ");
  // Rows of k^2 ascending inside the common k range of the filtered pair.
  const auto rows = rows_of(cum);
  EXPECT_GT(column_value(rows.front(), 0), 9.0f);
  EXPECT_LT(column_value(rows.back(), 0), 225.0f);
  for (std::size_t i = 1; i < rows.size(); ++i)
    ASSERT_GT(column_value(rows[i], 0), column_value(rows[i - 1], 0));
}

TEST(ExafsEndToEnd, DistributionOfAFilteredShell) {
  TempDir dir;
  std::string answers = filtered_pair();
  // Spliced at k = 4, above the edge of the forward window, where dividing the window
  // out leaves the filtered amplitudes distorted.
  answers +=
      "di\n" + file_answer("ref.ksp") + "\n\n" + "6\n2.548\n0.008\n0\n0\n0\n\n" + "\n\n" + "4\n\n" + "\n\n";
  answers += "wr\n\nend\n";
  ProgramRun run = run_orvo(answers);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(
      in_order(run.screen, {"orvo(data.ksp)> ", " splice reconstruction of the distribution\n",
                            " fourier sine transform of reconstructed distribution\n", "orvo(data.dis)> ",
                            " writing            5 columns and         1024 rows\n"}))
      << run.screen;
  auto dis = read_lines("data.dis");
  ASSERT_EQ(dis.size(), 23u + 1024u);
  EXPECT_EQ(dis[22].substr(0, 57), " r/A           r-distributio integral_dist 0             ");
  const auto rows = rows_of(dis);
  std::size_t best = 0;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    if (column_value(rows[j], 1) > column_value(rows[best], 1)) best = j;
    ASSERT_EQ(column_value(rows[j], 3), 0.0f);
  }
  EXPECT_NEAR(column_value(rows[best], 0), 2.55f, 0.03f);
  EXPECT_NEAR(column_value(rows.back(), 2), 6.0f, 0.9f);
}

/*
 * Checks the progress table's text and numbers: headers built from a list of labels are compared
 * whole or by length and ending, a row by its width and start, and the values by ratios worked out
 * from the run's counters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rmc/run/progress.h"
#include "rmc/run/run.h"

namespace {

// The labels of ndiff sets and nspec spectra, as the terms give them.
std::vector<std::string> labels(int ndiff, int nspec) {
  std::vector<std::string> l(static_cast<std::size_t>(ndiff), "Rdiff");
  l.insert(l.end(), static_cast<std::size_t>(nspec), "Rxafs");
  return l;
}

TEST(ProgressTable, HeaderLabelsEverySetAndSpectrum) {
  struct Case {
    int ndiff, nspec;
    std::string text;
  } cases[] = {
      {0, 0, "# icyc ratio toocr srmsd cog"},
      {1, 2, "# icyc ratio toocr Rdiff Rxafs Rxafs srmsd cog"},
      {3, 5, "# icyc ratio toocr Rdiff Rdiff Rdiff Rxafs Rxafs Rxafs Rxafs Rxafs srmsd cog"},
  };
  for (const auto& c : cases) {
    const std::string h = rmc::progress_header(labels(c.ndiff, c.nspec));
    EXPECT_EQ(h.size(), 80u);
    // The header is blank-filled to 80 columns; the longest text here, with eight labels, takes 19
    // + 8 * 6 + 9 = 76, so the subtraction cannot wrap below zero.
    EXPECT_EQ(h, c.text + std::string(80 - c.text.size(), ' '));
  }
}

TEST(ProgressTable, MoreThanEightDataSetsKeepTheirLabelsAndOneLinePerRow) {
  // Nine sets and nine spectra: 18 labels need 136 characters, and a row of 22 values
  // stays one line behind its cycle number.
  const std::string h = rmc::progress_header(labels(9, 9));
  EXPECT_EQ(h.size(), 136u);
  EXPECT_EQ(h.substr(h.size() - 15), "Rxafs srmsd cog");
  const std::string row = rmc::progress_row(12, std::vector<float>(22, 0.5f));
  // Seven columns for the cycle number, then 14 for each value: 315 in all.
  EXPECT_EQ(row.size(), 7u + 14u * 22u);
  EXPECT_EQ(row.find('\n'), std::string::npos);
  EXPECT_EQ(row.substr(0, 21), "    12   0.500000    ");
}

TEST(ProgressTable, RatiosOfARunBeyondTwoBillionVisits) {
  rmc::Run run;
  run.nphas = 1;
  // Beyond 2147483647, the largest 32-bit signed int, as is ntry.
  run.cyc.nvisit = 3'000'000'000;
  run.cyc.ntry = 2'500'000'000;
  run.cyc.nacc = 1'000'000'000;
  run.cyc.ntoo = 750'000'000;
  run.cyc.ratio = 0.4f;
  run.cyc.dispsum = 1.5e8f;
  std::vector<float> v = rmc::progress_values(run.cyc, {}, 0.1f);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[0], 0.4f);
  // ntoo over nvisit, 0.75e9 / 3e9; over ntry it would be 0.3.
  EXPECT_FLOAT_EQ(v[1], 0.25f);
  // dispsum over nvisit, 1.5e8 / 3e9.
  EXPECT_FLOAT_EQ(v[2], 0.05f);
  EXPECT_FLOAT_EQ(v[3], 0.1f);
}

}  // namespace

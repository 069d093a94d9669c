// The pair-distribution table read back as write_pdf_table writes it, and the rows it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/textfile.h"
#include "rmc/calc/pdf.h"
#include "rmc/calc/pdftable.h"

namespace {

TEST(PdfTableRead, ReadsBackWhatOutpdfWrote) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("pdftable_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  const int nr = 4;
  const std::vector<float> rad = {0.05f, 0.15f, 0.25f, 0.35f};
  common::Array<float> gij(nr, 3), con(nr, 3);
  for (int k = 0; k < nr; ++k)
    for (int l = 0; l < 3; ++l) {
      // Each column gets its own values, so a swapped column shows: at k = 2, l = 1 gij is 2.0 and
      // con is 5.0.
      gij(k, l) = 0.5f * static_cast<float>(k) + static_cast<float>(l);
      con(k, l) = 1.25f * static_cast<float>(k * (l + 1));
    }
  // The order is not ascending and column 1 is left out, so a writer that took the columns as they
  // stand would fail below.
  const std::vector<int> used = {2, 0};  // pPDFs in use, in the table's column order
  rmc::write_pdf_table(rad, used, gij, con, file.string());
  std::string text;
  ASSERT_EQ(common::read_text_file(file.string(), text), 0);
  // The text is already in memory, so a failing check further down leaves no file behind.
  std::filesystem::remove(file);

  // There is room for 3 of the 4 rows: values stops at the third while count runs on to 4.
  const rmc::PdfTableRows t = rmc::read_pdf_table(text, 2, 3);
  EXPECT_EQ(t.fault, rmc::PdfRowFault::none);
  EXPECT_EQ(t.count, nr);  // counted past the rows kept
  EXPECT_FALSE(t.limited);
  ASSERT_EQ(t.values.size(), 3u * 5u);
  for (int k = 0; k < 3; ++k) {
    // A row is five floats: r, then a gij and con pair for each of the two pPDFs. Equality is
    // exact, so the written digits must give back the same float.
    const float* row = &t.values[static_cast<std::size_t>(5 * k)];
    EXPECT_EQ(row[0], rad[k]);
    for (int m = 0; m < 2; ++m) {
      EXPECT_EQ(row[1 + 2 * m], gij(k, used[m])) << k << " " << m;
      EXPECT_EQ(row[2 + 2 * m], con(k, used[m])) << k << " " << m;
    }
  }
  // The fourth argument caps the rows read, not the room for them: with space for 10, count itself
  // stops at 2.
  const rmc::PdfTableRows limited = rmc::read_pdf_table(text, 2, 10, 2);
  EXPECT_EQ(limited.count, 2);
  EXPECT_TRUE(limited.limited);
  EXPECT_EQ(limited.values.size(), 2u * 5u);
}

TEST(PdfTableRead, AFaultStopsAtItsRow) {
  const struct {
    const char* text;
    rmc::PdfRowFault fault;
    int count, line;
  } cases[] = {
      {"1 2 3\n2 x 3\n", rmc::PdfRowFault::number, 1, 2},
      {"1 2 3\n\n2 3\n", rmc::PdfRowFault::short_row, 1, 3},
      {"1 2 3\n2 inf 3\n", rmc::PdfRowFault::number, 1, 2},
      {"1 2 3\n2 2,5 3\n", rmc::PdfRowFault::number, 1, 2},
      {"1 2 3\n2 2 3", rmc::PdfRowFault::open_end, 2, 2},
      {"1 2 3\n2 2 3\n2 2 3\n", rmc::PdfRowFault::r_not_rising, 2, 0},
      {"1 2 3\n0.5 2 3\n", rmc::PdfRowFault::r_not_rising, 1, 0},
      {"", rmc::PdfRowFault::none, 0, 0},
  };
  for (const auto& c : cases) {
    const rmc::PdfTableRows t = rmc::read_pdf_table(c.text, 1, 10);
    EXPECT_EQ(t.fault, c.fault) << c.text;
    EXPECT_EQ(t.count, c.count) << c.text;
    // A 0 in the table means the line is not checked.
    if (c.line) {
      EXPECT_EQ(t.line, c.line) << c.text;
    }
  }
  // A reader that only sums the columns row by row takes r as it comes.
  const rmc::PdfTableRows any_r = rmc::read_pdf_table("1 2 3\n0.5 2 3\n", 1, 10, 10, false);
  // With the last argument false, r falling from 1 to 0.5 is no fault and both rows count.
  EXPECT_EQ(any_r.fault, rmc::PdfRowFault::none);
  EXPECT_EQ(any_r.count, 2);
}

}  // namespace

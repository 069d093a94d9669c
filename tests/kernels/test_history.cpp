#include <gtest/gtest.h>

#include "common/format.h"
#include "common/text.h"
#include "kernels/history.h"

using namespace kernels;

// The multi-file record holds its mean error where the back transform and the long-spectrum
// split look for it, so a rewrite of that field keeps the record's text.
TEST(History, AverageImportRecordKeepsTheMeanErrorField) {
  std::string line = average_import_record("input: mmform; av. abs. error: ", 0.0123f, 4);
  ASSERT_EQ(line.size(), 80u);
  EXPECT_EQ(line.substr(0, 39), common::pad("input: mmform; av. abs. error: ", 39));
  EXPECT_EQ(line.substr(39, 13), common::g13(0.0123f));
  EXPECT_EQ(line.substr(52, 25), "no. of av. data sets:   4");
  EXPECT_FLOAT_EQ(mean_error(line), 0.0123f);

  put_mean_error_field(line, 0.5f);
  EXPECT_EQ(common::rtrim(line), "input: mmform; av. abs. error:          0.500000");
  EXPECT_FLOAT_EQ(mean_error(line), 0.5f);
}

TEST(History, MeanErrorFieldBlankGivesZeroUnreadableOne) {
  EXPECT_EQ(mean_error(common::pad("input: x", 80)), 0.0f);
  EXPECT_EQ(mean_error(common::pad(std::string(39, ' ') + "   abc", 80)), 1.0f);
  EXPECT_EQ(mean_error(import_error_record("input: hasylb; average absolute error: ", 2.5f)), 2.5f);
}

// A number with a blank inside is never read joined by the records' readers: the field
// does not read, and each reader takes it as it takes a field that holds no number.
TEST(History, ReadersNeverJoinANumberWithABlankInside) {
  auto edited = [](std::string line, std::size_t first, const std::string& text) {
    return line.replace(first - 1, text.size(), text);
  };
  FeffRecord rec;
  const std::string feff = feff_record(9, 2.548, 1.0, 0.005, true);
  ASSERT_TRUE(read_feff_record(feff, rec));
  EXPECT_FLOAT_EQ(rec.r, 2.548f);
  EXPECT_FALSE(read_feff_record(edited(feff, 31, "2 548"), rec));
  EXPECT_FLOAT_EQ(rec.r, 2.548f);

  ForwardRecord fr;
  const std::string fft = fft_window_record(3.0f, 2.5f, 14.0f, 'h', 0.1f);
  ASSERT_TRUE(read_forward_record(fft, fr));
  EXPECT_FALSE(read_forward_record(edited(fft, 24, "  2 500    "), fr));
  EXPECT_FALSE(read_forward_record(edited(fft, 42, "  1 4.0    "), fr));
  EXPECT_FLOAT_EQ(fr.kmax, 14.0f);

  EXPECT_EQ(mean_error(edited(import_error_record("input: x; average absolute error: ", 0.5f), 40, "    0.2 5    ")),
            1.0f);
  float rmin = 9.0f, rmax = 9.0f;
  EXPECT_FALSE(read_back_window(edited(back_transform_record(1.5f, 3.0f, 0.0f), 24, "   1 5     "), rmin, rmax));
  EXPECT_EQ(rmin, 0.0f);
  EXPECT_FLOAT_EQ(rmax, 3.0f);
  float e0 = 7.0f;
  EXPECT_FALSE(edge_energy(edited(edge_fit_e0_record(8985.1f, 2.68f, "e00"), 12, "   8985 1    "), e0));
  EXPECT_EQ(e0, 7.0f);
}

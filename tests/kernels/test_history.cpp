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

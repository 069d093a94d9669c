#include <gtest/gtest.h>

#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "kernels/history.h"
#include "kernels/record_fields.h"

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

// What the record writers write, their readers read back, for values at the edges of
// each field: the values a room of the old columns could not hold ("reff=12.548",
// "kpower:10.0", a coordination number of 12), the largest and smallest 4-byte reals, a
// negative number in the exponent form that fills its columns. Each value comes back to
// the digits its format keeps.
TEST(History, RecordsReadBackWhatTheirWritersWrite) {
  const float big = 3.4e38f, tiny = 1.2e-38f;
  // Within the digits written: d decimals (F) or d significant digits (G).
  auto near = [](const RecordField& f, double written, float read) {
    const double step = f.form == 'F' ? std::pow(10.0, -f.digits) : std::fabs(written) * std::pow(10.0, 1 - f.digits);
    return std::fabs(read - written) <= 0.5 * step + 1e-45;
  };
  for (double n : {0.0, 9.9, 12.0, 99.9})
    for (double r : {0.001, 9.999, 12.548, 99.999})
      for (double s2 : {0.005, -0.25, static_cast<double>(big), static_cast<double>(tiny), -1.234e-30}) {
        FeffRecord rec;
        const std::string line = feff_record(n, r, 1.0, s2, true);
        ASSERT_TRUE(read_feff_record(line, rec)) << line;
        EXPECT_TRUE(near(fields::feff_n, n, rec.n) && near(fields::feff_r, r, rec.r) &&
                    near(fields::feff_sig2, s2, rec.sig2))
            << line;
      }
  for (float e : {0.0f, 0.5f, big, tiny, -1.23456e10f}) {
    EXPECT_TRUE(near(fields::mean_error, e, mean_error(import_error_record("input: x; average absolute error: ", e))))
        << e;
    EXPECT_TRUE(near(fields::mean_error, e, mean_error(average_import_record("input: mmform; av. abs. error: ", e, 4))))
        << e;
    float e0 = -1.0f, width = -1.0f;
    ASSERT_TRUE(edge_energy(edge_fit_e0_record(e, 2.68f, "e00"), e0));
    ASSERT_TRUE(edge_width(edge_fit_width_record(-e), width));
    EXPECT_TRUE(near(fields::edge_e0, e, e0) && near(fields::edge_width, -e, width)) << e;
    float rmin = 0.0f, rmax = 0.0f;
    ASSERT_TRUE(read_back_window(back_transform_record(-e, e, 0.1f), rmin, rmax));
    EXPECT_TRUE(near(fields::bft_rmin, -e, rmin) && near(fields::bft_rmax, e, rmax)) << e;
  }
  for (float power : {-9.9f, 0.0f, 10.0f, 99.9f})
    for (float k : {0.0f, -big, big, tiny, -1.2345e-20f}) {
      ForwardRecord fr;
      const std::string line = fft_window_record(power, k, -k, 'b', 4.0f);
      ASSERT_TRUE(read_forward_record(line, fr)) << line;
      EXPECT_TRUE(near(fields::fft_power, power, fr.power) && near(fields::fft_kmin, k, fr.kmin) &&
                  near(fields::fft_kmax, -k, fr.kmax) && fr.param == 4.0f && fr.letter == 'b')
          << line;
      EXPECT_EQ(history_fault({"", "", "", "", "", "", "", "", "", "", "", line}).slot, 0) << line;
    }
}

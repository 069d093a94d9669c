#include "common/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "reference_table.h"

namespace {

using namespace common;

// Every value under the nine descriptors of the table, in its column order.
std::vector<std::string> written(float x) {
  return {fmt_g(x, 13, 6), fmt_g(x, 11, 4), fmt_g(x, 8, 1), fmt_g(x, 10, 3),    fmt_e(x, 13, 6),
          fmt_f(x, 9, 2),  fmt_f(x, 6, 3),  fmt_f(x, 3, 1), fmt_ge(x, 13, 6, 2)};
}

TEST(FormatWrite, ReproducesFortranTable) {
  // Floats less than one unit of the last place below a rounding limit of the form
  // choice (0.1, 0.095, 9.995, 99.95): rounded to d digits they stay below it, so the
  // form is chosen on that, where the run time chose on the float's shortest decimal.
  const struct {
    std::string value;
    std::size_t column;
    std::string want;
  } by_rule[] = {
      {"0.0999999493", 1, " 0.999999E-01"},  {"0.0999999493", 9, " 0.999999E-01"},
      {"-0.0999999493", 1, "-0.999999E-01"}, {"-0.0999999493", 9, "-0.999999E-01"},
      {"0.0949999988", 3, " 0.9E-01"},       {"-0.0949999988", 3, "-0.9E-01"},
      {"9.99499989", 4, "  9.99    "},       {"99.9499969", 4, "  99.9    "},
  };
  auto rows = reference_rows("writes-real4.txt");
  ASSERT_EQ(rows.size(), 636u);
  for (auto& row : rows) {
    ASSERT_EQ(row.size(), 10u) << row[0];
    for (auto& r : by_rule)
      if (r.value == row[0]) row[r.column] = r.want;
    auto got = written(std::strtof(row[0].c_str(), nullptr));
    for (std::size_t c = 0; c < got.size(); ++c)
      EXPECT_EQ(got[c], row[c + 1]) << "value " << row[0] << ", column " << c + 1;
  }
}

TEST(FormatWrite, CasesBeyondTheTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::string got, want;
  } cases[] = {
      // ties of exactly representable values go to the even digit
      {fmt_f(0.125, 5, 2), " 0.12"},
      {fmt_f(0.375, 5, 2), " 0.38"},
      {fmt_e(2.5, 9, 1), "  0.2E+01"},
      // the optional zero goes first, then the field overflows
      {fmt_f(-0.5, 3, 1), "-.5"},
      {fmt_f(0.5, 3, 1), "0.5"},
      {fmt_f(-12.5, 4, 1), "****"},
      {fmt_e(-0.5, 9, 3), "-.500E+00"},
      {fmt_e(0.5, 8, 3), ".500E+00"},
      {fmt_e(0.5, 7, 3), "*******"},
      {fmt_f(-0.0, 5, 2), " 0.00"},
      {fmt_f(7.4, 3, 0), " 7."},
      {fmt_e(0, 10, 3), " 0.000E+00"},
      // 8-byte magnitudes and other exponent widths
      {fmt_e(1e100, 11, 4), " 0.1000+101"},
      {fmt_e(-1e-200, 11, 4), "-0.1000-199"},
      {fmt_ge(1e100, 13, 6, 2), " 0.100000+101"},
      {fmt_e(1.5e5, 12, 4, 3), " 0.1500E+006"},
      {fmt_e(1.5e-100, 11, 4, 1), "***********"},
      {fmt_ge(1.5, 14, 6, 3), "  1.50000     "},
      {fmt_ge(1.5e-5, 14, 6, 3), " 0.150000E-004"},
      // fixed form that does not fit its w-4 columns
      {fmt_g(-1.5, 6, 3), "******"},
      {fmt_g(999999.4, 13, 6), "  999999.    "},
      {fmt_g(999999.6, 13, 6), " 0.100000E+07"},
      // NaN and infinities
      {fmt_g(nan, 13, 6), "          NaN"},
      {fmt_f(nan, 2, 1), "**"},
      {fmt_g(inf, 13, 6), "     Infinity"},
      {fmt_e(-inf, 13, 6), "    -Infinity"},
      {fmt_f(-inf, 8, 3), "    -Inf"},
      {fmt_f(inf, 3, 1), "Inf"},
      {fmt_f(-inf, 3, 1), "***"},
      // integers, texts, blanks
      {fmt_i(42, 5), "   42"},
      {fmt_i(-1234, 5), "-1234"},
      {fmt_i(-12345, 5), "*****"},
      {fmt_i(123456789012LL, 12), "123456789012"},
      {fmt_a("abc", 5), "  abc"},
      {fmt_a("abcdef", 3), "abc"},
      {fmt_x(3), "   "},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatRead, ReproducesFortranTable) {
  auto rows = reference_rows("reads-fixed.txt");
  ASSERT_FALSE(rows.empty());
  for (auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    const std::string& desc = row[0];
    const std::string& field = row[1];
    std::string want = row[2];
    bool error = want == "error";
    if (desc[0] == 'I') {
      int v = -99;
      bool ok = read_int(field, v);
      EXPECT_EQ(ok, !error) << desc << " '" << field << "'";
      if (!error) {
        EXPECT_EQ(v, std::atoi(want.c_str())) << desc << " '" << field << "'";
      }
    } else {
      int d = std::atoi(desc.c_str() + desc.find('.') + 1);
      float v = -99.0f;
      bool ok = read_real(field, d, v);
      EXPECT_EQ(ok, !error) << desc << " '" << field << "'";
      if (!error) {
        EXPECT_EQ(v, std::strtof(want.c_str(), nullptr)) << desc << " '" << field << "'";
      }
    }
  }
}

TEST(FormatRead, RealFieldsBeyondTheTable) {
  const struct {
    const char* field;
    int d;
    bool ok;
    float want;
  } cases[] = {
      {"1e2", 6, true, 1e-4f},     // implied decimals apply to the mantissa
      {"1.5+2", 0, true, 150.0f},  // exponent with its sign only, as Fortran writes "+eee"
      {"0.1000-199", 0, true, 0.0f},
      {"1d-1", 0, true, 0.1f},
      {"  -.5  ", 3, true, -0.5f},
      {"1e400", 0, true, std::numeric_limits<float>::infinity()},
      {"2.5\r", 1, true, 2.5f},
      {"1e+", 0, false, 0},
      {"-", 0, false, 0},
      {".", 0, false, 0},
      {"1.2.3", 0, false, 0},
      {"1,5", 0, false, 0},
      {"+-1", 0, false, 0},
      {"1e2.5", 0, false, 0},
      {"infinit", 0, false, 0},
  };
  for (auto& c : cases) {
    float v = -99.0f;
    EXPECT_EQ(read_real(c.field, c.d, v), c.ok) << "'" << c.field << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.want) << "'" << c.field << "'";
    }
  }
  float v = 0;
  for (const char* field : {"nan", " NaN", "-nan"}) {
    EXPECT_TRUE(read_real(field, 6, v)) << field;
    EXPECT_TRUE(std::isnan(v)) << field;
  }
  for (const char* field : {"inf", "+Inf", "-INFINITY", " I n f "}) {
    EXPECT_TRUE(read_real(field, 6, v)) << field;
    EXPECT_TRUE(std::isinf(v)) << field;
    EXPECT_EQ(v < 0, field[0] == '-') << field;
  }
}

TEST(FormatRead, DoubleAndIntegerFields) {
  double x = 0;
  EXPECT_TRUE(read_real("12345", 2, x));
  EXPECT_EQ(x, 123.45);
  EXPECT_TRUE(read_real("0.1", 6, x));
  EXPECT_EQ(x, 0.1);
  EXPECT_TRUE(read_real("1.5D300", 0, x));
  EXPECT_EQ(x, 1.5e300);

  int i = -1;
  EXPECT_TRUE(read_int("+7", i));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(read_int("-2147483648", i));
  EXPECT_EQ(i, -2147483648LL);
  EXPECT_FALSE(read_int("2147483648", i));  // out of range is not a number
  EXPECT_FALSE(read_int("-", i));
  EXPECT_FALSE(read_int("+-5", i));
  EXPECT_FALSE(read_int("1e2", i));
  long long l = 0;
  EXPECT_TRUE(read_int("12345678901", l));
  EXPECT_EQ(l, 12345678901LL);
}

// The suite's own rows: each field the number written at it, whatever shifts the row by a
// character and without implied decimals.
TEST(FormatRead, RowFieldsAreTheNumbersWrittenAtThem) {
  static constexpr FieldAt layout[] = {{1, 13}, {15, 13}, {29, 13}};
  const std::string row = g13(3.0) + " " + g13(-0.00125) + " " + g13(0.01) + " ";
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {row, {"3.00000", "-0.125000E-02", "0.100000E-01"}},
      {"+" + row, {"+  3.00000", "-0.125000E-02", "0.100000E-01"}},   // runs over its field's end
      {row.substr(1), {"3.00000", "-0.125000E-02", "0.100000E-01"}},  // back into the blank before
      {std::string(13, ' ') + "1" + std::string(13, ' ') + "2" + std::string(13, ' ') + "3",
       {"1", "2", "3"}},           // pushed into the blank after
      {"  1 2", {"1 2", "", ""}},  // blanks inside a field, kept as written
      {"  3.0", {"3.0", "", ""}},  // a short row
      {"1.00000000000002.0",
       {std::string(1, common::kSplitMark) + "1.00000000000002.0", "", ""}},  // one number over two fields
      {row + "  beyond", {"3.00000", "-0.125000E-02", "0.100000E-01"}},
  };
  for (const auto& c : cases) EXPECT_EQ(row_fields(c.line, layout), c.fields) << "'" << c.line << "'";
  float v = 0.0f;
  EXPECT_TRUE(read_number("1", v));
  EXPECT_EQ(v, 1.0f);
  EXPECT_TRUE(read_number("+7", v));
  EXPECT_EQ(v, 7.0f);
  EXPECT_TRUE(read_number("   ", v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(read_number("?1.0", v));
}

}  // namespace

// The writers against the C library's own conversions, over many magnitudes and the
// values next to every rounding step.
TEST(FormatAgainstPrintf, GeneralAndExponentDigitsOfManyValues) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> expo(-37, 37);
  auto printf_digits = [](double v, int d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(v));
    return std::string(buf);
  };
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    float f = static_cast<float>(mant(gen) * std::pow(10.0, expo(gen)));
    if (i % 2) f = -f;
    if (i % 5 == 0) f = std::nextafter(static_cast<float>(std::round(f * 1e3f) / 1e3f), 0.0f);
    if (f == 0.0f) continue;
    for (int d : {1, 4, 6}) {
      const std::string e = common::fmt_e(f, 13 + d, d, 2);
      const std::string ref = printf_digits(f, d);
      // Same digits and exponent: "0.ddddddE+ee" against "d.dddddde+XX".
      const std::string digits = ref.substr(0, 1) + (d > 1 ? ref.substr(2, d - 1) : "");
      const int k = std::atoi(ref.c_str() + ref.find('e') + 1) + 1;
      if (std::abs(k) > 99) continue;
      const std::size_t point = e.find("0.");
      ASSERT_NE(point, std::string::npos) << e;
      EXPECT_EQ(e.substr(point + 2, d), digits) << f << " d=" << d;
      EXPECT_EQ(std::atoi(e.c_str() + e.find('E') + 1), k) << f << " d=" << d;
      ++checked;
    }
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.6g", static_cast<double>(f));
    // In the fixed range G13.6 and %.6g agree on the value written.
    const std::string g = common::fmt_g(f, 13, 6);
    // The row field's own quick path and the general writer agree to the byte.
    EXPECT_EQ(g, common::fmt_ge(f, 13, 6, 2)) << f;
    if (g.find('E') == std::string::npos) {
      EXPECT_DOUBLE_EQ(std::stod(g), std::stod(fixed)) << f;
    }
  }
  EXPECT_GT(checked, 500000);
}

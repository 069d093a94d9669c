#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/items.h"
#include "common/text.h"
#include "kernels/history.h"
#include "kernels/record_fields.h"
#include "support/e2e.h"

using namespace kernels;

namespace {

// The mean error of a line that holds one.
float error_of(const std::string& line3) {
  float e = -1.0f;
  const RecordRead r = read_mean_error(line3, e);
  EXPECT_TRUE(r.ok()) << line3 << ": " << r.fault.text();
  return e;
}

}  // namespace

// The multi-file record holds its mean error where the back transform and the long-spectrum
// split look for it, so a rewrite of that field keeps the record's text.
TEST(History, AverageImportRecordKeepsTheMeanErrorField) {
  std::string line = average_import_record("input: mmform; av. abs. error: ", 0.0123f, 4);
  ASSERT_EQ(line.size(), 80u);
  EXPECT_EQ(line.substr(0, 39), common::pad("input: mmform; av. abs. error: ", 39));
  EXPECT_EQ(line.substr(39, 13), common::g13(0.0123f));
  EXPECT_EQ(line.substr(52, 25), "no. of av. data sets:   4");
  EXPECT_FLOAT_EQ(error_of(line), 0.0123f);

  put_mean_error_field(line, 0.5f);
  EXPECT_EQ(common::rtrim(line), "input: mmform; av. abs. error:          0.500000");
  EXPECT_FLOAT_EQ(error_of(line), 0.5f);
}

// Every record but the FEFF ones holds a mean error, which its writer always fills: a blank
// field or a word there is refused, as a negative one is; a blank line or a FEFF record
// holds none, and the reader says so. Errors given negative are written as their size.
TEST(History, TheMeanErrorIsReadWhereARecordHoldsOne) {
  const std::string text = "input: myform; average absolute error: ";
  const struct {
    std::string line;
    bool absent;
    const char* why;
    float value;
  } cases[] = {
      {import_error_record(text, 2.5f), false, "", 2.5f},
      {import_error_record(text, -0.25f), false, "", 0.25f},
      {common::pad(text, 80), false, "a blank field in columns 40-52", 0.0f},
      {common::pad(text, 39) + "   abc", false, "not a number: abc", 0.0f},
      {common::pad(text, 39) + "  -0.5", false, "mean error below 0: -0.5", 0.0f},
      {common::pad("", 80), true, "", 0.0f},
      {feffin_record(0.9f), true, "", 0.0f},
      {feff_record(9, 2.548, 1.0, 0.005, true), true, "", 0.0f},
  };
  for (const auto& c : cases) {
    float e = -1.0f;
    const RecordRead r = read_mean_error(c.line, e);
    EXPECT_EQ(r.absent, c.absent) << c.line;
    EXPECT_EQ(r.fault.text(), c.why) << c.line;
    EXPECT_EQ(e, r.ok() ? c.value : -1.0f) << c.line;
  }
  // The reductions put their mean error into line 3, but for a FEFF record, whose S0^2
  // and sigma^2 stand there.
  std::string feff = feff_record(9, 2.548, 1.0, 0.005, true);
  const std::string whole = feff;
  put_mean_error_field(feff, 0.3f);
  EXPECT_EQ(feff, whole);
  std::string chi = feffin_record(0.9f);
  put_mean_error_field(chi, 0.3f);
  EXPECT_FLOAT_EQ(error_of(chi), 0.3f);
}

// A number with a blank inside is never read joined by the records' readers: the field
// does not read, and what the reader fills stays as it was.
TEST(History, ReadersNeverJoinANumberWithABlankInside) {
  auto edited = [](std::string line, std::size_t first, const std::string& text) {
    return line.replace(first - 1, text.size(), text);
  };
  FeffRecord rec;
  const std::string feff = feff_record(9, 2.548, 1.0, 0.005, true);
  ASSERT_TRUE(read_feff_record(feff, rec).ok());
  EXPECT_FLOAT_EQ(rec.r, 2.548f);
  EXPECT_EQ(read_feff_record(edited(feff, 31, "2 548"), rec).fault.kind, common::Fault::blank_inside);
  EXPECT_FLOAT_EQ(rec.r, 2.548f);

  ForwardRecord fr;
  const std::string fft = fft_window_record(3.0f, 2.5f, 14.0f, 'h', 0.1f);
  ASSERT_TRUE(read_forward_record(fft, fr).ok());
  EXPECT_EQ(read_forward_record(edited(fft, 24, "  2 500    "), fr).fault.kind, common::Fault::blank_inside);
  EXPECT_EQ(read_forward_record(edited(fft, 42, "  1 4.0    "), fr).fault.kind, common::Fault::blank_inside);
  EXPECT_FLOAT_EQ(fr.kmax, 14.0f);

  float e = 7.0f;
  const std::string record = import_error_record("input: x; average absolute error: ", 0.5f);
  EXPECT_EQ(read_mean_error(edited(record, 40, "    0.2 5    "), e).fault.kind, common::Fault::blank_inside);
  float rmin = 9.0f, rmax = 9.0f;
  EXPECT_EQ(read_back_window(edited(back_transform_record(1.5f, 3.0f, 0.0f), 24, "   1 5     "), rmin, rmax).fault.kind,
            common::Fault::blank_inside);
  EXPECT_EQ(rmin, 9.0f);
  EXPECT_EQ(rmax, 9.0f);
  float e0 = 7.0f;
  EXPECT_EQ(edge_energy(edited(edge_fit_e0_record(8985.1f, 2.68f, "e00"), 12, "   8985 1    "), e0).fault.kind,
            common::Fault::blank_inside);
  EXPECT_EQ(e0, 7.0f);
  EXPECT_EQ(e, 7.0f);
}

// Each record's reader tells a line that holds no such record from a record whose field is
// refused, and holds kmax above kmin and Rmax above Rmin; what it fills stays as it was
// unless the whole record reads.
TEST(History, ReadersTellNoRecordFromARefusedOne) {
  auto edited = [](std::string line, std::size_t first, const std::string& text) {
    return line.replace(first - 1, text.size(), text);
  };
  FeffRecord rec;
  ForwardRecord fr;
  float v = 7.0f, w = 7.0f;
  const std::string fft = fft_window_record(3.0f, 2.5f, 14.0f, 'h', 0.1f),
                    bft = back_transform_record(1.5f, 3.0f, 0.0f);
  const struct {
    const char* what;
    std::function<RecordRead(const std::string&)> read;
    std::string line;
    bool absent;
    std::string why;
  } cases[] = {
      {"feff", [&](const std::string& l) { return read_feff_record(l, rec); }, "input: myform", true, ""},
      {"feff", [&](const std::string& l) { return read_feff_record(l, rec); },
       edited(feff_record(9, 2.548, 1.0, 0.005, true), 31, "2 548"), false, "a blank inside a number: 2 548"},
      {"e0", [&](const std::string& l) { return edge_energy(l, v); }, "", true, ""},
      {"e0", [&](const std::string& l) { return edge_energy(l, v); }, "E0fit: E0=              step=", false,
       "a blank field in columns 11-24"},
      {"e0", [&](const std::string& l) { return edge_energy(l, v); }, "E0fit: E0=   -8985.1     step=", false,
       "E0 0 or below: -8985.1"},
      {"width", [&](const std::string& l) { return edge_width(l, v); }, "E0fit: width=   -3.0", false,
       "edge width below 0: -3.0"},
      {"width", [&](const std::string& l) { return edge_width(l, v); }, "E0fit afraction=", true, ""},
      {"fft", [&](const std::string& l) { return read_forward_record(l, fr); }, "", true, ""},
      {"fft", [&](const std::string& l) { return read_forward_record(l, fr); }, edited(fft, 24, "  -2.5     "), false,
       "kmin below 0: -2.5"},
      {"fft", [&](const std::string& l) { return read_forward_record(l, fr); }, edited(fft, 42, "   2.50    "), false,
       "kmax not above kmin (2.5): 2.50"},
      {"fft", [&](const std::string& l) { return read_forward_record(l, fr); }, edited(fft, 69, "  -0.1    "), false,
       "window parameter below 0: -0.1"},
      {"fft", [&](const std::string& l) { return read_forward_record(l, fr); }, edited(fft, 14, "   "), false,
       "a blank field in columns 13-16"},
      {"bft", [&](const std::string& l) { return read_back_window(l, v, w); }, "bft:", true, ""},
      {"bft", [&](const std::string& l) { return read_back_window(l, v, w); }, edited(bft, 42, "   1.0     "), false,
       "Rmax not above Rmin (1.5): 1.0"},
      {"bft", [&](const std::string& l) { return read_back_window(l, v, w); }, edited(bft, 42, "  -2.9     "), false,
       "Rmax not above Rmin (1.5): -2.9"},
  };
  for (const auto& c : cases) {
    const RecordRead r = c.read(common::pad(c.line, 80));
    EXPECT_EQ(r.absent, c.absent) << c.what << ": " << c.line;
    EXPECT_EQ(r.fault.text(), c.why) << c.what << ": " << c.line;
  }
  EXPECT_EQ(v, 7.0f);
  EXPECT_EQ(w, 7.0f);
  EXPECT_EQ(rec.n, 0.0f);
  EXPECT_EQ(fr.kmax, 0.0f);
  // The fields' bounds themselves: kmin 0, Rmin 0, a window parameter 0 are taken.
  ASSERT_TRUE(read_forward_record(fft_window_record(3.0f, 0.0f, 14.0f, 'b', 0.0f), fr).ok());
  EXPECT_EQ(fr.kmin, 0.0f);
  ASSERT_TRUE(read_back_window(back_transform_record(0.0f, 3.0f, 0.0f), v, w).ok());
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(w, 3.0f);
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
        ASSERT_TRUE(read_feff_record(line, rec).ok()) << line;
        EXPECT_TRUE(near(fields::feff_n, n, rec.n) && near(fields::feff_r, r, rec.r) &&
                    near(fields::feff_sig2, s2, rec.sig2))
            << line;
      }
  for (float e : {0.0f, 0.5f, big, tiny, -1.23456e10f}) {
    // An error and a width are written as their size.
    const float size = std::fabs(e);
    EXPECT_TRUE(near(fields::mean_error, size, error_of(import_error_record("input: x; average absolute error: ", e))))
        << e;
    EXPECT_TRUE(
        near(fields::mean_error, size, error_of(average_import_record("input: mmform; av. abs. error: ", e, 4))))
        << e;
    float width = -1.0f;
    ASSERT_TRUE(edge_width(edge_fit_width_record(e), width).ok()) << e;
    EXPECT_TRUE(near(fields::edge_width, size, width)) << e;
    float rmin = -1.0f, rmax = -1.0f;
    const float lo = size / 2.0f, hi = size > 1.0f ? size : size + 1.0f;
    ASSERT_TRUE(read_back_window(back_transform_record(lo, hi, 0.1f), rmin, rmax).ok()) << e;
    EXPECT_TRUE(near(fields::bft_rmin, lo, rmin) && near(fields::bft_rmax, hi, rmax)) << e;
  }
  for (float e : {tiny, 0.5f, 8985.1f, big}) {
    float e0 = -1.0f;
    ASSERT_TRUE(edge_energy(edge_fit_e0_record(e, 2.68f, "e00"), e0).ok()) << e;
    EXPECT_TRUE(near(fields::edge_e0, e, e0)) << e;
  }
  for (float power : {-9.9f, 0.0f, 10.0f, 99.9f})
    for (float k : {0.0f, tiny, 1.2345e-20f, 2.5f, 1e37f}) {
      ForwardRecord fr;
      const std::string line = fft_window_record(power, k, 3.0f * k + 1.0f, 'b', 4.0f);
      ASSERT_TRUE(read_forward_record(line, fr).ok()) << line;
      EXPECT_TRUE(near(fields::fft_power, power, fr.power) && near(fields::fft_kmin, k, fr.kmin) &&
                  near(fields::fft_kmax, 3.0f * k + 1.0f, fr.kmax) && fr.param == 4.0f && fr.letter == 'b')
          << line;
      EXPECT_EQ(history_fault({"", "", "", "", "", "", "", "", "", "", "", line}).slot, 0) << line;
    }
}

// The docs give every field of the records' table, its range and unit, in the table's
// order.
TEST(RecordFields, TheDocsTableHoldsEveryFieldInOrder) {
  std::ifstream in(testing_support::source_file("docs/numbers-and-files.md"));
  std::vector<std::string> docs;
  bool inside = false;
  for (std::string l; std::getline(in, l);) {
    if (l == "| file | line | field | kind | range | unit |") {
      inside = true;
      std::getline(in, l);  // the rule
      continue;
    }
    if (!inside) continue;
    if (l.rfind("|", 0) != 0) break;
    docs.push_back(l);
  }
  std::vector<std::string> code;
  for (const RecordField* f : record_fields()) code.push_back(common::item_row(f->item));
  EXPECT_EQ(docs, code);
}

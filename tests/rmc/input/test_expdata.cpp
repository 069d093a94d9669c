#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include "common/format.h"
#include "rmc/f1.h"
#include "rmc/input/expdata.h"
#include "rmc/rmc_test.h"

namespace {

using rmc_test::Io;
using rmc_test::stop_of;

// A data file as a parameter line names it.
rmc::DataFile file(const std::string& name, int nh, int nx = 0, int ny = 0, int ne = 0,
                   const std::string& named_in = "") {
  return {name, nh, nx, ny, ne, named_in};
}

// A data file as orvo writes one: 22 "# " lines, a label line, rows of five numbers.
std::string orvo_file(int rows) {
  std::string s = "# 12:00:00 15-Dec-26 cu\n# title\n";
  for (int i = 0; i < 20; ++i) s += "# history " + std::to_string(i + 1) + "\n";
  s += "    k           chi          u            v            err\n";
  for (int i = 0; i < rows; ++i) {
    float k = 0.5f * static_cast<float>(i);
    for (float v : {k, 0.1f * k, 0.0f, 0.0f, 0.01f}) s += " " + common::g13(v);
    s += "\n";
  }
  return s;
}

TEST(ExperimentalData, ColumnsByNumberInAnyOrder) {
  testing_support::TempDir dir;
  testing_support::write_file("d.dat", "# head\n\n# head 2\n1 2 3\n\n4 5 6 7\n");
  Io io;
  float x[4], y[4], e[4];
  // Two header lines; the blank one among them does not count.
  EXPECT_EQ(rmc::data_lines(io.io, file("d.dat", 2)), 2);
  ASSERT_EQ(rmc::read_data_set(io.io, file("d.dat", 2, 3, 1, 2), 4, x, y, e), 2);
  EXPECT_EQ(x[0], 3.0f);
  EXPECT_EQ(y[0], 1.0f);
  EXPECT_EQ(e[0], 2.0f);
  EXPECT_EQ(x[1], 6.0f);
  EXPECT_EQ(y[1], 4.0f);
  EXPECT_EQ(e[1], 5.0f);
  EXPECT_EQ(y[2], 0.0f);
  EXPECT_EQ(e[2], 1.0f);
  EXPECT_NE(io.log.str().find(" number of data            2\n \n"), std::string::npos);
}

TEST(ExperimentalData, OrvoFileWithShiftAndWeights) {
  testing_support::TempDir dir;
  testing_support::write_file("cu.chi", orvo_file(12));
  Io io;
  const int n0 = rmc::data_lines(io.io, file("cu.chi", 23));
  ASSERT_EQ(n0, 12);
  rmc::Spectrum sp;
  sp.allocate(12);
  sp.NDAT = rmc::read_data_set(io.io, file("cu.chi", 23, 1, 2, 0), n0, sp.VEC.data(), sp.DAT.data(), sp.ERY.data());
  ASSERT_EQ(sp.NDAT, 12);
  sp.ERRMOD = 0.01f;
  sp.E0SHFT = -5.0f;
  rmc::prepare_spectrum(io.io, sp, rmc::KWeight{2.0f});
  const int n = sp.NDAT;
  const float* k = sp.VEC.data();
  const float* chi = sp.DAT.data();
  // Points with k^2 / c^2 < 5 eV (k < 1.1456) drop: k = 0, 0.5, 1.0.
  ASSERT_EQ(n, 9);
  const float c = 0.512315f;
  float e15 = 1.5f * 1.5f / (c * c) - 5.0f;
  EXPECT_FLOAT_EQ(k[0], std::sqrt(e15) * c);
  EXPECT_FLOAT_EQ(chi[0], 0.15f * k[0] * k[0]);
  EXPECT_EQ(sp.ERY[0], 0.01f);
  // The model's weight at the point: k^(2 - 1).
  EXPECT_FLOAT_EQ(sp.KPOW[0], k[0]);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(chi[i]) * chi[i];
  EXPECT_NEAR(sp.RESQ, 1.0 / (1e-4 * sum), 1e-4 / (1e-4 * sum));
  EXPECT_NE(io.log.str().find(" shift experimental k-scale by  -5.00000    \n \n"), std::string::npos);
}

TEST(ExperimentalData, ErrorModes) {
  Io io;
  // Three points at k = 0, 1, 2 with errors 2.
  auto spectrum = [](std::initializer_list<float> chi, float errmod) {
    rmc::Spectrum sp;
    sp.allocate(3);
    sp.NDAT = 3;
    sp.VEC = {0.0f, 1.0f, 2.0f};
    sp.DAT = chi;
    sp.ERY = {2.0f, 2.0f, 2.0f};
    sp.ERRMOD = errmod;
    return sp;
  };
  // Error mode 0: unit errors and the factor of unit errors, 1 / sum y^2 (k = 0 keeps its y).
  rmc::Spectrum sp = spectrum({5.0f, 1.0f, -1.0f}, 0.0f);
  rmc::prepare_spectrum(io.io, sp, rmc::KWeight{2.0f});
  EXPECT_EQ(sp.DAT[0], 5.0f);
  EXPECT_EQ(sp.DAT[2], -4.0f);
  EXPECT_FLOAT_EQ(sp.RESQ, 1.0f / (25.0f + 1.0f + 16.0f));
  EXPECT_EQ(sp.ERY[1], 1.0f);
  // Negative mode: the file's errors weighted like the data, 1 / sum err^2.
  sp = spectrum({1.0f, 1.0f, 1.0f}, -1.0f);
  rmc::prepare_spectrum(io.io, sp, rmc::KWeight{2.0f});
  EXPECT_EQ(sp.ERY[0], 2.0f);
  EXPECT_EQ(sp.ERY[2], 8.0f);
  EXPECT_FLOAT_EQ(sp.RESQ, 1.0f / (4.0f + 4.0f + 64.0f));
  // Scattering sets: counting statistics, never an error of 0.
  float q[3] = {1, 2, 3}, in[3] = {100.0f, 0.0f, -4.0f}, de[3];
  rmc::scattering_errors(io.io, 3, -1.0f, q, in, de);
  EXPECT_EQ(de[0], 10.0f);
  EXPECT_EQ(de[1], 1.0f);
  EXPECT_EQ(de[2], 1.0f);
  EXPECT_NE(io.log.str().find("WARNING: "), std::string::npos);
  rmc::scattering_errors(io.io, 3, 5.0f, q, in, de);
  EXPECT_EQ(de[2], 5.0f);
  rmc::scattering_errors(io.io, 3, 0.0f, q, in, de);
  EXPECT_EQ(de[1], 1.0f);
}

// The simulation's rules: a shift drops each point below the new origin, not every point
// up to the last such; error mode 0 leaves the chi-square scale as it was.
TEST(ExperimentalData, TheSimulationsRulesDropEachPointAndKeepTheScaleOfMode0) {
  const rmc::SpectrumRules simulation{rmc::SpectrumRules::ShiftDrop::each_at_or_below_origin, false};
  const float c = 0.512315f;
  for (const bool sim : {false, true}) {
    Io io;
    rmc::Spectrum sp;
    sp.allocate(3);
    sp.NDAT = 3;
    sp.VEC = {2.0f, 0.5f, 3.0f};  // 0.5 falls below the origin shifted by 5 eV
    sp.DAT = {1.0f, 2.0f, 3.0f};
    sp.ERRMOD = 0.0f;
    sp.E0SHFT = -5.0f;
    sp.RESQ = 7.0f;
    if (sim)
      rmc::prepare_spectrum(io.io, sp, rmc::KWeight{0.0f}, simulation);
    else
      rmc::prepare_spectrum(io.io, sp, rmc::KWeight{0.0f});
    const std::vector<float> kept = sim ? std::vector<float>{1.0f, 3.0f} : std::vector<float>{3.0f};
    ASSERT_EQ(sp.NDAT, static_cast<int>(kept.size())) << sim;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(sp.DAT[i], kept[i]) << sim;
      const float k = sp.DAT[i] == 1.0f ? 2.0f : 3.0f;
      EXPECT_FLOAT_EQ(sp.VEC[i], std::sqrt(k * k / (c * c) - 5.0f) * c) << sim;
      EXPECT_EQ(sp.ERY[i], 1.0f);
    }
    EXPECT_FLOAT_EQ(sp.RESQ, sim ? 7.0f : 1.0f / 9.0f);
  }
}

TEST(ExperimentalData, ReadFailures) {
  testing_support::TempDir dir;
  float x[2], y[2], e[2];
  // What a line that does not read should have held: rows of two numbers after the header.
  // It names the token that did not read first.
  auto expected = [](int header, const std::string& lines, const std::string& token) {
    return ": " + token + "; expected a row of numbers (x in column 1, y in column 2, no error column) after " +
           std::to_string(header) + lines + "; an orvo data file has 23 header lines";
  };
  struct Case {
    std::string file, text;
    int header;
    std::string stop, log;
  } cases[] = {
      {"none.dat", "", 0, "inexp error: open file error none.dat (no such file)",
       "indat error: open file error   none.dat (no such file)\n"},
      {"w.dat", "abc 2\n3 4\n", 0,
       "inexp error: wrong file format in line:            1 of w.dat" +
           expected(0, " header lines", "not a number: abc"),
       "indat error: wrong file format in line:            1 of w.dat" +
           expected(0, " header lines", "not a number: abc") + "\n"},
      // A later row names the token alone.
      {"a.dat", "1 2\n3 4abc\n", 0, "inexp error: input error in line:            2 of a.dat: not a number: 4abc",
       "indat error: input error       in line:            2 of a.dat: not a number: 4abc\n"},
      // A value that is no number, and a row spread over lines, named by the line it starts on.
      {"n.dat", "# h\n\n1 2\n\n nan 3\n", 1,
       "inexp error: input error in line:            5 of n.dat: not a finite number: nan",
       "indat error: input error       in line:            5 of n.dat: not a finite number: nan\n"},
      // A row short of the columns asked for took them from the next line: refused at its
      // own, the last one too.
      {"s.dat", "1 2\n3\ninf\n", 0, "inexp error: input error in line:            2 of s.dat: only 1 of 2 numbers",
       "indat error: input error       in line:            2 of s.dat: only 1 of 2 numbers\n"},
      {"l.dat", "1 2\n3\n", 0, "inexp error: input error in line:            2 of l.dat: only 1 of 2 numbers", ""},
      {"e.dat", "1 2\n3 -0,225181E-02\n", 0,
       "inexp error: input error in line:            2 of e.dat: decimal comma: -0,225181E-02", ""},
      {"c.dat", "1 2\n1,5 2\n", 0, "inexp error: input error in line:            2 of c.dat: decimal comma: 1,5", ""},
      {"o.dat", "1 2\n1e999 2\n", 0,
       "inexp error: input error in line:            2 of o.dat: not a finite number: 1e999", ""},
      // A quote left open runs to the end of the file; it is a wrong format, not the end of
      // the data (in a header line too).
      {"q.dat", "1 2\n3 '4\n5 6\n7 8\n", 0,
       "inexp error: input error in line:            2 of q.dat: a quote left open: '4", ""},
      {"qh.dat", "'head\n1 2\n3 4\n", 1,
       "inexp error: wrong file format in line:            1 of qh.dat: a quote left open in a header line (1 header "
       "line)",
       ""},
      // The title of an orvo file read as data: one header line given where it has 23.
      {"t.dat", "# 12:00:00 15-Dec-26 cu\n# title\n", 1,
       "inexp error: wrong file format in line:            2 of t.dat" + expected(1, " header line", "not a number: #"),
       ""},
      {"h.dat", "#\n#\n", 3, "inexp error: no data in h.dat", " indat error: no data in h.dat\n"},
      {"m.dat", "1 2\n3 4\n5 6\n", 0, "inexp error: # data            3 >            2", ""},
  };
  for (const auto& c : cases) {
    if (!c.text.empty()) testing_support::write_file(c.file, c.text);
    Io io;
    EXPECT_EQ(stop_of([&] { rmc::read_data_set(io.io, file(c.file, c.header, 1, 2, 0), 2, x, y, e); }), c.stop)
        << c.file;
    EXPECT_NE(io.log.str().find(c.log), std::string::npos) << io.log.str();
  }
  Io io;
  EXPECT_EQ(stop_of([&] { rmc::data_lines(io.io, file("none.dat", 0)); }),
            "inexp error: open file error none.dat (no such file)");
  EXPECT_FALSE(std::ifstream("none.dat").good());
  EXPECT_EQ(stop_of([&] { rmc::data_lines(io.io, file("h.dat", 3)); }), "inexp error: no data in h.dat");
  // The count reads the first number of a line alone; without the columns it names none.
  testing_support::write_file("w.dat", "abc 3\n1 2\n");
  const std::string no_columns =
      " expected a row of numbers after 0 header lines; an orvo data file has 23 header lines";
  EXPECT_EQ(stop_of([&] { rmc::data_lines(io.io, file("w.dat", 0)); }),
            "inexp error: wrong file format in line:            1 of w.dat: not a number: abc;" + no_columns);
  EXPECT_NE(io.log.str().find("dsize error: wrong file format in line:            1 of w.dat: not a number: abc;" +
                              no_columns + "\n"),
            std::string::npos);
  testing_support::write_file("qd.dat", "1 2\n'3 4\n5 6\n");
  EXPECT_EQ(stop_of([&] { rmc::data_lines(io.io, file("qd.dat", 0)); }),
            "inexp error: input error in line:            2 of qd.dat: a quote left open: '3");
  EXPECT_EQ(stop_of([&] { rmc::data_lines(io.io, file("qh.dat", 1)); }),
            "inexp error: wrong file format in line:            1 of qh.dat: a quote left open in a header line (1 "
            "header line)");
  // The count sizes the storage: more lines than the bound are refused.
  testing_support::write_file("b.dat", "1 2\n3 4\n5 6\n");
  EXPECT_EQ(rmc::data_lines(io.io, file("b.dat", 0), 3), 3);
  EXPECT_EQ(stop_of([&] { rmc::data_lines(io.io, file("b.dat", 0), 2); }),
            "inexp error: # data lines of b.dat >            2");
}

// A stop about a data file names the parameter line that names the file, with the header
// lines and the columns that line gives; 23 header lines are an orvo file's own.
TEST(ExperimentalData, StopsNameTheParameterLine) {
  testing_support::TempDir dir;
  float x[2], y[2], e[2];
  Io io;
  const rmc::DataFile missing = file("none.chi", 16, 1, 2, 0, "line 29 of rmc.par");
  EXPECT_EQ(stop_of([&] { rmc::data_lines(io.io, missing); }),
            "inexp error: open file error none.chi (no such file), named in line 29 of rmc.par");
  EXPECT_NE(io.log.str().find("indat error: open file error   none.chi (no such file), named in line 29 of rmc.par\n"),
            std::string::npos);
  const rmc::DataFile wrong = file("cu.chi", 23, 1, 2, 5, "line 31 of rmc.par");
  testing_support::write_file("cu.chi", orvo_file(0) + "abc 1\n");
  const std::string what =
      "inexp error: wrong file format in line:           24 of cu.chi: not a number: abc; expected a row of numbers "
      "(x in column 1, y "
      "in column 2, its error in column 5) after 23 header lines, as line 31 of rmc.par gives";
  EXPECT_EQ(stop_of([&] { rmc::read_data_set(io.io, wrong, 2, x, y, e); }), what);
  EXPECT_EQ(stop_of([&] { rmc::data_lines(io.io, wrong); }), what);
  testing_support::write_file("q.chi", "'head\n1 2\n");
  EXPECT_EQ(stop_of([&] { rmc::data_lines(io.io, file("q.chi", 2, 1, 2, 0, "line 30 of rmc.par")); }),
            "inexp error: wrong file format in line:            1 of q.chi: a quote left open in a header line (2 "
            "header lines, as line 30 of rmc.par gives)");
}

TEST(ExperimentalData, LinesOfThePoints) {
  testing_support::TempDir dir;
  testing_support::write_file("d.dat", "# head\n\n1 2\n3 4\n\n\n5 6\n");
  Io io;
  float x[3], y[3], e[3];
  std::vector<int> lines;
  ASSERT_EQ(rmc::read_data_set(io.io, file("d.dat", 1, 1, 2, 0), 3, x, y, e, &lines), 3);
  EXPECT_EQ(lines, (std::vector<int>{3, 4, 7}));
}

TEST(Initd2, LeadingBlockOnly) {
  float a[12];
  for (float& v : a) v = 9.0f;
  rmc::clear_block(4, 2, 3, a, 0.5f);
  EXPECT_EQ(a[0], 0.5f);
  EXPECT_EQ(a[1], 0.5f);
  EXPECT_EQ(a[2], 9.0f);
  EXPECT_EQ(a[9], 0.5f);
  EXPECT_EQ(a[11], 9.0f);
}

}  // namespace

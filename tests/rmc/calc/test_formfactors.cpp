// Form factors from coefficient files written from the public Cromer-Mann table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/array.h"
#include "rmc/calc/formfactors.h"
#include "support/e2e.h"
#include "support/tempdir.h"
#include "tests/rmc/rmc_test.h"

namespace {

struct Record {
  std::string symbol;
  double a[4], c, b[4];
};

// Every "#S" block of the table: one line of a1 a2 a3 a4 c b1 b2 b3 b4.
std::vector<Record> cromer_mann() {
  std::ifstream in(testing_support::source_file("tests/rmc/fixtures/scattering/f0_CromerMann.dat"));
  std::vector<Record> out;
  std::string line, symbol;
  while (std::getline(in, line)) {
    if (line.rfind("#S", 0) == 0) {
      std::istringstream s(line.substr(2));
      int z;
      s >> z >> symbol;
    } else if (!line.empty() && line[0] != '#' && !symbol.empty()) {
      Record r;
      r.symbol = symbol;
      std::istringstream s(line);
      s >> r.a[0] >> r.a[1] >> r.a[2] >> r.a[3] >> r.c >> r.b[0] >> r.b[1] >> r.b[2] >> r.b[3];
      if (s) out.push_back(r);
      symbol.clear();
    }
  }
  return out;
}

// The suite's record order: a1 b1 a2 b2 a3 b3 a4 b4 c, one type per line.
void write_aff(const std::vector<Record>& recs, const std::string& name) {
  std::ofstream out(name);
  out.precision(9);
  for (const auto& r : recs)
    out << r.a[0] << ' ' << r.b[0] << ' ' << r.a[1] << ' ' << r.b[1] << ' ' << r.a[2] << ' ' << r.b[2] << ' ' << r.a[3]
        << ' ' << r.b[3] << ' ' << r.c << '\n';
}

struct Coeff : rmc::FormFactorCoefficients {
  explicit Coeff(int n) : FormFactorCoefficients(static_cast<std::size_t>(n)) {}
  void read(rmc::RunIO& io, int n, const std::string& name, char probe) {
    rmc::read_form_factors(io, n, n, name, rmc::probe(probe), *this);
  }
  void eval(rmc::RunIO& io, int n, int npts, const float* q, common::Array<float>& amp, char probe) {
    rmc::form_factor_amplitudes(io, n, n, npts, npts, q, *this, amp.data(), rmc::probe(probe));
  }
};

TEST(FormFactors, EveryTableRecordAtZeroIsTheSumOfItsAmplitudes) {
  testing_support::TempDir dir;
  const auto recs = cromer_mann();
  ASSERT_GT(recs.size(), 200u);
  write_aff(recs, "rmc.aff.1");
  const int n = static_cast<int>(recs.size());
  rmc_test::Io io;
  Coeff c(n);
  c.read(io.io, n, "rmc.aff.1", 'x');
  common::Array<float> amp(n, 1);
  const float q0 = 0.0f;
  c.eval(io.io, n, 1, &q0, amp, 'x');
  for (int i = 0; i < n; ++i) {
    const Record& r = recs[i];
    const double sum = r.a[0] + r.a[1] + r.a[2] + r.a[3] + r.c;
    EXPECT_NEAR(amp(i, 0), sum, 1e-5 * std::fabs(sum) + 1e-6) << r.symbol;
  }
}

TEST(FormFactors, CopperAtHalfAnInverseAngstromMatchesAnEightByteSum) {
  testing_support::TempDir dir;
  std::vector<Record> cu;
  for (const auto& r : cromer_mann())
    if (r.symbol == "Cu") cu.push_back(r);
  ASSERT_EQ(cu.size(), 1u);
  write_aff(cu, "rmc.aff.1");
  rmc_test::Io io;
  Coeff c(1);
  c.read(io.io, 1, "rmc.aff.1", 'x');
  // sin(theta)/lambda = 0.5: q = 4 pi 0.5.
  const double s = 0.5;
  const float q = static_cast<float>(4.0 * M_PI * s);
  common::Array<float> amp(1, 1);
  c.eval(io.io, 1, 1, &q, amp, 'x');
  double f = cu[0].c;
  for (int k = 0; k < 4; ++k) f += cu[0].a[k] * std::exp(-cu[0].b[k] * s * s);
  EXPECT_NEAR(amp(0, 0), f, 2e-6 * f);
  EXPECT_LT(amp(0, 0), 15.0f);  // about half of Z at this angle
  EXPECT_NE(io.log.str().find("coeff. for atomic form factors (a1,b1,...a4,b4,c)"), std::string::npos);
}

TEST(FormFactors, NeutronLengthsAreConstantAndRestOfLineIgnored) {
  testing_support::TempDir dir;
  testing_support::write_file("rmc.aff.2", "7.718 1 2 3 4 5 6 7 8\n5.0\n");
  rmc_test::Io io;
  Coeff c(2);
  c.read(io.io, 2, "rmc.aff.2", 'n');
  const float q[3] = {0.5f, 3.0f, 12.0f};
  common::Array<float> amp(2, 3);
  c.eval(io.io, 2, 3, q, amp, 'n');
  for (int j = 0; j < 3; ++j) {
    EXPECT_FLOAT_EQ(amp(0, j), 7.718f);
    EXPECT_FLOAT_EQ(amp(1, j), 5.0f);
  }
}

TEST(FormFactors, BadFilesStopWithTheirMessage) {
  testing_support::TempDir dir;
  rmc_test::Io io;
  Coeff c(2);
  // Missing: read as empty, so the run stops at the first record, saying that the file is
  // missing; the file is not created, and with no types to read nothing stops.
  EXPECT_EQ(rmc_test::stop_of([&] { c.read(io.io, 2, "rmc.aff.1", 'x'); }), "INAFF: no such file: rmc.aff.1");
  EXPECT_FALSE(std::ifstream("rmc.aff.1").good());
  EXPECT_EQ(rmc_test::stop_of([&] { c.read(io.io, 0, "rmc.aff.1", 'x'); }), "(no stop)");
  // One that cannot be opened says why in words and names it.
  std::filesystem::create_directory("rmc.aff.2");
  EXPECT_EQ(rmc_test::stop_of([&] { c.read(io.io, 2, "rmc.aff.2", 'x'); }),
            "INAFF: open file error          21 (is a directory) rmc.aff.2");
  EXPECT_NE(io.log.str().find("coeff. for atomic form factors (a1,b1,...a4,b4,c)"), std::string::npos);
  // A record that is not nine numbers names its type.
  struct Bad {
    const char* text;
    char probe;
    const char* message;
  };
  // A record that lost a number took the next type's first, or was cut by the end of the
  // file: it names its line.
  for (const Bad& b :
       {Bad{"1 2 3 4 5 6 7 8 9\n1 2 3\n", 'x', " in line:           2 of rmc.aff.1: only 3 of 9 numbers"},
        Bad{"1 2 3 4 5 6 7 8\n1 2 3 4 5 6 7 8 9\n", 'x', " in line:           1 of rmc.aff.1: only 8 of 9 numbers"},
        // A record is a line: one coefficient a line no longer reads.
        Bad{"1\n2\n3\n4\n5\n6\n7\n8\n9\n", 'x', " in line:           1 of rmc.aff.1: only 1 of 9 numbers"},
        Bad{"1 2 3 4 5,5E-01 6 7 8 9\n", 'x', " in line:           1 of rmc.aff.1: decimal comma: 5,5E-01"},
        Bad{"1 2 abc 4 5 6 7 8 9\n", 'x', " in line:           1 of rmc.aff.1: not a number: abc"},
        Bad{"1 2 3 4 5 6 7 8 9\n1 2 3 4 5 6 7 8 'nine\n", 'x',
            " in line:           2 of rmc.aff.1: a quote left open: 'nine"},
        Bad{"1 2 3 4 nan 6 7 8 9\n", 'x', " in line:           1 of rmc.aff.1: not a finite number: nan"},
        Bad{"1 2 3 4 0,247 6 7 8 9\n1 2 3 4 5 6 7 8 9\n", 'x',
            " in line:           1 of rmc.aff.1: decimal comma: 0,247"},
        Bad{"1 2 3 4 5 6 7 8 9\n1 2 3 4 5 6 7 8 -inf\n", 'e',
            " in line:           2 of rmc.aff.1: not a finite number: -inf"},
        Bad{"7.7\ninf\n", 'n', " in line:           2 of rmc.aff.1: not a finite number: inf"},
        Bad{"'7.7\n5.0\n", 'n', " in line:           1 of rmc.aff.1: a quote left open: '7.7"}}) {
    SCOPED_TRACE(b.text);
    testing_support::write_file("rmc.aff.1", b.text);
    EXPECT_EQ(rmc_test::stop_of([&] { c.read(io.io, 2, "rmc.aff.1", b.probe); }),
              std::string("INAFF: input error") + b.message);
  }
  const float q = 1.0f;
  common::Array<float> amp(2, 1);
  EXPECT_EQ(rmc_test::stop_of([&] { c.eval(io.io, 1, 1, &q, amp, 'X'); }), "X scattering unavailable");
}

}  // namespace

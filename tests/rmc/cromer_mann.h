// X-ray form factors of the Cromer-Mann table of the fixtures
// (tests/rmc/fixtures/scattering/f0_CromerMann.dat), for the tests that compute
// scattering models themselves and write rmc.aff files.
#pragma once
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rmc/f1.h"
#include "support/e2e.h"

namespace rmc_test {

struct Coefficients {
  double a[4], b[4], c;
  // f at q (1/A): c + sum a_k exp(-b_k (q / 4 pi)^2).
  double f(double q) const {
    const double pi = 3.14159265358979323846;
    const double s = q * q / (16.0 * pi * pi);
    double v = c;
    for (int k = 0; k < 4; ++k) v += a[k] * std::exp(-b[k] * s);
    return v;
  }
  // The record of an rmc.aff file, in the suite's order a1 b1 a2 b2 a3 b3 a4 b4 c.
  std::string record() const {
    std::ostringstream o;
    o.precision(9);
    for (int j = 0; j < 4; ++j) o << a[j] << ' ' << b[j] << ' ';
    o << c << '\n';
    return o.str();
  }
};

// The coefficients of the table's record "#S z element" (columns a1 a2 a3 a4 c b1 b2 b3 b4);
// all zero when the table has no such record.
inline Coefficients cromer_mann(const std::string& z, const std::string& element) {
  std::ifstream in(testing_support::source_file("tests/rmc/fixtures/scattering/f0_CromerMann.dat"));
  bool here = false;
  Coefficients k{};
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#S", 0) == 0) {
      here = tokens(line) == std::vector<std::string>{"#S", z, element};
    } else if (here && !line.empty() && line[0] != '#') {
      std::istringstream s(line);
      s >> k.a[0] >> k.a[1] >> k.a[2] >> k.a[3] >> k.c >> k.b[0] >> k.b[1] >> k.b[2] >> k.b[3];
      break;
    }
  }
  return k;
}

}  // namespace rmc_test

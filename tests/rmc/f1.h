// Fixture F1 (fcc Cu, 4 x 4 x 4 cells of a = 3.615 A, one EXAFS spectrum) in a fresh
// working directory, with rmc.par as lines that a test may change.
#pragma once
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/tempdir.h"

namespace rmc_test {

inline std::vector<std::string> f1_par() {
  return testing_support::read_lines(testing_support::source_file("tests/rmc/fixtures/f1/rmc.par"));
}

inline void write_par(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  testing_support::write_file("rmc.par", s);
}

// rmc.par (changed by the caller when given), rmc.ucc.1, cu.chi, axs.par and the path
// list of a path of zero amplitude: the spectrum's model adds nothing.
inline void f1_files(const std::vector<std::string>& par = {}) {
  testing_support::copy_in("tests/rmc/fixtures/f1/rmc.the.1");
  testing_support::copy_in("tests/rmc/fixtures/f1/feff0000.dat");
  testing_support::copy_in("tests/rmc/fixtures/f1/rmc.ucc.1");
  testing_support::copy_in("tests/rmc/fixtures/f1/axs.par");
  testing_support::copy_in("tests/rmc/fixtures/f1/cu.chi");
  if (par.empty())
    testing_support::copy_in("tests/rmc/fixtures/f1/rmc.par");
  else
    write_par(par);
}

// Whitespace-separated tokens of a text.
inline std::vector<std::string> tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

// The last value of the rmc.log line holding the label, or NaN.
inline float logged(const std::string& label) {
  float v = NAN;
  for (const auto& line : testing_support::read_lines("rmc.log"))
    if (line.find(label) != std::string::npos) v = std::stof(tokens(line).back());
  return v;
}

}  // namespace rmc_test

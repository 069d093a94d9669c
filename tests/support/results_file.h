// What the fit engine's results files hold, read back for the tests.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace testing_support {

// Every coefficient of the correlation block of a results file, row by row.
inline std::vector<float> correlations(const std::string& file) {
  std::vector<float> out;
  const auto lines = read_lines(file);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != " correlation matrix of variable parameters: ") ++i;
  for (i += 4; i < lines.size() && lines[i] != " "; ++i) {
    std::istringstream row(lines[i]);
    int number = 0;
    row >> number;
    for (float c; row >> c;) out.push_back(c);
  }
  return out;
}

// No NaN and no infinity written.
inline bool finite_text(const std::string& text) {
  return text.find("NaN") == std::string::npos && text.find("Infinity") == std::string::npos;
}

}  // namespace testing_support

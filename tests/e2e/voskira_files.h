// The numbers of a table file, one vector per non-blank line.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace voskira_test {

inline std::vector<std::vector<double>> numbers(const std::string& file) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : testing_support::read_lines(file)) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    if (!v.empty()) rows.push_back(v);
  }
  return rows;
}

}  // namespace voskira_test

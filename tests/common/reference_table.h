// The reference tables of a Fortran run time in tests/common/data: one row a line,
// fields separated by "|" and kept with their blanks; "#" lines are comments.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::vector<std::vector<std::string>> reference_rows(const std::string& name) {
  std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/tests/common/data/" + name);
  EXPECT_TRUE(in) << name << " missing";
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream s(line);
    for (std::string f; std::getline(s, f, '|');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

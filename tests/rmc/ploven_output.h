// PLOVEN's output as the end-to-end tests read it: the rows of its tables and the closing
// lines of a run.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rmc/f1.h"
#include "support/e2e.h"

namespace rmc_test {

// The rows of a table, lines holding "#" (headers) left out.
inline std::vector<std::vector<double>> table(const std::string& name) {
  std::vector<std::vector<double>> rows;
  for (const auto& line : testing_support::read_lines(name)) {
    if (line.find('#') != std::string::npos) continue;
    std::vector<double> row;
    for (const auto& t : tokens(line)) row.push_back(std::stod(t));
    rows.push_back(row);
  }
  return rows;
}

// The last line of a text that is not empty or a lone blank.
inline std::string last_line(const std::string& text) {
  auto lines = testing_support::split_lines(text);
  while (!lines.empty() && (lines.back().empty() || lines.back() == " ")) lines.pop_back();
  return lines.empty() ? "" : lines.back();
}

// The closing lines of a run of n cycles: the chi-squares in the log, then the stop line
// last on the terminal and in the log.
inline void expect_closing(const testing_support::ProgramRun& run, int n) {
  const std::string stop =
      " STOP AFTER " + std::string(12 - std::to_string(n).size(), ' ') + std::to_string(n) + " RMC CYCLES";
  const std::string log = testing_support::read_file("rmc.log");
  EXPECT_EQ(last_line(run.screen), stop);
  EXPECT_EQ(last_line(log), stop);
  EXPECT_TRUE(testing_support::in_order(log, {" Total chi-squared \n", " minimum: ", " final:   ", stop}));
}

}  // namespace rmc_test

// Example folders copied into the working directory, and the numbers of table files.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace example_files {

// Every file of a folder of the repository, e.g. copy_folder("examples/tools/dulmet").
inline void copy_folder(const std::string& rel) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(testing_support::source_file(rel)))
    fs::copy_file(e.path(), e.path().filename(), fs::copy_options::overwrite_existing);
}

// A script of examples/ploven by its full path, e.g. ploven_script("first-shell.awk").
inline std::string ploven_script(const std::string& name) {
  return testing_support::source_file("examples/ploven/" + name);
}

// One vector per non-blank line.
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

// The points (k, chi) of an orvo data file (23 header lines) from k0 to k1.
inline std::vector<std::array<double, 2>> chi_rows(const std::string& file, double k0, double k1) {
  std::vector<std::array<double, 2>> rows;
  const auto lines = testing_support::read_lines(file);
  for (std::size_t i = 23; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    double k, chi;
    if (!(in >> k >> chi)) continue;
    if (k >= k0 && k <= k1) rows.push_back({k, chi});
  }
  return rows;
}

// The rows of k 3 to 13 1/A of the file orvo wrote are the example's data file, rows of them.
inline void expect_data_file_cut(const std::string& written, const std::string& data, std::size_t rows) {
  const auto made = chi_rows(written, 3.0, 13.0), shipped = chi_rows(data, 0, 100);
  ASSERT_EQ(made.size(), shipped.size());
  ASSERT_EQ(made.size(), rows);
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_NEAR(made[i][0], shipped[i][0], 1e-5);
    EXPECT_NEAR(made[i][1], shipped[i][1], 1e-6);
  }
}

// A fit parameter of orvo's last report on the screen: "N(1)   ( 1)    3.38676      0.1".
inline double reported(const std::string& screen, const std::string& name) {
  const std::string label = "\n" + name;
  const auto at = screen.rfind(label);
  EXPECT_NE(at, std::string::npos) << name;
  if (at == std::string::npos) return NAN;
  // Past the name, its index "( 1)".
  std::istringstream in(screen.substr(screen.find(')', at + label.size()) + 1));
  double v = NAN;
  in >> v;
  return v;
}

}  // namespace example_files

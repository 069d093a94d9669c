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
#include "support/exafs_shell.h"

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

// How far the perfect box of examples/ploven/exafs (fcc copper, a = 3.615 A, the example's
// files in the working directory) shows in a spectrum table's column 4 (k^2 chi of the
// model) from the single-scattering sum over its three shells, each at the centre of its
// bin (width dr from r0) with its own FEFF path, N S0^2 q |f| / (k R^2) exp(-2R/lambda)
// sin(2kR + 2 delta_c + phi): sum |sum - model| / sum |model| over k 3 to 14 1/A. What
// differs is the tail beyond the radius (g = 1 under its taper) and FEFF's reference
// disorder taken out with the real k (together 3 % for the example's radius).
inline double foil_shells_misfit(const std::string& table, double s02, double r0, double dr) {
  struct PathShell {
    testing_support::Shell shell;
    testing_support::FeffColumns path;
  } shells[] = {{{12, 3.615 / std::sqrt(2.0)}, testing_support::feff_columns("feff0001.dat")},
                {{6, 3.615}, testing_support::feff_columns("feff0002.dat")},
                {{24, 3.615 * std::sqrt(1.5)}, testing_support::feff_columns("feff0005.dat")}};
  for (auto& sh : shells) {
    sh.shell.n *= s02;
    sh.shell.r = r0 + (std::floor((sh.shell.r - r0) / dr) + 0.5) * dr;
  }
  double diff = 0, sum = 0;
  for (const auto& row : numbers(table)) {
    const double k = row.at(0), sim = row.at(3);
    if (k < 3.0 || k > 14.0) continue;
    double chi = 0;
    for (const auto& sh : shells) chi += testing_support::shell_chi(sh.path, sh.shell, k);
    diff += std::fabs(k * k * chi - sim);
    sum += std::fabs(sim);
  }
  return diff / sum;
}

}  // namespace example_files

// PLOVEN's output as the end-to-end tests read it: the rows of its tables and the closing
// lines of a run.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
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

// Distances of the pairs of a cubic box of edge L (Angstrom) in the configuration file
// with a nearest-image distance in [lo, hi).
inline std::vector<double> distances_between(double lo, double hi, double L, const std::string& file = "rmc.coo.1") {
  std::vector<std::array<double, 3>> at;
  for (const auto& line : testing_support::read_lines(file)) {
    auto t = tokens(line);
    at.push_back({std::stod(t.at(2)), std::stod(t.at(3)), std::stod(t.at(4))});
  }
  std::vector<double> r;
  for (std::size_t i = 0; i < at.size(); ++i)
    for (std::size_t j = i + 1; j < at.size(); ++j) {
      double r2 = 0;
      for (int k = 0; k < 3; ++k) {
        const double d = at[i][k] - at[j][k];
        r2 += (d - L * std::round(d / L)) * (d - L * std::round(d / L));
      }
      if (r2 >= lo * lo && r2 < hi * hi) r.push_back(std::sqrt(r2));
    }
  return r;
}

// The numbers of a line of text, words left out.
inline std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> v;
  for (const auto& t : tokens(line)) {
    std::string w = t;
    while (!w.empty() && (w.back() == ',' || w.back() == ':')) w.pop_back();
    char* end = nullptr;
    const double x = std::strtod(w.c_str(), &end);
    if (!w.empty() && end == w.c_str() + w.size()) v.push_back(x);
  }
  return v;
}

// first-shell.awk's report, line by line: the numbers of its moments ("pairs N in lo to
// hi A: ..."), its coordination, the shares within the bins and the least-squares Gaussian
// (mean, its error, variance, its error, area), the crowding warning and the lines that
// say the range is not one Gaussian or cuts the shell short, as written.
struct ShellReport {
  std::vector<double> moments, coordination, bins, gaussian;
  std::string crowd;
  std::vector<std::string> shape, cut;
};

inline ShellReport shell_report(const std::string& text) {
  ShellReport r;
  for (const auto& line : testing_support::split_lines(text)) {
    if (line.rfind("pairs ", 0) == 0) r.moments = numbers_of(line);
    if (line.rfind("coordination: ", 0) == 0) r.coordination = numbers_of(line);
    if (line.rfind("within their ", 0) == 0) r.bins = numbers_of(line);
    if (line.rfind("crowd: ", 0) == 0) r.crowd = line;
    if (line.rfind("least-squares Gaussian: ", 0) == 0) r.gaussian = numbers_of(line);
    if (line.rfind("not one Gaussian: ", 0) == 0) r.shape.push_back(line);
    if (line.rfind("cut short: ", 0) == 0) r.cut.push_back(line);
  }
  return r;
}

// The screen of a command run in the current directory; exit is the status it should end with.
inline std::string output_of(const std::string& command, int exit = 0) {
  const int rc = std::system((command + " > command.out 2>&1").c_str());
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, exit) << command;
  return testing_support::read_file("command.out");
}

// n distances drawn from a Gaussian (mean, sigma), one after the other from random.
inline std::vector<double> normal_draws(std::mt19937& random, int n, double mean, double sigma) {
  std::normal_distribution<double> g(mean, sigma);
  std::vector<double> d(static_cast<std::size_t>(n));
  for (double& x : d) x = g(random);
  return d;
}

// A box for first-shell.awk of the pairs d, each pair alone at a site of a 10 A grid (8
// sites along each edge, more for more than 512 pairs) so that only its own distance
// counts; rmc.pdf's bins of 0.02 A from 1 A.
inline void write_pairs(const std::vector<double>& d) {
  const std::size_t n = std::max<std::size_t>(8, static_cast<std::size_t>(std::ceil(std::cbrt(d.size()))));
  const std::string cells = std::to_string(n);
  write_par({"pairs", "1 1 0", "0", "0 d", "r", "10", "10", "10", cells, cells, cells, "90", "90", "90", "1", "1",
             "0.02", "4 4", "1.0"});
  const double half = 5.0 * (static_cast<double>(n) - 1);
  std::string coo;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double x = 10.0 * (i % n) - half, y = 10.0 * (i / n % n) - half, z = 10.0 * (i / (n * n)) - half;
    char row[200];
    std::snprintf(row, sizeof row,
                  "%6zu %2d %13.6f %13.6f %13.6f %13.6f %13.6f\n%6zu %2d %13.6f %13.6f %13.6f %13.6f %13.6f\n",
                  2 * i + 1, 1, x - d[i] / 2, y, z, 0.0, 1.0, 2 * i + 2, 1, x + d[i] / 2, y, z, 0.0, 1.0);
    coo += row;
  }
  testing_support::write_file("rmc.coo.1", coo);
}

}  // namespace rmc_test

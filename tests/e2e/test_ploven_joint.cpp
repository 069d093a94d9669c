// Two kinds of data on one box: the copper foil's spectrum beside an X-ray set in mode d
// (examples/ploven/joint), fitted together and one at a time. The first shell is read
// here from the boxes' own distances, and the script that turns an S(q) into mode d's data
// is held to mode d's own model of a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/example_files.h"
#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

using example_files::copy_folder;
using example_files::numbers;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;

constexpr double kBox = 4 * 3.615;  // the cubic box of every run here

struct Shell {
  double mean, variance;  // moments of every distance of the shell
  double peak, peak_var;  // least-squares Gaussian of their histogram (0.01 A bins)
};

// The pairs of the box between 2.2 and 3.09 A (the first shell of fcc copper at a = 3.615),
// minimum image in the cubic box.
Shell first_shell(const std::string& coo) {
  std::vector<std::array<double, 3>> at;
  for (const auto& t : numbers(coo)) at.push_back({t.at(2), t.at(3), t.at(4)});
  const double lo = 2.2, hi = 3.09, dr = 0.01;
  std::vector<double> r;
  for (std::size_t i = 0; i < at.size(); ++i)
    for (std::size_t j = i + 1; j < at.size(); ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) {
        double d = at[i][k] - at[j][k];
        d -= kBox * std::round(d / kBox);
        s += d * d;
      }
      if (std::sqrt(s) >= lo && std::sqrt(s) < hi) r.push_back(std::sqrt(s));
    }
  double m = 0.0, v = 0.0;
  for (double x : r) m += x;
  m /= static_cast<double>(r.size());
  for (double x : r) v += (x - m) * (x - m);
  v /= static_cast<double>(r.size());
  const int nb = static_cast<int>(std::lround((hi - lo) / dr));
  std::vector<double> h(nb, 0.0), c(nb);
  for (int k = 0; k < nb; ++k) c[k] = lo + (k + 0.5) * dr;
  for (double x : r) h[std::min(nb - 1, static_cast<int>((x - lo) / dr))] += 1.0;
  // Gauss-Newton on amplitude, centre and variance, from the moments.
  double p[3] = {*std::max_element(h.begin(), h.end()), m, v};
  for (int it = 0; it < 60; ++it) {
    double a[3][4] = {};
    for (int k = 0; k < nb; ++k) {
      const double e = std::exp(-(c[k] - p[1]) * (c[k] - p[1]) / (2 * p[2])), f = p[0] * e;
      const double j[3] = {e, f * (c[k] - p[1]) / p[2], f * (c[k] - p[1]) * (c[k] - p[1]) / (2 * p[2] * p[2])};
      for (int u = 0; u < 3; ++u) {
        a[u][3] += j[u] * (h[k] - f);
        for (int w = 0; w < 3; ++w) a[u][w] += j[u] * j[w];
      }
    }
    for (int u = 0; u < 3; ++u)
      for (int q = 0; q < 3; ++q)
        if (q != u) {
          const double f = a[q][u] / a[u][u];
          for (int w = 0; w < 4; ++w) a[q][w] -= f * a[u][w];
        }
    for (int u = 0; u < 3; ++u) p[u] += a[u][3] / a[u][u];
  }
  // A Gaussian's histogram is wider by the bin's own dr^2 / 12.
  return {m, v, p[1], p[2] - dr * dr / 12};
}

// The set's chi-square per point against its errors (columns 6 and 7 of rmc.sca.1).
double set_chisq_per_point() {
  double c = 0.0;
  const auto rows = numbers("rmc.sca.1");
  for (const auto& row : rows) c += (row.at(5) / row.at(6)) * (row.at(5) / row.at(6));
  return c / static_cast<double>(rows.size());
}

double last_r(int column) { return numbers("rmc.cyc").back().at(static_cast<std::size_t>(column)); }

void write_lines(const std::string& name, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  write_file(name, text);
}

// rmc.par of the example without its spectrum: the set alone on the same start.
std::vector<std::string> set_alone(std::vector<std::string> par) {
  par.erase(par.begin() + 23, par.begin() + 29);
  par.at(2) = "0";
  par.at(4) = "r";
  return par;
}

std::string shell_of(const std::string& command) {
  EXPECT_EQ(std::system((command + " > command.out 2>&1").c_str()), 0) << command;
  return read_file("command.out");
}

// The example fitted whole, and each kind alone from the same start. The spectrum wants the
// first shell 0.01 A shorter than the set's data were made with; together the peak lies
// between, with the width both agree on, and the set keeps the sparse tail of long pairs
// out that the spectrum alone grows (its moment above its Gaussian).
TEST(PlovenJoint, ExampleFitsBothKindsBetweenTheirOwnFits) {
  Shell joint, spectrum, set;
  double set_chi_joint = 0.0, set_chi_alone = 0.0, rxafs_joint = 0.0, rxafs_alone = 0.0;
  {
    testing_support::TempDir dir;
    copy_folder("examples/ploven/exafs");
    copy_folder("examples/ploven/joint");
    const auto run = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(run.screen.find("WARNING: line 18"), std::string::npos);
    joint = first_shell("rmc.coo.1");
    set_chi_joint = set_chisq_per_point();
    rxafs_joint = last_r(4);
    const auto start = read_file("rmc.coo.ini.1");
    const auto par = read_lines("rmc.par");
    testing_support::TempDir alone;
    copy_folder("examples/ploven/joint");
    write_file("rmc.coo.1", start);
    write_lines("rmc.par", set_alone(par));
    const auto run2 = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run2.status, 0) << run2.screen;
    set = first_shell("rmc.coo.1");
    set_chi_alone = set_chisq_per_point();
  }
  {
    testing_support::TempDir dir;
    copy_folder("examples/ploven/exafs");
    const auto run = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    spectrum = first_shell("rmc.coo.1");
    rxafs_alone = last_r(3);
  }
  // Each kind fits about as well beside the other as alone: the set at its noise, the
  // spectrum a few per cent of R above its own fit.
  EXPECT_LT(set_chi_alone, 1.1);
  EXPECT_LT(set_chi_joint, 1.2);
  EXPECT_LT(rxafs_joint, rxafs_alone + 5.0);
  EXPECT_GT(set.peak - spectrum.peak, 0.005);
  EXPECT_GT(joint.peak, spectrum.peak + 0.002);
  EXPECT_LT(joint.peak, set.peak - 0.002);
  for (const Shell* alone : {&spectrum, &set}) EXPECT_NEAR(joint.peak_var, alone->peak_var, 0.0005);
  EXPECT_NEAR(joint.variance, set.variance, 0.0003);
  EXPECT_GT(spectrum.variance, joint.variance + 0.001);
}

// Mode d sums the pairs within the radius with no density subtracted: the S(q) - 1 of mode s
// for the same box, put through sq-to-debye.awk with the box's density and the last bin's
// upper edge, is mode d's model of that box to within the binning of the density term.
// The example's data are that script's output.
TEST(PlovenJoint, StructureFactorTurnedIntoModeDebyeIsModeDebyesModel) {
  testing_support::TempDir dir;
  copy_folder("examples/ploven/exafs");
  copy_folder("examples/ploven/joint");
  const std::string script = testing_support::source_file("examples/ploven/joint/sq-to-debye.awk");
  EXPECT_EQ(shell_of("awk -v aff=rmc.aff.1 -v rho=0.0846711 -v R=7.04 -f " + script + " cu_rt.sq"),
            read_file("cu_rt.deb"));
  // A row that is no three numbers is refused naming file, line and token, never half read.
  for (const auto& [row, why] :
       {std::pair{"1.02 0,33 0.001", "not a number: 0,33"}, std::pair{"1.02 0.33abc 0.001", "not a number: 0.33abc"},
        std::pair{"1.02 0.33", "only 2 of 3 numbers"}, std::pair{"0 0.33 0.001", "q must be above 0: 0"}}) {
    write_file("bad.sq", std::string("1.00 0.2 0.001\n") + row + "\n");
    EXPECT_NE(
        std::system(
            ("awk -v aff=rmc.aff.1 -v rho=0.0846711 -v R=7.04 -f " + script + " bad.sq > bad.deb 2> bad.err").c_str()),
        0)
        << row;
    EXPECT_EQ(read_file("bad.err"), std::string("sq-to-debye.awk: bad.sq, line 2: ") + why + "\n");
  }
  // q is written as the row wrote it (0.1251 and 0.1262 were both written 0.13), and a
  // Fortran D exponent reads as an E, in the rows and in aff alike.
  const std::string awk = "awk -v rho=0.0846711 -v R=7.04 -f " + script;
  write_file("q.sq", "0.1251 0.1 0.002\n0.1262 0.1 0.002\n1.0D-01 1.0D-01 2.0d-03\n0.1 0.1 0.002\n");
  const std::string turned_q = shell_of(awk + " -v aff=rmc.aff.1 q.sq");
  const auto rows = testing_support::split_lines(turned_q);
  ASSERT_EQ(rows.size(), 4u) << turned_q;
  EXPECT_EQ(rows[0].substr(0, 7), "0.1251 ");
  EXPECT_EQ(rows[1].substr(0, 7), "0.1262 ");
  EXPECT_NE(rows[0].substr(6), rows[1].substr(6));
  EXPECT_EQ(rows[2], "1.0D-01" + rows[3].substr(3));
  write_file("d.aff", "1.3338D+01 3.5828 7.1676d0 0.247 5.6158 11.3966 1.6735 64.8126 1.191D0\n");
  EXPECT_EQ(read_file("rmc.aff.1"), "13.338 3.5828 7.1676 0.247 5.6158 11.3966 1.6735 64.8126 1.191\n");
  EXPECT_EQ(shell_of(awk + " -v aff=d.aff q.sq"), turned_q);
  for (const auto& [aff, why] :
       {std::pair{"13.338 3.5828 7.1676", "only 3 of 9 numbers"},
        std::pair{"13.338 3.5828 7.1676 0.247 5.6158 11.3966 1.6735 64.8126 1,191", "not a number: 1,191"}}) {
    write_file("bad.aff", std::string(aff) + "\n");
    EXPECT_NE(std::system((awk + " -v aff=bad.aff q.sq > bad.deb 2> bad.err").c_str()), 0) << aff;
    EXPECT_EQ(read_file("bad.err"), std::string("sq-to-debye.awk: bad.aff, line 1: ") + why + "\n");
    EXPECT_EQ(read_file("bad.deb"), "") << aff;
  }
  auto par = set_alone(read_lines("rmc.par"));
  par.at(4) = "g";
  par.at(21) = "0";
  std::vector<std::vector<double>> model[2];
  for (int m = 0; m < 2; ++m) {
    par.at(3) = m == 0 ? "1 x s 0" : "1 x d 0";
    par.at(17) = "7.0 7.0";
    write_lines("rmc.par", par);
    const auto run = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    model[m] = numbers("rmc.sca.ini.1");
  }
  ASSERT_EQ(numbers("rmc.pdf.ini").back().at(0), 7.02);
  std::string sq;
  for (const auto& row : model[0]) sq += std::to_string(row[0]) + " " + std::to_string(row[3]) + " 0\n";
  write_file("box.sq", sq);
  shell_of("awk -v aff=rmc.aff.1 -v rho=0.0846711 -v R=7.04 -f " + script + " box.sq");
  const auto turned = numbers("command.out");
  ASSERT_EQ(turned.size(), model[1].size());
  double worst = 0.0, range = 0.0;
  for (std::size_t i = 0; i < turned.size(); ++i) {
    worst = std::max(worst, std::fabs(turned[i][1] - model[1][i][3]));
    range = std::max(range, std::fabs(model[1][i][3]));
  }
  EXPECT_GT(range, 2000.0);
  EXPECT_LT(worst, 0.5);
}

}  // namespace

namespace {

// The model column of the example's initial spectrum from a perfect box (no cycles, SIG2 0),
// with the X-ray set beside it at the set's radius given (line 18 "4.8 rmaxd"), or alone.
std::vector<std::string> initial_spectrum(const std::string& set_radius) {
  testing_support::TempDir dir;
  copy_folder("examples/ploven/exafs");
  if (!set_radius.empty()) copy_folder("examples/ploven/joint");
  auto par = read_lines("rmc.par");
  par.at(17) = set_radius.empty() ? "4.8 4.8" : "4.8 " + set_radius;
  par.at(21) = "0";
  par.at(26) = "0";
  write_lines("rmc.par", par);
  const auto run = run_program(PLOVEN_BIN, "");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_LT(example_files::foil_shells_misfit("rmc.spe.ini.1", 0.93, 2.2, 0.04), 0.04) << set_radius;
  std::vector<std::string> model;
  for (const std::string& row : read_lines("rmc.spe.ini.1")) model.push_back(row.substr(0, 14) + row.substr(42, 14));
  return model;
}

}  // namespace

// In mode d the spectrum's pair distributions run to its own radius whatever the set's:
// a set's radius below it, equal to it or beyond it leaves the spectrum's model that of the
// spectrum alone, the sum of the box's shells.
TEST(PlovenJoint, SpectrumRunsToItsOwnRadiusWhateverTheSets) {
  const auto alone = initial_spectrum("");
  ASSERT_FALSE(alone.empty());
  for (const char* set_radius : {"3.3", "4.8", "7.0"}) EXPECT_EQ(initial_spectrum(set_radius), alone) << set_radius;
}

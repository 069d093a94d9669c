// PLOVEN against the measured room-temperature copper foil: the example of
// examples/ploven/exafs run as it stands and from a larger box, its first shell read
// back from rmc.pdf; and a run against a spectrum made by PLOVEN itself from a box of
// known disorder.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e/example_files.h"
#include "rmc/f1.h"
#include "rmc/ploven_output.h"
#include "support/e2e.h"
#include "support/exafs_shell.h"

namespace {

using rmc_test::distances_between;
using rmc_test::numbers_of;
using rmc_test::output_of;
using rmc_test::write_pairs;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;

const std::vector<std::string> kExample = {"rmc.par",      "rmc.ucc.1",    "rmc.the.1",    "axs.par",
                                           "feff0001.dat", "feff0002.dat", "feff0005.dat", "cu_metal_rt.xdi.chi"};

// rmc.par lines (1-based) that the runs below change.
constexpr int kCellLines[] = {9, 10, 11};
constexpr int kCyclesLine = 22, kOutputLine = 23, kSig2Line = 27, kErrorModeLine = 28, kDataLine = 29;
constexpr double kBinWidth = 0.04;  // rmc.par line 17

void copy_example() {
  for (const auto& f : kExample) testing_support::copy_in("examples/ploven/exafs/" + f);
}

std::vector<std::string> example_par() {
  return read_lines(testing_support::source_file("examples/ploven/exafs/rmc.par"));
}

testing_support::ProgramRun ploven() { return run_program(PLOVEN_BIN, ""); }

// The example, initialised only, from a box with the given rmc.par Debye-Waller value.
void initialise_example(const std::string& sig2) {
  copy_example();
  auto par = example_par();
  par[kCyclesLine - 1] = "0";
  par[kSig2Line - 1] = sig2;
  rmc_test::write_par(par);
  ASSERT_EQ(ploven().status, 0);
}

struct Row {
  double r, g, n;
};

std::vector<Row> pdf_rows(const std::string& file) {
  std::vector<Row> rows;
  for (const auto& line : read_lines(file)) {
    auto t = rmc_test::tokens(line);
    if (t.size() < 3) continue;
    rows.push_back({std::stod(t[0]), std::stod(t[1]), std::stod(t[2])});
  }
  return rows;
}

// The first shell of fcc copper read two ways. Each bin holds neighbours in proportion
// to r^2 g(r) (the running coordination of column 3 is an integral that spreads a bin
// over its neighbours, so its steps would widen the shell), and a distance is known only
// to its bin, whose own share dr^2/12 leaves each variance.
// - The moment: every bin up to the middle between the first two shells, (a/sqrt 2 +
//   a)/2, whatever lies between: a sparse tail may hold an empty bin with pairs beyond.
// - The Gaussian of the peak: a parabola fitted to ln(r^2 g) over the bins of at least a
//   fifth of the peak's r^2 g, variance -1 / (2 c2); NaN with fewer than three such bins.
constexpr double kLattice = 3.615;  // rmc.par line 6
const double kShellCut = 0.5 * kLattice * (1.0 + 1.0 / std::sqrt(2.0));

struct FirstShell {
  double peak = 0, coordination = 0, mean = 0, variance = 0, skewness = 0;
  double gauss_mean = NAN, gauss_variance = NAN;
};

FirstShell first_shell(const std::vector<Row>& rows) {
  FirstShell s;
  std::size_t ip = 0, last = 0;
  for (std::size_t i = 0; i < rows.size() && rows[i].r <= kShellCut; ++i) {
    if (rows[i].r * rows[i].r * rows[i].g > rows[ip].r * rows[ip].r * rows[ip].g) ip = i;
    last = i;
  }
  auto weight = [&](std::size_t i) { return rows[i].r * rows[i].r * rows[i].g; };
  double sum = 0, first = 0, second = 0, third = 0;
  for (std::size_t i = 0; i <= last; ++i) {
    sum += weight(i);
    first += weight(i) * rows[i].r;
  }
  s.mean = first / sum;
  for (std::size_t i = 0; i <= last; ++i) {
    const double d = rows[i].r - s.mean;
    second += weight(i) * d * d;
    third += weight(i) * d * d * d;
  }
  s.peak = rows[ip].r;
  s.coordination = rows[last].n;
  s.skewness = third / sum / std::pow(second / sum, 1.5);
  s.variance = second / sum - kBinWidth * kBinWidth / 12.0;

  // Normal equations of ln w = c0 + c1 x + c2 x^2, x from the peak, by Cramer's rule.
  double a[5] = {}, b[3] = {};
  for (std::size_t i = 0; i <= last; ++i) {
    if (weight(i) < weight(ip) / 5) continue;
    const double x = rows[i].r - rows[ip].r, y = std::log(weight(i));
    for (int k = 0; k < 5; ++k) a[k] += std::pow(x, k);
    for (int k = 0; k < 3; ++k) b[k] += std::pow(x, k) * y;
  }
  if (a[0] < 3) return s;
  auto det = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21,
                double m22) {
    return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
  };
  const double d = det(a[0], a[1], a[2], a[1], a[2], a[3], a[2], a[3], a[4]);
  const double c1 = det(a[0], b[0], a[2], a[1], b[1], a[3], a[2], b[2], a[4]) / d;
  const double c2 = det(a[0], a[1], b[0], a[1], a[2], b[1], a[2], a[3], b[2]) / d;
  s.gauss_mean = rows[ip].r - c1 / (2 * c2);
  s.gauss_variance = -1 / (2 * c2) - kBinWidth * kBinWidth / 12.0;
  return s;
}

int pairs_between(double lo, double hi, double L) { return static_cast<int>(distances_between(lo, hi, L).size()); }

// Rxafs, the fourth column of the progress table, row by row from row 0.
std::vector<double> rxafs() {
  std::vector<double> r;
  auto cyc = read_lines("rmc.cyc");
  for (std::size_t i = 1; i < cyc.size(); ++i) r.push_back(std::stod(rmc_test::tokens(cyc[i]).at(3)));
  return r;
}

// The initial spectrum of the run as data, "own.chi": chi(k) = column 3 / k^2 (k^2
// weighting), with the spectrum's own k points.
void write_own_spectrum() {
  std::string data;
  for (const auto& line : read_lines("rmc.spe.ini.1")) {
    auto t = rmc_test::tokens(line);
    const double k = std::stod(t.at(0));
    char row[64];
    std::snprintf(row, sizeof row, "%s %.7e\n", t[0].c_str(), std::stod(t.at(2)) / (k * k));
    data += row;
  }
  write_file("own.chi", data);
}

// rmc.par of the example fitting own.chi over the given cycles, from an unblurred box.
std::vector<std::string> own_spectrum_par(const std::string& cycles) {
  auto par = example_par();
  par[kCyclesLine - 1] = cycles;
  par[kSig2Line - 1] = "0";
  par[kDataLine - 1] = "0 1 2 0 own.chi";
  return par;
}

// The text of the last value on the last rmc.log line holding the label: the figures
// as written, to be compared digit for digit.
std::string logged_text(const std::string& label) {
  std::string v;
  for (const auto& line : read_lines("rmc.log"))
    if (line.find(label) != std::string::npos) v = rmc_test::tokens(line).back();
  return v;
}

// The chi-square of a spectrum table against the example's data file: the rows of
// cu_metal_rt.xdi.chi weighted by k^2 (rmc.par line 24) are the data, column 3 of the
// table the fit, one table row per data row from the first, and the scale is the error
// mode's: sum (data - fit)^2 / (m^2 sum data^2) over the rows of the table.
double table_chisq(const std::string& table, double m) {
  auto data = read_lines("cu_metal_rt.xdi.chi");
  data.erase(data.begin(), data.begin() + 23);
  const auto rows = read_lines(table);
  EXPECT_LE(rows.size(), data.size());
  double residual = 0, norm = 0;
  for (std::size_t i = 0; i < rows.size() && i < data.size(); ++i) {
    const auto t = rmc_test::tokens(rows[i]), d = rmc_test::tokens(data[i]);
    const double k = std::stod(d.at(0)), y = k * k * std::stod(d.at(1));
    EXPECT_NEAR(std::stod(t.at(0)), k, 1e-5 * k) << rows[i];
    residual += (y - std::stod(t.at(2))) * (y - std::stod(t.at(2)));
    norm += y * y;
  }
  return residual / (m * m * norm);
}

// Published for this foil: 12 Cu at 2.542 A, sigma^2 0.0087 A^2 (S0^2 0.93).
void expect_foil_first_shell(const FirstShell& s) {
  EXPECT_GE(s.peak, 2.53 - 1e-6);
  EXPECT_LE(s.peak, 2.57 + 1e-6);
  EXPECT_NEAR(s.coordination, 12.0, 0.1);
  EXPECT_NEAR(s.mean, 2.556, 0.015);
  EXPECT_GT(s.variance, 0.006);
  EXPECT_LT(s.variance, 0.011);
}

// R falls at every output, or where it has stopped falling stays within plateau (in %)
// of the output before, to below the given share of the initial one.
void expect_r_falls(std::size_t outputs, double share, double plateau = 0.0) {
  auto r = rxafs();
  ASSERT_EQ(r.size(), outputs + 1);
  for (std::size_t i = 1; i < r.size(); ++i) EXPECT_LT(r[i], r[i - 1] + plateau) << "output " << i;
  EXPECT_LT(r.back(), share * r.front());
}

// The run again in the same directory gives the same files, byte for byte.
void expect_repeatable() {
  const std::string pdf = read_file("rmc.pdf"), spe = read_file("rmc.spe.1"), coo = read_file("rmc.coo.1"),
                    cyc = read_file("rmc.cyc");
  ASSERT_EQ(ploven().status, 0);
  EXPECT_EQ(read_file("rmc.pdf"), pdf);
  EXPECT_EQ(read_file("rmc.spe.1"), spe);
  EXPECT_EQ(read_file("rmc.coo.1"), coo);
  EXPECT_EQ(read_file("rmc.cyc"), cyc);
}

// The perfect box's initial spectrum (column 4 of rmc.spe.ini.1, k^2 chi) against the
// single-scattering sum over its three shells: the whole chain of bins, densities and
// kernels.
TEST(PlovenFoil, PerfectBoxSpectrumIsTheSumOfItsShells) {
  testing_support::TempDir dir;
  initialise_example("0");
  if (HasFatalFailure()) return;
  EXPECT_LT(example_files::foil_shells_misfit("rmc.spe.ini.1", 0.93, 2.2, kBinWidth), 0.04);
}

TEST(PlovenFoil, RunAgainstTheMeasuredFoilKeepsItsFirstShell) {
  testing_support::TempDir dir;
  copy_example();
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("STOP AFTER           50 RMC CYCLES"), std::string::npos) << run.screen;

  // Every data row of orvo's file is one spectrum point: none lies beyond the FEFF tables.
  int data_rows = 0;
  for (const auto& line : read_lines("cu_metal_rt.xdi.chi"))
    if (!line.empty() && line[0] != '#') ++data_rows;
  EXPECT_EQ(static_cast<int>(read_lines("rmc.spe.1").size()), data_rows - 1);

  expect_r_falls(5, 0.51, 0.05);
  const FirstShell fitted = first_shell(pdf_rows("rmc.pdf")), start = first_shell(pdf_rows("rmc.pdf.ini"));
  expect_foil_first_shell(fitted);

  // The two readings of docs/exafs-variance.md. The starting box is blurred by a Gaussian, 0.003 A^2
  // per axis: both read its 0.006 A^2 along a pair. The fit keeps the peak and grows a
  // sparse tail of long pairs; the Gaussian takes the bins above a fifth of the peak,
  // here one of the tail too.
  EXPECT_NEAR(start.variance, 0.00614, 5e-6);
  EXPECT_NEAR(start.gauss_variance, 0.00616, 5e-6);
  EXPECT_NEAR(fitted.mean, 2.5597, 5e-5);
  EXPECT_NEAR(fitted.variance, 0.01027, 5e-6);
  EXPECT_NEAR(fitted.gauss_mean, 2.5517, 5e-5);
  EXPECT_NEAR(fitted.gauss_variance, 0.01020, 5e-6);
  EXPECT_NEAR(fitted.skewness, 0.4, 0.05);
  EXPECT_EQ(pairs_between(0, kShellCut, 4 * kLattice), 1536);
  EXPECT_EQ(pairs_between(2.80, kShellCut, 4 * kLattice), 27);

  // The docs' recipes: pdf-shell.awk reads the table as first_shell does; first-shell.awk
  // gives the moments of the box's own distances.
  const std::string ex = testing_support::source_file("examples/ploven/");
  const auto table = numbers_of(output_of("awk -v hi=3.09 -f " + ex + "pdf-shell.awk rmc.pdf"));
  ASSERT_EQ(table.size(), 6u);
  EXPECT_NEAR(table[0], fitted.mean, 6e-5);
  EXPECT_NEAR(table[1], fitted.variance, 6e-6);
  EXPECT_NEAR(table[2], fitted.gauss_mean, 6e-5);
  EXPECT_NEAR(table[3], fitted.gauss_variance, 6e-6);
  const auto r = distances_between(2.16, 3.09, 4 * kLattice);
  double m = 0, m2 = 0, m3 = 0;
  for (double x : r) m += x / r.size();
  for (double x : r) m2 += (x - m) * (x - m) / r.size(), m3 += std::pow(x - m, 3) / r.size();
  auto shell = [&](const char* lo, const char* hi) {
    const auto v = rmc_test::shell_report(
        output_of(std::string("awk -v lo=") + lo + " -v hi=" + hi + " -f " + ex + "first-shell.awk rmc.par rmc.coo.1"));
    EXPECT_EQ(v.moments.size(), 7u) << lo << " " << hi;
    EXPECT_EQ(v.gaussian.size(), 5u) << lo << " " << hi;
    return v;
  };
  const auto box = shell("2.16", "3.09");
  ASSERT_EQ(box.moments.size(), 7u);
  ASSERT_EQ(box.gaussian.size(), 5u);
  EXPECT_EQ(box.moments[0], 1536);
  EXPECT_NEAR(box.moments[3], m, 6e-5);
  EXPECT_NEAR(box.moments[4], m2, 6e-6);
  EXPECT_NEAR(box.moments[5], m3 / std::pow(m2, 1.5), 5e-3);
  // Every atom an absorber of one type: 2 x 1536 / 256 neighbours each.
  EXPECT_EQ(box.coordination.at(0), 12.0);
  EXPECT_EQ(shell("2.80", "3.09").moments.at(0), 27);
  // The least-squares Gaussian of the same distances has no bins: moving the shell's start
  // by half a 0.01 A bin (where a histogram's bins would start) or its cut by 0.05 A
  // leaves its variance where it was, the few long pairs of the tail weighing nothing.
  for (const auto& [lo, hi] : {std::pair{"2.165", "3.09"}, {"2.16", "3.04"}, {"2.16", "3.14"}})
    EXPECT_NEAR(shell(lo, hi).gaussian.at(2), box.gaussian[2], 1e-5) << lo << " " << hi;
  // The foil's sigma^2 as published from an EXAFS shell fit, 0.0087 A^2, within the
  // Gaussian's error; the moment takes in the tail too.
  EXPECT_NEAR(box.gaussian[2], 0.0087, box.gaussian[3]);
  EXPECT_GT(m2 - box.gaussian[2], 0.001);
  // At the example's error mode the pairs lean a little towards the upper edge of their
  // bins, no more than a fit does where R still falls: no warning. Its sparse tail is
  // too thin to say the shell is not one Gaussian.
  EXPECT_EQ(box.crowd, "");
  EXPECT_TRUE(box.shape.empty()) << box.shape.front();

  // The final chi-squares are those of the box written at the last output (cycle 50),
  // not of the last trial evaluated: the spectrum's equals the total and the table's
  // against the data.
  const std::string exafs = logged_text("final chi-squared ");
  EXPECT_EQ(exafs, logged_text(" final: "));
  EXPECT_NEAR(std::stod(exafs), table_chisq("rmc.spe.1", 0.01), 1e-4 * std::stod(exafs));
  expect_repeatable();

  // A run of 0 cycles on the written box starts from it. The file holds 6 digits of each
  // coordinate, so a pair within 1e-5 A of a bin edge may change bins (997.498 against
  // 997.604).
  auto par = example_par();
  par[4] = "r";
  par[kCyclesLine - 1] = "0";
  rmc_test::write_par(par);
  ASSERT_EQ(ploven().status, 0);
  EXPECT_NEAR(rmc_test::logged("initial chisq: "), std::stod(exafs), 5e-4 * std::stod(exafs));
}

// first-shell.awk in a skewed box: a along x, b in the xy plane, each component of a
// difference in box units taken to its nearest whole number, as PLOVEN measures. The box
// (2 x 2 x 2 cells of 5, 6, 7 A at 70, 80, 100 degrees) and its distances are made here.
TEST(FirstShellScript, ReadsASkewedBoxAsPlovenMeasuresIt) {
  testing_support::TempDir dir;
  const double d2r = 3.14159265358979323846 / 180.0, al = 70 * d2r, be = 80 * d2r, ga = 100 * d2r;
  const double a = 10, b = 12, c = 14;  // the box's edges
  const double cy = c * (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga);
  const double h[3][3] = {{a, b * std::cos(ga), c * std::cos(be)},
                          {0, b * std::sin(ga), cy},
                          {0, 0, std::sqrt(c * c * std::sin(be) * std::sin(be) - cy * cy)}};
  rmc_test::write_par({"skewed", "1 1 0", "0", "0 d", "r", "5", "6", "7", "2", "2", "2", "70", "80", "100"});
  std::vector<std::array<double, 3>> f;
  std::string coo;
  unsigned seed = 12345;
  auto uniform = [&] { return (seed = seed * 1103515245u + 12345u) / 4294967296.0; };
  for (int i = 0; i < 60; ++i) {
    f.push_back({uniform() - 0.5, uniform() - 0.5, uniform() - 0.5});
    double x[3] = {};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) x[r] += h[r][k] * f.back()[k];
    char row[128];
    std::snprintf(row, sizeof row, "%6d %2d %13.6f %13.6f %13.6f %13.6f %13.6f\n", i + 1, 1, x[0], x[1], x[2], 0.0,
                  1.0);
    coo += row;
  }
  write_file("rmc.coo.1", coo);
  const double lo = 2.5, hi = 5.0;
  std::vector<double> r;
  for (std::size_t i = 0; i < f.size(); ++i)
    for (std::size_t j = i + 1; j < f.size(); ++j) {
      double d[3], x[3] = {};
      for (int k = 0; k < 3; ++k) d[k] = f[j][k] - f[i][k] - std::round(f[j][k] - f[i][k]);
      for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k) x[row] += h[row][k] * d[k];
      const double dist = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
      if (dist >= lo && dist < hi) r.push_back(dist);
    }
  ASSERT_GT(r.size(), 20u);
  double m = 0, m2 = 0;
  for (double x : r) m += x / r.size();
  for (double x : r) m2 += (x - m) * (x - m) / r.size();
  const auto out = rmc_test::shell_report(output_of("awk -v lo=2.5 -v hi=5.0 -f " +
                                                    testing_support::source_file("examples/ploven/first-shell.awk") +
                                                    " rmc.par rmc.coo.1"));
  ASSERT_EQ(out.moments.size(), 7u);
  EXPECT_EQ(out.moments[0], static_cast<double>(r.size()));
  EXPECT_NEAR(out.moments[3], m, 6e-5);
  EXPECT_NEAR(out.moments[4], m2, 6e-6);
}

std::vector<double> lsq_gaussian(const std::string& lo, const std::string& hi) {
  const auto out = rmc_test::shell_report(output_of("awk -v lo=" + lo + " -v hi=" + hi + " -f " +
                                                    testing_support::source_file("examples/ploven/first-shell.awk") +
                                                    " rmc.par rmc.coo.1"));
  EXPECT_EQ(out.gaussian.size(), 5u);
  return out.gaussian.size() == 5u ? out.gaussian : std::vector<double>(5, 0.0);
}

// 400 pairs at the quantiles of a Gaussian (mean 2.55 A, sigma^2 0.0036 A^2): the fit reads
// the Gaussian. 10 more pairs spread evenly from 2.75 to 3.0 A, a sparse tail beyond
// three sigma, move the moment by a fifth and the fit by less than 1 %.
TEST(FirstShellScript, ReadsTheGaussianOfAShellAndHardlyItsTail) {
  testing_support::TempDir dir;
  const int n = 400;
  const double mean = 2.55, sigma = 0.06;
  std::vector<double> d = testing_support::gaussian_distances(n, mean, sigma);
  write_pairs(d);
  auto g = lsq_gaussian("2.0", "3.09");
  EXPECT_NEAR(g[0], mean, 0.001);
  EXPECT_NEAR(g[2], sigma * sigma, 0.01 * sigma * sigma);
  EXPECT_NEAR(g[4], n, 0.01 * n);
  for (int i = 0; i < 10; ++i) d.push_back(2.75 + 0.025 * i);
  write_pairs(d);
  double m = 0, m2 = 0;
  for (double x : d) m += x / d.size();
  for (double x : d) m2 += (x - m) * (x - m) / d.size();
  EXPECT_GT(m2, 1.2 * sigma * sigma);
  g = lsq_gaussian("2.0", "3.09");
  EXPECT_NEAR(g[2], sigma * sigma, 0.01 * sigma * sigma);
}

// The fit's error is the spread of its variance between shells of independent distances:
// 24 shells of 300 pairs drawn from one Gaussian, the standard deviation of their fitted
// variances against the mean of the errors the script gives (a spread of 24 is itself
// uncertain by about 15 %).
TEST(FirstShellScript, ItsErrorIsTheSpreadOfIndependentShells) {
  testing_support::TempDir dir;
  std::mt19937 random(20261217);
  std::normal_distribution<double> gauss(2.55, 0.06);
  const int shells = 24;
  double s = 0, ss = 0, err = 0;
  for (int k = 0; k < shells; ++k) {
    std::vector<double> d(300);
    for (double& x : d) x = gauss(random);
    write_pairs(d);
    const auto g = lsq_gaussian("2.0", "3.1");
    s += g[2], ss += g[2] * g[2], err += g[3] / shells;
  }
  const double spread = std::sqrt((ss - s * s / shells) / (shells - 1));
  EXPECT_NEAR(spread / err, 1.0, 0.3) << spread << " " << err;
}

// Shells of one Gaussian read silently; two Gaussians, pairs piled at a closest approach
// (on the shell's lower side, or well below it) and a tail each say so. A second peak of
// 300 pairs (sigma 0.04 A) beside a first of 1,200 (sigma 0.09 A, at 2.14 A, the shape of
// an FeO box that grew a second Fe-O peak), 2, 2.6 and 3.5 of the first's sigma apart,
// widens the Gaussian so that bins of half its sigma show no dip: the pairs within its 3
// sigma do not follow it. A range that ends 2.8 sigma past the mean cuts the shell short.
TEST(FirstShellScript, SaysWhenTheRangeIsNotOneGaussian) {
  testing_support::TempDir dir;
  std::mt19937 random(20260122);
  auto gauss = [&](int n, double mean, double sigma) { return rmc_test::normal_draws(random, n, mean, sigma); };
  auto evenly = [](int n, double from, double to) {
    std::vector<double> d;
    for (int i = 0; i < n; ++i) d.push_back(from + (to - from) * (i + 0.5) / n);
    return d;
  };
  auto both = [](std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Drawn one after the other (the arguments of a call have no order).
  auto two = [&](int n1, double m1, double s1, int n2, double m2, double s2) {
    const std::vector<double> first = gauss(n1, m1, s1);
    return both(first, gauss(n2, m2, s2));
  };
  std::vector<double> cut = gauss(400, 2.55, 0.06);
  int below = 0;
  for (double& x : cut)
    if (x < 2.48) x = 2.48 + 0.0001 * (below++ % 100);
  const std::string within = "not one Gaussian: the pairs within 3 sigma of the Gaussian do not follow it";
  const struct {
    const char* what;
    std::vector<double> d;
    std::string says;        // empty: silent
    double peak = 0;         // where the second peak lies, when given
    const char* hi = "3.3";  // the range's end
  } cases[] = {
      {"one Gaussian", gauss(400, 2.55, 0.06), ""},
      {"one Gaussian of 150 pairs", gauss(150, 2.1, 0.08), ""},
      {"one Gaussian of 1,500 pairs", gauss(1500, 2.14, 0.09), ""},
      {"two Gaussians apart", two(350, 2.10, 0.07, 150, 2.40, 0.05), "not one Gaussian: a second peak at ", 2.40},
      {"two Gaussians side by side", two(250, 2.10, 0.07, 250, 2.36, 0.07), "not one Gaussian: a second peak at 2."},
      {"a second peak 2 sigma apart", two(1200, 2.14, 0.09, 300, 2.32, 0.04), within},
      {"a second peak 2.6 sigma apart", two(1200, 2.14, 0.09, 300, 2.374, 0.04), "not one Gaussian: "},
      {"a second peak 3.5 sigma apart", two(1200, 2.14, 0.09, 300, 2.455, 0.04), "not one Gaussian: "},
      {"piled on the lower side", cut, "pairs from the shortest distance, 2.480 A,"},
      {"piled below the shell", both(gauss(400, 3.0, 0.08), evenly(60, 2.60, 2.63)),
       "not one Gaussian: 60 pairs from the shortest distance, 2.600 A,"},
      {"a tail", both(gauss(400, 2.55, 0.06), evenly(40, 2.80, 3.05)), "of the Gaussian, where it puts"},
      {"cut 2.8 sigma past the mean", gauss(1500, 2.55, 0.06), "cut short: hi, 2.718 A, lies 2.8 sigma above", 0,
       "2.718"},
  };
  for (const auto& c : cases) {
    write_pairs(c.d);
    const auto out = rmc_test::shell_report(output_of(std::string("awk -v lo=1.5 -v hi=") + c.hi + " -f " +
                                                      testing_support::source_file("examples/ploven/first-shell.awk") +
                                                      " rmc.par rmc.coo.1"));
    EXPECT_EQ(out.gaussian.size(), 5u) << c.what;
    std::string said;
    for (const auto& l : out.shape) said += l + "\n";
    for (const auto& l : out.cut) said += l + "\n";
    if (c.says.empty())
      EXPECT_EQ(said, "") << c.what;
    else
      EXPECT_NE(said.find(c.says), std::string::npos) << c.what << "\n" << said;
    if (c.peak > 0) {
      const auto at = rmc_test::numbers_of(said.substr(0, said.find('\n')));
      ASSERT_FALSE(at.empty()) << said;
      EXPECT_NEAR(at[0], c.peak, 0.03) << said;  // within a bin of half a sigma
    }
  }
}

// pdf-shell.awk on tables of r^2 g(r) in bins of 0.02 A: one Gaussian shell (sigma 0.06 A;
// and sigma 0.09 A, also as a histogram of 1,500 drawn pairs), the first with a second of
// half its height at 2.85 A, and a shell of 1,200 pairs about 2.14 A (sigma 0.09 A) with a
// second of 300 (sigma 0.04 A) 2, 2.6 and 3.5 of the first's sigma apart. Within the
// peak's bins the second peak widens the Gaussian beyond the whole table's moment; farther
// out it lies outside them.
TEST(PdfShellScript, SaysWhenTheTableHoldsMoreThanOneGaussian) {
  testing_support::TempDir dir;
  auto table = [](const std::function<double(double)>& w) {
    std::string t;
    for (int k = 0; k < 90; ++k) {
      const double r = 1.61 + 0.02 * k;
      char row[64];
      std::snprintf(row, sizeof row, "%14.6f%14.6f%14.6f\n", r, w(r) / (r * r), 0.0);
      t += row;
    }
    return t;
  };
  auto peak = [](double r, double n, double m, double s) { return n / s * std::exp(-(r - m) * (r - m) / (2 * s * s)); };
  std::mt19937 random(20260301);
  std::normal_distribution<double> gauss(2.14, 0.09);
  std::vector<int> drawn(90, 0);
  for (int i = 0; i < 1500; ++i) {
    const int k = static_cast<int>(std::floor((gauss(random) - 1.60) / 0.02));
    if (k >= 0 && k < 90) ++drawn[static_cast<std::size_t>(k)];
  }
  const struct {
    const char* what;
    std::function<double(double)> w;
    const char* says;  // empty: silent
  } cases[] = {
      {"one Gaussian", [&](double r) { return peak(r, 1, 2.55, 0.06); }, ""},
      {"one Gaussian of sigma 0.09 A", [&](double r) { return peak(r, 1, 2.14, 0.09); }, ""},
      {"1,500 pairs drawn from it",
       [&](double r) { return drawn[static_cast<std::size_t>(std::lround((r - 1.61) / 0.02))]; }, ""},
      {"a second peak at 2.85 A", [&](double r) { return peak(r, 1, 2.55, 0.06) + peak(r, 0.5, 2.85, 0.06); },
       "not one Gaussian: 3"},
      {"a second peak 2 sigma apart", [&](double r) { return peak(r, 1200, 2.14, 0.09) + peak(r, 300, 2.32, 0.04); },
       "not one Gaussian: its variance lies 46 % above the moment's"},
      {"a second peak 2.6 sigma apart", [&](double r) { return peak(r, 1200, 2.14, 0.09) + peak(r, 300, 2.374, 0.04); },
       "lies outside the peak's bins"},
      {"a second peak 3.5 sigma apart", [&](double r) { return peak(r, 1200, 2.14, 0.09) + peak(r, 300, 2.455, 0.04); },
       "lies outside the peak's bins"},
  };
  for (const auto& c : cases) {
    write_file("rmc.pdf", table(c.w));
    const std::string out =
        output_of("awk -v hi=3.3 -f " + testing_support::source_file("examples/ploven/pdf-shell.awk") + " rmc.pdf");
    EXPECT_NE(out.find("\nGaussian: mean "), std::string::npos) << c.what << "\n" << out;
    if (*c.says != '\0')
      EXPECT_NE(out.find(c.says), std::string::npos) << c.what << "\n" << out;
    else
      EXPECT_EQ(out.find("not one Gaussian"), std::string::npos) << c.what << "\n" << out;
  }
}

// spread.sh reads each start's lines alone: with a table whose pdf-shell.awk output warns
// (a second peak of half the first's height), every start still gives one value to each
// column. A stand-in for ploven in a build directory of its own writes that table and R
// at the end; the boxes are the script's own blurred starts.
TEST(SpreadScript, ATableThatWarnsShiftsNoColumn) {
  testing_support::TempDir dir;
  std::string t;
  for (int k = 0; k < 90; ++k) {
    const double r = 1.81 + 0.02 * k;
    const double w = std::exp(-(r - 2.55) * (r - 2.55) / 0.0072) + 0.5 * std::exp(-(r - 2.85) * (r - 2.85) / 0.0072);
    char row[64];
    std::snprintf(row, sizeof row, "%14.6f%14.6f%14.6f\n", r, w / (r * r), 0.0);
    t += row;
  }
  write_file("table.pdf", t);
  const std::string table =
      output_of("awk -v hi=3.08 -f " + testing_support::source_file("examples/ploven/pdf-shell.awk") + " table.pdf");
  ASSERT_NE(table.find("\nnot one Gaussian: "), std::string::npos) << table;
  const auto gauss = rmc_test::numbers_of(table.substr(table.find("\nGaussian: ") + 1));
  ASSERT_GE(gauss.size(), 2u);
  std::filesystem::create_directory("stub");
  write_file("stub/ploven", "#!/bin/sh\ncp '" + (std::filesystem::current_path() / "table.pdf").string() +
                                "' rmc.pdf\nprintf '  1  0.5  100.0  12.50\\n' > rmc.cyc\n");
  std::filesystem::permissions("stub/ploven", std::filesystem::perms::owner_all);
  const std::string out = output_of("sh " + testing_support::source_file("examples/ploven/spread.sh") + " stub 4 3 1");
  const auto lines = testing_support::split_lines(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  const auto row = rmc_test::numbers_of(lines[1]);
  ASSERT_EQ(row.size(), 14u) << out;
  EXPECT_EQ(row[0], 4);
  EXPECT_EQ(row[1], 256);
  EXPECT_NEAR(row[4], gauss[1], 1e-9) << out;  // the table's Gaussian, the same at every start
  EXPECT_EQ(row[5], 0.0) << out;
  EXPECT_NEAR(row[9], 12.5, 1e-9) << out;  // R at the end
  EXPECT_EQ(row[10], 0.0) << out;
}

// With the starting box's own spectrum as the data and a tiny error mode every trial that
// moves a pair to another bin is refused: the box's pair distributions end as they began,
// and so must its final chi-square, whatever the last trial gave.
TEST(PlovenFoil, RefusedMovesLeaveTheFinalChiSquareAtTheInitialOne) {
  testing_support::TempDir dir;
  initialise_example("0");
  if (HasFatalFailure()) return;
  write_own_spectrum();
  auto par = own_spectrum_par("1");
  par[kOutputLine - 1] = "1";
  par[kErrorModeLine - 1] = "1e-5";
  rmc_test::write_par(par);
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(read_file("rmc.pdf") == read_file("rmc.pdf.ini"));
  const std::string initial = logged_text("initial chisq: ");
  EXPECT_EQ(logged_text("final chi-squared "), initial);
  EXPECT_EQ(logged_text(" final: "), initial);
}

// Rows beyond the last k of the FEFF tables (20 1/A) are dropped, and with them their
// share of the chi-square's scale: the run is the run without them, to the byte.
TEST(PlovenFoil, RowsBeyondTheFeffTablesLeaveTheRunAsItWas) {
  testing_support::TempDir dir;
  copy_example();
  auto par = example_par();
  par[kCyclesLine - 1] = "2";
  par[kOutputLine - 1] = "1";
  rmc_test::write_par(par);
  ASSERT_EQ(ploven().status, 0);
  const std::string cyc = read_file("rmc.cyc"), spe = read_file("rmc.spe.1"), initial = logged_text("initial chisq: "),
                    exafs = logged_text("final chi-squared ");
  EXPECT_NEAR(std::stod(initial), table_chisq("rmc.spe.ini.1", 0.01), 1e-4 * std::stod(initial));

  std::string beyond = read_file("cu_metal_rt.xdi.chi");
  for (int i = 0; i < 19; ++i) beyond += "  " + std::to_string(20.5 + 4.5 * i / 18) + "  0.05  0  0  0\n";
  write_file("cu_metal_rt.xdi.chi", beyond);
  ASSERT_EQ(ploven().status, 0);
  EXPECT_NE(read_file("rmc.log").find(" number of data fitted (spectrum           1):         336 of         355"),
            std::string::npos);
  EXPECT_EQ(logged_text("initial chisq: "), initial);
  EXPECT_EQ(logged_text("final chi-squared "), exafs);
  EXPECT_TRUE(read_file("rmc.cyc") == cyc) << read_file("rmc.cyc");
  EXPECT_TRUE(read_file("rmc.spe.1") == spe);
}

// 6 x 6 x 6 cells, 864 atoms. One atom's move changes the spectrum 864/256 times less, so
// the same data would hold each atom more loosely; the relative error shrinks as
// 1/sqrt(atoms) (0.01 sqrt(256/864)) to keep the data's weight per atom.
TEST(PlovenFoil, LargerBoxAgainstTheMeasuredFoilKeepsItsFirstShell) {
  testing_support::TempDir dir;
  copy_example();
  auto par = example_par();
  for (int l : kCellLines) par[l - 1] = "6";
  par[kCyclesLine - 1] = "30";
  par[kErrorModeLine - 1] = "0.0054";
  rmc_test::write_par(par);
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("generated          864 lattice points"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("STOP AFTER           30 RMC CYCLES"), std::string::npos) << run.screen;
  expect_r_falls(3, 0.6);
  expect_foil_first_shell(first_shell(pdf_rows("rmc.pdf")));
  // A second run of 864 atoms costs 9 s under the sanitizers; the 256-atom run shows the
  // repeatability there.
  if (!testing_support::sanitized_programs()) expect_repeatable();
}

// Data made by PLOVEN from a blurred box (sigma^2 0.0044 A^2 per axis, so 0.0088 A^2
// along each first-shell pair), then fitted from the perfect box: chi-square falls and
// the first shell widens towards the blurred one.
TEST(PlovenFoil, FitToItsOwnBlurredSpectrumRecoversTheDisorder) {
  testing_support::TempDir dir;
  initialise_example("-0.0044");
  if (HasFatalFailure()) return;
  const FirstShell blurred = first_shell(pdf_rows("rmc.pdf.ini"));
  EXPECT_NEAR(blurred.variance, 2 * 0.0044, 0.0005);
  EXPECT_NEAR(blurred.gauss_variance, 2 * 0.0044, 0.0005);

  write_own_spectrum();
  rmc_test::write_par(own_spectrum_par("40"));
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  const FirstShell perfect = first_shell(pdf_rows("rmc.pdf.ini")), fitted = first_shell(pdf_rows("rmc.pdf"));
  EXPECT_LT(perfect.variance, 0.0005);
  EXPECT_LT(std::fabs(fitted.variance - blurred.variance), 0.0015);
  auto r = rxafs();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_LT(r.back(), 0.1 * r.front());
  EXPECT_LT(r.back(), 10.0);

  // The log's chi-squares: initial above final.
  const std::string log = read_file("rmc.log");
  const auto init = log.find("initial chisq: "), fin = log.rfind("final chi-squared ");
  ASSERT_NE(init, std::string::npos);
  ASSERT_NE(fin, std::string::npos);
  EXPECT_LT(std::stod(log.substr(fin + 18)), 0.05 * std::stod(log.substr(init + 15)));
}

// A spectrum left without points by the FEFF range, or with only points of chi 0 (no
// chi-square scale), stops the run with its message.
TEST(PlovenFoil, SpectrumEmptiedByTheFeffRangeStops) {
  const struct {
    const char* rows;
    const char* message;
  } cases[] = {
      {" 21 0.1\n 22 0.1\n", " ERROR: no experimental data found "},
      {" 19 0\n 21 0.1\n", " ERROR: chi-square scale of spectrum           1 not finite: its data are all 0"},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    copy_example();
    write_file("d.chi", c.rows);
    auto par = example_par();
    par[kDataLine - 1] = "0 1 2 0 d.chi";
    rmc_test::write_par(par);
    auto run = ploven();
    EXPECT_EQ(run.status, 1) << c.rows;
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    EXPECT_NE(read_file("rmc.log").find(c.message), std::string::npos) << c.rows;
  }
}

}  // namespace

// PLOVEN against the measured room-temperature copper foil: the example of
// examples/ploven/exafs run as it stands and from a larger box, its first shell read
// back from rmc.pdf; and a run against a spectrum made by PLOVEN itself from a box of
// known disorder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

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

// Peak, first minimum (lowest g between the peak and 3.3 A, short of the second shell
// at 3.615 A) and the moments of the distances up to it. Each bin holds neighbours in
// proportion to r^2 g(r); the running coordination of column 3 is an integral that
// spreads a bin over its neighbours, so its steps would widen the shell. The variance
// loses the bin width's own share, dr^2/12, since a distance is known only to its bin.
struct FirstShell {
  double peak = 0, minimum = 0, coordination = 0, mean = 0, variance = 0;
};

FirstShell first_shell(const std::vector<Row>& rows) {
  FirstShell s;
  std::size_t ip = 0;
  for (std::size_t i = 0; i < rows.size() && rows[i].r < 3.0; ++i)
    if (rows[i].g > rows[ip].g) ip = i;
  std::size_t im = ip;
  for (std::size_t i = ip; i < rows.size() && rows[i].r <= 3.3; ++i)
    if (rows[i].g < rows[im].g) im = i;
  double sum = 0, first = 0, second = 0;
  for (std::size_t i = 0; i <= im; ++i) {
    const double w = rows[i].r * rows[i].r * rows[i].g;
    sum += w;
    first += w * rows[i].r;
  }
  s.mean = first / sum;
  for (std::size_t i = 0; i <= im; ++i)
    second += rows[i].r * rows[i].r * rows[i].g * (rows[i].r - s.mean) * (rows[i].r - s.mean);
  s.peak = rows[ip].r;
  s.minimum = rows[im].r;
  s.coordination = rows[im].n;
  s.variance = second / sum - kBinWidth * kBinWidth / 12.0;
  return s;
}

// Rxafs, the fourth column of the progress table, row by row from row 0.
std::vector<double> rxafs() {
  std::vector<double> r;
  auto cyc = read_lines("rmc.cyc");
  for (std::size_t i = 1; i < cyc.size(); ++i) r.push_back(std::stod(rmc_test::tokens(cyc[i]).at(3)));
  return r;
}

// Published for this foil: 12 Cu at 2.542 A, sigma^2 0.0087 A^2 (S0^2 0.93).
void expect_foil_first_shell(const FirstShell& s) {
  EXPECT_GE(s.peak, 2.53 - 1e-6);
  EXPECT_LE(s.peak, 2.57 + 1e-6);
  EXPECT_GT(s.minimum, 2.8);
  EXPECT_NEAR(s.coordination, 12.0, 0.1);
  EXPECT_NEAR(s.mean, 2.556, 0.015);
  EXPECT_GT(s.variance, 0.006);
  EXPECT_LT(s.variance, 0.011);
}

// R falls at every output, to below the given share of the initial one.
void expect_r_falls(std::size_t outputs, double share) {
  auto r = rxafs();
  ASSERT_EQ(r.size(), outputs + 1);
  for (std::size_t i = 1; i < r.size(); ++i) EXPECT_LT(r[i], r[i - 1]) << "output " << i;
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

// The FEFF k table of a path file: k, 2 delta_c, |f|, phase of f, reduction, lambda.
struct FeffRows {
  std::vector<double> k, phc, mag, phase, red, lambda;
};

FeffRows feff_rows(const std::string& file) {
  FeffRows t;
  bool table = false;
  for (const auto& line : read_lines(file)) {
    if (!table) {
      table = line.size() > 9 && line.substr(4, 5) == "k   r";
      continue;
    }
    std::istringstream in(line);
    double v[7];
    if (!(in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6])) continue;
    for (auto [col, x] : {std::pair{&t.k, v[0]}, {&t.phc, v[1]}, {&t.mag, v[2]}, {&t.phase, v[3]},
                          {&t.red, v[4]}, {&t.lambda, v[5]}})
      col->push_back(x);
  }
  return t;
}

double lin(const std::vector<double>& x, const std::vector<double>& y, double at) {
  std::size_t j = 1;
  while (j + 1 < x.size() && x[j] < at) ++j;
  return y[j - 1] + (y[j] - y[j - 1]) * (at - x[j - 1]) / (x[j] - x[j - 1]);
}

// The perfect box's initial spectrum (column 4 of rmc.spe.ini.1, k^2 chi) against the
// single-scattering sum over its three shells, each at the centre of its bin with its
// own FEFF path, N S0^2 q |f| / (k R^2) exp(-2R/lambda) sin(2kR + 2 delta_c + phi): the
// whole chain of bins, densities and kernels. What differs is the tail beyond 4.8 A
// (g = 1 under its taper) and FEFF's reference disorder taken out with the real k
// (together 3 % here).
TEST(PlovenFoil, PerfectBoxSpectrumIsTheSumOfItsShells) {
  testing_support::TempDir dir;
  initialise_example("0");
  if (HasFatalFailure()) return;
  struct Shell {
    double n, r;
    FeffRows path;
  } shells[] = {{12, 3.615 / std::sqrt(2.0), feff_rows("feff0001.dat")},
                {6, 3.615, feff_rows("feff0002.dat")},
                {24, 3.615 * std::sqrt(1.5), feff_rows("feff0005.dat")}};
  for (auto& sh : shells) sh.r = 2.2 + (std::floor((sh.r - 2.2) / kBinWidth) + 0.5) * kBinWidth;
  double diff = 0, sum = 0;
  for (const auto& line : read_lines("rmc.spe.ini.1")) {
    auto t = rmc_test::tokens(line);
    const double k = std::stod(t.at(0)), sim = std::stod(t.at(3));
    if (k < 3.0 || k > 14.0) continue;
    double chi = 0;
    for (const auto& sh : shells) {
      const FeffRows& p = sh.path;
      chi += sh.n * 0.93 * lin(p.k, p.red, k) * lin(p.k, p.mag, k) / (k * sh.r * sh.r) *
             std::exp(-2 * sh.r / lin(p.k, p.lambda, k)) * std::sin(2 * k * sh.r + lin(p.k, p.phc, k) + lin(p.k, p.phase, k));
    }
    diff += std::fabs(k * k * chi - sim);
    sum += std::fabs(sim);
  }
  EXPECT_LT(diff, 0.04 * sum);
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

  expect_r_falls(5, 0.5);
  expect_foil_first_shell(first_shell(pdf_rows("rmc.pdf")));
  expect_repeatable();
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

  // chi(k) = column 3 / k^2 (k^2 weighting), with the spectrum's own k points.
  std::string data;
  for (const auto& line : read_lines("rmc.spe.ini.1")) {
    auto t = rmc_test::tokens(line);
    const double k = std::stod(t.at(0));
    char row[64];
    std::snprintf(row, sizeof row, "%s %.7e\n", t[0].c_str(), std::stod(t.at(2)) / (k * k));
    data += row;
  }
  write_file("own.chi", data);

  auto par = example_par();
  par[kCyclesLine - 1] = "40";
  par[kSig2Line - 1] = "0";
  par[kDataLine - 1] = "0 1 2 0 own.chi";
  rmc_test::write_par(par);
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

}  // namespace

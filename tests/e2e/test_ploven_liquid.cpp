// The worked liquid case of examples/ploven/liquid: its data and its start are what its
// scripts make, and the box PLOVEN fits to the neutron S(q) has the first peak and the
// first-shell coordination number of the data's own sine transform, computed here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/example_files.h"
#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

using testing_support::read_file;

constexpr double kPi = 3.14159265358979323846;
const std::string kHere = "examples/ploven/liquid";

struct Curve {
  std::vector<double> r, g, cn;
};

// g(r) = 1 + 1 / (2 pi^2 rho r) integral q (S(q) - 1) sin(q r) M(q) dq with the Lorch
// window M(q) = sin(pi q / qmax) / (pi q / qmax), by the trapezoid rule over the data's
// points; below the first point S(q) keeps its first value down to q = 0 (a liquid's
// S(q) is flat there), integrated in closed form. CN(r) = integral 4 pi rho r^2 g dr.
Curve sine_transform(const std::vector<std::array<double, 2>>& sq, double rho, double dr, double rmax) {
  const std::size_t n = sq.size();
  const double qmax = sq.back()[0];
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double q = sq[i][0], t = kPi * q / qmax;
    const double lo = sq[i > 0 ? i - 1 : i][0], hi = sq[i + 1 < n ? i + 1 : i][0];
    w[i] = q * (sq[i][1] - 1.0) * std::sin(t) / t * (hi - lo) / 2.0;
  }
  Curve c;
  double cn = 0.0, before = 0.0;
  for (int k = 1; k * dr <= rmax + 1e-9; ++k) {
    const double r = k * dr, a = sq[0][0];
    double sum = (sq[0][1] - 1.0) * (std::sin(a * r) - a * r * std::cos(a * r)) / (r * r);
    for (std::size_t i = 0; i < n; ++i) sum += w[i] * std::sin(sq[i][0] * r);
    const double g = 1.0 + sum / (2.0 * kPi * kPi * rho * r);
    cn += 4.0 * kPi * rho * dr * ((r - dr) * (r - dr) * before + r * r * g) / 2.0;
    before = g;
    c.r.push_back(r);
    c.g.push_back(g);
    c.cn.push_back(cn);
  }
  return c;
}

// The vertex of the parabola fitted by least squares to the points of c within half of
// r[k]: a peak or a minimum read through the noise of a histogram.
double vertex(const Curve& c, std::size_t k, double half) {
  double s[5] = {0, 0, 0, 0, 0}, b[3] = {0, 0, 0};
  for (std::size_t i = 0; i < c.r.size(); ++i) {
    const double x = c.r[i] - c.r[k];
    if (std::abs(x) > half + 1e-9) continue;
    for (int p = 0; p < 5; ++p) s[p] += std::pow(x, p);
    for (int p = 0; p < 3; ++p) b[p] += std::pow(x, p) * c.g[i];
  }
  auto det = [](double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
                double a33) {
    return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
  };
  const double d = det(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
  const double c1 = det(s[0], b[0], s[2], s[1], b[1], s[3], s[2], b[2], s[4]) / d;
  const double c2 = det(s[0], s[1], b[0], s[1], s[2], b[1], s[2], s[3], b[2]) / d;
  return c.r[k] - c1 / (2.0 * c2);
}

// The first peak below 4.5 A and the first minimum after it, below 6.5 A.
std::array<double, 2> first_shell(const Curve& c) {
  std::size_t p = 0, m = 0;
  for (std::size_t i = 0; i < c.r.size() && c.r[i] <= 4.5; ++i)
    if (c.g[i] > c.g[p]) p = i;
  m = p + 1;
  for (std::size_t i = p + 1; i < c.r.size() && c.r[i] <= 6.5; ++i)
    if (c.g[i] < c.g[m]) m = i;
  return {vertex(c, p, 0.2), vertex(c, m, 0.4)};
}

double cn_at(const Curve& c, double r) {
  std::size_t i = 0;
  while (i + 2 < c.r.size() && c.r[i + 1] < r) ++i;
  return c.cn[i] + (c.cn[i + 1] - c.cn[i]) * (r - c.r[i]) / (c.r[i + 1] - c.r[i]);
}

std::string shell_output(const std::string& command) {
  EXPECT_EQ(std::system((command + " > made").c_str()), 0) << command;
  return read_file("made");
}

TEST(PlovenLiquid, DataAndStartAreWhatTheirScriptsMake) {
  testing_support::TempDir dir;
  const std::string here = testing_support::source_file(kHere);
  EXPECT_TRUE(shell_output("awk -f " + here + "/make-sq.awk") == read_file(here + "/liquid.sq"));
  EXPECT_TRUE(shell_output("awk -v n=1000 -v dmin=3.0 -f " + here + "/start.awk " + here + "/rmc.par") ==
              read_file(here + "/rmc.coo.1"));
  // Atoms too many for random places at that distance are refused, not hung on.
  EXPECT_NE(std::system(
                ("awk -v n=30 -v dmin=12 -f " + here + "/start.awk " + here + "/rmc.par > dense 2> dense.err").c_str()),
            0);
  // It says how far it got: the atoms placed before the one with no room, the density
  // they make in the box of rmc.par and the packing of spheres of diameter dmin.
  const std::string said = read_file("dense.err");
  int atom = 0, placed = 0, asked = 0;
  double density = 0, wanted = 0, packing = 0;
  ASSERT_EQ(std::sscanf(said.c_str(),
                        "start.awk: no room for atom %d in 20000 tries: %d of %d atoms placed, %lf atoms per A^3 of "
                        "the %lf asked, a packing of %lf of spheres of diameter dmin",
                        &atom, &placed, &asked, &density, &wanted, &packing),
            6)
      << said;
  const double volume = std::pow(36.246, 3);
  EXPECT_EQ(placed, atom - 1);
  EXPECT_EQ(asked, 30);
  EXPECT_NEAR(density, placed / volume, 1e-5);
  EXPECT_NEAR(wanted, 30 / volume, 1e-5);
  EXPECT_NEAR(packing, placed * kPi / 6 * 12 * 12 * 12 / volume, 1e-3);
  EXPECT_EQ(read_file("dense"), "");
}

// The box of 1,000 atoms fitted to the data from q = 1 to 15 1/A (noise 0.01, the error
// mode) against the sine transform of the whole data set. The transform's Lorch window
// moves the asymmetric peak out by about 0.02 A, and the histogram's 0.05 A bins and its
// pair noise move the box's peak by as much: 0.05 A holds both. The coordination number is
// read at the transform's first minimum for both, where it grows by 5 per A; between
// starting boxes it varies by 0.05, and pairs the box puts just above its closest approach
// (the data cannot rule them out) add about 0.05: 0.3 holds both.
TEST(PlovenLiquid, FittedBoxHasThePeakAndCoordinationOfTheDatasTransform) {
  testing_support::TempDir dir;
  example_files::copy_folder(kHere);
  const auto run = testing_support::run_program(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" STOP AFTER           60 RMC CYCLES\n"), std::string::npos) << run.screen;
  // The start holds no pair below the closest approach, so every atom can move.
  EXPECT_EQ(run.screen.find("pairs closer"), std::string::npos) << run.screen;

  std::vector<std::array<double, 2>> sq;
  for (const auto& row : example_files::numbers("liquid.sq")) sq.push_back({row.at(0), row.at(1)});
  ASSERT_EQ(sq.size(), 295u);
  const double rho = 1000.0 / std::pow(36.246, 3);
  const Curve data = sine_transform(sq, rho, 0.01, 8.0);
  const auto [data_peak, data_min] = first_shell(data);

  Curve box;
  for (const auto& row : example_files::numbers("rmc.pdf")) {
    box.r.push_back(row.at(0));
    box.g.push_back(row.at(1));
    box.cn.push_back(row.at(2));
  }
  ASSERT_GT(box.r.size(), 100u);
  // The box's own minimum, broad and noisy, wanders by half an Angstrom between starts.
  const double box_peak = first_shell(box)[0];
  EXPECT_NEAR(box_peak, data_peak, 0.05);
  EXPECT_NEAR(cn_at(box, data_min), cn_at(data, data_min), 0.3) << "at r = " << data_min;
  // The hard spheres' peak sits a little beyond their diameter of 3.4 A, with some twelve
  // neighbours inside the first minimum.
  EXPECT_NEAR(data_peak, 3.68, 0.05);
  EXPECT_NEAR(cn_at(data, data_min), 12.2, 0.3);

  // The start relaxes: R falls from 7 % to near the noise, and the chi-square per point
  // with the error mode at the data's noise is near 1.
  const auto cyc = example_files::numbers("rmc.cyc");
  ASSERT_EQ(cyc.size(), 7u);
  EXPECT_GT(cyc.front().at(3), 5.0);
  EXPECT_LT(cyc.back().at(3), 1.2);
  const float chisq = rmc_test::logged("final chi-squared");
  EXPECT_GT(chisq / 281.0f, 0.8f);
  EXPECT_LT(chisq / 281.0f, 1.6f);
}

}  // namespace

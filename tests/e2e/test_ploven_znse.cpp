// A compound against its measured spectrum: ZnSe at the Zn K edge (examples/ploven/znse).
// orvo reduces the raw scan to the first shell's chi(k) and fits it; PLOVEN fits a
// zinc-blende box of two types to it. Both are held to a single-shell fit of the same
// chi(k) made here from the FEFF file's own columns. Then first-shell.awk and
// pdf-shell.awk on boxes and tables made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/example_files.h"
#include "rmc/f1.h"
#include "rmc/ploven_output.h"
#include "support/e2e.h"
#include "support/exafs_shell.h"

namespace {

using example_files::chi_rows;
using example_files::copy_folder;
using example_files::numbers;
using example_files::ploven_script;
using example_files::reported;
using rmc_test::output_of;
using rmc_test::shell_report;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;

const std::string kFolder = "examples/ploven/znse";

// The shell of the example's chi(k) as the fit here reads it: k^2, k 3 to 13 1/A.
testing_support::Shell oracle_shell(const std::string& chi) {
  const auto path = testing_support::feff_columns("feff_znse.dat");
  return testing_support::fit_shell(path, chi_rows(chi, 3.0, 13.0), 2, {4, 2.4541, 0.005, 0}).shell;
}

// The raw scan through orvo's answers of the example: the edge, the first shell filtered
// back, its shell fit. The rows of k 3 to 13 are the example's data file, and the fit
// agrees with the one made here on them.
TEST(PlovenZnse, OrvoReducesTheScanToTheExamplesFirstShell) {
  testing_support::TempDir dir;
  copy_folder(kFolder);
  const auto run = testing_support::run_orvo(testing_support::read_file("orvo.answers"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("number of data is:          469"), std::string::npos);
  EXPECT_NE(run.screen.find("e0/eV=     9662.29"), std::string::npos);
  // The back transform's proposal is the first peak of the magnitude that reaches half the
  // tallest: here the first shell itself; the answers widen it to the minima either side.
  EXPECT_TRUE(testing_support::in_order(
      run.screen, {"window starts at:     1.48050", "window ends at:       2.80633", "window starts at:     1.30000"}));

  example_files::expect_data_file_cut("znse_zn_xafs.001.ksp", "znse.ksp", 453);

  const auto own = oracle_shell("znse_zn_xafs.001.ksp");
  const double n = reported(run.screen, "N(1)"), r = reported(run.screen, "R(1)"), s2 = reported(run.screen, "s2(1)"),
               e = reported(run.screen, "E(1)");
  EXPECT_NEAR(n, 3.387, 0.001);
  EXPECT_NEAR(n, own.n, 0.03 * own.n);
  EXPECT_NEAR(r, own.r, 0.002);
  EXPECT_NEAR(s2, own.sigma2, 0.03 * own.sigma2);
  EXPECT_NEAR(e, own.e, 1.5);
}

// The worked run: Zn the absorber of a box of two types, the Zn-Se path alone. R falls; the
// box's Zn-Se shell is the single-shell fit's. That fit's R is the distance of a Gaussian
// weighted by exp(-2r/lambda) / r^2, below its mean by 2 sigma^2 (1/R + 1/lambda), where
// the box's least-squares Gaussian gives the mean itself.
TEST(PlovenZnse, BoxFirstShellIsTheShellFitOfItsData) {
  testing_support::TempDir dir;
  copy_folder(kFolder);
  const auto run = run_program(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  const auto cyc = numbers("rmc.cyc");
  ASSERT_GE(cyc.size(), 2u);
  EXPECT_LT(cyc.back().at(3), 0.6 * cyc.front().at(3));

  // rmc.spe.1 lists each point at its shifted k: the E0 shift of -3.41 eV lowers it.
  const auto data = chi_rows("znse.ksp", 0, 100);
  const auto spe = numbers("rmc.spe.1");
  ASSERT_EQ(spe.size(), data.size());
  EXPECT_NEAR(spe.front().at(0), std::sqrt(data.front()[0] * data.front()[0] - 0.262467 * 3.41), 1e-4);

  const auto own = oracle_shell("znse.ksp");
  const auto zn_se = shell_report(output_of("awk -v lo=2.1 -v hi=3.3 -v ta=1 -v tb=2 -f " +
                                            ploven_script("first-shell.awk") + " rmc.par rmc.coo.1"));
  ASSERT_EQ(zn_se.gaussian.size(), 5u);
  ASSERT_EQ(zn_se.moments.size(), 7u);
  // 256 Zn with 4 Se each, every pair once.
  EXPECT_EQ(zn_se.moments[0], 1024);
  EXPECT_EQ(zn_se.coordination.at(0), 4.0);
  EXPECT_NEAR(zn_se.gaussian[0], testing_support::mean_of(own, "feff_znse.dat"), 0.003);
  EXPECT_NEAR(zn_se.gaussian[2], own.sigma2, 0.08 * own.sigma2);
  EXPECT_EQ(zn_se.crowd, "");
  ASSERT_EQ(zn_se.bins.size(), 4u);
  EXPECT_NEAR(zn_se.bins[2], 0.25, 0.05);
  EXPECT_NEAR(zn_se.bins[3], 0.25, 0.05);

  // The Zn-Zn shell has no path and lies beyond the radius: 12 around each Zn, none in
  // the bins, which end where those of rmc.pdf do (31 of 0.04 A from 2.1 A, the radius
  // 3.3 A in the last).
  const std::string zn_zn = output_of("awk -v lo=3.3 -v hi=4.8 -v ta=1 -v tb=1 -f " + ploven_script("first-shell.awk") +
                                      " rmc.par rmc.coo.1");
  EXPECT_NEAR(shell_report(zn_zn).coordination.at(0), 12.0, 0.02);
  ASSERT_EQ(numbers("rmc.pdf").size(), 31u);
  EXPECT_NE(zn_zn.find("no pair of the shell lies in the bins of rmc.pdf, 2.1 to 3.34 A"), std::string::npos) << zn_zn;
}

// The E0 shift of rmc.par is the opposite of orvo's E: with st's own +3.41 eV the start
// fits the data three times worse than with -3.41 eV.
TEST(PlovenZnse, EdgeShiftTakesTheOppositeSignOfTheShellFits) {
  double initial[2];
  for (int i = 0; i < 2; ++i) {
    testing_support::TempDir dir;
    copy_folder(kFolder);
    auto par = read_lines("rmc.par");
    par.at(21) = "0";
    if (i == 1) par.at(24) = "3.41";
    rmc_test::write_par(par);
    ASSERT_EQ(run_program(PLOVEN_BIN, "").status, 0);
    initial[i] = rmc_test::logged(" initial R[%](");
  }
  EXPECT_LT(3 * initial[0], initial[1]);
}

// A radius within the shell's tail lets the box lose Se across it: 200 cycles from the
// lattice lose 2.5 %, and 200 more, continued from that box in input mode r, 2.2 % of what
// it then held: more than three standard errors of each Zn's own change, though not of a
// start and an end taken as independent. Both runs warn alike; the continued run starts
// where the first ended, and each end is the box's own count (first-shell.awk's pairs to
// the end of the radius's bin, 2.82 A).
TEST(PlovenZnse, AContinuedRunIsWarnedOfTheCoordinationItLosesAsAFirstRunIs) {
  testing_support::TempDir dir;
  copy_folder(kFolder);
  auto par = read_lines("rmc.par");
  par.at(17) = "2.8 2.8";
  par.at(21) = "200";
  const struct {
    const char* line;
    int pairs;
  } runs[] = {{" absorber type 1, type 2:    4.00000        3.89844     (-2.5 %)", 998},
              {" absorber type 1, type 2:    3.89844        3.81250     (-2.2 %)", 976}};
  for (const auto& r : runs) {
    rmc_test::write_par(par);
    const auto run = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_NE(run.screen.find(std::string(r.line) + "\n WARNING: the coordination of absorber type 1 by type 2 "
                                                    "within the radius fell from "),
              std::string::npos)
        << run.screen;
    const auto within = shell_report(output_of("awk -v lo=2.1 -v hi=2.82 -v ta=1 -v tb=2 -f " +
                                               ploven_script("first-shell.awk") + " rmc.par rmc.coo.1"));
    ASSERT_FALSE(within.moments.empty());
    EXPECT_EQ(within.moments[0], r.pairs);
    // Continued from the box it wrote, without a new blur.
    par.at(4) = "r";
    par.at(26) = "0";
  }
}

// rmc.par for first-shell.awk: the box of edge 80 A (8 cells of 10 A), bins of 0.04 A
// from 2.1 A to the radius of 6 A, types types.
void write_box_par(int types) {
  rmc_test::write_par({"pairs", "1 " + std::to_string(types) + " 1", "0", "0 d", "r", "10", "10", "10", "8", "8", "8",
                       "90", "90", "90", "1", std::to_string(types), "0.04", "6 6",
                       types == 1 ? "2.1" : "3.0 2.1 3.0"});
}

std::string coo_row(int i, int type, double x, double y, double z) {
  char row[100];
  std::snprintf(row, sizeof row, "%6d %2d %13.6f %13.6f %13.6f %13.6f %13.6f\n", i, type, x, y, z, 0.0, 1.0);
  return row;
}

// The pairs at the sites of a 10 A grid, three to a site along x, y and z: a pair's atom
// and one of another pair stand 1.6 to 1.9 A apart, below any shell read here, so that
// only each pair's own distance counts.
void write_pairs(const std::vector<double>& d) {
  write_box_par(1);
  std::string coo;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const std::size_t site = i / 3, axis = i % 3;
    double c[3] = {10.0 * (site % 8) - 35.0, 10.0 * (site / 8 % 8) - 35.0, 10.0 * (site / 64) - 35.0};
    double a[3] = {c[0], c[1], c[2]}, b[3] = {c[0], c[1], c[2]};
    a[axis] -= d[i] / 2, b[axis] += d[i] / 2;
    coo += coo_row(static_cast<int>(2 * i + 1), 1, a[0], a[1], a[2]) +
           coo_row(static_cast<int>(2 * i + 2), 1, b[0], b[1], b[2]);
  }
  write_file("rmc.coo.1", coo);
}

// The shares of the lower and upper quarter of the 0.04 A bins from 2.1 A, counted here.
std::array<double, 2> quarters(const std::vector<double>& d) {
  double lo = 0, up = 0;
  for (double r : d) {
    const double f = (r - 2.1) / 0.04 - std::floor((r - 2.1) / 0.04);
    lo += f < 0.25, up += f >= 0.75;
  }
  return {lo / d.size(), up / d.size()};
}

// Pairs spread evenly within their bins, or pushed to one side: into the upper quarter
// (each pair's place in its bin mapped onto 0.8 to 0.95), the lower one (0.05 to 0.2),
// or some of them only. The warning takes both a marked excess, one quarter 1.5 times the
// other, and one beyond sampling: 3 times the spread sqrt(n) of the difference of the n
// pairs of the two quarters.
TEST(FirstShellScript, WarnsWherePairsCrowdToOneSideOfTheirBins) {
  enum Push { kNone, kUpper, kLower };
  const struct {
    const char* what;
    int n;
    Push push;
    int every;  // every n-th pair pushed
    const char* warning;
  } cases[] = {
      {"even", 800, kNone, 1, ""},
      {"upper", 800, kUpper, 1, "crowd: the pairs crowd to the upper side of their bins"},
      {"lower", 800, kLower, 1, "crowd: the pairs crowd to the lower side of their bins"},
      {"a lean of 1.44, 4 spreads", 800, kUpper, 10, ""},
      {"three times the other quarter, 15 pairs", 15, kUpper, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    // A shell at its quantiles (mean 2.45 A, sigma 0.08 A): spread evenly over its bins.
    auto d = testing_support::gaussian_distances(c.n, 2.45, 0.08);
    for (std::size_t i = 0; i < d.size(); i += static_cast<std::size_t>(c.every)) {
      if (c.push == kNone) break;
      const double u = (d[i] - 2.1) / 0.04, bin = std::floor(u), f = u - bin;
      d[i] = 2.1 + 0.04 * (bin + (c.push == kUpper ? 0.8 : 0.05) + 0.15 * f);
    }
    write_pairs(d);
    const auto own = quarters(d);
    const auto out = shell_report(
        output_of("awk -v lo=2.0 -v hi=3.0 -f " + ploven_script("first-shell.awk") + " rmc.par rmc.coo.1"));
    ASSERT_EQ(out.bins.size(), 4u);
    EXPECT_NEAR(out.bins[2], own[0], 6e-4);
    EXPECT_NEAR(out.bins[3], own[1], 6e-4);
    EXPECT_EQ(out.crowd.substr(0, std::string(c.warning).size()), c.warning);
    if (!*c.warning) {
      EXPECT_EQ(out.crowd, "");
    }
  }
}

// A box of two types at random places: the pairs of each kind against a minimum-image
// count made here, and their coordination per atom, each pair counted once.
TEST(FirstShellScript, CountsLikeAndUnlikePairsOncePerPair) {
  testing_support::TempDir dir;
  write_box_par(2);
  std::vector<std::array<double, 4>> at;
  unsigned seed = 4711;
  auto uniform = [&] { return (seed = seed * 1103515245u + 12345u) / 4294967296.0; };
  std::string coo;
  for (int i = 0; i < 300; ++i) {
    at.push_back({i % 3 == 0 ? 2.0 : 1.0, 80 * uniform() - 40, 80 * uniform() - 40, 80 * uniform() - 40});
    coo += coo_row(i + 1, static_cast<int>(at.back()[0]), at.back()[1], at.back()[2], at.back()[3]);
  }
  write_file("rmc.coo.1", coo);
  const double lo = 3.0, hi = 12.0;
  int pairs[3][3] = {};
  for (std::size_t i = 0; i < at.size(); ++i)
    for (std::size_t j = i + 1; j < at.size(); ++j) {
      double r2 = 0;
      for (int k = 1; k <= 3; ++k) {
        const double d = at[i][k] - at[j][k];
        r2 += (d - 80 * std::round(d / 80)) * (d - 80 * std::round(d / 80));
      }
      if (r2 >= lo * lo && r2 < hi * hi) {
        const int a = static_cast<int>(std::min(at[i][0], at[j][0])),
                  b = static_cast<int>(std::max(at[i][0], at[j][0]));
        ++pairs[a][b];
      }
    }
  const double n1 = 200, n2 = 100;
  ASSERT_GT(pairs[1][1] * pairs[1][2] * pairs[2][2], 0);
  const struct {
    const char* types;
    int pairs;
    double around;  // neighbours of the second type around an atom of the first
  } cases[] = {
      {"-v ta=1 -v tb=1", pairs[1][1], 2 * pairs[1][1] / n1},
      {"-v ta=1 -v tb=2", pairs[1][2], pairs[1][2] / n1},
      {"-v ta=2 -v tb=1", pairs[1][2], pairs[1][2] / n2},
      {"-v ta=2 -v tb=2", pairs[2][2], 2 * pairs[2][2] / n2},
      {"", pairs[1][1] + pairs[1][2] + pairs[2][2], 2 * (pairs[1][1] + pairs[1][2] + pairs[2][2]) / (n1 + n2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.types);
    const auto out = shell_report(output_of(std::string("awk -v lo=3 -v hi=12 ") + c.types + " -f " +
                                            ploven_script("first-shell.awk") + " rmc.par rmc.coo.1"));
    ASSERT_FALSE(out.moments.empty());
    EXPECT_EQ(out.moments[0], c.pairs);
    ASSERT_FALSE(out.coordination.empty());
    EXPECT_NEAR(out.coordination[0], c.around, 5e-4);
  }
  // One type alone, or a type the box does not hold, is refused.
  EXPECT_EQ(output_of("awk -v lo=3 -v hi=12 -v ta=1 -f " + ploven_script("first-shell.awk") + " rmc.par rmc.coo.1", 1),
            "first-shell.awk: give both -v ta=T and -v tb=U (the pair's two atom types; ta=T tb=T for like pairs), "
            "or neither\n");
  EXPECT_EQ(
      output_of("awk -v lo=3 -v hi=12 -v ta=1 -v tb=3 -f " + ploven_script("first-shell.awk") + " rmc.par rmc.coo.1",
                1),
      "first-shell.awk: no atom of type 3 in rmc.coo.1 (its types: 1 2)\n");
}

// A table of two pairs: pair 1 a Gaussian shell, pair 2 another with a shoulder beyond
// its peak that stays above a fifth of the peak's r^2 g. pair=N reads the pair's own
// columns; the Gaussian takes the peak's bins and leaves the shoulder out.
TEST(PdfShellScript, ReadsThePairAskedForAndLeavesAShoulderOut) {
  testing_support::TempDir dir;
  const double dr = 0.02, r0 = 2.0;
  // r^2 g of a bin: the Gaussian's share of it (its integral over the bin).
  auto share = [&](double lo, double mean, double var, double area) {
    const double s = std::sqrt(2 * var);
    return area * 0.5 * (std::erf((lo + dr - mean) / s) - std::erf((lo - mean) / s));
  };
  std::string table;
  for (int i = 0; i < 60; ++i) {
    const double lo = r0 + i * dr, r = lo + dr / 2;
    const double w1 = share(lo, 2.55, 0.009, 1), w2 = share(lo, 2.45, 0.004, 1) + share(lo, 2.75, 0.002, 0.3);
    char row[120];
    std::snprintf(row, sizeof row, "%14.6f%14.6f%14.6f%14.6f%14.6f\n", r, w1 / (r * r), 0.0, w2 / (r * r), 0.0);
    table += row;
  }
  write_file("rmc.pdf", table);
  const auto first = rmc_test::numbers_of(output_of("awk -v hi=3.1 -f " + ploven_script("pdf-shell.awk") + " rmc.pdf"));
  ASSERT_EQ(first.size(), 6u);
  EXPECT_NEAR(first[2], 2.55, 0.002);
  EXPECT_NEAR(first[3], 0.009, 0.0002);
  // The shoulder is more of the table than the Gaussian puts beyond the peak: named.
  const std::string said = output_of("awk -v hi=3.1 -v pair=2 -f " + ploven_script("pdf-shell.awk") + " rmc.pdf");
  EXPECT_NE(said.find("\nnot one Gaussian: "), std::string::npos) << said;
  const auto second = rmc_test::numbers_of(said.substr(0, said.find("not one Gaussian")));
  ASSERT_EQ(second.size(), 6u);
  EXPECT_NEAR(second[2], 2.45, 0.002);
  EXPECT_NEAR(second[3], 0.004, 0.0002);
  EXPECT_LT(second[5], 2.65);
  EXPECT_EQ(output_of("awk -v hi=3.1 -v pair=3 -f " + ploven_script("pdf-shell.awk") + " rmc.pdf", 1),
            "pdf-shell.awk: rmc.pdf has no pair 3 (line 1 holds 2 pairs)\n");
}

}  // namespace

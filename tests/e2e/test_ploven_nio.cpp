// Two shells with paths: NiO at the Ni K edge (examples/ploven/nio). orvo reduces the
// measured mu(E) to the Ni-O and Ni-Ni shells' chi(k) and fits both with one S0^2 and one
// E; PLOVEN fits a rock-salt box of two types to it with both paths. Both are held to a
// fit of the same chi(k) made here from the FEFF files' own columns.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e/example_files.h"
#include "rmc/ploven_output.h"
#include "support/e2e.h"
#include "support/exafs_shell.h"

namespace {

using example_files::chi_rows;
using example_files::reported;
using testing_support::run_program;

const std::string kFolder = "examples/ploven/nio";

// Both shells of the example's chi(k) as the fit here reads them: k^2, k 3 to 13 1/A, the
// Ni-Ni shell's N twice the Ni-O shell's (12 and 6 neighbours), one E.
testing_support::ShellsFit oracle_fit(const std::string& chi) {
  return testing_support::fit_shells(
      {testing_support::feff_columns("feff0001.dat"), testing_support::feff_columns("feff0002.dat")},
      chi_rows(chi, 3.0, 13.0), 2, {{4.8, 2.0885, 0.006, 0}, {9.6, 2.9536, 0.006, 0}}, {1, 2});
}

// The measured spectrum through orvo's answers: the edge, both shells filtered back, their
// fit with N(2) correlated to twice N(1) and E(2) to E(1) in the fit dialogue.
TEST(PlovenNio, OrvoFitsBothShellsWithOneAmplitudeAndOneEdge) {
  testing_support::TempDir dir;
  example_files::copy_folder(kFolder);
  const auto run = testing_support::run_orvo(testing_support::read_file("orvo.answers"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("number of data is:          520"), std::string::npos);
  EXPECT_NE(run.screen.find("e0/eV=     8341.73"), std::string::npos);
  // The Ni-O peak stands below half of the Ni-Ni one, so the back transform proposes
  // the second; the answers take both, from the minimum below the first.
  EXPECT_TRUE(testing_support::in_order(
      run.screen, {"window starts at:     2.01083", "window ends at:       3.15988", "window starts at:     1.00000"}));

  example_files::expect_data_file_cut("nio_mu.dat.ksp", "nio.ksp", 453);

  const auto own = oracle_fit("nio_mu.dat.ksp").shells;
  const double n1 = reported(run.screen, "N(1)"), n2 = reported(run.screen, "N(2)"), e1 = reported(run.screen, "E(1)"),
               e2 = reported(run.screen, "E(2)");
  EXPECT_NEAR(n1 / 6, 0.796, 0.001);
  EXPECT_NEAR(n2, 2 * n1, 1e-4);
  EXPECT_EQ(e2, e1);
  // orvo's FEFF reference damps sigma^2 by the table's complex momentum, a few per cent
  // more than the formula here, which its N makes up.
  EXPECT_NEAR(n1, own[0].n, 0.07 * own[0].n);
  EXPECT_NEAR(reported(run.screen, "R(1)"), own[0].r, 0.003);
  EXPECT_NEAR(reported(run.screen, "R(2)"), own[1].r, 0.003);
  EXPECT_NEAR(reported(run.screen, "s2(1)"), own[0].sigma2, 0.05 * own[0].sigma2);
  EXPECT_NEAR(reported(run.screen, "s2(2)"), own[1].sigma2, 0.05 * own[1].sigma2);
  EXPECT_NEAR(e1, own[0].e, 1.5);
}

// The worked run: Ni the absorber, a path for each type. R falls; within the radius, midway
// between the Ni-Ni shell and the second Ni-O shell, the box keeps its 6 O and 12 Ni around
// each Ni, and both shells are the two-shell fit's. A radius at the window's end plus the
// Ni-Ni shell's phase shift takes in the second Ni-O shell, which the data no longer hold.
TEST(PlovenNio, BoxShellsAreTheTwoShellFitOfItsData) {
  testing_support::TempDir dir;
  example_files::copy_folder(kFolder);
  const auto run = run_program(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(run.screen.find("WARNING"), std::string::npos) << run.screen;
  const auto cyc = example_files::numbers("rmc.cyc");
  ASSERT_GE(cyc.size(), 2u);
  EXPECT_LT(cyc.back().at(3), 0.6 * cyc.front().at(3));

  const auto own = oracle_fit("nio.ksp").shells;
  const auto shell = [&](const std::string& range) {
    return rmc_test::shell_report(rmc_test::output_of(
        "awk " + range + " -f " + example_files::ploven_script("first-shell.awk") + " rmc.par rmc.coo.1"));
  };
  // Within the radius: every pair of the first shells, few of the next.
  const auto ni_o = shell("-v lo=1.7 -v hi=3.29 -v ta=1 -v tb=2"),
             ni_ni = shell("-v lo=2.6 -v hi=3.29 -v ta=1 -v tb=1");
  ASSERT_FALSE(ni_o.coordination.empty());
  ASSERT_FALSE(ni_ni.coordination.empty());
  EXPECT_NEAR(ni_o.coordination[0], 6.0, 0.02);
  EXPECT_EQ(ni_ni.coordination[0], 12.0);

  // What the script says of each shell's shape, as docs/exafs-compound.md quotes it: Ni-O's
  // sparse tail and the pairs it leaves at 2.22 to 2.38 A within its 3 sigma, Ni-Ni's
  // shoulder at 3.14 to 3.22 A, below the radius: each Gaussian is its peak's.
  const struct {
    const char* range;
    const char* feff;
    const testing_support::Shell& fit;
    std::vector<std::string> shape;
  } shells[] = {
      {"-v lo=1.7 -v hi=2.85 -v ta=1 -v tb=2",
       "feff0001.dat",
       own[0],
       {"not one Gaussian: 42 pairs (2.7 % of the range) lie beyond 3 sigma of the Gaussian, where it puts "
        "3.9: a tail it leaves out (docs/exafs-variance.md, \"A range that is not one Gaussian\")",
        "not one Gaussian: the pairs within 3 sigma of the Gaussian do not follow it, chi-square 128.1 in 11 "
        "bins of 0.040 A (one Gaussian stays below 28.9), 4.5 % of them above it beyond its noise, most at "
        "2.290 A: a second peak, a shoulder or a peak sharper than its wings (docs/exafs-variance.md, \"A range "
        "that is not one Gaussian\")"}},
      {"-v lo=2.6 -v hi=3.29 -v ta=1 -v tb=1",
       "feff0002.dat",
       own[1],
       {"not one Gaussian: the pairs within 3 sigma of the Gaussian do not follow it, chi-square 167.7 in 11 "
        "bins of 0.040 A (one Gaussian stays below 28.9), 4.2 % of them above it beyond its noise, most at "
        "3.162 A: a second peak, a shoulder or a peak sharper than its wings (docs/exafs-variance.md, \"A range "
        "that is not one Gaussian\")"}}};
  for (const auto& s : shells) {
    SCOPED_TRACE(s.range);
    const auto box = shell(s.range);
    ASSERT_EQ(box.gaussian.size(), 5u);
    EXPECT_NEAR(box.gaussian[0], testing_support::mean_of(s.fit, s.feff), 0.006);
    EXPECT_NEAR(box.gaussian[2], s.fit.sigma2, 0.1 * s.fit.sigma2);
    EXPECT_EQ(box.shape, s.shape);
  }

  auto par = testing_support::read_lines("rmc.par");
  par.at(17) = "3.52 3.52";
  rmc_test::write_par(par);
  ASSERT_EQ(run_program(PLOVEN_BIN, "").status, 0);
  const auto wide = shell("-v lo=1.7 -v hi=3.52 -v ta=1 -v tb=2");
  ASSERT_FALSE(wide.coordination.empty());
  EXPECT_GT(wide.coordination[0], 7.0);
}

}  // namespace

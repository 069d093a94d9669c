// first-shell.awk's shell fit, the reading to set beside an EXAFS shell fit: on the
// examples' fitted boxes against orvo's st of each box's own spectrum, on a shell with a
// wide part against a fit of the pairs' own EXAFS made here; its refusals of bad input;
// and its word on two equal sub-shells.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "e2e/example_files.h"
#include "rmc/ploven_output.h"
#include "support/e2e.h"
#include "support/exafs_shell.h"

namespace {

using example_files::ploven_script;
using example_files::reported;
using rmc_test::output_of;
using rmc_test::shell_report;
using testing_support::read_lines;
using testing_support::write_file;

std::string first_shell(const std::string& options, const std::string& files = "rmc.par rmc.coo.1", int exit = 0) {
  return output_of("awk " + options + " -f " + ploven_script("first-shell.awk") + " " + files, exit);
}

// The "shell fit: N n R r A s2 v A^2 (k K1 to K2, k^W)" line.
std::string shell_fit_line(const std::string& text) {
  for (const auto& line : testing_support::split_lines(text))
    if (line.rfind("shell fit: ", 0) == 0) return line;
  ADD_FAILURE() << "no shell fit line in\n" << text;
  return "";
}

// Its N, R and s2.
std::vector<double> shell_fit_of(const std::string& text) {
  auto v = rmc_test::numbers_of(shell_fit_line(text));
  v.resize(3, NAN);
  return v;
}

// A shell of a box and the path its spectrum takes it by.
struct BoxShell {
  const char* types;  // "-v ta=T -v tb=U", or empty for every pair
  const char* lo;
  const char* hi;
  const char* path;  // its FEFF file
  bool read;         // its shell fit set against st's
};

// The box's own spectrum (rmc.spe.1, column 3, the RMC part) as an orvo data file, under
// the data file's 23 header lines, and orvo's st of it, unfiltered: every shell of the
// radius with its own path, N held at S0^2 times the box's pairs per absorber, E held at
// 0 (the spectrum stands at the shifted k), k^2 over 3 to 12.9 1/A.
std::string st_of_box(const std::string& header_file, const std::vector<BoxShell>& shells,
                      const std::vector<double>& n) {
  std::string chi;
  const auto head = read_lines(header_file);
  for (int i = 0; i < 23; ++i) chi += head.at(i) + "\n";
  for (const auto& row : example_files::numbers("rmc.spe.1")) {
    char line[100];
    std::snprintf(line, sizeof line, "%14.6f%14.6e%14.6f%14.6f%14.6e\n", row.at(0), row.at(2) / (row[0] * row[0]), 0.0,
                  0.0, row.at(6) / (row[0] * row[0]));
    chi += line;
  }
  write_file("box.ksp", chi);
  std::string refs = "\nin\n",
              st = "\nre\nbox.ksp\n\n\nst\nn\n2\n\n\nn\n3 12.9\n\n" + std::to_string(shells.size()) + "\n";
  std::string values = "ch\n", held = "va\n";
  for (std::size_t i = 0; i < shells.size(); ++i) {
    refs += std::string("ma\n") + shells[i].path + "\n" + std::string(10, '\n');
    st += std::string(shells[i].path) + ".ffc\n\n\n\n";
    values += "y\n" + std::to_string(n[i]) + "\n\n\n\n\n";
    held += "n\nf\n\n\n\nn\nf\n\n";
  }
  const auto made = testing_support::run_orvo(refs + "end\nend\n");
  EXPECT_EQ(made.status, 0) << made.screen;
  const auto run = testing_support::run_orvo(st + values + held + "fi\n\nend\n\nn\nn\nend\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  return run.screen;
}

// Each example as it ships, its box fitted by PLOVEN: the shell fit of each seen shell's
// pairs against st of the box's own spectrum, which sees each pair at its bin's centre
// (0.04 A bins: the two part by up to 4 %, the ZnSe box's 0.00614 against 0.00590 A^2).
// NiO's Ni-O shell has a tail and a shoulder: its least-squares Gaussian lies a fifth
// below st's, the shell fit within 2 %.
TEST(ShellFitLine, AgreesWithTheShellFitOfTheBoxsOwnSpectrum) {
  const struct {
    const char* folder;
    const char* header;  // an orvo data file of the example
    double s02;
    std::vector<BoxShell> shells;
  } examples[] = {
      {"examples/ploven/exafs",
       "cu_metal_rt.xdi.chi",
       0.93,
       {{"", "2.16", "3.09", "feff0001.dat", true},
        {"", "3.09", "4.02", "feff0002.dat", false},
        {"", "4.02", "4.8", "feff0005.dat", false}}},
      {"examples/ploven/znse", "znse.ksp", 0.847, {{"-v ta=1 -v tb=2", "2.1", "3.3", "feff_znse.dat", true}}},
      {"examples/ploven/nio",
       "nio.ksp",
       0.796,
       {{"-v ta=1 -v tb=2", "1.7", "2.85", "feff0001.dat", true},
        {"-v ta=1 -v tb=1", "2.6", "3.29", "feff0002.dat", true}}},
  };
  for (const auto& ex : examples) {
    SCOPED_TRACE(ex.folder);
    testing_support::TempDir dir;
    example_files::copy_folder(ex.folder);
    ASSERT_EQ(testing_support::run_program(PLOVEN_BIN, "").status, 0);
    std::vector<double> n;
    std::vector<std::string> read;
    for (const auto& sh : ex.shells) {
      read.push_back(first_shell(std::string(sh.types) + " -v lo=" + sh.lo + " -v hi=" + sh.hi +
                                 " -v kmin=3 -v kmax=12.9 -v kw=2 -v feff=" + sh.path));
      n.push_back(ex.s02 * shell_report(read.back()).coordination.at(0));
    }
    const std::string st = st_of_box(ex.header, ex.shells, n);
    for (std::size_t i = 0; i < ex.shells.size(); ++i) {
      if (!ex.shells[i].read) continue;
      SCOPED_TRACE(ex.shells[i].lo);
      const auto fit = shell_fit_of(read[i]);
      const std::string k = "(" + std::to_string(i + 1) + ")";
      const double s2 = reported(st, "s2" + k), r = reported(st, "R" + k);
      const std::string line = shell_fit_line(read[i]);
      EXPECT_EQ(line.substr(line.find(" A^2 (")), " A^2 (k 3 to 12.9, k^2)");
      EXPECT_NEAR(fit[0], n[i] / ex.s02, 1e-3);
      EXPECT_NEAR(fit[2], s2, 0.05 * s2) << read[i] << "\nst: " << s2;
      EXPECT_NEAR(fit[1], r, 0.003);
      if (std::string(ex.folder) == "examples/ploven/nio" && i == 0) {
        const double gauss = shell_report(read[i]).gaussian.at(2);
        EXPECT_LT(gauss, 0.85 * s2);
        EXPECT_NEAR(fit[2], s2, 0.02 * s2);
      }
    }
  }
}

// A shell of a narrow peak (920 pairs, sigma 0.05 A) with a wide part (80 pairs, sigma
// 0.13 A) about one mean, each at its Gaussian's quantiles. The wide part's EXAFS lies
// within k 3 to 13 1/A, so a shell fit takes it in part, where the least-squares Gaussian
// follows the peak alone. Against the fit made here of the pairs' own EXAFS (k^2, on points
// 0.0125 1/A apart), with the ZnSe path and with the script's plain model.
TEST(ShellFitLine, TakesInPartTheWidePartThatTheGaussianLeavesOut) {
  testing_support::TempDir dir;
  auto d = testing_support::gaussian_distances(920, 2.45, 0.05);
  const auto wide = testing_support::gaussian_distances(80, 2.45, 0.13);
  d.insert(d.end(), wide.begin(), wide.end());
  rmc_test::write_pairs(d);
  testing_support::copy_in("examples/ploven/znse/feff_znse.dat");
  // Amplitude 1, phase 0 and no mean free path at every k.
  testing_support::FeffColumns plain;
  plain.k = {0, 30}, plain.phc = {0, 0}, plain.mag = {1, 1}, plain.phase = {0, 0}, plain.red = {1, 1};
  plain.lambda = {1e30, 1e30};
  const struct {
    const char* what;
    std::string option;
    testing_support::FeffColumns path;
  } cases[] = {{"the ZnSe path", " -v feff=feff_znse.dat", testing_support::feff_columns("feff_znse.dat")},
               {"the plain model", "", plain}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = first_shell("-v lo=1.5 -v hi=3.4 -v kmin=3 -v kmax=13 -v kw=2" + c.option);
    std::vector<std::array<double, 2>> data;
    for (int i = 0; i <= 800; ++i)
      data.push_back({3 + 0.0125 * i, testing_support::pairs_chi(c.path, d, 3 + 0.0125 * i)});
    const auto own = testing_support::fit_held_shell(c.path, data, 2, {1, 2.45, 0.0025, 0});
    const auto fit = shell_fit_of(out);
    const auto report = shell_report(out);
    EXPECT_EQ(fit[0], 1.0);  // each atom's one neighbour
    EXPECT_NEAR(fit[1], own.r, 5e-4);
    EXPECT_NEAR(fit[2], own.sigma2, 0.005 * own.sigma2) << out;
    ASSERT_EQ(report.gaussian.size(), 5u);
    EXPECT_GT(fit[2], 1.05 * report.gaussian[2]) << out;
    EXPECT_LT(fit[2], report.moments.at(4));
  }
}

// Every refusal of the shell fit's input: the options, and the path file read as PLOVEN
// reads it (the rows after the line whose columns 5 to 9 read "k   r", seven numbers each,
// k rising). Each is named and nothing is printed.
TEST(ShellFitLine, RefusesWhatItCannotRead) {
  testing_support::TempDir dir;
  rmc_test::write_pairs(testing_support::gaussian_distances(50, 2.45, 0.06));
  testing_support::copy_in("examples/ploven/znse/feff_znse.dat");
  const auto path = read_lines("feff_znse.dat");  // the k table from line 20, k 0 to 20 1/A
  auto changed = [&](std::size_t line, const std::string& from, const std::string& to) {
    auto p = path;
    p.at(line - 1).replace(p[line - 1].find(from), from.size(), to);
    std::string text;
    for (const auto& l : p) text += l + "\n";
    write_file("bad.dat", text);
  };
  const std::string k = " -v kmin=3 -v kmax=13 -v kw=2";
  const struct {
    const char* what;
    std::string options;
    std::string says;
    std::function<void()> make = [] {};
  } cases[] = {
      {"a k range without its weight", "-v kmin=3 -v kmax=13",
       "give -v kmin=K1 -v kmax=K2 -v kw=W together (the shell fit's k range in 1/A and its k weight)"},
      {"a path without a k range", "-v feff=feff_znse.dat",
       "give -v kmin=K1 -v kmax=K2 -v kw=W together (the shell fit's k range in 1/A and its k weight)"},
      {"a decimal comma", "-v kmin=3,5 -v kmax=13 -v kw=2", "kmin 3,5, kmax 13, kw 2: give numbers"},
      {"a range upside down", "-v kmin=13 -v kmax=3 -v kw=2", "the k range 13 to 3 1/A: give 0 < kmin < kmax <= 100"},
      {"a weight out of range", "-v kmin=3 -v kmax=13 -v kw=5", "the k weight 5: give 0 to 4"},
      {"no path file", k + " -v feff=none.dat", "cannot read the FEFF path file none.dat"},
      {"a range beyond the table", "-v kmin=3 -v kmax=25 -v kw=2 -v feff=feff_znse.dat",
       "the k range 3 to 25 1/A lies beyond the k table of feff_znse.dat, 0 to 20 1/A"},
      {"no k table", k + " -v feff=bad.dat", "bad.dat: no k table (no line with \"k   r\" in its columns 5 to 9)",
       [&] { changed(19, "k   r", "k  r "); }},
      {"a token that is no number", k + " -v feff=bad.dat", "bad.dat, line 21: \"1.3660E+0l\" is no number",
       [&] { changed(21, "1.3660E+01", "1.3660E+0l"); }},
      {"nan", k + " -v feff=bad.dat", "bad.dat, line 21: \"nan\" is no number",
       [&] { changed(21, "1.3660E+01", "nan"); }},
      {"an overflow", k + " -v feff=bad.dat", "bad.dat, line 21: \"1.3660E+999\" is out of range",
       [&] { changed(21, "1.3660E+01", "1.3660E+999"); }},
      {"an underflow", k + " -v feff=bad.dat", "bad.dat, line 21: \"1.3660E-999\" is out of range",
       [&] { changed(21, "1.3660E+01", "1.3660E-999"); }},
      {"a weight that underflows", "-v kmin=3 -v kmax=13 -v kw=1e-999", "kmin 3, kmax 13, kw 1e-999: out of range"},
      {"a decimal comma in the table", k + " -v feff=bad.dat", "bad.dat, line 21: \"0,2\": a decimal comma",
       [&] { changed(21, "0.200", "0,200"); }},
      {"a short row", k + " -v feff=bad.dat", "bad.dat, line 21: 6 numbers where the k table has 7",
       [&] { changed(21, "  1.7359E+00", ""); }},
      {"k falling", k + " -v feff=bad.dat", "bad.dat, line 21: k 0.000 does not rise above the row before",
       [&] { changed(21, "0.200", "0.000"); }},
      {"no mean free path", k + " -v feff=bad.dat", "bad.dat, line 21: the mean free path 0.0 A is not positive",
       [&] { changed(21, "1.3660E+01", "0.0"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_EQ(first_shell("-v lo=2 -v hi=3 " + c.options, "rmc.par rmc.coo.1", 1), "first-shell.awk: " + c.says + "\n");
  }
}

// Two equal sub-shells 2 sigma apart (768 pairs each, sigma 0.05 A, at 2.40 and 2.50 A)
// make a flat top with no dip between them: the least-squares Gaussian spans both. Six
// such boxes are each said to hold two, near their own distances and widths; twenty single
// Gaussians of 150 to 1,536 pairs are not.
TEST(FirstShellScript, TellsTwoEqualSubShellsTwoSigmaApart) {
  testing_support::TempDir dir;
  std::mt19937 random(20260611);
  auto gauss = [&](int n, double mean, double sigma) { return rmc_test::normal_draws(random, n, mean, sigma); };
  auto sub_shells = [](const std::string& out) {
    std::string said;
    for (const auto& l : shell_report(out).shape)
      if (l.find("not one Gaussian: two sub-shells, ") == 0) said += l;
    return said;
  };
  for (int box = 0; box < 6; ++box) {
    SCOPED_TRACE(box);
    auto d = gauss(768, 2.40, 0.05);
    const auto upper = gauss(768, 2.50, 0.05);
    d.insert(d.end(), upper.begin(), upper.end());
    rmc_test::write_pairs(d);
    const std::string out = first_shell("-v lo=1.9 -v hi=3.0");
    const std::string said = sub_shells(out);
    ASSERT_NE(said, "") << out;
    // "N1 pairs at R1 A and N2 at R2 A (sigma S1 and S2 A, ...".
    const auto v =
        rmc_test::numbers_of(said.substr(said.find("sub-shells,"), said.find(" apart)") - said.find("sub-shells,")));
    ASSERT_GE(v.size(), 6u) << said;
    EXPECT_NEAR(v[1], 2.40, 0.02) << said;
    EXPECT_NEAR(v[3], 2.50, 0.02) << said;
    EXPECT_NEAR(v[4], 0.05, 0.0125) << said;
    EXPECT_NEAR(v[5], 0.05, 0.0125) << said;
    EXPECT_GT(shell_report(out).gaussian.at(2), 2 * 0.05 * 0.05);
  }
  for (int single = 0; single < 20; ++single) {
    const int n[] = {150, 400, 1000, 1536};
    rmc_test::write_pairs(gauss(n[single % 4], 2.45, 0.05 + 0.01 * (single % 5)));
    const std::string out = first_shell("-v lo=1.9 -v hi=3.1");
    EXPECT_EQ(sub_shells(out), "") << single;
  }
}

}  // namespace

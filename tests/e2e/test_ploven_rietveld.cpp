// PLOVEN in the Rietveld mode: the fcc copper box of fixture F3 with one X-ray pattern,
// run as a program in a fresh directory. The pattern is the model of the fixture's own
// rie.par, so a refinement from changed parameters must find them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "rmc/cromer_mann.h"
#include "rmc/f1.h"
#include "rmc/ploven_output.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using testing_support::in_order;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;

constexpr double kPi = 3.14159265358979;
constexpr double kA = 3.615;  // the cell of the pattern

// rmc.par and rie.par of F3 as lines that a test changes before the run.
struct F3 {
  std::vector<std::string> par = read_lines(testing_support::source_file("tests/rmc/fixtures/f3/rmc.par"));
  std::vector<std::string> rie = read_lines(testing_support::source_file("tests/rmc/fixtures/f3/rie.par"));
  bool with_rie = true;
  std::string pattern;  // the data file cu.xrd, when not the fixture's

  // Parameter row j (1-based): item k (0 the index, 1 the value, ... 4 the step, 5 the
  // correlation, 6 the factor) replaced.
  void row(int j, int k, const std::string& v) {
    auto t = rmc_test::tokens(rie.at(6 + j));
    t.at(k) = v;
    std::string s;
    for (const auto& w : t) s += " " + w;
    rie.at(6 + j) = s;
  }
  // Every row of the diffraction set fixed.
  void fix_set() {
    for (int j = 1; j <= 20; ++j) row(j, 4, "0");
  }
  testing_support::ProgramRun run() const {
    if (!fs::exists("rmc.aff.1")) testing_support::copy_in("tests/rmc/fixtures/f3/rmc.aff.1");
    if (pattern.empty())
      testing_support::copy_in("tests/rmc/fixtures/f3/cu.xrd");
    else
      write_file("cu.xrd", pattern);
    rmc_test::write_par(par);
    std::string s;
    for (const auto& l : rie) s += l + "\n";
    if (with_rie) write_file("rie.par", s);
    return run_program(PLOVEN_BIN, "");
  }
};

// rmc.par lines (0-based) that the tests change.
constexpr int kSets = 3, kInmode = 4, kDrmax = 19, kNcyc = 21, kNout = 22, kLambda = 23;

std::vector<std::vector<double>> table(const std::string& name) {
  std::vector<std::vector<double>> rows;
  for (const auto& line : read_lines(name)) {
    if (line.find('#') != std::string::npos) continue;
    std::vector<double> row;
    for (const auto& t : rmc_test::tokens(line)) row.push_back(std::stod(t));
    rows.push_back(row);
  }
  return rows;
}

// The tokens of the first log line that starts with the label (after its blank).
std::vector<std::string> log_line(const std::string& label) {
  for (const auto& line : read_lines("rmc.log"))
    if (line.rfind(" " + label, 0) == 0) return rmc_test::tokens(line);
  return {};
}

// Value of rie.fit's parameter row j.
double fitted(int j) { return std::stod(rmc_test::tokens(read_lines("rie.fit").at(6 + j)).at(1)); }

// Bragg angle (degrees) of a cubic reflection with h^2 + k^2 + l^2 = m.
double bragg(double lambda, int m) { return 360.0 / kPi * std::asin(lambda * std::sqrt(m) / (2.0 * kA)); }

// Largest distance of an atom coordinate of the configuration from the fcc lattice of
// cell a (the sites of the box lie on multiples of a/2).
double lattice_misfit(const std::string& name, double a) {
  double worst = 0.0;
  for (const auto& line : read_lines(name)) {
    auto t = rmc_test::tokens(line);
    for (int k = 2; k <= 4; ++k) {
      const double x = std::stod(t.at(k)) / (a / 2.0);
      worst = std::max(worst, std::fabs(x - std::round(x)) * a / 2.0);
    }
  }
  return worst;
}

// Every file of the directory that the run wrote without NaN or infinities, but for the
// lines that hold the message of a stop (which may name the value).
void expect_finite_files(const std::string& stop = "") {
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name == "rie.par" || name == "rmc.par" || name == "rmc.aff.1" || name.find(".xrd") != std::string::npos)
      continue;
    for (const auto& line : read_lines(e.path().string())) {
      if (!stop.empty() && line.find(stop) != std::string::npos) continue;
      for (const char* bad : {"NaN", "nan", "Infinity"})
        EXPECT_EQ(line.find(bad), std::string::npos) << e.path() << " holds " << bad;
    }
  }
}

TEST(PlovenRietveld, InitialisationWritesTheReflectionListAndTheModelOfTheAnodeDoublet) {
  testing_support::TempDir dir;
  F3 f;
  f.rie.at(0) = " 0 ngmcyc";
  f.par.at(kInmode) = "p";  // ignored: every box of the Rietveld mode comes from rie.par
  auto run = f.run();
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::string log = read_file("rmc.log");
  EXPECT_TRUE(in_order(
      log, {" INRIET replaces partially input from rmc.par and rmc.ucc", "generated ", "DIFFRAC: diffraction data set ",
            "wavelength used for K-alpha-1 and K-alpha-2: ", "LATDIS: unit cell volume: ",
            "initial chisq of diffr. data set ", " PLOVEN END (initialization only)"}));
  auto w = log_line("wavelength used for K-alpha-1 and K-alpha-2: ");
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[w.size() - 2], "1.54059");
  EXPECT_EQ(w.back(), "1.54443");
  EXPECT_EQ(log_line("LATDIS: unit cell volume: ").back(), "47.2416");
  EXPECT_EQ(read_lines("rmc.coo.ini.1").size(), 256u);

  auto list = read_lines("latdis.dat.1.1");
  ASSERT_GT(list.size(), 1u);
  EXPECT_EQ(list[0], " # i ththkl qvec dhkl hi ki li ypos");
  auto r1 = rmc_test::tokens(list[1]);
  ASSERT_EQ(r1.size(), 8u);
  EXPECT_EQ(r1[0], "1");
  EXPECT_NEAR(std::stod(r1[1]), bragg(1.5405929, 3), 1e-3);  // (111)
  EXPECT_EQ(r1[1], "43.3167");
  EXPECT_EQ(r1[2], "3.01046");
  EXPECT_EQ(r1[3], "2.08712");
  for (int k = 4; k <= 6; ++k) EXPECT_EQ(std::abs(std::stoi(r1[k])), 1);
  EXPECT_EQ(r1[7], "-1.00000");

  auto ini = read_lines("rmc.rie.ini.1");
  ASSERT_GT(ini.size(), 300u);
  EXPECT_EQ(ini[0], "# qvec, tth, expint, difint, bck, res, err ");
  // The pattern is this model: measured and model agree to the digits of the table.
  for (const auto& row : table("rmc.rie.ini.1")) EXPECT_NEAR(row[5], 0.0, 1e-4 * row[2]);
  EXPECT_FALSE(fs::exists("rie.res"));
  EXPECT_FALSE(fs::exists("rmc.cyc"));
}

TEST(PlovenRietveld, ModelPeaksAtTheBraggAnglesOfCopper) {
  testing_support::TempDir dir;
  F3 f;
  f.rie.at(0) = " 0 ngmcyc";
  f.par.at(kLambda) = "1.5405929";
  ASSERT_EQ(f.run().status, 0);
  EXPECT_FALSE(log_line("wavelength used: ").empty());
  auto rows = table("rmc.rie.ini.1");
  struct Peak {
    int m;
    double tth;
  };
  for (Peak p : {Peak{3, 43.32}, Peak{4, 50.45}, Peak{8, 74.13}}) {
    EXPECT_NEAR(bragg(1.5405929, p.m), p.tth, 0.01);
    // The largest model value within a degree of the reflection lies on it.
    double best = -1.0, at = 0.0;
    for (const auto& r : rows)
      if (std::fabs(r[1] - p.tth) < 1.0 && r[3] > best) best = r[3], at = r[1];
    EXPECT_NEAR(at, bragg(1.5405929, p.m), 0.08) << "m = " << p.m;  // grid of ~0.15 degrees
  }
}

TEST(PlovenRietveld, RietveldOnlyRunWritesItsResultsAndEndsAfterNoCycles) {
  testing_support::TempDir dir;
  auto run = F3().run();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(
      read_file("rmc.log"),
      {"initial chisq of diffr. data set ", " chisq of diffr. data set ", " cycles", "R[%]( ",
       "result of P1 Rietveld refinement", "refined parameters", "correlated parameters", "fixed parameters",
       "final metric matrix of phase ", "final unit cell volume for phase ", "output fit parameters to rie.fit",
       "Total chi-squared ", "Scattering / Diffraction ", "final chi-squared ", "final R [%]: ", "STOP AFTER "}));
  auto refined = log_line("chisq of diffr. data set ");
  ASSERT_GE(refined.size(), 3u);
  EXPECT_EQ(refined[refined.size() - 2], "3");
  EXPECT_NE(
      read_file("rmc.log").find(" Total chi-squared \n minimum: none: no RMC cycles\n final:   none: no RMC cycles\n"),
      std::string::npos);
  EXPECT_EQ(log_line("STOP AFTER "), (std::vector<std::string>{"STOP", "AFTER", "0", "RMC", "CYCLES"}));
  EXPECT_EQ(rmc_test::tokens(testing_support::split_lines(run.screen).back()),
            (std::vector<std::string>{"STOP", "AFTER", "0", "RMC", "CYCLES"}));
  EXPECT_FALSE(fs::exists("rmc.cyc"));
  EXPECT_TRUE(fs::exists("rmc.rie.1"));
  EXPECT_TRUE(fs::exists("rie.cyc"));

  auto res = read_lines("rie.res");
  ASSERT_GT(res.size(), 14u);
  EXPECT_EQ(res[0], " Result of P1 Rietveld refinement");
  EXPECT_EQ(rmc_test::tokens(res[2]).front(), "fcc");
  EXPECT_EQ(rmc_test::tokens(res[4]), (std::vector<std::string>{"after", "ncyc", "3"}));
  EXPECT_EQ(rmc_test::tokens(res[7]).back(), "54");
  EXPECT_EQ(rmc_test::tokens(res[8]).back(), "14");
  EXPECT_EQ(res[13], " index value error name");
  // 14 refined rows, then 40 fixed ones: every parameter once.
  EXPECT_EQ(res.size(), 14u + 54u);
  EXPECT_NE(res[14].find("+/-"), std::string::npos);
  EXPECT_NE(res.back().find(" fixed umsq4"), std::string::npos);

  auto cell = read_lines("rmc.ucc.fit.1");
  ASSERT_EQ(cell.size(), 4u);
  EXPECT_EQ(rmc_test::tokens(cell[0]).size(), 7u);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(rmc_test::tokens(cell[k]).size(), 6u);
  // The perfect box folds onto its sites.
  const double site[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(std::stod(rmc_test::tokens(cell[k])[1 + j]), site[k][j], 1e-5);

  auto fit = read_lines("rie.fit");
  ASSERT_EQ(fit.size(), 7u + 54u);
  EXPECT_EQ(rmc_test::tokens(fit[0]).front(), "3");
  EXPECT_EQ(rmc_test::tokens(fit[1]), (std::vector<std::string>{"1", "100", "1", "ncycs,", "ncyce,", "ncycex"}));
  expect_finite_files();
}

// Mode r builds every box from rie.par: another input mode on line 5 is said to go unused.
TEST(PlovenRietveld, AnInputModeOfLineFiveIsSaidToGoUnused) {
  for (const char* mode : {"p", "c"}) {
    testing_support::TempDir dir;
    F3 f;
    f.par.at(kInmode) = mode;
    auto run = f.run();
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::string w =
        std::string("WARNING: line 5 of rmc.par: input mode ") + mode + " is not used in scattering mode r";
    EXPECT_NE(run.screen.find(w), std::string::npos) << run.screen;
    EXPECT_NE(read_file("rmc.log").find(w), std::string::npos);
  }
  testing_support::TempDir dir;
  EXPECT_EQ(F3().run().screen.find("line 5 of rmc.par"), std::string::npos);
}

TEST(PlovenRietveld, RefinementRecoversScaleAndBackground) {
  testing_support::TempDir dir;
  F3 f;
  f.rie.at(0) = " 300 ngmcyc";
  f.fix_set();
  f.row(1, 1, "80"), f.row(1, 4, "0.5");   // intensity_scale, made with 100
  f.row(8, 1, "13"), f.row(8, 4, "0.05");  // backgr0, made with 10
  auto run = f.run();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(fitted(1), 100.0, 1.0);
  EXPECT_NEAR(fitted(8), 10.0, 0.5);
  const double r0 = std::stod(log_line("initial R[%]( ").back());
  const double r1 = std::stod(rmc_test::tokens(read_lines("rie.res").at(5)).back());
  EXPECT_GT(r0, 10.0);
  EXPECT_LT(r1, 0.5);
}

// F3 refining its cell from a (b and c correlated to it, the set fixed) with 100 fitter
// cycles in the window of the head line given, 3 RMC cycles of small moves.
F3 refining_cell(const std::string& a, const std::string& window) {
  F3 f;
  f.rie.at(0) = " 100 ngmcyc";
  f.rie.at(1) = " " + window + " ncycs, ncyce, ncycex";
  f.fix_set();
  f.row(24, 1, a), f.row(24, 4, "0.002");
  for (int j : {25, 26}) f.row(j, 1, a), f.row(j, 5, "24"), f.row(j, 6, "1");
  f.par.at(kDrmax) = "0.001";
  f.par.at(kNcyc) = "3";
  return f;
}

// The refinement of a cell started 0.015 A too small, in cycle 2 of a window 1 to 4 with
// interval 2; coupling 0 leaves the box alone, 1 and 2 move it onto the refined cell.
TEST(PlovenRietveld, CoupledRunMovesTheBoxToTheRefinedCell) {
  for (int coupling : {0, 1, 2}) {
    SCOPED_TRACE(coupling);
    testing_support::TempDir dir;
    F3 f = refining_cell("3.6", "1 4 2");
    f.par.at(kSets) = "1 x r " + std::to_string(coupling);
    f.par.at(kNout) = "1";
    auto run = f.run();
    ASSERT_EQ(run.status, 0) << run.screen;
    const double a = fitted(24);
    EXPECT_NEAR(a, kA, 0.003);
    EXPECT_EQ(fitted(25), a);  // correlated with the a axis
    EXPECT_EQ(fitted(26), a);
    EXPECT_NEAR(std::stod(log_line("final unit cell volume for phase ").back()), a * a * a, 0.01);

    EXPECT_LT(lattice_misfit("rmc.coo.ini.1", 3.6), 1e-4);
    if (coupling == 0) {
      EXPECT_LT(lattice_misfit("rmc.coo.1", 3.6), 0.006);
    } else {
      EXPECT_LT(lattice_misfit("rmc.coo.1", a), 0.006);
      EXPECT_GT(lattice_misfit("rmc.coo.1", 3.6), 0.02);
    }
    // The pair distribution of the box as it stands: its first shell at a / sqrt(2), in
    // the bin of width 0.05 that holds it.
    double peak = 0.0, gmax = -1.0;
    for (const auto& r : table("rmc.pdf"))
      if (r[1] > gmax) gmax = r[1], peak = r[0];
    EXPECT_NEAR(peak, (coupling == 0 ? 3.6 : a) / std::sqrt(2.0), 0.025);
    // R of the rows: the initial one until the block of cycle 2, then the refined one.
    auto rows = table("rmc.cyc");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][3], rows[0][3]);
    EXPECT_LT(rows[2][3], 0.5 * rows[0][3]);
    EXPECT_EQ(rows[3][3], rows[2][3]);
    expect_finite_files();
  }
}

// What a coupled run beside a spectrum ends with: the refined cell, the last row's Rdiff
// and share of moves refused as too close, and each site's u of rmc.ucc.fit.1.
struct Coupled {
  double a, rdiff, too_close;
  std::vector<double> u;
  double mean_u() const {
    double m = 0;
    for (double v : u) m += v / static_cast<double>(u.size());
    return m;
  }
};

Coupled coupled_result() {
  const auto rows = table("rmc.cyc");
  Coupled r{fitted(24), rows.back().at(3), rows.back().at(2), {}};
  for (const auto& site : table("rmc.ucc.fit.1")) r.u.push_back(site.at(5));
  return r;
}

// The rietveld example's pattern beside the exafs example's spectrum on one box, in the
// current directory: cycles (20) at the coupling level, rie.par with 30 fitter cycles and
// its rows (1-based) as edit leaves them.
Coupled run_coupled(int coupling, const std::function<void(std::vector<std::vector<std::string>>&)>& edit = {},
                    int cycles = 20) {
  for (const char* f : {"cu.xrd", "rie.par", "rmc.aff.1"})
    testing_support::copy_in(std::string("examples/ploven/rietveld/") + f);
  for (const char* f : {"cu_metal_rt.xdi.chi", "feff0001.dat", "feff0002.dat", "feff0005.dat", "rmc.the.1", "axs.par"})
    testing_support::copy_in(std::string("examples/ploven/exafs/") + f);
  std::vector<std::string> rie = read_lines("rie.par");
  rie.at(0) = " 30 ngmcyc";
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 7; i < rie.size(); ++i) rows.push_back(rmc_test::tokens(rie[i]));
  if (edit) edit(rows);
  std::string text;
  for (std::size_t i = 0; i < 7; ++i) text += rie[i] + "\n";
  for (const auto& t : rows) {
    for (const auto& w : t) text += " " + w;
    text += "\n";
  }
  write_file("rie.par", text);
  std::vector<std::string> par = read_lines(testing_support::source_file("examples/ploven/exafs/rmc.par"));
  par.resize(29);
  par.at(3) = "1 x r " + std::to_string(coupling);
  par.at(21) = std::to_string(cycles);
  for (const char* l : {"-1.54", "-1", "1 1 4 0 cu.xrd"}) par.push_back(l);
  rmc_test::write_par(par);
  const auto run = run_program(PLOVEN_BIN, "");
  EXPECT_EQ(run.status, 0) << run.screen;
  return coupled_result();
}

// The same run again from the rie.fit it wrote.
Coupled rerun_from_rie_fit() {
  write_file("rie.par", read_file("rie.fit"));
  const auto run = run_program(PLOVEN_BIN, "");
  EXPECT_EQ(run.status, 0) << run.screen;
  return coupled_result();
}

// The cell on the log's last line for a box file, the line first-shell.awk reads.
std::vector<double> logged_box_cell(const std::string& file) {
  std::vector<double> cell;
  for (const auto& line : read_lines("rmc.log"))
    if (line.find(" cell of the box in " + file + " (") == 0) cell = rmc_test::numbers_of(line);
  return cell.size() >= 9 ? std::vector<double>(cell.end() - 9, cell.end()) : cell;
}

// Each site's u (A^2 per axis) of rmc.coo.1 folded here: a cubic box of n x n x n cells
// of edge a, atoms cell by cell in the order of the fcc sites, each atom's offset from its
// site taken to the nearest image.
std::vector<double> own_fold_u(double a, int n) {
  const double sites[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  double sum[4][3] = {}, sq[4][3] = {};
  int count[4] = {};
  const auto lines = read_lines("rmc.coo.1");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto t = rmc_test::tokens(lines[i]);
    const std::size_t s = i % 4;
    ++count[s];
    for (int k = 0; k < 3; ++k) {
      const double f = std::stod(t.at(2 + k)) / a + n / 2.0 - sites[s][k];
      const double o = f - std::round(f);
      sum[s][k] += o, sq[s][k] += o * o;
    }
  }
  std::vector<double> u;
  for (int s = 0; s < 4; ++s) {
    double v = 0;
    for (int k = 0; k < 3; ++k) v += sq[s][k] / count[s] - (sum[s][k] / count[s]) * (sum[s][k] / count[s]);
    u.push_back(v * a * a / 3);
  }
  return u;
}

// The example's pattern beside the copper foil's spectrum on one box, refined in every one
// of 20 cycles: the fold hands the refinement the box's own displacements per direction,
// and level 3 blurs the rebuilt box by them, so the cell stays where level 0 finds it and
// the blurred box keeps its atoms apart; a site written at 1.0 is the site at 0. Every box
// is measured in its own cell: rie.par's at level 0, the refined one after a rebuild.
TEST(PlovenRietveld, CoupledBesideASpectrumKeepsTheCellOfTheUncoupledRun) {
  Coupled free;
  {
    testing_support::TempDir dir;
    free = run_coupled(0);
    EXPECT_NEAR(free.a, kA, 0.001);
    // The box stays in rie.par's cell, 4 x 3.60 A: the first shell of first-shell.awk, the
    // cell taken from the log, is that of the box's own distances; rmc.par's cell is not
    // the box's, and the recipe refuses it.
    EXPECT_EQ(logged_box_cell("rmc.coo.1"), (std::vector<double>{3.6, 3.6, 3.6, 90, 90, 90, 4, 4, 4}));
    const auto r = rmc_test::distances_between(2.2, 3.09, 4 * 3.6);
    double m = 0, m2 = 0;
    for (double x : r) m += x / static_cast<double>(r.size());
    for (double x : r) m2 += (x - m) * (x - m) / static_cast<double>(r.size());
    const std::string awk =
        "awk -v lo=2.2 -v hi=3.09 -f " + testing_support::source_file("examples/ploven/first-shell.awk");
    const auto shell = rmc_test::shell_report(rmc_test::output_of(awk + " rmc.log rmc.coo.1")).moments;
    ASSERT_EQ(shell.size(), 7u);
    EXPECT_EQ(shell[0], static_cast<double>(r.size()));
    EXPECT_NEAR(shell[3], m, 6e-5);
    EXPECT_NEAR(shell[4], m2, 6e-6);
    EXPECT_EQ(rmc_test::output_of(awk + " rmc.par rmc.coo.1", 1),
              "first-shell.awk: rmc.par is in scattering mode r, whose boxes are not in its cell: give rmc.log\n");
    // The fold of the final box measures it with that cell too: its u is the box's own, not
    // (a / 3.60)^2, 0.8 %, more.
    const std::vector<double> own = own_fold_u(3.6, 4);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(free.u.at(k), own[k], 0.002 * own[k]) << "site " << k + 1;
  }
  Coupled at_zero;
  for (int coupling : {2, 3}) {
    SCOPED_TRACE(coupling);
    testing_support::TempDir dir;
    const Coupled r = run_coupled(coupling);
    EXPECT_NEAR(r.a, free.a, 0.005);
    ASSERT_EQ(r.u.size(), 4u);
    // The box rebuilt in the refined cell, as the log says.
    const auto cell = logged_box_cell("rmc.coo.1");
    ASSERT_EQ(cell.size(), 9u);
    EXPECT_NEAR(cell[0], r.a, 1e-5);
    if (coupling < 3) continue;
    EXPECT_LT(r.rdiff, 5.0);
    EXPECT_LT(r.too_close, 0.01);
    // The foil's first shell, 0.0087 A^2 along a pair, is near 0.004 A^2 per atom and axis.
    for (double u : r.u) {
      EXPECT_GT(u, 0.001);
      EXPECT_LT(u, 0.01);
    }
    at_zero = r;
  }
  // Site 1 written at x = 1.0, the same crystal: the run keeps the cell and the fit of the
  // site at 0 (the atoms of a site astride the edge fold to their mean, not between their
  // images: 73 % Rdiff, 75 % of the moves refused and u 0.43 A^2 when they did).
  testing_support::TempDir dir;
  const Coupled edge = run_coupled(3, [](auto& rows) { rows.at(32).at(1) = "1.0"; });
  EXPECT_NEAR(edge.a, at_zero.a, 0.0005);
  EXPECT_NEAR(edge.rdiff, at_zero.rdiff, 1.0);
  EXPECT_LT(edge.too_close, 0.01);
  for (double u : edge.u) {
    EXPECT_GT(u, 0.001);
    EXPECT_LT(u, 0.01);
  }
}

// A coupled run restarted from its own rie.fit, whose sites stand where the fold put them
// (0.98 and 0.02 as often as 0), goes on where it was. With the sites' rows refined with a
// step the model fits the pattern and the fold is its fixed point: the same Rdiff, moves
// refused and u. With the sites fixed they walk on, and the restart stays in the same
// range (it ran away to 82 % Rdiff with 99 % of the moves refused and u of 0.3 A^2 when the
// fold split a site at 0.98).
TEST(PlovenRietveld, CoupledRunRestartedFromItsRieFitStaysWhereItWas) {
  {
    testing_support::TempDir dir;
    const Coupled first = run_coupled(
        3,
        [](auto& rows) {
          for (auto& t : rows)
            if (t.back().find("uc") == 1) t.at(2) = "-0.5", t.at(3) = "1.5", t.at(4) = "0.001";
        },
        10);
    const Coupled again = rerun_from_rie_fit();
    EXPECT_NEAR(again.a, first.a, 0.0005);
    EXPECT_NEAR(again.rdiff, first.rdiff, 0.5);
    EXPECT_LT(again.too_close, 0.005);
    EXPECT_NEAR(again.mean_u(), first.mean_u(), 0.0015);
  }
  testing_support::TempDir dir;
  const Coupled first = run_coupled(3);
  const Coupled again = rerun_from_rie_fit();
  EXPECT_NEAR(again.a, first.a, 0.0005);
  EXPECT_LT(again.rdiff, 10.0);
  EXPECT_LT(again.too_close, 0.01);
  for (double u : again.u) EXPECT_LT(u, 0.01);
}

// A coupled refinement that takes the cell below twice the radius of the pair
// distributions: started at a = 3.63 (half the box 7.26) with rmax 7.25, the block of
// cycle 2 refines a towards the pattern's 3.615. No box takes that cell: the run stops as
// a signal stops it, the box of cycle 1 written with its table and row, the message naming
// the cycle, the radius and the half width on the terminal and in the log, status 1.
TEST(PlovenRietveld, CoupledCellThatShrinksBelowTheRadiusStopsTheRun) {
  testing_support::TempDir dir;
  F3 f = refining_cell("3.63", "2 4 1");
  f.par.at(17) = "7.25";
  f.par.at(kNout) = "5";
  auto run = f.run();
  EXPECT_EQ(run.status, 1) << run.screen;
  const std::string head =
      " ERROR: refined cell of RMC cycle 2: maximum radius of pdf:    7.25000     is larger than 0.5*width of box 1:";
  const auto at = run.screen.find(head);
  ASSERT_NE(at, std::string::npos) << run.screen;
  const std::string line = run.screen.substr(at, run.screen.find('\n', at) - at);
  EXPECT_NE(read_file("rmc.log").find(line + "\n"), std::string::npos);
  // Half of 4 a of the refined cell, between the pattern's and the radius.
  const double half = std::stod(line.substr(head.size()));
  EXPECT_GT(half, 2.0 * 3.614);
  EXPECT_LT(half, 7.25);
  EXPECT_EQ(run.screen.find("STOP AFTER"), std::string::npos);
  EXPECT_FALSE(fs::exists("rie.fit"));
  // The state of cycle 1: the box in the cell it started with, its row.
  EXPECT_EQ(read_lines("rmc.coo.1").size(), 256u);
  EXPECT_LT(lattice_misfit("rmc.coo.1", 3.63), 0.006);
  const auto rows = table("rmc.cyc");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], 1.0);
  EXPECT_TRUE(fs::exists("rmc.pdf"));
}

TEST(PlovenRietveld, TwoRunsAreByteIdentical) {
  std::vector<std::string> files{"rmc.coo.1", "rmc.cyc", "rmc.pdf",       "rmc.rie.1",
                                 "rie.fit",   "rie.res", "rmc.ucc.fit.1", "rie.cyc"};
  std::vector<std::vector<std::string>> out;
  for (int pass = 0; pass < 2; ++pass) {
    testing_support::TempDir dir;
    F3 f;
    f.rie.at(0) = " 20 ngmcyc";
    f.row(24, 4, "0.002");
    f.par.at(kSets) = "1 x r 3";  // the box blurred by the sites' displacements
    f.par.at(kNcyc) = "2";
    f.par.at(kNout) = "1";
    ASSERT_EQ(f.run().status, 0);
    out.emplace_back();
    for (const auto& n : files) out.back().push_back(read_file(n));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_FALSE(out[0][i].empty()) << files[i];
    EXPECT_EQ(out[0][i], out[1][i]) << files[i];
  }
}

// A data file of n points in q from 2.6 in steps of 0.0008 1/A, columns as cu.xrd.
std::string long_pattern(int n) {
  std::string s = "# qvec, tth, expint, difint, bck, res, err \n";
  char row[128];
  for (int i = 0; i < n; ++i) {
    std::snprintf(row, sizeof row, "%.4f 0. 100. 100. 10. 0. 10.\n", 2.6 + 0.0008 * i);
    s += row;
  }
  return s;
}

TEST(PlovenRietveld, BadInputStopsWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void(F3&)> change;
    const char* message;
    int stage;  // the stop comes 0: before the pair distributions are set up, 1: after
                // that, 2: after the initial tables too
  };
  const std::string aff = read_file(testing_support::source_file("tests/rmc/fixtures/f3/rmc.aff.1"));
  auto rows = [](std::vector<std::tuple<int, int, const char*>> changes) {
    return [changes](F3& f) {
      for (const auto& [j, k, v] : changes) f.row(j, k, v);
    };
  };
  const Case cases[] = {
      {"no rie.par", [](F3& f) { f.with_rie = false; },
       "SIZERIE: open file error            2 (no such file) rie.par: HOLMIDRAN writes a starting rie.par as "
       "rie.par.0\n",
       0},
      {"correlation index beyond the table", rows({{2, 5, "99"}}), "INRIET: input error, parameter", 0},
      {"correlated with itself", rows({{8, 5, "8"}}), "INRIET: input error, parameter", 0},
      // What a row follows to is held to its item as a typed value is.
      {"an occupancy that follows the cell", rows({{32, 5, "24"}, {32, 6, "1"}}),
       "INRIET: input error, parameter          32 correlated with          24 (line 39 of rie.par): occupancy of site "
       "1 "
       "of phase 1 above 1: 3.615\n",
       0},
      {"a site type that follows half the cell", rows({{31, 5, "24"}, {31, 6, "0.5"}}),
       "INRIET: input error, parameter          31 correlated with          24 (line 38 of rie.par): not a whole "
       "number: 1.8075\n",
       0},
      {"row out of sequence", rows({{3, 0, "9"}}),
       "parameter index inconsistent:            9           3: line 10 of rie.par holds parameter row 9, where row 3 "
       "belongs: a row is missing or out of order\n",
       0},
      // Row 23, the cell's b, left out: row 24 stands in its line.
      {"a row missing", [](F3& f) { f.rie.erase(f.rie.begin() + 29); },
       "parameter index inconsistent:           24          23: line 30 of rie.par holds parameter row 24, where row "
       "23 belongs: a row is missing or out of order\n",
       0},
      {"q beyond the 2theta range",
       [](F3& f) {
         // 8.5 1/A has no angle at 1.54 A.
         f.par.back() = "1 1 4 0 bad.xrd";
         testing_support::copy_in("tests/rmc/fixtures/f3/cu.xrd", "bad.xrd");
         write_file("bad.xrd", read_file("bad.xrd") + "  8.50000  100.  100.  100.  0.  0.  10.\n");
       },
       "ERROR: q beyond the 2theta range in data set           1, point         362:    8.50000    : the x column "
       "must hold q = 4 pi sin(theta) / lambda in 1/A, lambda the mean wavelength    1.54187     A",
       1},
      // The pattern's 2-theta column taken for q.
      {"a pattern in 2-theta", [](F3& f) { f.par.back() = "1 2 4 0 cu.xrd"; },
       "ERROR: q beyond the 2theta range in data set           1, point           1:    37.2068    : the x column "
       "must hold q = 4 pi sin(theta) / lambda in 1/A, lambda the mean wavelength    1.54187     A",
       1},
      {"rie.par ends inside the sites", [](F3& f) { f.rie.resize(58); },
       "SIZERIE: input error in rie.par, line 59 (parameter row 52, site 4 of phase 1): the file ends before this "
       "line",
       0},
      {"rie.par ends inside the set", [](F3& f) { f.rie.resize(12); },
       "SIZERIE: input error in rie.par, line 13 (parameter row 6, diffraction data set 1): the file ends before this "
       "line",
       0},
      {"rie.par ends in its head", [](F3& f) { f.rie.resize(4); },
       "SIZERIE: input error in rie.par, line 5 (head line 5): the file ends before this line", 0},
      {"a word for the site count", rows({{30, 1, "four"}}),
       "SIZERIE: input error in rie.par, line 37 (parameter row 30, the site count nsit of phase 1): not a number: "
       "four",
       0},
      {"a decimal comma in the site count", rows({{30, 1, "4,0"}}),
       "SIZERIE: input error in rie.par, line 37 (parameter row 30, the site count nsit of phase 1): decimal "
       "comma: 4,0",
       0},
      {"a site count of 1e7", rows({{30, 1, "1e7"}}),
       "SIZERIE: input error in rie.par, line 37 (parameter row 30, the site count nsit of phase 1): site count nsit "
       "of phase 1 above 100: 1e7",
       0},
      // A whole number given as a fraction is refused, never cut to its whole part.
      {"a site count of 1.5", rows({{30, 1, "1.5"}}),
       "SIZERIE: input error in rie.par, line 37 (parameter row 30, the site count nsit of phase 1): not a whole "
       "number: 1.5",
       0},
      {"a site count of 3.999", rows({{30, 1, "3.999"}}),
       "SIZERIE: input error in rie.par, line 37 (parameter row 30, the site count nsit of phase 1): not a whole "
       "number: 3.999",
       0},
      {"a site type of 1.5", rows({{31, 1, "1.5"}}),
       "INRIET: input error in parameter row          31 (line 38 of rie.par): not a whole number: 1.5", 0},
      // Three sites counted, four given: the fourth is a block too many.
      {"a site block more than nsit", rows({{30, 1, "3"}}),
       "INRIET: input error in line 56 of rie.par: a parameter row after the last block, whose site counts nsit (3) "
       "give 48 rows: a block too many, or a site count too small",
       0},
      {"a backgrpos of 0.99", rows({{20, 1, "0.99"}}),
       "INRIET: input error in parameter row          20 (line 27 of rie.par): backgrpos of set 1 below 1: 0.99", 0},
      {"a backgrpos of 0", rows({{20, 1, "0"}}),
       "INRIET: input error in parameter row          20 (line 27 of rie.par): backgrpos of set 1 below 1: 0", 0},
      {"a backgrpos of -5", rows({{20, 1, "-5"}}),
       "INRIET: input error in parameter row          20 (line 27 of rie.par): backgrpos of set 1 below 1: -5", 0},
      {"a name in an open quote", rows({{3, 8, "'sample"}}), "INRIET: input error in parameter row           3", 0},
      {"a NaN value", rows({{20, 1, "nan"}}), "INRIET: input error in parameter row          20", 0},
      {"an infinite offset", rows({{25, 7, "inf"}}), "INRIET: input error in parameter row          25", 0},
      {"site type 1e10", rows({{31, 1, "1e10"}}),
       "INRIET: input error in parameter row          31 (line 38 of rie.par): atom type of site 1 of phase 1 above "
       "the run's 1 types: 1e10",
       0},
      {"an occupancy of 1.5", rows({{32, 1, "1.5"}}),
       "INRIET: input error in parameter row          32 (line 39 of rie.par): occupancy of site 1 of phase 1 above "
       "1: 1.5",
       0},
      {"an angle of 0", rows({{27, 1, "0"}}),
       "INRIET: input error in parameter row          27 (line 34 of rie.par): angle alpha of phase 1 0 or below: 0",
       0},
      {"a cell of 1e6 A", rows({{24, 1, "1e6"}, {24, 3, "1e7"}}), "WARNING: # of Bragg reflections exceeds storage", 1},
      {"a c axis of 2147483647 A", rows({{26, 1, "2147483647"}, {26, 3, "1e10"}}),
       "WARNING: # of Bragg reflections exceeds storage", 1},
      // 3.5e38 is beyond the 4-byte reals; 1e38 times a gives an infinite b once b follows a.
      {"a correlation factor of 3.5e38", rows({{25, 5, "24"}, {25, 6, "3.5e38"}}),
       "INRIET: input error in parameter row          25", 0},
      {"a correlation factor of 1e38", rows({{25, 5, "24"}, {25, 6, "1e38"}}),
       "INRIET: input error, parameter          25 correlated with          24: factor   0.100000E+39 and "
       "offset    0.00000     give no 4-byte real",
       0},
      {"wavelength 0", [](F3& f) { f.par.at(kLambda) = "0"; },
       "ERROR: wavelength    0.00000     of diffraction data set           1 gives no reflection list", 0},
      {"wavelength -1.5", [](F3& f) { f.par.at(kLambda) = "-1.5"; },
       "of diffraction data set           1 names no X-ray anode (no K-alpha-1 line within 0.01 A)", 0},
      {"4097 points", [](F3& f) { f.pattern = long_pattern(4097); },
       "ERROR: diffraction data set           1 holds        4097 points: the Rietveld model takes at most        "
       "4096: "
       "bin it with rebin (see docs/ploven-powder.md)\n",
       0},
      {"form factors in an open quote", [&](F3&) { write_file("rmc.aff.1", "'" + aff); },
       "INAFF: input error in line:           1 of rmc.aff.1: a quote left open: '13.338", 0},
      {"form factors of 1e38",
       [](F3&) { write_file("rmc.aff.1", "1e38 3.5828 7.1676 0.247 5.6158 11.3966 1.6735 64.8126 1.191\n"); },
       "SDIFF: intensity of reflection", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    F3 f;
    c.change(f);
    testing_support::ProgramRun r = f.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.screen.find(c.message), std::string::npos) << r.screen;
    // Said once, where the stop is reported.
    EXPECT_EQ(r.screen.find(c.message), r.screen.rfind(c.message)) << r.screen;
    EXPECT_NE(read_file("rmc.log").find(c.message), std::string::npos);
    EXPECT_FALSE(fs::exists("rie.res"));
    // The stop comes where the case says; the start's outputs made before it are not kept.
    EXPECT_EQ(r.screen.find("output initial pdf") != std::string::npos, c.stage >= 1) << r.screen;
    EXPECT_EQ(r.screen.find("calculate initial chisq of diffr. data set") != std::string::npos, c.stage >= 2)
        << r.screen;
    for (const char* start : {"rmc.coo.ini.1", "rmc.pdf.ini", "rmc.rie.ini.1", "latdis.dat.1.1"})
      EXPECT_FALSE(fs::exists(start)) << start;
    expect_finite_files(c.message);
  }
}

// Anodes named by the roundings of their K-alpha-1 lines.
TEST(PlovenRietveld, RoundedAnodeWavelengthsAreTaken) {
  for (const char* lambda : {"-1.79", "-0.71", "-1.541"}) {
    SCOPED_TRACE(lambda);
    testing_support::TempDir dir;
    F3 f;
    f.rie.at(0) = " 0 ngmcyc";
    f.par.at(kLambda) = lambda;
    auto run = f.run();
    ASSERT_EQ(run.status, 0) << run.screen;
    const auto w = log_line("wavelength used for K-alpha-1 and K-alpha-2: ");
    ASSERT_EQ(w.size(), 8u);
    EXPECT_NEAR(std::stod(w[6]), -std::stod(lambda), 0.01);
  }
}

// Rows that follow the scale with factor 0 are 0 from the start: a box made from
// occupancies 0 has no atom, and phase fractions 0 have no total to normalise by (refused
// as rie.par is read, naming the row it follows). The run stops rather than go on with NaN
// densities, fractions and R.
TEST(PlovenRietveld, CellOfNothingStops) {
  struct Case {
    const char* what;
    std::vector<int> rows;
    const char* message;
  };
  for (const Case& c : {Case{"occupancies", {32, 38, 44, 50}, "ERROR: no atoms found"},
                        Case{"phase fraction",
                             {21},
                             "INRIET: input error in rie.par, phasefraction rows (line 28, row 21 following row 1 "
                             "intensity_scale: 0 x 100 + 0): sum of the phasefractions 0 or below: 0"}}) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    F3 f;
    f.rie.at(0) = " 2 ngmcyc";
    for (int j : c.rows) f.row(j, 5, "1"), f.row(j, 6, "0");
    f.par.at(kNcyc) = "2";
    f.par.at(kNout) = "1";
    auto run = f.run();
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    EXPECT_NE(read_file("rmc.log").find(c.message), std::string::npos);
    expect_finite_files();
  }
}

// Two phases of one type each: a site of phase 1 given the type of phase 2 has no pair
// distribution to count in.
TEST(PlovenRietveld, SiteOfAnotherPhasesTypeStops) {
  testing_support::TempDir dir;
  F3 f;
  f.par.at(1) = "2 1 0 1 0";
  for (int l = 5; l <= 13; ++l) f.par.at(l) = f.par.at(l) + " " + f.par.at(l);
  f.par.at(14) = "1 1";
  f.par.at(15) = "2";
  f.par.at(18) = "2.2 2.2";
  f.par.at(kDrmax) = "0.1 0.1";
  // The phase block (rows 21 to 54) once more for phase 2, of type 2.
  std::vector<std::string> second(f.rie.begin() + 6 + 21, f.rie.begin() + 6 + 55);
  for (std::size_t i = 0; i < second.size(); ++i) {
    auto t = rmc_test::tokens(second[i]);
    t[0] = std::to_string(55 + i);
    if (t[8].rfind("atomtype", 0) == 0) t[1] = "2";
    std::string line;
    for (const auto& w : t) line += " " + w;
    second[i] = line;
  }
  f.rie.insert(f.rie.begin() + 6 + 55, second.begin(), second.end());
  f.row(31, 1, "2");  // site 1 of phase 1
  write_file("rmc.aff.1", read_file(testing_support::source_file("tests/rmc/fixtures/f3/rmc.aff.1")) +
                              read_file(testing_support::source_file("tests/rmc/fixtures/f3/rmc.aff.1")));
  auto run = f.run();
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.screen.find("INRIET: input error, atom type"), std::string::npos) << run.screen;
  // Without the fault the same file runs.
  f.row(31, 1, "1");
  auto good = f.run();
  EXPECT_EQ(good.status, 0) << good.screen;
}

// The site count lays out the rows after it; a step on it must not let the fitter change
// the number of sites (a count of 5 would read the model beyond the vector).
TEST(PlovenRietveld, SiteCountIsNeverRefined) {
  testing_support::TempDir dir;
  F3 f;
  f.rie.at(0) = " 300 ngmcyc";
  f.row(30, 3, "10"), f.row(30, 4, "0.5");
  auto run = f.run();
  ASSERT_EQ(run.status, 0) << run.screen;
  auto row = rmc_test::tokens(read_lines("rie.fit").at(6 + 30));
  EXPECT_EQ(row.at(1), "4.00000");
  EXPECT_EQ(row.at(4), "0.00000");
  EXPECT_NE(read_file("rie.res").find(" fixed nsit"), std::string::npos);
  EXPECT_EQ(rmc_test::tokens(read_lines("rie.res").at(8)).back(), "14");
}

// A value in exponent form fills its field: on a correlated row of rie.res, and on a
// fixed row of the log, a blank still stands between it and the name.
TEST(PlovenRietveld, SmallValuesStandApartFromTheirNames) {
  testing_support::TempDir dir;
  F3 f;
  f.row(48, 5, "42"), f.row(48, 6, "1");
  auto run = f.run();
  ASSERT_EQ(run.status, 0) << run.screen;
  std::vector<std::string> correlated;
  for (const auto& line : read_lines("rie.res"))
    if (line.find("correlated to") != std::string::npos) correlated.push_back(line);
  ASSERT_EQ(correlated.size(), 1u) << read_file("rie.res");
  EXPECT_EQ(rmc_test::tokens(correlated[0]),
            (std::vector<std::string>{"48", "0.200000E-02", "umsq3", "correlated", "to", "42"}));
  const std::string log = read_file("rmc.log");
  const std::size_t fixed = log.find(" fixed parameters");
  ASSERT_NE(fixed, std::string::npos);
  std::istringstream rows(log.substr(fixed));
  std::vector<std::string> umsq4;
  for (std::string line; std::getline(rows, line);)
    if (line.find("umsq4") != std::string::npos) umsq4 = rmc_test::tokens(line);
  EXPECT_EQ(umsq4, (std::vector<std::string>{"54", "0.200000E-02", "umsq4"}));
}

// Form factors of 1e10 give a model finite at every point whose chi-square overflows (it
// was reported as Infinity): the run stops at the first point naming the record of
// rmc.aff.1, and writes no table.
TEST(PlovenRietveld, ChiSquareThatIsNotFiniteNamesTheFormFactorRecord) {
  testing_support::TempDir dir;
  write_file("rmc.aff.1", "1e10 3.5828 7.1676 0.247 5.6158 11.3966 1.6735 64.8126 1.191\n");
  auto run = F3().run();
  EXPECT_EQ(run.status, 1) << run.screen;
  const std::string message = " ERROR: chi-square of diffraction data set 1 not finite at point 6, q = 2.65000 (model ";
  EXPECT_NE(run.screen.find(message), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find(": the largest form factor there is "), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find(", type 1 of rmc.aff.1\n"), std::string::npos) << run.screen;
  EXPECT_NE(read_file("rmc.log").find(message), std::string::npos);
  EXPECT_FALSE(fs::exists("rmc.rie.ini.1"));
  EXPECT_EQ(read_file("rmc.log").find("Infinity"), std::string::npos);
}

// A result file that cannot be replaced (here a directory of its name) stops the run
// naming it, on the terminal and in the log; nothing after it is written.
TEST(PlovenRietveld, ResultFileThatCannotBeReplacedStopsTheRunNamingIt) {
  for (const char* name : {"rie.res", "rmc.ucc.fit.1"}) {
    testing_support::TempDir dir;
    fs::create_directory(name);
    auto run = F3().run();
    EXPECT_EQ(run.status, 1) << run.screen;
    const std::string message = std::string(" ploven: open file error          21 (is a directory) ") + name + "\n";
    EXPECT_NE(run.screen.find(message), std::string::npos) << run.screen;
    EXPECT_NE(read_file("rmc.log").find(message), std::string::npos) << name;
    EXPECT_EQ(read_file("rmc.log").find(" STOP AFTER "), std::string::npos) << name;
    EXPECT_FALSE(fs::exists("rie.fit")) << name;
  }
}

}  // namespace

namespace {

// examples/ploven/rietveld run as it stands: scale, background and cell found again.
TEST(PlovenRietveld, ExampleRefinesScaleBackgroundAndCell) {
  testing_support::TempDir dir;
  for (const char* f : {"rmc.par", "rie.par", "rmc.aff.1", "cu.xrd"})
    testing_support::copy_in(std::string("examples/ploven/rietveld/") + f);
  auto run = run_program(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(fitted(1), 100.0, 1.0);
  EXPECT_NEAR(fitted(8), 10.0, 0.5);
  EXPECT_NEAR(fitted(24), kA, 0.002);
  EXPECT_GT(std::stod(log_line("initial R[%]( ").back()), 10.0);
  EXPECT_LT(std::stod(rmc_test::tokens(read_lines("rie.res").at(5)).back()), 0.5);
  // The error of a is the 1/chi-square-weighted spread of its accepted values, as the
  // cycle log shows them (a visit that changed the value took its trial, whose
  // chi-square the row gives).
  double w = 0.0, s1 = 0.0, s2 = 0.0, before = 3.6;
  for (const auto& row : table("rie.cyc")) {
    if (row.at(1) != 24.0 || row.at(2) == before) continue;
    before = row[2];
    w += 1.0 / row[3];
    s1 += (row[2] - kA) / row[3];
    s2 += (row[2] - kA) * (row[2] - kA) / row[3];
  }
  ASSERT_GT(w, 0.0);
  const double spread = std::sqrt(s2 / w - (s1 / w) * (s1 / w));
  std::vector<std::string> a;
  for (const auto& line : read_lines("rie.res"))
    if (auto t = rmc_test::tokens(line); t.size() == 5 && t[0] == "24") a = t;
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[2], "+/-");
  EXPECT_NEAR(std::stod(a[3]), spread, 0.05 * spread);

  // rie.fit as rie.par: the model where the refinement ended (6 digits of the cell moved
  // the chi-square from 0.0403 to 0.0540).
  const std::string final_chi = log_line("final chi-squared ").back();
  std::string fit = read_file("rie.fit");
  fit.replace(0, fit.find('\n'), " 0 ngmcyc");
  write_file("rie.par", fit);
  ASSERT_EQ(run_program(PLOVEN_BIN, "").status, 0);
  EXPECT_EQ(log_line("initial chisq of diffr. data set ").back(), final_chi);
}

}  // namespace

namespace {

// Two phases in one X-ray pattern that the test computes itself: fcc copper and a
// monoclinic phase of an iron and an aluminium site. Per phase the P1 structure factors of
// every reflection (form factors of the Cromer-Mann table, Debye-Waller factors), the
// Lorentz-polarisation factor and a Gaussian line at the Bragg angle of the cell; the
// phases weighed by their share of the sample's volume over their cell volume squared,
// which for the molar fraction x of a phase of n atoms in a cell of volume V is x V / n
// (normalised); the source lines with their weights; the points' angles from their q with
// the weighted mean wavelength; a constant background.
struct PSite {
  int type;
  double x, y, z, u;
};
struct PCell {
  double a, b, c, alpha, beta, gamma;
  std::vector<PSite> sites;
  double x;  // molar fraction
  double volume() const {
    const double d = kPi / 180.0, ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d);
    return a * b * c * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
  }
  // 1/d^2 of (h, k, l): the reciprocal metric, the inverse of the cell's metric.
  double inv_d2(int h, int k, int l) const {
    const double d = kPi / 180.0, ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d);
    const double g[3][3] = {
        {a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
    const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                       g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                       g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) {
        const int r1 = (s + 1) % 3, r2 = (s + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        inv[r][s] = (g[r1][c1] * g[r2][c2] - g[r1][c2] * g[r2][c1]) / det;
      }
    const double v[3] = {static_cast<double>(h), static_cast<double>(k), static_cast<double>(l)};
    double s2 = 0.0;
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) s2 += v[r] * inv[r][s] * v[s];
    return s2;
  }
};

std::vector<PCell> two_phases() {
  return {{3.615,
           3.615,
           3.615,
           90,
           90,
           90,
           {{1, 0, 0, 0, 0.005}, {1, 0.5, 0.5, 0, 0.005}, {1, 0.5, 0, 0.5, 0.005}, {1, 0, 0.5, 0.5, 0.005}},
           0.3},
          {3.02, 3.23, 3.14, 90, 100, 90, {{2, 0, 0, 0, 0.004}, {3, 0.45, 0.4, 0.42, 0.006}}, 0.7}};
}

struct Line {
  double lambda, weight;
};
std::vector<Line> lines_of(double lambda) {
  if (lambda > 0.0) return {{lambda, 1.0}};
  return {{1.5405929, 2.0 / 3.0}, {1.5444274, 1.0 / 3.0}};  // Cu K-alpha-1, -2
}
double mean_line(double lambda) {
  double m = 0.0;
  for (const Line& l : lines_of(lambda)) m += l.weight * l.lambda;
  return m;
}

constexpr double kFwhm = 0.15, kScale = 100.0, kBackground = 5.0;  // degrees 2-theta

// Bragg angles (degrees) of the reflections of a cell at lambda between lo and hi, with
// their |F|^2 times the Lorentz-polarisation factor.
std::vector<std::pair<double, double>> reflections(const PCell& cell, double lambda, double lo, double hi) {
  const auto ff = std::vector<rmc_test::Coefficients>{
      rmc_test::cromer_mann("29", "Cu"), rmc_test::cromer_mann("26", "Fe"), rmc_test::cromer_mann("13", "Al")};
  std::vector<std::pair<double, double>> r;
  const int hm = static_cast<int>(2.0 * std::max({cell.a, cell.b, cell.c}) / lambda) + 2;
  for (int h = -hm; h <= hm; ++h)
    for (int k = -hm; k <= hm; ++k)
      for (int l = -hm; l <= hm; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        const double s = std::sqrt(cell.inv_d2(h, k, l)) / 2.0;  // sin(theta) / lambda
        if (lambda * s >= 1.0) continue;
        const double theta = std::asin(lambda * s), tth = 360.0 / kPi * theta;
        if (tth < lo || tth > hi) continue;
        double re = 0.0, im = 0.0;
        for (const PSite& st : cell.sites) {
          const double amp = ff[st.type - 1].f(4.0 * kPi * s) * std::exp(-8.0 * kPi * kPi * st.u * s * s);
          const double ph = 2.0 * kPi * (h * st.x + k * st.y + l * st.z);
          re += amp * std::cos(ph);
          im += amp * std::sin(ph);
        }
        const double c2 = std::cos(2.0 * theta);
        const double lp = (1.0 + c2 * c2) / (std::sin(theta) * std::sin(theta) * std::cos(theta));
        r.emplace_back(tth, (re * re + im * im) * lp);
      }
  return r;
}

// The pattern at the points q.
std::vector<double> two_phase_pattern(const std::vector<PCell>& cells, double lambda, const std::vector<double>& q) {
  const double lm = mean_line(lambda), sigma = kFwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
  double total = 0.0;
  std::vector<double> share;
  for (const PCell& c : cells) {
    share.push_back(c.x * c.volume() / static_cast<double>(c.sites.size()));
    total += share.back();
  }
  std::vector<double> y(q.size(), 0.0);
  const double lo = 360.0 / kPi * std::asin(q.front() * lm / (4.0 * kPi)) - 3.0,
               hi = 360.0 / kPi * std::asin(q.back() * lm / (4.0 * kPi)) + 3.0;
  for (std::size_t p = 0; p < cells.size(); ++p) {
    const double w = share[p] / total / (cells[p].volume() * cells[p].volume());
    for (const Line& line : lines_of(lambda))
      for (const auto& [at, in] : reflections(cells[p], line.lambda, lo, hi))
        for (std::size_t i = 0; i < q.size(); ++i) {
          const double dt = 360.0 / kPi * std::asin(q[i] * lm / (4.0 * kPi)) - at;
          y[i] += w * line.weight * in * std::exp(-dt * dt / (2.0 * sigma * sigma)) / (sigma * std::sqrt(2.0 * kPi));
        }
  }
  for (double& v : y) v = kScale * v + kBackground;
  return y;
}

// The q of 2-theta 35 to 95 degrees in steps of 0.05 at the mean wavelength.
std::vector<double> two_phase_grid(double lambda) {
  std::vector<double> q;
  for (int i = 0; i <= 1200; ++i)
    q.push_back(4.0 * kPi * std::sin(kPi * (35.0 + 0.05 * i) / 360.0) / mean_line(lambda));
  return q;
}

// rmc.par, rmc.aff.1, the pattern two.xrd of the true cells and rie.par starting from
// the cells and fractions given; the scale, the fraction of phase 2 and every cell edge
// refined (copper's b and c follow its a).
struct TwoPhaseRun {
  double lambda = 1.5405929;
  int coupling = 0, ncyc = 0, ncycr = 0, nout = 1;
  std::string window = "1 100 1";
  void write(const std::vector<PCell>& start, double scale) const {
    const std::vector<std::string> par = {"two phases, P1 Rietveld",
                                          "2 1 0 2 0",
                                          "0",
                                          "1 x r " + std::to_string(coupling),
                                          "g",
                                          "3.615 3.02",
                                          "3.615 3.23",
                                          "3.615 3.14",
                                          "4 4",
                                          "4 4",
                                          "4 4",
                                          "90 90",
                                          "90 100",
                                          "90 90",
                                          "0.3 0.7",
                                          "3",
                                          "0.05",
                                          "5.0 5.0",
                                          "2.0 2.3 2.0 2.3",
                                          "0.0 0.0",
                                          "F",
                                          std::to_string(ncyc),
                                          std::to_string(nout)};
    std::ostringstream l;
    l.precision(9);
    l << lambda;
    std::vector<std::string> all = par;
    for (const std::string& s : {l.str(), std::string("-1"), std::string("0 1 2 0 two.xrd")}) all.push_back(s);
    rmc_test::write_par(all);
    write_file("rmc.aff.1", rmc_test::cromer_mann("29", "Cu").record() + rmc_test::cromer_mann("26", "Fe").record() +
                                rmc_test::cromer_mann("13", "Al").record());
    const auto q = two_phase_grid(lambda);
    const auto y = two_phase_pattern(two_phases(), lambda, q);
    std::string data;
    char row[96];
    for (std::size_t i = 0; i < q.size(); ++i) {
      std::snprintf(row, sizeof row, "%.8f %.8e\n", q[i], y[i]);
      data += row;
    }
    write_file("two.xrd", data);
    std::ostringstream r;
    r.precision(9);
    r << ncycr << " ngmcyc\n"
      << window << " ncycs, ncyce, ncycex\n20 gnadjst\n0.3 gacrtio\n0.05 gadjst\n1.0 atmov\n# two phases\n";
    int k = 0;
    auto row_of = [&](double v, double lo, double hi, double step, int corr, const char* name) {
      r << ++k << ' ' << v << ' ' << lo << ' ' << hi << ' ' << step << ' ' << corr << " 1.0 0.0 " << name << '\n';
    };
    row_of(scale, 1, 1000, 0.5, 0, "intensity_scale");
    for (const char* n : {"offset", "sample", "transparency", "u_cagliotti", "v_cagliotti"}) row_of(0, -1, 1, 0, 0, n);
    row_of(kFwhm * kFwhm, 0, 1, 0, 0, "w_cagliotti");
    row_of(kBackground, 0, 100, 0, 0, "backgr0");
    for (int j = 1; j <= 11; ++j) row_of(0, -1, 1, 0, 0, "backgr");
    row_of(30, 5, 180, 0, 0, "backgrpos");
    for (std::size_t p = 0; p < start.size(); ++p) {
      const PCell& c = start[p];
      const int a_row = k + 4;
      row_of(c.x, 0.01, 10, p == 0 ? 0.0 : 0.01, 0, "phasefraction");
      row_of(1e7, 1, 1e8, 0, 0, "columnlength(A)");
      row_of(1e-6, 1e-7, 1, 0, 0, "microstrain");
      row_of(c.a, 2, 10, 0.001, 0, "alatt(A)");
      row_of(c.b, 2, 10, p == 0 ? 0.0 : 0.001, p == 0 ? a_row : 0, "blatt(A)");
      row_of(c.c, 2, 10, p == 0 ? 0.0 : 0.001, p == 0 ? a_row : 0, "clatt(A)");
      for (double v : {c.alpha, c.beta, c.gamma}) row_of(v, 60, 120, 0, 0, "angle");
      row_of(static_cast<double>(c.sites.size()), 0, 0, 0, 0, "nsit");
      for (const PSite& s : c.sites) {
        row_of(s.type, 0, 0, 0, 0, "atomtype");
        row_of(1.0, 0, 1, 0, 0, "occ");
        for (double v : {s.x, s.y, s.z}) row_of(v, 0, 1, 0, 0, "xyz");
        row_of(s.u, 0, 1, 0, 0, "umsq");
      }
    }
    write_file("rie.par", r.str());
  }
};

// Rows of rie.par / rie.fit: phase 1's fraction and a, phase 2's fraction and a, b, c.
constexpr int kFrac1 = 21, kA1 = 24, kFrac2 = 21 + 10 + 6 * 4, kA2 = kFrac2 + 3;

// The tokens of the last log line that starts with the label.
std::vector<std::string> last_log_line(const std::string& label) {
  std::vector<std::string> t;
  for (const auto& line : read_lines("rmc.log"))
    if (line.rfind(" " + label, 0) == 0) t = rmc_test::tokens(line);
  return t;
}

// With the true parameters the model is the pattern computed here, through both source
// lines of an anode: each phase weighed by its volume share. Each phase writes its
// reflection list with its log lines, the list at the Bragg angles of its own cell; the
// table's angles are those of the mean wavelength.
TEST(PlovenRietveld, TwoPhasePatternIsTheSumOfItsPhasesByVolume) {
  for (double lambda : {1.5405929, -1.54}) {
    SCOPED_TRACE(lambda);
    testing_support::TempDir dir;
    TwoPhaseRun t;
    t.lambda = lambda;
    t.write(two_phases(), kScale);
    auto run = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    const auto q = two_phase_grid(lambda);
    const auto rows = table("rmc.rie.ini.1");
    ASSERT_EQ(rows.size(), q.size());
    const double lm = mean_line(lambda);
    double misfit = 0.0, sum = 0.0;
    for (std::size_t i = 0; i < q.size(); ++i) {
      EXPECT_NEAR(rows[i][1], 360.0 / kPi * std::asin(q[i] * lm / (4.0 * kPi)), 2e-4) << "q " << q[i];
      misfit += std::fabs(rows[i][3] - rows[i][2]);
      sum += std::fabs(rows[i][2]);
    }
    EXPECT_LT(100.0 * misfit / sum, 0.05) << "R %";
    // Copper's (111) peak lies at its K-alpha-1 angle, or between the two lines.
    const double k1 = 360.0 / kPi * std::asin(lines_of(lambda)[0].lambda * std::sqrt(3.0) / (2.0 * 3.615));
    double best = -1.0, at = 0.0;
    for (const auto& r : rows)
      if (std::fabs(r[1] - k1) < 0.5 && r[3] > best) best = r[3], at = r[1];
    EXPECT_GE(at, k1 - 0.026);  // half a step of the grid
    EXPECT_LE(at, lambda > 0 ? k1 + 0.026 : 360.0 / kPi * std::asin(1.5444274 * std::sqrt(3.0) / (2.0 * 3.615)));

    const std::string log = read_file("rmc.log");
    int volumes = 0, lists = 0;
    for (const auto& line : read_lines("rmc.log")) {
      volumes += line.rfind(" LATDIS: unit cell volume: ", 0) == 0;
      lists += line.rfind(" SDIFF: number of reflections: ", 0) == 0;
    }
    EXPECT_EQ(volumes, 2);
    EXPECT_EQ(lists, 2);
    const auto cells = two_phases();
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(p + 1);
      const auto list = read_lines("latdis.dat." + std::to_string(p + 1) + ".1");
      ASSERT_GT(list.size(), 2u);
      // The first reflection of the list: the lowest Bragg angle of the cell in the window.
      const double l1 = lines_of(lambda)[0].lambda;
      const double lo = 360.0 / kPi * std::asin(q.front() * l1 / (4.0 * kPi)) - 2.0;
      double lowest = 180.0;
      for (const auto& [at_, in] : reflections(cells[p], l1, lo, 180.0)) lowest = std::min(lowest, at_);
      EXPECT_NEAR(std::stod(rmc_test::tokens(list[1]).at(1)), lowest, 2e-3);
    }
  }
}

// From cells 0.2 % off and the second fraction at 0.5, the fit finds both cells, the
// scale and the fractions of the pattern; it ends on its lowest chi-square, and rie.fit
// copied to rie.par starts the next run at that chi-square.
TEST(PlovenRietveld, TwoPhaseFitRecoversBothCellsAndTheFractionsAndRestartsWhereItEnded) {
  testing_support::TempDir dir;
  TwoPhaseRun t;
  t.ncycr = 300;
  auto start = two_phases();
  start[0].a = start[0].b = start[0].c = 3.607;
  start[1].a = 3.026, start[1].b = 3.225, start[1].c = 3.146;
  start[1].x = 0.5;
  t.write(start, 90.0);
  auto run = run_program(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  const auto truth = two_phases();
  EXPECT_NEAR(fitted(1), kScale, 0.5);
  EXPECT_NEAR(fitted(kA1), truth[0].a, 3e-4);
  EXPECT_NEAR(fitted(kA2), truth[1].a, 3e-4);
  EXPECT_NEAR(fitted(kA2 + 1), truth[1].b, 3e-4);
  EXPECT_NEAR(fitted(kA2 + 2), truth[1].c, 3e-4);
  // The fractions are molar fractions as rie.par gave them: the fixed one as read, the
  // refined one at the pattern's (only their ratio counts).
  EXPECT_EQ(static_cast<float>(fitted(kFrac1)), 0.3f);
  EXPECT_NEAR(fitted(kFrac2) / (fitted(kFrac1) + fitted(kFrac2)), 0.7, 0.005);
  bool fixed_listed = false;
  for (const auto& line : read_lines("rie.res")) {
    const auto tk = rmc_test::tokens(line);
    if (tk.size() == 4 && tk[0] == std::to_string(kFrac1)) {
      fixed_listed = true;
      EXPECT_EQ(tk[1], "0.300000");
      EXPECT_EQ(tk[2], "fixed");
    }
  }
  EXPECT_TRUE(fixed_listed);
  EXPECT_LT(std::stod(rmc_test::tokens(read_lines("rie.res").at(5)).back()), 0.2);

  // The final chi-square is the lowest of the cycle log.
  const std::string final_chi = last_log_line("final chi-squared ").back();
  double lowest = 1e300;
  for (const auto& row : table("rie.cyc")) lowest = std::min(lowest, row.at(3));
  EXPECT_EQ(std::stod(final_chi), lowest);

  // The next run, of one fitter cycle.
  std::string fit = read_file("rie.fit");
  fit.replace(0, fit.find('\n'), " 1 ngmcyc");
  write_file("rie.par", fit);
  auto again = run_program(PLOVEN_BIN, "");
  ASSERT_EQ(again.status, 0) << again.screen;
  EXPECT_EQ(last_log_line("initial chisq of diffr. data set ").back(), final_chi);
  EXPECT_EQ(rmc_test::tokens(read_lines("rie.cyc").at(1)).at(3), final_chi);
}

// With coupling 1 every Rietveld block starts where the one before ended: the R value of
// the second block's start (row 0 of its cycle log) is the first block's, as the progress
// table shows it after cycle 1.
TEST(PlovenRietveld, CoupledTwoPhaseBlocksStartWhereTheLastEnded) {
  testing_support::TempDir dir;
  TwoPhaseRun t;
  t.coupling = 1;
  t.ncyc = 2;
  t.ncycr = 20;
  t.window = "1 2 1";
  auto start = two_phases();
  start[1].x = 0.5;
  start[1].a = 3.026;
  t.write(start, 90.0);
  auto run = run_program(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  const auto rows = table("rmc.cyc");
  ASSERT_EQ(rows.size(), 3u);
  const double second_start = table("rie.cyc").at(0).back();
  EXPECT_EQ(second_start, rows[1][3]);
  EXPECT_LT(rows[1][3], 0.5 * rows[0][3]);  // the first block did refine
}

}  // namespace

// PLOVEN in the Rietveld mode: the fcc copper box of fixture F3 with one X-ray pattern,
// run as a program in a fresh directory. The pattern is the model of the fixture's own
// rie.par, so a refinement from changed parameters must find them again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "rmc/f1.h"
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
  EXPECT_TRUE(in_order(log, {" INRIET replaces partially input from rmc.par and rmc.ucc", "generated ",
                             "DIFFRAC: diffraction data set ", "wavelength used for K-alpha-1 and K-alpha-2: ",
                             "LATDIS: unit cell volume: ", "initial chisq of diffr. data set ",
                             " PLOVEN END (initialization only)"}));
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
  EXPECT_TRUE(in_order(read_file("rmc.log"),
                       {"initial chisq of diffr. data set ", " chisq of diffr. data set ", " cycles", "R[%]( ",
                        "result of P1 Rietveld refinement", "refined parameters", "correlated parameters",
                        "fixed parameters", "final metric matrix of phase ", "final unit cell volume for phase ",
                        "output fit parameters to rie.fit", "Total chi-squared ", "Scattering / Diffraction ",
                        "final chi-squared ", "final R [%]: ", "STOP AFTER "}));
  auto refined = log_line("chisq of diffr. data set ");
  ASSERT_GE(refined.size(), 3u);
  EXPECT_EQ(refined[refined.size() - 2], "3");
  EXPECT_EQ(log_line("minimum: ").back(), "0.100000E+36");
  EXPECT_EQ(log_line("final:   ").back(), "0.00000");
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

TEST(PlovenRietveld, RefinementRecoversScaleAndBackground) {
  testing_support::TempDir dir;
  F3 f;
  f.rie.at(0) = " 300 ngmcyc";
  f.fix_set();
  f.row(1, 1, "80"), f.row(1, 4, "0.5");    // intensity_scale, made with 100
  f.row(8, 1, "13"), f.row(8, 4, "0.05");   // backgr0, made with 10
  auto run = f.run();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(fitted(1), 100.0, 1.0);
  EXPECT_NEAR(fitted(8), 10.0, 0.5);
  const double r0 = std::stod(log_line("initial R[%]( ").back());
  const double r1 = std::stod(rmc_test::tokens(read_lines("rie.res").at(5)).back());
  EXPECT_GT(r0, 10.0);
  EXPECT_LT(r1, 0.5);
}

// The refinement of a cell started 0.015 A too small, in cycle 2 of a window 1 to 4 with
// interval 2; coupling 0 leaves the box alone, 1 and 2 move it onto the refined cell.
TEST(PlovenRietveld, CoupledRunMovesTheBoxToTheRefinedCell) {
  for (int coupling : {0, 1, 2}) {
    SCOPED_TRACE(coupling);
    testing_support::TempDir dir;
    F3 f;
    f.rie.at(0) = " 100 ngmcyc";
    f.rie.at(1) = " 1 4 2 ncycs, ncyce, ncycex";
    f.fix_set();
    f.row(24, 1, "3.6"), f.row(24, 4, "0.002");
    for (int j : {25, 26}) f.row(j, 1, "3.6"), f.row(j, 5, "24"), f.row(j, 6, "1");
    f.par.at(kSets) = "1 x r " + std::to_string(coupling);
    f.par.at(kDrmax) = "0.001";
    f.par.at(kNcyc) = "3";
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

TEST(PlovenRietveld, TwoRunsAreByteIdentical) {
  std::vector<std::string> files{"rmc.coo.1", "rmc.cyc", "rmc.pdf", "rmc.rie.1", "rie.fit", "rie.res",
                                 "rmc.ucc.fit.1", "rie.cyc"};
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
      {"no rie.par", [](F3& f) { f.with_rie = false; }, "SIZERIE: open file error            2 rie.par", 0},
      {"correlation index beyond the table", rows({{2, 5, "99"}}), "INRIET: input error, parameter", 0},
      {"correlated with itself", rows({{8, 5, "8"}}), "INRIET: input error, parameter", 0},
      {"row out of sequence", rows({{3, 0, "9"}}), "parameter index inconsistent: ", 0},
      {"q beyond the 2theta range",
       [](F3& f) {
         // 8.5 1/A has no angle at 1.54 A.
         f.par.back() = "1 1 4 0 bad.xrd";
         testing_support::copy_in("tests/rmc/fixtures/f3/cu.xrd", "bad.xrd");
         write_file("bad.xrd", read_file("bad.xrd") + "  8.50000  100.  100.  100.  0.  0.  10.\n");
       },
       "q beyond the 2theta range", 1},
      {"a name in an open quote", rows({{3, 8, "'sample"}}), "INRIET: input error in parameter row           3", 0},
      {"a NaN value", rows({{20, 1, "nan"}}), "INRIET: input error in parameter row          20", 0},
      {"an infinite offset", rows({{25, 7, "inf"}}), "INRIET: input error in parameter row          25", 0},
      {"site type 1e10", rows({{31, 1, "1e10"}}), "INRIET: input error, atom type", 0},
      {"an angle of 0", rows({{27, 1, "0"}}), "INRIET: input error, cell of phase           1:", 0},
      {"a cell of 1e6 A", rows({{24, 1, "1e6"}, {24, 3, "1e7"}}), "WARNING: # of Bragg reflections exceeds storage", 1},
      {"a c axis of 2147483647 A", rows({{26, 1, "2147483647"}, {26, 3, "1e10"}}),
       "WARNING: # of Bragg reflections exceeds storage", 1},
      // 3.5e38 is beyond the 4-byte reals; 1e38 times a gives an infinite b at the first
      // trial of a.
      {"a correlation factor of 3.5e38", rows({{25, 5, "24"}, {25, 6, "3.5e38"}}),
       "INRIET: input error in parameter row          25", 0},
      {"a correlation factor of 1e38",
       [](F3& f) {
         f.rie.at(0) = " 3 ngmcyc";
         f.row(24, 4, "0.002"), f.row(25, 5, "24"), f.row(25, 6, "1e38");
       },
       "LATDIS: no reflection list for wavelength", 2},
      {"wavelength 0", [](F3& f) { f.par.at(kLambda) = "0"; },
       "ERROR: wavelength    0.00000     of diffraction data set           1 gives no reflection list", 0},
      {"wavelength -1.5", [](F3& f) { f.par.at(kLambda) = "-1.5"; },
       "of diffraction data set           1 names no X-ray anode (no K-alpha-1 line within 0.01 A)", 0},
      {"4097 points", [](F3& f) { f.pattern = long_pattern(4097); },
       "ERROR: diffraction data set           1 holds        4097 points: the Rietveld model takes at most        4096",
       0},
      {"form factors in an open quote", [&](F3&) { write_file("rmc.aff.1", "'" + aff); },
       "INAFF: input error in type           1 of rmc.aff.1", 0},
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
    EXPECT_EQ(fs::exists("rmc.pdf.ini"), c.stage >= 1);
    EXPECT_EQ(fs::exists("rmc.rie.ini.1"), c.stage >= 2);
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

// Rows that follow the scale with factor 0 become 0 at the first refinement: a box
// regenerated from occupancies 0 has no atom, and phase fractions 0 have no total to
// normalise by. The run stops rather than go on with NaN densities, fractions and R.
TEST(PlovenRietveld, CellRefinedToNothingStops) {
  struct Case {
    const char* what;
    std::vector<int> rows;
    const char* message;
  };
  for (const Case& c : {Case{"occupancies", {32, 38, 44, 50}, "ERROR: no atoms found"},
                        Case{"phase fraction", {21}, "ERROR: phase fractions of the refined cells sum to 0"}}) {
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

TEST(PlovenRietveld, ResultFilesThatCannotBeOpenedAreLoggedAndTheRunEnds) {
  testing_support::TempDir dir;
  fs::create_directory("rie.res");
  fs::create_directory("rmc.ucc.fit.1");
  auto run = F3().run();
  EXPECT_EQ(run.status, 0) << run.screen;
  const std::string log = read_file("rmc.log");
  EXPECT_TRUE(in_order(log, {" rie.res: open file error", " rmc.ucc.fit.1: open file error",
                             "final unit cell volume for phase ", " STOP AFTER "}));
  EXPECT_TRUE(fs::exists("rie.fit"));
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
}

}  // namespace

// The worked powder refinement of docs/ploven-powder.md: examples/ploven/powder/refine.sh
// run on the built programs reaches the fit the page quotes, and that fit finds the
// values the pattern was made with; a pattern of more than 4096 points binned as the page
// says gives a true chi-square; the page's form-factor line writes rmc.aff.N.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rmc/calc/curvature.h"
#include "rmc/calc/rietveld_errors.h"
#include "rmc/cromer_mann.h"
#include "rmc/f1.h"
#include "support/bounded_search.h"
#include "support/e2e.h"
#include "support/faults.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::read_lines;

// Value of parameter row j of a rie.par-layout file.
double row_value(const std::string& file, int j) {
  return std::stod(rmc_test::tokens(read_lines(file).at(6 + j)).at(1));
}

// Value of parameter row j of rie.par-layout text.
double row_value_text(const std::string& text, int j) {
  std::istringstream in(text);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n)
    if (n >= 7 && rmc_test::tokens(line).at(0) == std::to_string(j)) return std::stod(rmc_test::tokens(line).at(1));
  return -1.0;
}

// The chi-square of a Rietveld table, from its residual and error columns.
double table_chisq(const std::string& file, int& points) {
  double chi2 = 0.0;
  points = 0;
  for (const auto& line : read_lines(file)) {
    if (line[0] == '#') continue;
    const auto t = rmc_test::tokens(line);
    const double d = std::stod(t.at(5)) / std::stod(t.at(6));
    chi2 += d * d;
    ++points;
  }
  return chi2;
}

// printf's text of one number, as the page gives its figures.
std::string printed(const char* format, double v) {
  char s[64];
  std::snprintf(s, sizeof s, format, v);
  return s;
}

// v to three digits as the page writes a small figure, the exponent without its zeros:
// 4.61e-5.
std::string page_e(double v) {
  const std::string s = printed("%.2e", v);
  const std::size_t e = s.find('e');
  const std::size_t digits = s.find_first_not_of("+-0", e + 1);
  return s.substr(0, e + 1) + (s[e + 1] == '-' ? "-" : "") + (digits == std::string::npos ? "0" : s.substr(digits));
}

// Whether the page's prose says text, however its lines break there.
bool on_page(const std::string& text) {
  static const std::string prose = [] {
    std::string s;
    for (const char c : read_file(testing_support::source_file("docs/ploven-powder.md")))
      if (c != ' ' && c != '\n')
        s += c;
      else if (s.empty() || s.back() != ' ')
        s += ' ';
    return s;
  }();
  return prose.find(text) != std::string::npos;
}

TEST(PlovenPowder, PatternsAreWhatTheirScriptMakes) {
  testing_support::TempDir dir;
  const std::string here = testing_support::source_file("examples/ploven/powder");
  ASSERT_EQ(std::system(("awk -f " + here + "/make-pattern.awk > made.xy").c_str()), 0);
  EXPECT_TRUE(read_file("made.xy") == read_file(here + "/nacl.xy"));
  ASSERT_EQ(std::system(("awk -v step=0.01 -v time=0.25 -f " + here + "/make-pattern.awk > fine.xy").c_str()), 0);
  EXPECT_TRUE(read_file("fine.xy") == read_file(here + "/nacl-fine.xy"));
  EXPECT_EQ(read_lines("fine.xy").size(), 8003u);
}

TEST(PlovenPowder, WorkedRefinementReachesTheFitTheDocsQuote) {
  // 1100 fitter cycles over 2001 points: the test command runs it on the normal build.
  if (testing_support::sanitized_programs()) GTEST_SKIP() << "a long run under the sanitizers";
  testing_support::TempDir dir;
  const std::string build = fs::path(PLOVEN_BIN).parent_path().string();
  const std::string script = testing_support::source_file("examples/ploven/powder/refine.sh");
  ASSERT_EQ(std::system(("sh " + script + " " + build + " work > refine.out 2>&1").c_str()), 0)
      << read_file("refine.out");

  const std::string docs = read_file(testing_support::source_file("docs/ploven-powder.md"));
  int steps = 0, refined = 0, fine = 0, passes = 0;
  // errors.sh's rows of the final fit: value, error, scaled error, error with the others
  // held, corrected error.
  std::map<int, std::vector<double>> errors;
  for (const auto& line : read_lines("refine.out")) {
    const bool step = line.rfind("step ", 0) == 0, row = line.rfind("refined: ", 0) == 0;
    const bool binned = line.rfind("fine: ", 0) == 0 || line.rfind("rebin: ", 0) == 0;
    const bool error = line.rfind("errors: ", 0) == 0, pass = line.rfind("loop: ", 0) == 0;
    if (!step && !row && !binned && !error && !pass && line.rfind("estimate: ", 0) != 0) continue;
    steps += step, refined += row, fine += binned, passes += pass;
    EXPECT_NE(docs.find("\n" + line + "\n"), std::string::npos) << "not in the docs: " << line;
    const auto t = rmc_test::tokens(line);
    if (error && t.size() == 9 && std::isdigit(static_cast<unsigned char>(t[1][0])))
      errors[std::stoi(t[1])] = {std::stod(t[3]), std::stod(t[4]), std::stod(t[5]), std::stod(t[7]), std::stod(t[6])};
  }
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(refined, 14);
  EXPECT_EQ(fine, 2);
  EXPECT_EQ(passes, 3);
  // At the minimum the refined rows hold make-pattern.awk's values within twice their
  // corrected errors, never below the scaled ones: a, the zero shift, u of Na and of Cl.
  const std::pair<int, double> made[] = {{24, 5.6402}, {2, 0.035}, {36, 0.020}, {60, 0.015}};
  for (const auto& [index, value] : made) {
    ASSERT_EQ(errors.count(index), 1u) << index;
    EXPECT_GE(errors[index][4], errors[index][2]) << index;
    EXPECT_NEAR(errors[index][0], value, 2 * errors[index][4]) << index;
  }
  // The cell's error with the others held is the step that raises PLOVEN's own
  // chi-square (the table's sum) by 1 on each side: 2 together.
  auto cell_at = [&](double a) {
    auto rows = read_lines("work/rie.par.8");
    rows.at(0) = "0 ngmcyc";
    for (std::size_t i = 7; i < rows.size(); ++i) {
      auto t = rmc_test::tokens(rows[i]);
      if (t.empty() || (t[0] != "24" && t[0] != "25" && t[0] != "26")) continue;
      char v[32];
      std::snprintf(v, sizeof v, "%.9g", a);
      t[1] = v;
      rows[i].clear();
      for (const auto& w : t) rows[i] += w + " ";
    }
    std::string text;
    for (const auto& r : rows) text += r + "\n";
    testing_support::write_file("rie.par", text);
    EXPECT_EQ(std::system((std::string(PLOVEN_BIN) + " > ploven.out").c_str()), 0);
    int n = 0;
    return table_chisq("rmc.rie.ini.1", n);
  };
  for (const char* f : {"rmc.par", "rmc.aff.1", "nacl.q"}) fs::copy_file(std::string("work/") + f, f);
  const double a = errors[24][0], held = errors[24][3];
  EXPECT_NEAR(cell_at(a + held) + cell_at(a - held) - 2 * cell_at(a), 2.0, 0.2);
  EXPECT_GT(errors[24][1], held);
  // profile.sh on the fit of step 8 prints what the docs quote: with the other rows at
  // their minimum the chi-square rises by 1 over the cell's error on either side.
  const std::string profile = testing_support::source_file("examples/ploven/powder/profile.sh");
  ASSERT_EQ(std::system(("sh " + profile + " " + build + " work 24 4.03e-5 > profile.out 2>&1").c_str()), 0)
      << read_file("profile.out");
  const auto profiled = read_lines("profile.out");
  ASSERT_EQ(profiled.size(), 3u) << read_file("profile.out");
  for (std::size_t i = 0; i < profiled.size(); ++i) {
    EXPECT_NE(docs.find("\n" + profiled[i] + "\n"), std::string::npos) << "not in the docs: " << profiled[i];
    if (i > 0) {
      EXPECT_NEAR(std::stod(rmc_test::tokens(profiled[i]).at(10)), 1.0, 0.1) << profiled[i];
    }
  }

  // make-pattern.awk's values near the fitter's end, short of the minimum: a, the zero
  // shift, u of Na and of Cl.
  const std::string fit = "work/rie.fit.5";
  EXPECT_NEAR(row_value(fit, 24), 5.6402, 5e-4);
  EXPECT_NEAR(row_value(fit, 2), 0.035, 5e-3);
  EXPECT_NEAR(row_value(fit, 36), 0.020, 1.5e-3);
  EXPECT_NEAR(row_value(fit, 60), 0.015, 1.5e-3);
  // The fitter's step multiplier (head line 6) grows over steps 1 to 5 until a trial of
  // step 5 moves the cell by hundreds of its errors.
  auto multiplier = [](const std::string& file) { return std::stod(rmc_test::tokens(read_lines(file).at(5)).at(0)); };
  const double cell_step = std::stod(rmc_test::tokens(read_lines("work/rie.par.5").at(6 + 24)).at(4));
  const double m_start = multiplier("work/rie.par.5"), m_end = multiplier("work/rie.fit.5");
  auto tens = [&](double m) { return printed("%.0f", 10 * std::round(cell_step * m / errors[24][1] / 10)); };
  for (const std::string& said :
       {"(" + printed("%.0f", multiplier("work/rie.par.1")) + " to " + printed("%.1f", m_end) +
            " over the worked case's steps 1 to 5)",
        "a trial moves a by up to " + printed("%.3f", cell_step * m_start) + " to " +
            printed("%.3f", cell_step * m_end) + " A, " + tens(m_start) + " to " + tens(m_end) + " times its error"})
    EXPECT_TRUE(on_page(said)) << "not in the docs: " << said;
  // A chi-square near the count of points: the model fits to about the noise.
  int points = 0;
  const double chi5 = table_chisq("work/rmc.rie.1.5", points);
  EXPECT_EQ(points, 2001);
  EXPECT_LT(chi5 / points, 1.4);
  // The bins of four points of a quarter of the time hold nacl.xy's counts: as counts
  // their chi-square is that of nacl.xy's fit, as means a quarter of it.
  const double chi6 = table_chisq("work/rmc.rie.1.6", points);
  EXPECT_EQ(points, 2000);
  EXPECT_GT(chi6 / points, 1.0);
  EXPECT_LT(chi6 / points, 1.4);
  const double chi7 = table_chisq("work/rmc.rie.1.7", points);
  EXPECT_EQ(points, 2000);
  EXPECT_NEAR(chi7, chi6 / 4.0, 0.01 * chi6);
  // Step 8 lower than step 5.
  const double chi8 = table_chisq("work/rmc.rie.1.8", points);
  EXPECT_EQ(points, 2001);
  EXPECT_LT(chi8, chi5 - 100);

  // The page's command that frees the rows of step 0 all at once, run where refine.sh ran
  // (it replaces rie.par there): the R, chi-square, cell and zero shift the page gives.
  const std::size_t block = docs.find("```sh\n", docs.find("In `refine.sh`'s working directory"));
  ASSERT_NE(block, std::string::npos);
  std::string freed = docs.substr(block + 6, docs.find("```", block + 6) - block - 6);
  const std::size_t top = freed.find("TOP/build");
  ASSERT_NE(top, std::string::npos) << freed;
  freed.replace(top, 9, build);
  testing_support::write_file("freed.sh", freed);
  ASSERT_EQ(std::system("cd work && sh ../freed.sh > ../freed.out 2>&1"), 0) << read_file("freed.out");
  double r = -1, chi = -1, a_freed = -1, shift = -1;
  for (const auto& line : read_lines("freed.out")) {
    const auto t = rmc_test::tokens(line);
    if (line.find("calculate chisq") != std::string::npos) chi = std::stod(t.back());
    if (line.find(" after ") != std::string::npos) r = std::stod(t.at(3));
    if (t.back() == "alatt(A)") a_freed = std::stod(t.at(1));
    if (t.back() == "offset") shift = std::stod(t.at(1));
  }
  const std::string said = "reach only R " + printed("%.2f", r) + " % and chi-square " + printed("%.0f", chi) +
                           ", with a = " + printed("%.5f", a_freed) + " A, " + printed("%.4f", 5.6402 - a_freed) +
                           " A short, and the zero shift " + printed("%.4f", shift) + " degrees";
  EXPECT_TRUE(on_page(said)) << "not in the docs: " << said << "\n" << read_file("freed.out");
}

// The counts expected of copper, computed here: Cu K-alpha-1 and -2 at the angles t0 +
// step i (count of them), Gaussian lines of full width `width` (degrees), kBackground
// counts a point. With shift, each family of reflections (one h^2 + k^2 + l^2) is spaced
// d (1 + shift(n)) where the cell gives d.
constexpr double kPi = 3.14159265358979323846;
constexpr double kCell = 3.615, kU = 0.006, kWidth = 0.25, kScale = 3.0, kBackground = 50.0;
constexpr int kFine = 16001, kBin = 4;

double fine_angle(int i) { return 30.0 + 0.005 * i; }

// |F|^2 of copper summed over the index triples of each h^2 + k^2 + l^2.
std::map<int, double> copper_families() {
  const auto cu = rmc_test::cromer_mann("29", "Cu");
  const double sites[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  std::map<int, double> f2;
  for (int h = -8; h <= 8; ++h)
    for (int k = -8; k <= 8; ++k)
      for (int l = -8; l <= 8; ++l) {
        const int n = h * h + k * k + l * l;
        if (n == 0) continue;
        const double s = std::sqrt(n) / (2.0 * kCell);  // sin(theta) / lambda
        const double amp = cu.f(4.0 * kPi * s) * std::exp(-8.0 * kPi * kPi * kU * s * s);
        double re = 0.0, im = 0.0;
        for (const auto& x : sites) {
          const double ph = 2.0 * kPi * (h * x[0] + k * x[1] + l * x[2]);
          re += amp * std::cos(ph), im += amp * std::sin(ph);
        }
        if (re * re + im * im > 1e-6) f2[n] += re * re + im * im;
      }
  return f2;
}

std::vector<double> copper_pattern(double t0, double step, int count, double width,
                                   const std::function<double(int)>& shift = {}) {
  static const std::map<int, double> f2 = copper_families();
  const double sigma = width / (2.0 * std::sqrt(2.0 * std::log(2.0))), volume = kCell * kCell * kCell;
  std::vector<double> y(static_cast<std::size_t>(count), 0.0);
  for (const auto& [lambda, weight] : {std::pair{1.5405929, 2.0 / 3.0}, std::pair{1.5444274, 1.0 / 3.0}})
    for (const auto& [n, f] : f2) {
      const double st = lambda * std::sqrt(n) / (2.0 * kCell * (shift ? 1.0 + shift(n) : 1.0));
      if (st >= 1.0) continue;
      const double theta = std::asin(st), at = 360.0 / kPi * theta, c2 = std::cos(2.0 * theta);
      const double lp = (1.0 + c2 * c2) / (std::sin(theta) * std::sin(theta) * std::cos(theta));
      for (int i = 0; i < count; ++i) {
        const double d = t0 + step * i - at;
        y[static_cast<std::size_t>(i)] += weight * f * lp / (volume * volume) *
                                          std::exp(-d * d / (2.0 * sigma * sigma)) / (sigma * std::sqrt(2.0 * kPi));
      }
    }
  for (double& v : y) v = kScale * v + kBackground;
  return y;
}

std::vector<double> copper_pattern() { return copper_pattern(30.0, 0.005, kFine, kWidth); }

// rie.par of that copper pattern: the scale and backgr0 as given, the scale, backgr0,
// backgr1 and w refined over ncycr fitter cycles.
std::string copper_rie(double scale, double background, int ncycr) {
  std::ostringstream r;
  r.precision(9);
  r << ncycr << " ngmcyc\n1 100 1 ncycs, ncyce, ncycex\n20 gnadjst\n0.3 gacrtio\n0.05 gadjst\n1.0 atmov\n# Cu\n";
  int k = 0;
  auto row = [&](double v, double lo, double hi, double step, const char* name) {
    r << ++k << ' ' << v << ' ' << lo << ' ' << hi << ' ' << step << " 0 1.0 0.0 " << name << '\n';
  };
  row(scale, 0.01, 1000, 0.01 * scale, "intensity_scale");
  for (const char* n : {"offset", "sample", "transparency", "u_cagliotti", "v_cagliotti"}) row(0, -1, 1, 0, n);
  row(kWidth * kWidth, 0, 1, 0.0005, "w_cagliotti");
  row(background, 0, 10000, 0.005 * background, "backgr0");
  row(0, -100, 100, 0.01 * background, "backgr1");
  for (int j = 2; j <= 11; ++j) row(0, -1, 1, 0, "backgr");
  row(70, 5, 180, 0, "backgrpos");
  row(1, 0.01, 1, 0, "phasefraction");
  row(1e7, 1, 1e8, 0, "columnlength(A)");
  row(1e-6, 1e-7, 1, 0, "microstrain");
  for (const char* n : {"alatt(A)", "blatt(A)", "clatt(A)"}) row(kCell, 2, 10, 0, n);
  for (const char* n : {"alpha(deg)", "beta(deg)", "gamma(deg)"}) row(90, 60, 120, 0, n);
  row(4, 0, 0, 0, "nsit");
  for (const auto& x : {std::vector<double>{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}}) {
    row(1, 0, 0, 0, "atomtype");
    row(1, 0, 1, 0, "occ");
    for (double v : x) row(v, 0, 1, 0, "xyz");
    row(kU, 0, 1, 0, "umsq");
  }
  return r.str();
}

// The chi-square PLOVEN reports for the set, the initial one or the one after the fit.
double reported_chisq(const std::string& screen, const std::string& label) {
  std::istringstream in(screen);
  double v = -1.0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(" " + label, 0) == 0) v = std::stod(rmc_test::tokens(line).back());
  return v;
}

// rmc.par of one copper set read from file (q, counts), the Cu tube, error mode -1, 0
// RMC cycles; and its form factors.
void write_copper_par(const std::string& file) {
  rmc_test::write_par({"Cu, Poisson counts",
                       "1 1 0",
                       "0",
                       "1 x r 1",
                       "g",
                       "3.615",
                       "3.615",
                       "3.615",
                       "4",
                       "4",
                       "4",
                       "90",
                       "90",
                       "90",
                       "1",
                       "1",
                       "0.05",
                       "6.0 6.0",
                       "2.0",
                       "0.1",
                       "F",
                       "0",
                       "1",
                       "-1.54",
                       "-1",
                       "0 1 2 0 " + file});
  testing_support::write_file("rmc.aff.1", rmc_test::cromer_mann("29", "Cu").record());
}

// The page's route for a pattern beyond 4096 points: rebin by 4 with its reb.par, the
// bin means times 4 in q, error mode -1. For counting noise alone the chi-square PLOVEN
// reports, before and after a refinement from the exact parameters, is the number of
// points (its spread is sqrt(2 N), 2 %); the means give a quarter of it.
TEST(PlovenPowder, CountsBinnedAsTheDocsSayGiveATrueChiSquare) {
  testing_support::TempDir dir;
  const std::vector<double> mean = copper_pattern();
  std::mt19937_64 random(46);
  std::string data = "# Cu K-alpha, copper computed, Poisson counts\n# 2theta counts\n";
  char line[64];
  for (int i = 0; i < kFine; ++i) {
    std::poisson_distribution<long> counts(mean[static_cast<std::size_t>(i)]);
    std::snprintf(line, sizeof line, "%.3f %ld\n", fine_angle(i), counts(random));
    data += line;
  }
  testing_support::write_file("fine.xy", data);
  // xmin half a step below the first point, xmax the middle of the last whole bin.
  testing_support::write_file("reb.par", "fine.xy\n2 1 1 2\n180000 29.9975 109.9875 0.02\n");
  const auto binned = testing_support::run_program(REBIN_BIN, "");
  ASSERT_EQ(binned.status, 0) << binned.screen;
  EXPECT_NE(binned.screen.find(" points per bin            4 to            4\n"), std::string::npos) << binned.screen;
  const std::string to_q =
      "awk -v n=%d 'BEGIN { pi = atan2(0, -1) } { printf \"%%.6f %%.6f\\n\", 4 * pi * sin($1 * pi / "
      "360) / 1.5418711, n * $2 }' reb.dat > %s";
  for (const auto& [n, file] : {std::pair{kBin, "counts.q"}, std::pair{1, "means.q"}}) {
    char command[256];
    std::snprintf(command, sizeof command, to_q.c_str(), n, file);
    ASSERT_EQ(std::system(command), 0);
  }
  const int points = (kFine - 1) / kBin;
  ASSERT_EQ(read_lines("counts.q").size(), static_cast<std::size_t>(points));
  write_copper_par("counts.q");
  testing_support::write_file("rie.par", copper_rie(kBin * kScale, kBin * kBackground, 20));
  const auto fit = testing_support::run_program(PLOVEN_BIN, "");
  ASSERT_EQ(fit.status, 0) << fit.screen;
  for (const char* label : {"calculate initial chisq of diffr. data set", "calculate chisq of diffr. data set"}) {
    SCOPED_TRACE(label);
    const double chi2 = reported_chisq(fit.screen, label);
    EXPECT_NEAR(chi2, points, 0.1 * points);
  }

  auto par = read_lines("rmc.par");
  par.back() = "0 1 2 0 means.q";
  rmc_test::write_par(par);
  testing_support::write_file("rie.par", copper_rie(kScale, kBackground, 0));
  const auto means = testing_support::run_program(PLOVEN_BIN, "");
  ASSERT_EQ(means.status, 0) << means.screen;
  EXPECT_NEAR(reported_chisq(means.screen, "calculate initial chisq of diffr. data set"), points / 4.0,
              0.1 * points / 4.0);
}

// Counts drawn about the expected counts y at the angles t0 + step i, in q (the Cu tube's
// mean wavelength) as the data file of a set.
std::string counts_in_q(const std::vector<double>& y, double t0, double step, std::mt19937_64& random) {
  std::string data;
  char line[64];
  for (std::size_t i = 0; i < y.size(); ++i) {
    std::poisson_distribution<long> counts(y[i]);
    const double tth = t0 + step * static_cast<double>(i);
    std::snprintf(line, sizeof line, "%.6f %ld\n", 4.0 * kPi * std::sin(tth * kPi / 360.0) / 1.5418711, counts(random));
    data += line;
  }
  return data;
}

// rie.par text with item k of row j set to v (1 the value, 2 and 3 the limits, 4 the
// step, 5 the row it follows, 6 the factor).
std::string with_row(const std::string& rie, int j, int k, const std::string& v) {
  std::istringstream in(rie);
  std::string out;
  int n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    auto t = rmc_test::tokens(line);
    if (n >= 7 && !t.empty() && t[0] == std::to_string(j)) {
      t.at(static_cast<std::size_t>(k)) = v;
      line.clear();
      for (const auto& w : t) line += w + " ";
    }
    out += line + "\n";
  }
  return out;
}

// The copper rows that the tests below free: the scale, the zero shift, backgr0 and the
// cell (b and c following a); backgr1 fixed.
std::string copper_free_rows(double a) {
  std::string rie = copper_rie(kScale, kBackground, 0);
  rie = with_row(rie, 2, 4, "0.001");
  rie = with_row(rie, 9, 4, "0");
  for (int j = 24; j <= 26; ++j) rie = with_row(rie, j, 1, std::to_string(a));
  rie = with_row(rie, 24, 4, "0.0001");
  for (int j = 25; j <= 26; ++j) rie = with_row(with_row(rie, j, 5, "24"), j, 6, "1");
  return rie;
}

// errors.sh on the working directory: its lines, and the number before the last " lower"
// in its line that begins with label.
struct Errors {
  std::vector<std::string> lines;
  explicit Errors() {
    const std::string build = fs::path(PLOVEN_BIN).parent_path().string();
    const std::string script = testing_support::source_file("examples/ploven/powder/errors.sh");
    EXPECT_EQ(std::system(("sh " + script + " " + build + " . > errors.out 2>&1").c_str()), 0)
        << read_file("errors.out");
    lines = read_lines("errors.out");
  }
  explicit Errors(std::vector<std::string> kept) : lines(std::move(kept)) {}
  // A printout kept from an earlier run.
  explicit Errors(const std::string& out) {
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  // Its line that begins with label.
  std::string line(const std::string& label) const {
    for (const auto& l : lines)
      if (l.rfind(label, 0) == 0) return l;
    ADD_FAILURE() << "no line " << label;
    return {};
  }
  double lower(const std::string& label) const {
    for (const auto& l : lines)
      if (l.rfind(label, 0) == 0) {
        const auto t = rmc_test::tokens(l.substr(0, l.rfind(" lower")));
        return std::stod(t.back());
      }
    ADD_FAILURE() << "no line " << label;
    return 1e9;
  }
  bool has(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l == text; });
  }
  // A row of the table: value, error, scaled error, corrected error, others held, to the minimum.
  std::vector<double> row(int index) const {
    for (const auto& l : lines) {
      const auto t = rmc_test::tokens(l);
      if (t.size() == 8 && t[0] == std::to_string(index))
        return {std::stod(t[2]), std::stod(t[3]), std::stod(t[4]), std::stod(t[5]), std::stod(t[6]), std::stod(t[7])};
    }
    ADD_FAILURE() << "no row " << index;
    return std::vector<double>(6, 0.0);
  }
};

// PLOVEN's chi-square of a rie.par (evaluated, 0 fitter cycles), from its table.
double chisq_of(const std::string& rie) {
  std::string text = rie;
  text.replace(0, text.find('\n'), "0 ngmcyc");
  testing_support::write_file("rie.par", text);
  EXPECT_EQ(std::system((std::string(PLOVEN_BIN) + " > ploven.out").c_str()), 0);
  int n = 0;
  return table_chisq("rmc.rie.ini.1", n);
}

// The page's loop, loop.sh, on the working directory: its printout (a line a pass, then
// rieerr's lines of the last rie.par) in the lines of an Errors, in copies the rie.min it
// took and in first the first pass's printout. The loop ends with status (0 at the
// minimum).
Errors page_loop(int& copies, std::string* first = nullptr, int status = 0) {
  const std::string build = fs::path(PLOVEN_BIN).parent_path().string();
  if (first) {
    const Errors e;
    *first = read_file("errors.out");
  }
  const std::string script = testing_support::source_file("examples/ploven/powder/loop.sh");
  const int rc = std::system(("sh " + script + " " + build + " . > loop.out 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == status) << read_file("loop.out");
  const Errors e(read_file("loop.out"));
  copies = static_cast<int>(std::count_if(e.lines.begin(), e.lines.end(),
                                          [](const std::string& l) { return l.rfind("pass ", 0) == 0; })) -
           1;
  return e;
}

// loop.sh on a stand-in for rieerr that prints, pass by pass, rieerr's lines for a fall
// foretold and a fall of rie.min (below 0: none lower; boxes: steps within boxes tried),
// its verdict last, and writes rie.min as rie.par with "# pass N" added. The loop takes
// the verdict alone: where rieerr finds the minimum, a foretold fall just below 1 whose
// rounded figure reads 1.0 among them, it ends with status 0; with status 1 only where
// rieerr tried the steps within boxes and none lay lower.
struct StubPass {
  double foretold, lower;
  bool boxes = false;
};
std::string rieerr_printout(const StubPass& p) {
  const auto down = [](double v) { return printed("%.6f", std::floor(v * 1e6) / 1e6); };
  std::string out = "the minimum by this curvature: chi-square " + printed("%.1f", p.foretold) +
                    " lower, the rows moved by the last column\n";
  const std::string foretold = "the curvature foretells " + down(p.foretold) + " lower";
  if (p.lower >= 0)
    return out + "rie.min: chi-square 100.0, " + printed("%.1f", p.lower) +
           " lower than rie.par\nverdict: rie.min lies " + "lower: " + down(p.lower) + " lower, " + foretold + "\n";
  if (!p.boxes)
    return out +
           "rie.min: the moves raise the chi-square: rie.min is rie.par, 0.0 lower\nverdict: rie.par is at its "
           "minimum: "
           "no step lies lower, and " +
           foretold + ", less than 1\n";
  return out +
         "rie.min: the moves raise the chi-square, also with each row moved at most 0.0156 times its error with the "
         "others held: rie.min is rie.par, 0.0 lower\nverdict: rie.par is above its minimum: no step lies lower, also "
         "with each row moved at most 0.0156 times its error with the others held, while " +
         foretold + ", 1 or more\n";
}

TEST(PlovenPowder, TheLoopEndsByRieerrsVerdictAtAFallJustBelowAtAndAbove1) {
  struct Case {
    const char* what;
    std::vector<StubPass> passes;  // the last one again after them
    const char* fall;              // loop.sh's FALL, "" for its 1
    int status, copies;
    const char* says;  // the last pass's line
  } cases[] = {
      {"just below 1, no move lower",
       {{0.96, -1}},
       "",
       0,
       0,
       "pass 1: the curvature foretells 1.0 lower, rie.min lies 0.0 lower: rie.par is at its minimum"},
      {"just below 1, rie.min just below 1 lower",
       {{0.96, 0.95}},
       "",
       0,
       0,
       "pass 1: the curvature foretells 1.0 lower, rie.min lies 0.9 lower: rie.par is at its minimum"},
      {"at 1, rie.min lower",
       {{1.0, 0.2}, {0.01, 0.01}},
       "",
       0,
       1,
       "pass 2: the curvature foretells 0.0 lower, rie.min lies 0.0 lower: rie.par is at its minimum"},
      {"rie.min 1 lower",
       {{0.5, 1.0}, {0.01, -1}},
       "",
       0,
       1,
       "pass 2: the curvature foretells 0.0 lower, rie.min lies 0.0 lower: rie.par is at its minimum"},
      {"at 1, no step lower within the boxes",
       {{1.0, -1, true}},
       "",
       1,
       0,
       "pass 1: the curvature foretells 1.0 lower, rie.min lies 0.0 lower: no move lies lower, and rie.par is left "
       "above its minimum"},
      {"above 1, taken, then no step lower",
       {{1.04, 0.3}, {1.04, -1, true}},
       "",
       1,
       1,
       "pass 2: the curvature foretells 1.0 lower, rie.min lies 0.0 lower: no move lies lower, and rie.par is left "
       "above its minimum"},
      // To a fall of 0.05: each move that lies 0.05 or more lower is taken; below 1 no box
      // is tried, and no move lower is the minimum.
      {"to 0.05, below 1 no move lower",
       {{0.5, -1}},
       "0.05",
       0,
       0,
       "pass 1: the curvature foretells 0.5 lower, rie.min lies 0.0 lower: rie.par is at its minimum"},
      {"to 0.05, just below and at it",
       {{0.0499999, 0.05}, {0.0499999, 0.0499999}},
       "0.05",
       0,
       1,
       "pass 2: the curvature foretells 0.0 lower, rie.min lies 0.0 lower: rie.par is at its minimum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    const std::string stub = fs::absolute("stub").string();
    fs::create_directory(stub);
    for (std::size_t k = 0; k < c.passes.size(); ++k)
      testing_support::write_file(stub + "/pass." + std::to_string(k + 1), rieerr_printout(c.passes[k]));
    testing_support::write_file(stub + "/pass.last", rieerr_printout(c.passes.back()));
    testing_support::write_file(stub + "/rieerr",
                                "#!/bin/sh\nn=$(($(cat '" + stub + "/count' 2>/dev/null || echo 0) + 1))\necho $n > '" +
                                    stub + "/count'\nf='" + stub + "/pass.'$n\n[ -f \"$f\" ] || f='" + stub +
                                    "/pass.last'\ncat \"$f\"\n{ cat rie.par; echo \"# pass $n\"; } > rie.min\n");
    fs::permissions(stub + "/rieerr", fs::perms::owner_all);
    testing_support::write_file("rie.par", "the start\n");
    const std::string script = testing_support::source_file("examples/ploven/powder/loop.sh");
    const int rc = std::system(("sh " + script + " " + stub + " . " + c.fall + " > loop.out 2>&1").c_str());
    const std::string out = read_file("loop.out");
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == c.status) << out;
    EXPECT_NE(("\n" + out).find("\n" + std::string(c.says) + "\n"), std::string::npos) << out;
    EXPECT_EQ(read_lines("rie.par").size(), 1u + static_cast<std::size_t>(c.copies)) << out;
  }
  // A FALL that the verdict's 6 decimals cannot judge, and a rieerr without a verdict.
  testing_support::TempDir dir;
  const std::string stub = fs::absolute("stub").string();
  testing_support::write_file("rie.par", "the start\n");
  const std::string script = testing_support::source_file("examples/ploven/powder/loop.sh");
  const std::string build = fs::path(PLOVEN_BIN).parent_path().string();
  EXPECT_NE(std::system(("sh " + script + " " + build + " . 0.0000001 > loop.out 2>&1").c_str()), 0);
  EXPECT_EQ(read_file("loop.out"), "loop: FALL must be a number 0 or more, of at most 6 decimals: 0.0000001\n");
  fs::create_directory(stub);
  testing_support::write_file(stub + "/rieerr",
                              "#!/bin/sh\necho 'rie.min: chi-square 100.0, 5.0 lower than rie.par'\n");
  fs::permissions(stub + "/rieerr", fs::perms::owner_all);
  EXPECT_NE(std::system(("sh " + script + " " + stub + " . > loop.out 2>&1").c_str()), 0);
  EXPECT_EQ(read_lines("loop.out").at(0), "pass 1: rieerr gave no verdict");
  EXPECT_EQ(read_file("rie.par"), "the start\n");
}

// The lowest chi-square the test's own simplex search finds over the free rows of the
// working directory's rie.par within their limits, from where they stand: the chi-square
// is rieerr's (PLOVEN's model at the rows), the search nothing of rieerr's. at is the
// chi-square where they stand.
double searched_minimum(double tolerance, double* at_rows = nullptr) {
  std::ostringstream quiet;
  rmc::RunIO io{quiet, quiet};
  rmc::RietveldRefinement in;
  rmc::read_rietveld_refinement(io, in);
  rmc::RietveldCurvature rc(in.rie.setup, in.rie.table, in.rie.nrie, in.sets);
  const rmc::LeastSquares& ls = rc.problem();
  std::vector<double> at, lo, hi, size;
  for (std::size_t k = 0; k < ls.rows.size(); ++k) {
    const rmc::PassRow& r = ls.rows[k];
    at.push_back(r.value), lo.push_back(r.lo), hi.push_back(r.hi);
    // A first step of a tenth of the row's own step in rie.par.
    size.push_back(0.1 * in.rie.table.PMOV(rc.free_rows()[k]));
  }
  const auto chi = [&](const std::vector<double>& v) { return rmc::chi_square(ls, v); };
  if (at_rows) *at_rows = chi(at);
  return testing_support::bounded_search(chi, at, lo, hi, size, tolerance, 40000).f;
}

// A row whose minimum lies beyond its limit: the Gaussian width W of lines made 0.25
// degrees wide (W = 0.0625) limited to 0.05. rie.min holds it at the limit and takes the
// other rows to their minimum with it there: its chi-square lies below rie.par's, and a
// second pass finds W held by the data and the minimum less than 1 lower.
TEST(PlovenPowder, RieMinHoldsARowAtTheLimitItsMinimumLiesBeyond) {
  testing_support::TempDir dir;
  std::mt19937_64 random(56);
  testing_support::write_file("cu.q", counts_in_q(copper_pattern(40.0, 0.02, 3001, kWidth), 40.0, 0.02, random));
  write_copper_par("cu.q");
  std::string rie = copper_free_rows(kCell + 3e-5);
  rie = with_row(with_row(with_row(rie, 7, 1, "0.049"), 7, 3, "0.05"), 7, 4, "0.0005");
  rie = with_row(rie, 1, 1, std::to_string(1.01 * kScale));
  testing_support::write_file("rie.par", rie);
  const double start = chisq_of(rie);
  testing_support::write_file("rie.par", rie);

  const Errors first;
  EXPECT_TRUE(first.has("rows whose minimum lies beyond a limit, held at it in rie.min: 7")) << read_file("errors.out");
  const std::string min = read_file("rie.min");
  EXPECT_DOUBLE_EQ(row_value_text(min, 7), 0.05);
  const double moved = chisq_of(min);
  EXPECT_LT(moved, start - 100.0);
  EXPECT_NEAR(first.lower("rie.min: chi-square"), start - moved, 0.2);
  // The fall the curvature foretells is that of the moves made; the verdict gives it to
  // 6 decimals.
  EXPECT_NEAR(first.lower("the minimum by this curvature: chi-square"), start - moved, 0.05 * (start - moved));
  EXPECT_EQ(first.line("verdict: ").rfind("verdict: rie.min lies lower: ", 0), 0u);
  EXPECT_NEAR(first.lower("verdict: "), first.lower("the minimum by this curvature: chi-square"), 0.05);

  const std::string first_out = read_file("errors.out");
  testing_support::write_file("rie.par", min);
  const Errors second;
  SCOPED_TRACE(first_out + read_file("errors.out"));
  EXPECT_NE(read_file("errors.out").find("row   7 w_cagliotti"), std::string::npos);
  EXPECT_NE(read_file("errors.out").find("held by the data"), std::string::npos);
  EXPECT_LT(second.lower("the minimum by this curvature: chi-square"), 1.0);
  EXPECT_LT(second.lower("rie.min: chi-square"), 1.0);
  EXPECT_GE(second.lower("rie.min: chi-square"), 0.0);
  // Which the loop reads as the minimum: the curvature foretells less than 1 lower.
  EXPECT_LT(second.lower("verdict: "), 1.0);
  EXPECT_EQ(second.line("verdict: ").rfind("verdict: rie.par is above", 0), std::string::npos);
}

// The same with rieerr itself, on a chi-square that is a parabola: the copper pattern's
// scale alone free, the model linear in it, so that the fall the curvature foretells is
// the fall to the minimum. Put where that fall is 0.96, rie.min lies 0.96 lower, both
// "1.0" to one decimal: the loop ends at once, rie.par at its minimum within 1; at 1.04
// it takes rie.min and ends at the next pass.
TEST(PlovenPowder, ThePagesLoopJudgesAFallNear1ByRieerrsVerdict) {
  testing_support::TempDir dir;
  std::mt19937_64 random(71);
  testing_support::write_file("cu.q", counts_in_q(copper_pattern(40.0, 0.02, 3001, kWidth), 40.0, 0.02, random));
  write_copper_par("cu.q");
  std::string rie = copper_rie(kScale, kBackground, 0);
  for (int j : {7, 8, 9}) rie = with_row(rie, j, 4, "0");
  const double start = 1.01 * kScale;
  testing_support::write_file("rie.par", with_row(rie, 1, 1, printed("%.9g", start)));
  const Errors first;
  const double at = row_value_text(read_file("rie.min"), 1), foretold = first.lower("verdict: ");
  ASSERT_GT(foretold, 2.0) << read_file("errors.out");
  for (const auto& [fall, copies] : {std::pair{0.96, 0}, std::pair{1.04, 1}}) {
    SCOPED_TRACE(fall);
    const double scale = at + (start - at) * std::sqrt(fall / foretold);
    testing_support::write_file("rie.par", with_row(rie, 1, 1, printed("%.9g", scale)));
    int taken = -1;
    const Errors end = page_loop(taken);
    const std::string out = read_file("loop.out");
    EXPECT_EQ(taken, copies) << out;
    EXPECT_NE(out.find("pass 1: the curvature foretells 1.0 lower, rie.min lies 1.0 lower: "), std::string::npos)
        << out;
    EXPECT_LT(end.lower("verdict: "), 1.0) << out;
  }
}

// A row that starts at its limit with its minimum inside: the Gaussian width W of lines
// made 0.25 degrees wide (W = 0.0625) standing at its lower limit 0.04. The first pass
// lets it go (the chi-square falls inwards), and the page's loop ends where it ends from
// the values the pattern was made with: at the minimum within the limits.
TEST(PlovenPowder, ThePagesLoopEndsAtTheMinimumFromARowAtItsLimit) {
  testing_support::TempDir dir;
  std::mt19937_64 random(63);
  testing_support::write_file("cu.q", counts_in_q(copper_pattern(40.0, 0.02, 3001, kWidth), 40.0, 0.02, random));
  write_copper_par("cu.q");
  const std::string made = with_row(with_row(copper_free_rows(kCell), 7, 2, "0.04"), 7, 4, "0.0005");
  testing_support::write_file("rie.par", with_row(made, 7, 1, "0.04"));
  int moves = 0;
  std::string first;
  const Errors from_limit = page_loop(moves, &first);
  const std::string out = read_file("loop.out");
  SCOPED_TRACE(first + out);
  EXPECT_NE(first.find("row   7 w_cagliotti"), std::string::npos);
  EXPECT_NE(first.find("at its limit: the chi-square falls inwards"), std::string::npos);
  EXPECT_NE(first.find("let go, its minimum lies inside"), std::string::npos);
  const int moves_from_limit = moves;
  EXPECT_EQ(out.find("at its limit"), std::string::npos);
  EXPECT_LT(from_limit.lower("the minimum by this curvature: chi-square"), 1.0);
  const auto w = from_limit.row(7);
  const double chi_from_limit = chisq_of(read_file("rie.par"));

  testing_support::write_file("rie.par", made);
  const Errors from_made = page_loop(moves);
  const double chi_from_made = chisq_of(read_file("rie.par"));
  std::printf("from the limit: %d copies, chi-square %.2f, W %.5g +/- %.2g; from the values made: chi-square %.2f\n",
              moves_from_limit, chi_from_limit, w[0], w[1], chi_from_made);
  EXPECT_NEAR(chi_from_limit, chi_from_made, 1.0);
  EXPECT_NEAR(w[0], from_made.row(7)[0], w[1]);
  EXPECT_NEAR(w[0], kWidth * kWidth, 3 * w[1]);
}

// The worked case's fit of step 5 with its column length put at 2852 A: the curvature
// there sends w below its limit 0 and u and v many errors away, and moving every row
// along with w's share of its step left the others far short (the loop stopped where a
// row no longer changed the model). The loop ends at the lowest point the test's own
// search finds from where it ends.
TEST(PlovenPowder, ThePagesLoopEndsAtTheMinimumWhereARowsStepReachesItsLimit) {
  // Some 13 runs of rieerr and a search of a thousand models: the test command runs it on
  // the normal build.
  if (testing_support::sanitized_programs()) GTEST_SKIP() << "a long run under the sanitizers";
  testing_support::TempDir dir;
  for (const std::string f : {"rmc.par", "rmc.aff.1", "nacl.q"})
    testing_support::copy_in("examples/ploven/powder/" + f, f);
  std::string rie = with_row(read_file(testing_support::source_file("bench/nacl-step5.rie")), 22, 1, "2852");
  rie.replace(0, rie.find('\n'), "0 ngmcyc");
  testing_support::write_file("rie.par", rie);
  int moves = 0;
  std::string first;
  const Errors end = page_loop(moves, &first);
  SCOPED_TRACE(first + read_file("loop.out"));
  EXPECT_NE(first.find("\nrows whose minimum lies beyond a limit, held at it in rie.min: 7\n"), std::string::npos);
  EXPECT_NE(first.find(" lower than rie.par (the full moves lie higher: each row moved at most "), std::string::npos);
  EXPECT_LT(end.lower("the minimum by this curvature: chi-square"), 1.0);
  const double chisq = chisq_of(read_file("rie.par"));
  const double searched = searched_minimum(0.01);
  std::printf("%d copies: chi-square %.2f, the search from there %.2f\n", moves, chisq, searched);
  EXPECT_LE(chisq, searched + 1.0);
  // What the page says of this loop: the start, where the curvature sends the widths and
  // the column length, the first rie.min line, and the end.
  const Errors start(first);
  auto away = [&](int j) { return printed("%.0f", start.row(j)[5]); };
  for (const std::string& said :
       {"put at 2852 A (chi-square " + rmc_test::tokens(start.line("chi-square ")).at(1) + ")",
        "sends U, V and W some " + away(5) + ", " + away(6) + " and " + away(7) +
            " square degrees away and the column length by " + away(22) + " A",
        "(\"" + start.line("rie.min: ") + "\")",
        "after " + std::to_string(moves) + " copies the loop stops at " + printed("%.2f", chisq) + ",",
        "finds nothing lower than " + printed("%.2f", searched) + "."})
    EXPECT_TRUE(on_page(said)) << "not in the docs: " << said;
}

// nacl.q from the 2-theta pattern that pattern (a command) prints, in q as refine.sh
// converts nacl.xy: make-pattern.awk with options, or nacl.xy itself without.
void nacl_q(const std::string& options = "") {
  const std::string here = testing_support::source_file("examples/ploven/powder");
  const std::string pattern =
      options.empty() ? "cat " + here + "/nacl.xy" : "awk " + options + " -f " + here + "/make-pattern.awk";
  ASSERT_EQ(
      std::system((pattern +
                   " | awk 'BEGIN { pi = atan2(0, -1) } !/^#/ { printf \"%.6f %s\\n\", 4 * pi * sin($1 * pi / 360) / "
                   "1.5418711, $2 }' > nacl.q")
                      .c_str()),
      0);
}

// The worked case's files, nacl.q made from nacl.xy as refine.sh makes it, and step 5's
// fit as rie.par, evaluated only (0 ngmcyc).
std::string worked_case_at_step5() {
  for (const std::string f : {"rmc.par", "rmc.aff.1"}) testing_support::copy_in("examples/ploven/powder/" + f, f);
  nacl_q();
  std::string rie = read_file(testing_support::source_file("bench/nacl-step5.rie"));
  rie.replace(0, rie.find('\n'), "0 ngmcyc");
  return rie;
}

// The Gaussian width squared of the documented line shape, (U + 4 ln2 / pi e^2) tan^2 +
// V tan + W + 4 ln2 / pi s^2 / cos^2 with e = 180 / pi microstrain and s = 180 / pi lambda
// / column (lambda the Cu tube's mean), at each point q of a data file: the points where
// it lies below 0.
int points_without_width(const std::string& data, double u, double v, double w, double column, double strain) {
  const double lambda = (2 * 1.5405929 + 1.5444274) / 3, ln2x4 = 4 * std::log(2.0);
  const double e = 180 / kPi * std::max(strain, 1e-6), s = 180 / kPi * lambda / column;
  int below = 0;
  for (const auto& line : read_lines(data)) {
    const double theta = std::asin(std::stod(rmc_test::tokens(line).at(0)) * lambda / (4 * kPi)), t = std::tan(theta);
    below += (u + ln2x4 / kPi * e * e) * t * t + v * t + w + ln2x4 / kPi * s * s / std::pow(std::cos(theta), 2) < 0;
  }
  return below;
}

// Runs the n-th (from 0) sh block of the page after the text after in the working
// directory, TOP/build the programs' directory and TOP the top of the tree; its printout
// in commands.out, and its exit status.
int page_commands(const std::string& after, int n) {
  const std::string docs = read_file(testing_support::source_file("docs/ploven-powder.md"));
  std::size_t at = docs.find(after);
  for (int k = 0; k <= n && at != std::string::npos; ++k)
    if ((at = docs.find("```sh\n", at)) != std::string::npos) at += 6;
  if (at == std::string::npos) {
    ADD_FAILURE() << "no block " << n << " after " << after;
    return -1;
  }
  std::string block = docs.substr(at, docs.find("```", at) - at);
  const std::string build = fs::path(PLOVEN_BIN).parent_path().string();
  for (std::size_t top; (top = block.find("TOP/build")) != std::string::npos;) block.replace(top, 9, build);
  for (std::size_t top; (top = block.find("TOP")) != std::string::npos;) block.replace(top, 3, SUITE_SOURCE_DIR);
  testing_support::write_file("commands.sh", block);
  const int rc = std::system("sh commands.sh > commands.out 2>&1");
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Replicas of the worked pattern (make-pattern.awk's seed) on a coarser scan, steps of
// 0.08 degrees (1001 points), each from step 5's fit with the column length put at 2852
// A: the loop ends within 1 of the lowest point the test's own search finds from where
// it ends, and where the Gaussian width is one at every point, on every one. On seed 26 a
// loop that stops at a small step, once rie.min lies less than 1 lower, stops at 2957.7
// with the width none at 77 % of the points, while the curvature still foretells 2.2
// lower: the loop ends there at 1162.8.
TEST(PlovenPowder, ThePagesLoopEndsAtTheMinimumOnReplicasOfThePattern) {
  // Some 70 runs of rieerr and six searches: the test command runs it on the normal build.
  if (testing_support::sanitized_programs()) GTEST_SKIP() << "a long run under the sanitizers";
  testing_support::TempDir dir;
  const std::string rie = with_row(worked_case_at_step5(), 22, 1, "2852");
  auto without_width = [](const std::string& end) {
    return points_without_width("nacl.q", row_value_text(end, 5), row_value_text(end, 6), row_value_text(end, 7),
                                row_value_text(end, 22), row_value_text(end, 23));
  };
  int fewest = 1000, most = 0;
  double lowest = 1e30, highest = 0.0, at = 0.0;
  for (const int seed : {21, 22, 23, 24, 25, 26}) {
    SCOPED_TRACE(seed);
    nacl_q("-v seed=" + std::to_string(seed) + " -v step=0.08");
    testing_support::write_file("rie.par", rie);
    int copies = 0;
    const Errors last = page_loop(copies);
    EXPECT_LT(last.lower("the minimum by this curvature: chi-square"), 1.0);
    const double searched = searched_minimum(0.01, &at);
    std::printf("seed %d: %d copies, chi-square %.2f, the search from there %.2f\n", seed, copies, at, searched);
    EXPECT_LE(at, searched + 1.0) << read_file("loop.out");
    // Nor a false minimum where the model takes the widths as 0.
    EXPECT_EQ(without_width(read_file("rie.par")), 0);
    fewest = std::min(fewest, copies), most = std::max(most, copies);
    lowest = std::min(lowest, at), highest = std::max(highest, at);
  }
  // A loop that stops at a small step, on seed 26 (the last): rie.min copied while it
  // lies 1 or more lower.
  testing_support::write_file("rie.par", rie);
  std::vector<std::string> old;
  for (int n = 0; n < 100; ++n) {
    const Errors e;
    old = e.lines;
    if (e.lower("rie.min:") < 1.0) break;
    fs::copy_file("rie.min", "rie.par", fs::copy_options::overwrite_existing);
  }
  const Errors stopped(old);
  const double chi_old = std::stod(rmc_test::tokens(stopped.line("chi-square ")).at(1));
  const double foretold = stopped.lower("the minimum by this curvature: chi-square");
  EXPECT_GT(chi_old, at + 1.0);
  EXPECT_GE(foretold, 1.0);
  const int none = without_width(read_file("rie.par"));
  EXPECT_GT(none, 0);
  for (const std::string& said :
       {"after " + std::to_string(fewest) + " to " + std::to_string(most) + " copies, at a chi-square of " +
            printed("%.2f", lowest) + " to " + printed("%.2f", highest) + ".",
        "stops seed 26 at " + printed("%.2f", chi_old) + " while the curvature still foretells " +
            printed("%.1f", foretold) + " lower, the Gaussian width none at " + printed("%.0f", 100.0 * none / 1001) +
            " % of the points, where the loop goes on to " + printed("%.2f", at) + "."})
    EXPECT_TRUE(on_page(said)) << "not in the docs: " << said;
}

// The worked case from step 5's fit with V doubled: the loop comes to a false minimum
// where the Gaussian width squared lies below 0 at most points (the model takes the
// width as 0 there, so that the chi-square has kinks), and rieerr, loop.sh and PLOVEN
// at the start and at the end say so, with the share the documented line shape gives.
// The page's remedy, U, V and W from one line with V held at 0 and then freed, ends at
// the worked case's minimum. With no width at any point rieerr's refusal names the width.
TEST(PlovenPowder, WidthsThatAreNoGaussianWidthsAreSaid) {
  // Some 60 runs of rieerr: the test command runs it on the normal build.
  if (testing_support::sanitized_programs()) GTEST_SKIP() << "a long run under the sanitizers";
  testing_support::TempDir dir;
  const std::string step5 = worked_case_at_step5();
  // Step 5's fit as refine.sh leaves it in rie.fit.5 (HOLMIDRAN's cell limits aside).
  testing_support::copy_in("bench/nacl-step5.rie", "rie.fit.5");
  EXPECT_EQ(page_commands("### Widths that are no widths", 0), 1) << read_file("commands.out");
  const Errors stuck(read_file("commands.out"));
  const std::string end = read_file("rie.par");
  const double chisq = chisq_of(end);
  const std::string warning = stuck.line("WARNING: ");
  const int below = points_without_width("nacl.q", row_value_text(end, 5), row_value_text(end, 6),
                                         row_value_text(end, 7), row_value_text(end, 22), row_value_text(end, 23));
  const std::string share = printed("%.0f", 100.0 * below / 2001);
  EXPECT_EQ(warning.rfind("WARNING: the Gaussian width of phase 1 in set 1 is none at " + std::to_string(below) +
                              " of its 2001 points (" + share +
                              " %): its square, U tan^2 + V tan + W with the terms of "
                              "the column length and the microstrain (rows 5 u_cagliotti ",
                          0),
            0u)
      << warning;
  EXPECT_NE(warning.find("lies below 0 there, where the model takes the width as 0: the chi-square has kinks and false "
                         "minima there; start U, V, W from a fit of one line, or hold V at 0"),
            std::string::npos)
      << warning;
  EXPECT_NE(read_file("commands.out").find(": no move lies lower, and rie.par is left above its minimum\n"),
            std::string::npos);
  EXPECT_GT(chisq, 2.5 * 2287.0);
  EXPECT_TRUE(on_page(warning)) << "not in the docs: " << warning;
  const std::string foretold = "(the curvature foretells " +
                               printed("%.1f", stuck.lower("the minimum by this curvature: chi-square")) +
                               " lower, no move lies lower)";
  EXPECT_TRUE(on_page(foretold)) << "not in the docs: " << foretold;

  // PLOVEN: the same warning at the start, and at the end of a refinement.
  testing_support::write_file("rie.par", end);
  auto evaluated = testing_support::run_program(PLOVEN_BIN, "");
  ASSERT_EQ(evaluated.status, 0) << evaluated.screen;
  auto count = [&](const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find(" " + warning + "\n"); at != std::string::npos;
         at = text.find(" " + warning + "\n", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(evaluated.screen), 1) << evaluated.screen;
  EXPECT_EQ(count(read_file("rmc.log")), 1);
  std::string refined = end;
  refined.replace(0, refined.find('\n'), "2 ngmcyc");
  for (int j = 1; j <= 60; ++j)
    if (j != 5 && j != 6 && j != 7) refined = with_row(refined, j, 4, "0");
  testing_support::write_file("rie.par", refined);
  const auto run = testing_support::run_program(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_GE(std::count(run.screen.begin(), run.screen.end(), '\n'), 1);
  const std::string lead = " WARNING: the Gaussian width of phase 1 in set 1 is none at ";
  int warned = 0;
  for (std::size_t at = run.screen.find(lead); at != std::string::npos; at = run.screen.find(lead, at + 1)) ++warned;
  EXPECT_EQ(warned, 2) << run.screen;

  // The remedy: U and V 0 and W from one line, V held; then V freed.
  testing_support::write_file("rie.par", end);
  EXPECT_EQ(page_commands("### Widths that are no widths", 1), 0) << read_file("commands.out");
  EXPECT_EQ(read_file("commands.out").find("WARNING"), std::string::npos) << read_file("commands.out");
  const std::string held = read_file("rie.par");
  EXPECT_EQ(row_value_text(held, 6), 0.0);
  const double chi_held = chisq_of(held);
  testing_support::write_file("rie.par", held);
  EXPECT_EQ(page_commands("### Widths that are no widths", 2), 0) << read_file("commands.out");
  const double chi_freed = chisq_of(read_file("rie.par"));
  EXPECT_NEAR(chi_freed, 2287.0, 1.0);
  std::printf("V doubled: chi-square %.1f, no width at %d of 2001 points; V held at 0: %.1f; V freed: %.1f\n", chisq,
              below, chi_held, chi_freed);
  for (const std::string& said :
       {"ends at " + printed("%.1f", chisq) + ",", std::to_string(below) + " of its 2001 points (" + share + " %)",
        "V held at 0 the loop ends at " + printed("%.1f", chi_held),
        "then with V freed at " + printed("%.1f", chi_freed)})
    EXPECT_TRUE(on_page(said)) << "not in the docs: " << said;

  // No width at any point: the rows of the width change nothing, and the width is named.
  testing_support::write_file("rie.par", with_row(with_row(with_row(step5, 5, 1, "0"), 6, 1, "-1"), 7, 1, "0"));
  testing_support::write_file("rie.min", "an earlier rie.min\n");
  const auto refused = testing_support::run_program(RIEERR_BIN, "");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(
      refused.screen.find(
          "rieerr: the Gaussian width of phase 1 in set 1 is none at 2001 of its 2001 points (100 %): its square, "
          "U tan^2 + V tan + W with the terms of the column length and the microstrain (rows 5 u_cagliotti 0, 6 "
          "v_cagliotti -1, 7 w_cagliotti 0, 22 columnlength(A) 1017.821, 23 microstrain 0.00010770391), lies "
          "below 0 there, where the model takes the width as 0, so that row 5 u_cagliotti does not change the "
          "model: start U, V, W from a fit of one line, or hold V at 0\n"),
      std::string::npos)
      << refused.screen;
  EXPECT_EQ(read_file("rie.min"), "an earlier rie.min\n");
}

// rie.par of step 5's fit with a, b and c (rows 24, 25 and 26) as a chain: b following a
// row that follows another, in every order of the rows; each that follows holds
// HOLMIDRAN's 5.0, and the cell alone is free (the row at the chain's root). The first
// model, the refinement and rieerr's pass are those of the rows typed at the cell.
TEST(PlovenPowder, CorrelatedRowsFollowThroughAChainInAnyRowOrder) {
  testing_support::TempDir dir;
  std::string base = worked_case_at_step5();
  const double a = row_value_text(base, 24);
  for (int j = 1; j <= 80; ++j) base = with_row(base, j, 4, "0");
  for (int j : {24, 25, 26}) base = with_row(with_row(with_row(base, j, 5, "0"), j, 1, "5.0"), j, 6, "1");
  const std::string cell = printed("%.9g", a);
  // What a run of 20 fitter cycles and rieerr give: the initial chi-square, the initial
  // table, the refined cell rows and rieerr's lines of the minimum.
  struct Result {
    std::string chisq, table, rows[3], minimum, rie_min;
  };
  auto run = [&](const std::string& rie) {
    Result r;
    testing_support::write_file("rie.par", rie);
    const auto evaluated = testing_support::run_program(PLOVEN_BIN, "");
    EXPECT_EQ(evaluated.status, 0) << evaluated.screen;
    r.chisq = printed("%.6g", reported_chisq(evaluated.screen, "calculate initial chisq of diffr. data set"));
    r.table = read_file("rmc.rie.ini.1");
    std::string refining = rie;
    refining.replace(0, refining.find('\n'), "20 ngmcyc");
    testing_support::write_file("rie.par", refining);
    EXPECT_EQ(testing_support::run_program(PLOVEN_BIN, "").status, 0);
    for (int k = 0; k < 3; ++k) r.rows[k] = printed("%.9g", row_value("rie.fit", 24 + k));
    testing_support::write_file("rie.par", rie);
    const auto errors = testing_support::run_program(RIEERR_BIN, "");
    EXPECT_EQ(errors.status, 0) << errors.screen;
    const Errors e(errors.screen);
    r.minimum = e.line("the minimum by this curvature");
    r.rie_min = e.line("rie.min: ");
    return r;
  };
  // Typed: every row at the cell, b and c fixed, a free; b and c follow a in the fit.
  std::string typed = base;
  for (int j : {24, 25, 26}) typed = with_row(typed, j, 1, cell);
  // A step that the step multiplier of step 5's fit (16.3) leaves below the cell's error.
  const Result at_typed = run(with_row(typed, 24, 4, "1e-5"));
  const Result followed = run(with_row(with_row(with_row(typed, 24, 4, "1e-5"), 25, 5, "24"), 26, 5, "24"));
  EXPECT_EQ(at_typed.chisq, followed.chisq);
  EXPECT_TRUE(at_typed.table == followed.table);
  EXPECT_EQ(followed.rows[0], followed.rows[1]);
  EXPECT_EQ(followed.rows[0], followed.rows[2]);
  EXPECT_NE(followed.rows[0], cell);
  int orders[6][3] = {{24, 25, 26}, {24, 26, 25}, {25, 24, 26}, {25, 26, 24}, {26, 24, 25}, {26, 25, 24}};
  for (const auto& order : orders) {
    const int root = order[0], middle = order[1], last = order[2];
    SCOPED_TRACE(std::to_string(last) + " follows " + std::to_string(middle) + ", which follows " +
                 std::to_string(root));
    std::string rie = with_row(with_row(base, root, 1, cell), root, 4, "1e-5");
    rie = with_row(with_row(rie, middle, 5, std::to_string(root)), last, 5, std::to_string(middle));
    const Result r = run(rie);
    EXPECT_EQ(r.chisq, at_typed.chisq);
    EXPECT_TRUE(r.table == at_typed.table);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.rows[k], followed.rows[0]) << 24 + k;
    EXPECT_EQ(r.minimum, followed.minimum);
    EXPECT_EQ(r.rie_min, followed.rie_min);
    const std::string min = read_file("rie.min");
    for (int j : {25, 26}) EXPECT_EQ(row_value_text(min, j), row_value_text(min, 24)) << min;
  }
}

// Rows that follow one another round a cycle have no value to take, and phase fractions
// that follow a row of 0 have no sum to weigh the phases by: PLOVEN and rieerr refuse them
// alike as rie.par is read, naming the rows, and leave an earlier rie.min as it was.
TEST(PlovenPowder, CorrelationsWithoutAValueAreRefusedAlike) {
  testing_support::TempDir dir;
  const std::string step5 = worked_case_at_step5();
  auto follows = [](std::string rie, const std::vector<std::pair<int, int>>& pairs) {
    for (const auto& [j, c] : pairs)
      rie = with_row(with_row(with_row(rie, j, 5, std::to_string(c)), j, 6, "1"), j, 4, "0");
    return rie;
  };
  struct Case {
    const char* what;
    std::string rie, says;
  };
  const Case cases[] = {
      {"two rows", follows(step5, {{25, 26}, {26, 25}}),
       "INRIET: input error, parameter rows that follow one another in a cycle (row 25 follows 26, 26 follows 25; "
       "lines 32, 33 of rie.par): none has a value to take; let one of them follow no row"},
      {"three rows", follows(step5, {{24, 25}, {25, 26}, {26, 24}}),
       "INRIET: input error, parameter rows that follow one another in a cycle (row 24 follows 25, 25 follows 26, 26 "
       "follows 24; lines 31, 32, 33 of rie.par): none has a value to take; let one of them follow no row"},
      {"a chain into a cycle", follows(step5, {{36, 42}, {42, 48}, {48, 42}}),
       "INRIET: input error, parameter rows that follow one another in a cycle (row 42 follows 48, 48 follows 42; "
       "lines 49, 55 of rie.par): none has a value to take; let one of them follow no row"},
      {"a phase fraction following a row of 0", follows(step5, {{21, 3}}),
       "INRIET: input error in rie.par, phasefraction rows (line 28, row 21 following row 3 sample: 1 x 0 + 0): sum "
       "of the phasefractions 0 or below: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::write_file("rie.par", c.rie);
    testing_support::write_file("rie.min", "an earlier rie.min\n");
    for (const char* program : {PLOVEN_BIN, RIEERR_BIN}) {
      const auto run = testing_support::run_program(program, "");
      EXPECT_EQ(run.status, 1) << program;
      EXPECT_NE(run.screen.find(" " + c.says + "\n"), std::string::npos) << program << "\n" << run.screen;
    }
    EXPECT_EQ(read_file("rie.min"), "an earlier rie.min\n");
  }
}

// The root mean square of v, and its standard deviation.
double rms(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s / static_cast<double>(v.size()));
}
double spread_of(const std::vector<double>& v) {
  double mean = 0.0, s = 0.0;
  for (double x : v) mean += x / static_cast<double>(v.size());
  for (double x : v) s += (x - mean) * (x - mean) / static_cast<double>(v.size() - 1);
  return std::sqrt(s);
}

// Copper lines whose families of reflections (one h^2 + k^2 + l^2 each) are displaced at
// random in every draw, as a sample's strains or faults displace them and no cubic cell
// follows (spaced d (1 + size z), z normal), on counting noise: the misfit is correlated
// over each line, spread over every line or concentrated at the strongest, (111). Over
// the draws the cell refined by the page's loop spreads as its corrected error says,
// several times its scaled error. SUITE_REFIT_DRAWS=N draws N patterns of each kind
// (16 unless told).
TEST(PlovenPowder, CorrectedErrorIsTheSpreadOfTheCellOverDrawsOfACorrelatedMisfit) {
  // Some 100 runs of rieerr: the test command runs it on the normal build.
  if (testing_support::sanitized_programs()) GTEST_SKIP() << "a long run under the sanitizers";
  const char* told = std::getenv("SUITE_REFIT_DRAWS");
  const int draws = told ? std::max(3, std::atoi(told)) : 16;
  struct Kind {
    const char* name;
    bool every;
    double size;
  };
  for (const Kind& kind : {Kind{"every line", true, 1e-4}, Kind{"(111) alone", false, 3e-4}}) {
    SCOPED_TRACE(kind.name);
    testing_support::TempDir dir;
    write_copper_par("cu.q");
    std::mt19937_64 random(5600);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> a, scaled, corrected;
    for (int k = 0; k < draws; ++k) {
      std::map<int, double> shift;
      const auto y = copper_pattern(40.0, 0.04, 2001, 0.2, [&](int n) {
        if (!kind.every && n != 3) return 0.0;
        if (!shift.count(n)) shift[n] = kind.size * normal(random);
        return shift[n];
      });
      testing_support::write_file("cu.q", counts_in_q(y, 40.0, 0.04, random));
      // The scale, the zero shift, backgr0 and the cell free; the widths as made.
      std::string rie = with_row(with_row(copper_free_rows(kCell), 7, 1, "0.04"), 7, 4, "0");
      rie = with_row(with_row(with_row(rie, 1, 4, "0.3"), 2, 4, "0.04"), 24, 4, "0.001");
      testing_support::write_file("rie.par", rie);
      int moves = 0;
      const auto row = page_loop(moves).row(24);
      a.push_back(row[0] + row[5]);
      scaled.push_back(row[2]);
      corrected.push_back(row[3]);
    }
    const double spread = spread_of(a);
    // 16 draws give the spread within about 20 % (one standard deviation).
    EXPECT_GT(rms(corrected), 0.6 * spread);
    EXPECT_LT(rms(corrected), 1.6 * spread);
    EXPECT_LT(rms(scaled), 0.5 * spread);
    std::printf("%s: %d draws, spread of a %.3g, corrected error %.3g (%.3g to %.3g), scaled %.3g\n", kind.name, draws,
                spread, rms(corrected), *std::min_element(corrected.begin(), corrected.end()),
                *std::max_element(corrected.begin(), corrected.end()), rms(scaled));
  }
}

// The worked pattern drawn again with other counting noise (make-pattern.awk's seed, 30
// seeds drawn here), each replica taken from step 5's fit to its minimum by the page's
// loop. The cell spreads over the replicas as its scaled error says; the corrected error,
// which also counts the misfit of the line shape that every replica shares, lies above
// that spread, not below it.
TEST(PlovenPowder, CellOfTheWorkedCaseOverReplicasOfItsNoise) {
  // Some 90 runs of rieerr: the test command runs it on the normal build.
  if (testing_support::sanitized_programs()) GTEST_SKIP() << "a long run under the sanitizers";
  testing_support::TempDir dir;
  const std::string step5 = worked_case_at_step5();
  std::mt19937_64 random(69);
  std::uniform_int_distribution<long> seeds(1, 2147483646);
  std::vector<double> a, scaled, corrected;
  for (int k = 0; k < 30; ++k) {
    nacl_q("-v seed=" + std::to_string(seeds(random)));
    testing_support::write_file("rie.par", step5);
    int moves = 0;
    const auto row = page_loop(moves).row(24);
    a.push_back(row[0] + row[5]);
    scaled.push_back(row[2]);
    corrected.push_back(row[3]);
  }
  const double spread = spread_of(a);
  double mean = 0.0;
  for (double x : a) mean += x / 30.0;
  std::printf("30 replicas: a %.7f, spread %.3g, corrected error %.3g (%.2f times), scaled %.3g (%.2f times)\n", mean,
              spread, rms(corrected), rms(corrected) / spread, rms(scaled), rms(scaled) / spread);
  // 30 replicas give the spread within about 13 % (one standard deviation).
  EXPECT_GE(rms(corrected), 0.8 * spread);
  EXPECT_LE(rms(corrected), 2.0 * spread);
  EXPECT_NEAR(rms(scaled) / spread, 1.0, 0.35);
  // As the page gives them.
  const std::string said = "the refined cell spreads by " + page_e(spread) + " A about " + printed("%.7f", mean) +
                           " A, and its corrected error, " + page_e(rms(corrected)) + " A, is " +
                           printed("%.2f", rms(corrected) / spread) + " times that spread (the scaled error " +
                           printed("%.2f", rms(scaled) / spread) + " times)";
  EXPECT_TRUE(on_page(said)) << "not in the docs: " << said;
}

// The worked case's files, HOLMIDRAN's rie.par.0 of its sites written by the page's
// answers.
void worked_case_with_holmidran(const std::vector<std::string>& par, const std::string& sites) {
  for (const std::string f : {"nacl.q", "rmc.aff.1", "holmidran.answers"})
    testing_support::copy_in("examples/ploven/powder/" + f, f);
  rmc_test::write_par(par);
  testing_support::write_file("rmc.uc.1", sites);
  const auto h = testing_support::run_program(HOLMIDRAN_BIN, read_file("holmidran.answers"));
  ASSERT_EQ(h.status, 0) << h.screen;
}

// The page's step 0 on HOLMIDRAN's rie.par.0, the cell typed as a and b and c made to
// follow it, their own values left at HOLMIDRAN's: the first model is the one of b and c
// typed as a, in the chi-square, the table and the box.
TEST(PlovenPowder, RowsThatFollowTheCellTakeItBeforeTheFirstModel) {
  testing_support::TempDir dir;
  worked_case_with_holmidran(read_lines(testing_support::source_file("examples/ploven/powder/rmc.par")),
                             read_file(testing_support::source_file("examples/ploven/powder/rmc.uc.1")));
  std::string rie = read_file("rie.par.0");
  ASSERT_EQ(row_value_text(rie, 25), 5.0);
  rie.replace(0, rie.find('\n'), "0 ngmcyc");
  for (int j : {1, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) rie = with_row(rie, j, 4, "0");
  rie = with_row(with_row(rie, 20, 1, "60"), 24, 1, "5.64");
  for (int j : {25, 26}) rie = with_row(with_row(rie, j, 5, "24"), j, 6, "1");
  std::map<std::string, std::string> typed, followed;
  for (auto* files : {&typed, &followed}) {
    std::string text = rie;
    if (files == &typed)
      for (int j : {25, 26}) text = with_row(text, j, 1, "5.64");
    testing_support::write_file("rie.par", text);
    const auto run = testing_support::run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    (*files)["chi-square"] = std::to_string(reported_chisq(run.screen, "calculate initial chisq of diffr. data set"));
    for (const char* f : {"rmc.rie.ini.1", "rmc.coo.ini.1"}) (*files)[f] = read_file(f);
  }
  EXPECT_GT(std::stod(typed["chi-square"]), 0.0);
  for (const auto& [what, text] : typed) EXPECT_TRUE(followed[what] == text) << what;
}

// NaCl's cell doubled along each axis, 11.28 A with 64 sites, on the worked case's
// pattern: HOLMIDRAN's limits hold the cell typed, and a refines towards the doubled
// cell of the pattern. Limits of 2 to 10 A leave a where it stands, and PLOVEN says so.
TEST(PlovenPowder, ACellBeyondTenAngstromFromHolmidranIsRefined) {
  testing_support::TempDir dir;
  std::vector<std::string> par = read_lines(testing_support::source_file("examples/ploven/powder/rmc.par"));
  for (int l = 5; l <= 7; ++l) par.at(l) = "11.28";
  for (int l = 8; l <= 10; ++l) par.at(l) = "2";
  std::string sites;
  for (const int type : {1, 2})
    for (int i = 0; i < 8; ++i)
      for (const auto& x : type == 1
                               ? std::vector<std::vector<double>>{{0, 0, 0}, {.5, .5, 0}, {.5, 0, .5}, {0, .5, .5}}
                               : std::vector<std::vector<double>>{{.5, 0, 0}, {0, .5, 0}, {0, 0, .5}, {.5, .5, .5}}) {
        char line[64];
        std::snprintf(line, sizeof line, "%d %g %g %g 1.0\n", type, (x[0] + (i & 1)) / 2, (x[1] + (i >> 1 & 1)) / 2,
                      (x[2] + (i >> 2)) / 2);
        sites += line;
      }
  worked_case_with_holmidran(par, sites);
  for (int j = 24; j <= 26; ++j) {
    auto t = rmc_test::tokens(read_lines("rie.par.0").at(6 + j));
    EXPECT_LT(std::stod(t.at(2)), 11.28);
    EXPECT_GT(std::stod(t.at(3)), 11.28);
  }
  // The step 5 fit's profile and background held; the sites' displacements of Na and Cl.
  std::string rie = "3 ngmcyc\n";
  {
    const auto step5 = read_lines(testing_support::source_file("bench/nacl-step5.rie"));
    const auto ours = read_lines("rie.par.0");
    for (std::size_t i = 1; i < ours.size(); ++i) {
      const auto t = rmc_test::tokens(ours[i]);
      const bool profile = i >= 7 && !t.empty() && std::stoi(t[0]) <= 23;
      rie += (profile ? step5.at(i) : ours[i]) + "\n";
    }
  }
  for (int j = 1; j <= 23; ++j) rie = with_row(rie, j, 4, "0");
  for (int k = 0; k < 64; ++k) rie = with_row(rie, 36 + 6 * k, 1, k < 32 ? "0.020" : "0.0142");
  rie = with_row(with_row(rie, 24, 1, "11.285"), 24, 4, "0.001");
  for (int j : {25, 26}) rie = with_row(with_row(rie, j, 5, "24"), j, 6, "1");

  testing_support::write_file("rie.par", rie);
  const auto moved = testing_support::run_program(PLOVEN_BIN, "");
  ASSERT_EQ(moved.status, 0) << moved.screen;
  EXPECT_EQ(moved.screen.find("WARNING: parameter row"), std::string::npos) << moved.screen;
  EXPECT_LT(row_value("rie.fit", 24), 11.2835);
  EXPECT_NEAR(row_value("rie.fit", 24), 2 * 5.6402, 0.002);

  testing_support::write_file("rie.par", with_row(with_row(rie, 24, 2, "2"), 24, 3, "10"));
  const auto held = testing_support::run_program(PLOVEN_BIN, "");
  ASSERT_EQ(held.status, 0) << held.screen;
  const std::string warning =
      " WARNING: parameter row 24 alatt(A) (line 31 of rie.par): 11.285 lies outside its limits 2 to 10: the fitter "
      "tries only values strictly between them\n";
  EXPECT_NE(held.screen.find(warning), std::string::npos) << held.screen;
  EXPECT_NE(read_file("rmc.log").find(warning), std::string::npos);
  EXPECT_EQ(row_value("rie.fit", 24), 11.285);
}

// rieerr refuses what has no errors to give, naming it, and leaves an earlier rie.min as
// it was: a run that is not of the Rietveld mode, a rie.par without a free row, a free row
// that does not change the model (the phase fraction of the one phase), a number with a
// letter in it, a row that follows another beyond the 4-byte reals.
TEST(PlovenPowder, RieerrRefusesWhatHasNoErrors) {
  testing_support::TempDir dir;
  std::mt19937_64 random(64);
  testing_support::write_file("cu.q", counts_in_q(copper_pattern(40.0, 0.04, 1001, kWidth), 40.0, 0.04, random));
  write_copper_par("cu.q");
  const std::string rie = copper_free_rows(kCell);
  auto par = read_lines("rmc.par");
  const auto rietveld = par;
  par.at(3) = "1 x s 1";
  struct Case {
    const char* what;
    std::vector<std::string> par;
    std::string rie, says;
  };
  std::string none = rie;
  for (int j : {1, 2, 7, 8, 24}) none = with_row(none, j, 4, "0");
  std::string letter = rie;
  letter.replace(letter.find("3.615"), 5, "3.6l5");
  const Case cases[] = {
      {"not mode r", par, rie, "the errors are those of a Rietveld refinement"},
      {"no free row", rietveld, none, "rieerr: no free row in rie.par (a row with a step above 0)"},
      {"phase fraction", rietveld, with_row(rie, 21, 4, "0.01"),
       "rieerr: row 21 phasefraction does not change the model: fix it (step 0)"},
      {"a letter in a number", rietveld, letter, "3.6l5"},
      // b following a with a factor of 1e38 is infinite: PLOVEN's stop, not a model of it.
      {"a correlation factor of 1e38", rietveld, with_row(with_row(rie, 25, 5, "24"), 25, 6, "1e38"),
       "INRIET: input error, parameter          25 correlated with          24: factor   0.100000E+39 and offset    "
       "0.00000     give no 4-byte real"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rmc_test::write_par(c.par);
    testing_support::write_file("rie.par", c.rie);
    testing_support::write_file("rie.min", "an earlier rie.min\n");
    const auto run = testing_support::run_program(RIEERR_BIN, "");
    EXPECT_EQ(run.status, 1) << run.screen;
    EXPECT_NE(run.screen.find(c.says), std::string::npos) << run.screen;
    EXPECT_EQ(read_file("rie.min"), "an earlier rie.min\n");
  }
}

// A full disk as rie.min is written stops rieerr naming it and leaves the earlier one whole.
TEST(PlovenPowder, RieerrOnAFullDiskLeavesTheEarlierRieMin) {
  SKIP_WITHOUT_FAULTS();
  testing_support::TempDir dir;
  std::mt19937_64 random(65);
  testing_support::write_file("cu.q", counts_in_q(copper_pattern(40.0, 0.04, 1001, kWidth), 40.0, 0.04, random));
  write_copper_par("cu.q");
  testing_support::write_file("rie.par", copper_free_rows(kCell + 1e-4));
  testing_support::write_file("rie.min", "an earlier rie.min\n");
  const auto run = testing_support::run_faulted(RIEERR_BIN, "", {"rie.min", "enospc", 1, 100});
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_NE(run.screen.find("rie.min"), std::string::npos) << run.screen;
  EXPECT_EQ(read_file("rie.min"), "an earlier rie.min\n");
  const auto whole = testing_support::run_program(RIEERR_BIN, "");
  EXPECT_EQ(whole.status, 0) << whole.screen;
  EXPECT_NE(read_file("rie.min"), "an earlier rie.min\n");
}

// The shipped table is the fixtures' Cromer-Mann table, and aff.awk turns its records
// into rmc.aff.N records in the run's type order: the worked case's Na and Cl.
TEST(PlovenPowder, FormFactorsOfAListOfElementsFromTheShippedTable) {
  testing_support::TempDir dir;
  const std::string here = testing_support::source_file("examples/ploven/powder");
  EXPECT_TRUE(read_file(here + "/f0_CromerMann.dat") ==
              read_file(testing_support::source_file("tests/rmc/fixtures/scattering/f0_CromerMann.dat")));
  const std::string aff = "awk -v types=\"Na Cl\" -f " + here + "/aff.awk " + here + "/f0_CromerMann.dat";
  ASSERT_EQ(std::system((aff + " > rmc.aff.1").c_str()), 0);
  const auto made = read_lines("rmc.aff.1"), shipped = read_lines(here + "/rmc.aff.1");
  ASSERT_EQ(made.size(), 2u);
  ASSERT_EQ(shipped.size(), 2u);
  for (std::size_t t = 0; t < 2; ++t) {
    const auto a = rmc_test::tokens(made[t]), b = rmc_test::tokens(shipped[t]);
    ASSERT_EQ(a.size(), 10u) << made[t];
    EXPECT_EQ(a[9], b[9]);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(std::stof(a[k]), std::stof(b[k])) << made[t];
  }
  // A symbol the table lacks writes nothing.
  const std::string missing = "awk -v types=\"Cu Xx\" -f " + here + "/aff.awk " + here + "/f0_CromerMann.dat";
  EXPECT_NE(std::system((missing + " > none 2> why").c_str()), 0);
  EXPECT_EQ(read_file("none"), "");
  EXPECT_EQ(read_file("why"), "aff.awk: Xx is not in the table\n");
}

}  // namespace

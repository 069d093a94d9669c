// VOSKIRA and lorvane on what PLOVEN writes: the EXAFS example of examples/ploven/exafs
// (real Cu foil chi(k), real FEFF paths) run live with 0 cycles in a fresh directory, its
// initial pair-distribution table and spectrum table then handed to the tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/example_files.h"
#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using testing_support::count_of;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;

using example_files::numbers;

// The example's settings, taken from its rmc.par by line (one phase, one spectrum).
struct Example {
  std::vector<std::string> par;  // the lines of rmc.par
  double a = 0;                  // cell edge a, Angstrom
  double rho = 0;                // atoms per cubic Angstrom of the box
  std::string line(int n) const { return par.at(static_cast<std::size_t>(n - 1)); }
};

double first_number(const std::string& s) { return std::stod(rmc_test::tokens(s).at(0)); }

// Copies the example, sets the cycle count (line 22) and the output interval (line 23)
// and runs PLOVEN there; 0 cycles give the tables of the starting box.
Example ploven_run(int cycles = 0, int interval = 1) {
  example_files::copy_folder("examples/ploven/exafs");
  Example ex;
  ex.par = read_lines("rmc.par");
  EXPECT_EQ(rmc_test::tokens(ex.line(2)), (std::vector<std::string>{"1", "1", "1"})) << "one phase, one type";
  EXPECT_EQ(rmc_test::tokens(ex.line(3)).at(0), "1") << "one spectrum";
  EXPECT_EQ(first_number(ex.line(25)), 0.0) << "the two programs shift k by different rules";
  for (int n = 12; n <= 14; ++n) EXPECT_EQ(first_number(ex.line(n)), 90.0) << "an orthogonal box";
  ex.par[21] = std::to_string(cycles);
  ex.par[22] = std::to_string(interval);
  std::string text;
  for (const auto& l : ex.par) text += l + "\n";
  write_file("rmc.par", text);
  const auto run = run_program(PLOVEN_BIN, "");
  EXPECT_EQ(run.status, 0) << run.screen;
  if (cycles == 0) {
    EXPECT_NE(run.screen.find("PLOVEN END (initialization only)"), std::string::npos) << run.screen;
  }
  ex.a = first_number(ex.line(6));
  double volume = 1;
  for (int n = 6; n <= 8; ++n) volume *= first_number(ex.line(n)) * first_number(ex.line(n + 3));
  ex.rho = static_cast<double>(read_lines("rmc.coo.ini.1").size()) / volume;
  return ex;
}

std::string number_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// voskira.par for the example's one Cu phase, with its spectrum settings.
void write_voskira_par(const Example& ex, const std::string& table, const std::string& regions = "") {
  std::string p = "Cu box of the PLOVEN example\n" + ex.line(2) + "\n" + ex.line(3) + "\n" + ex.line(16) + "\n";
  for (int n = 24; n <= 28; ++n) p += ex.line(n) + "\n";
  p += "1.0\n" + number_text(ex.rho) + "\n1.0\n" + ex.line(29) + "\n" + table + "\n" + regions;
  write_file("voskira.par", p);
}

testing_support::ProgramRun voskira() { return run_program(VOSKIRA_BIN, ""); }

double log_value(const std::string& file, const std::string& label) {
  const std::string log = read_file(file);
  const std::size_t at = log.find(label);
  if (at == std::string::npos) return NAN;
  return std::stod(log.substr(at + label.size()));
}

double largest(const std::vector<std::vector<double>>& rows, std::size_t col) {
  double m = 0;
  for (const auto& v : rows) m = std::max(m, std::fabs(v.at(col)));
  return m;
}

// |sum w(k) y(k) exp(2ikr) dk| over the points of a table, Hanning window from 3 to 15/A.
double transform_magnitude(const std::vector<std::vector<double>>& rows, std::size_t col, double r) {
  const double pi = std::acos(-1.0);
  std::complex<double> sum = 0;
  for (std::size_t j = 1; j < rows.size(); ++j) {
    const double k = rows[j][0];
    if (k < 3.0 || k > 15.0) continue;
    const double w = std::pow(std::sin(pi * (k - 3.0) / 12.0), 2);
    sum += w * rows[j][col] * std::polar(1.0, 2.0 * k * r) * (k - rows[j - 1][0]);
  }
  return std::abs(sum);
}

double peak_between(const std::vector<std::vector<double>>& rows, std::size_t col, double r1, double r2) {
  double m = 0;
  for (double r = r1; r <= r2 + 1e-9; r += 0.02) m = std::max(m, transform_magnitude(rows, col, r));
  return m;
}

}  // namespace

// The model column of VOSKIRA's table is PLOVEN's RMC column: the same routines on the
// same distribution. What is left is the table's text: r and g are read back with six
// digits, which moves a phase 2kr by some 1e-5 at high k; with PLOVEN's own bin centres
// in the table the difference falls to what the six digits of g leave.
TEST(VoskiraPloven, UneditedInitialTableReproducesPlovensInitialSpectrum) {
  testing_support::TempDir dir;
  const Example ex = ploven_run();
  write_voskira_par(ex, "rmc.pdf.ini");
  auto run = voskira();
  ASSERT_EQ(run.status, 0) << run.screen;
  const auto ploven = numbers("rmc.spe.ini.1"), sim = numbers("rmc.spe.sim.1");
  ASSERT_GT(ploven.size(), 100u);
  ASSERT_EQ(sim.size(), ploven.size());
  const double scale = largest(ploven, 3);
  ASSERT_GT(scale, 0.1);
  for (std::size_t j = 0; j < sim.size(); ++j) {
    EXPECT_EQ(sim[j][0], ploven[j][0]);  // k
    EXPECT_EQ(sim[j][1], ploven[j][1]);  // the k-weighted data
    EXPECT_EQ(sim[j][6], ploven[j][6]);  // the error of the error mode
    EXPECT_NEAR(sim[j][2], ploven[j][3], 1e-5 * scale) << "k " << sim[j][0];
  }
  EXPECT_NEAR(log_value("voskira.log", " initial chisq: "), log_value("rmc.log", " initial chisq: "),
              1e-4 * log_value("rmc.log", " initial chisq: "));

  // The bins' centres as PLOVEN forms them, r0 + (k - 1) dr + dr / 2 in 4-byte reals, with
  // r0 the first centre less half a bin.
  const auto table = numbers("rmc.pdf.ini");
  const float dr = static_cast<float>(table[1][0] - table[0][0]);
  const float r0 = static_cast<float>(table[0][0]) - 0.5f * dr;
  std::string exact;
  const auto lines = read_lines("rmc.pdf.ini");
  for (std::size_t k = 0; k < lines.size(); ++k)
    exact += number_text((dr * static_cast<float>(k) + r0) + 0.5f * dr) + " " + lines[k].substr(14) + "\n";
  write_file("exact.pdf", exact);
  write_voskira_par(ex, "exact.pdf");
  ASSERT_EQ(voskira().status, 0);
  const auto closer = numbers("rmc.spe.sim.1");
  ASSERT_EQ(closer.size(), ploven.size());
  for (std::size_t j = 0; j < closer.size(); ++j)
    EXPECT_NEAR(closer[j][2], ploven[j][3], 4e-6 * scale) << "k " << closer[j][0];
}

// Rows of the data beyond the last k of the FEFF tables (20 1/A) are dropped, and with them
// their share of the chi-square's scale: the chi-square is the one without them.
TEST(VoskiraPloven, RowsBeyondTheFeffTablesLeaveTheChiSquareAsItWas) {
  testing_support::TempDir dir;
  const Example ex = ploven_run();
  write_voskira_par(ex, "rmc.pdf.ini");
  ASSERT_EQ(voskira().status, 0);
  const double chisq = log_value("voskira.log", " initial chisq: ");
  const std::string table = read_file("rmc.spe.sim.1");
  std::string data = read_file("cu_metal_rt.xdi.chi");
  for (int i = 0; i < 19; ++i) data += "  " + std::to_string(20.5 + 4.5 * i / 18) + "  0.05  0  0  0\n";
  write_file("cu_metal_rt.xdi.chi", data);
  ASSERT_EQ(voskira().status, 0);
  EXPECT_EQ(log_value("voskira.log", " initial chisq: "), chisq);
  EXPECT_TRUE(read_file("rmc.spe.sim.1") == table);
}

// After a few cycles of moves the table and the spectrum PLOVEN writes at its output
// interval still belong together: VOSKIRA's spectrum of rmc.pdf is PLOVEN's rmc.spe.1.
TEST(VoskiraPloven, TableAndSpectrumAfterAShortRunAgree) {
  testing_support::TempDir dir;
  const Example ex = ploven_run(4, 2);
  write_voskira_par(ex, "rmc.pdf");
  ASSERT_EQ(voskira().status, 0);
  const auto ploven = numbers("rmc.spe.1"), sim = numbers("rmc.spe.sim.1"), start = numbers("rmc.spe.ini.1");
  ASSERT_EQ(sim.size(), ploven.size());
  const double scale = largest(ploven, 3);
  double moved = 0;
  for (std::size_t j = 0; j < sim.size(); ++j) {
    EXPECT_NEAR(sim[j][2], ploven[j][3], 1e-5 * scale) << "k " << sim[j][0];
    moved = std::max(moved, std::fabs(ploven[j][3] - start[j][3]));
  }
  EXPECT_GT(moved, 1e-3 * scale);  // the moves changed the model
}

// Zeroing g(r) of the Cu-Cu pair up to half-way to the second shell takes the first
// peak out of the spectrum's transform and leaves the second.
TEST(VoskiraPloven, ZeroedFirstShellLeavesNoFirstPeakInTheTransform) {
  testing_support::TempDir dir;
  const Example ex = ploven_run();
  write_voskira_par(ex, "rmc.pdf.ini");
  ASSERT_EQ(voskira().status, 0);
  const auto whole = numbers("rmc.spe.sim.1");
  const double cut = 0.5 * ex.a * (1.0 + 1.0 / std::sqrt(2.0));
  write_voskira_par(ex, "rmc.pdf.ini", "1 0.0 " + number_text(cut) + " 0.0\n");
  ASSERT_EQ(voskira().status, 0);
  const auto edited = numbers("rmc.spe.sim.1");
  ASSERT_EQ(edited.size(), whole.size());

  for (const auto& row : numbers("rmc.pdf.sim"))
    if (row[0] <= cut) {
      ASSERT_EQ(row[1], 0.0) << row[0];
    }
  const double first = peak_between(whole, 2, 2.2, 2.6), after = peak_between(edited, 2, 2.2, 2.6);
  EXPECT_GT(first, 1.0);
  EXPECT_LT(after, first / 20.0) << first << " " << after;
  const double second = peak_between(whole, 2, 3.2, 3.6);
  EXPECT_NEAR(peak_between(edited, 2, 3.2, 3.6), second, 0.05 * second);
}

namespace {

// Mean first-shell distance of the table: each bin weighted by the neighbours it adds
// to the running coordination, up to half-way to the second shell.
double first_shell_distance(const std::vector<std::vector<double>>& pdf, double cut) {
  double n = 0, sum = 0;
  for (std::size_t i = 1; i < pdf.size() && pdf[i][0] <= cut; ++i) {
    const double w = pdf[i][2] - pdf[i - 1][2];
    n += w;
    sum += w * pdf[i][0];
  }
  return sum / n;
}

struct Opt {
  double r, mag;
};
Opt opt_peak(const std::string& file) {
  Opt best{0, -1};
  const auto lines = read_lines(file);
  for (std::size_t i = 23; i < lines.size(); ++i) {
    std::istringstream s(lines[i]);
    Opt o{};
    s >> o.r >> o.mag;
    if (o.mag > best.mag) best = o;
  }
  return best;
}

}  // namespace

// lorvane's phase-corrected transform of PLOVEN's model, with a reference made by orvo's
// "ma" from the same FEFF path, peaks at the box's own first-shell distance; orvo reads
// every file back.
TEST(VoskiraPloven, LorvaneOnPlovensSpectrumPeaksAtTheFirstShellAndOrvoReadsTheFiles) {
  testing_support::TempDir dir;
  const Example ex = ploven_run();
  auto ma = testing_support::run_orvo("\nin\nma\nfeff0001.dat\n\n" + std::string(14, '\n') + "end\nend\n");
  ASSERT_EQ(ma.status, 0) << ma.screen;
  ASSERT_TRUE(fs::exists("feff0001.dat.ffc")) << ma.screen;
  auto run = run_program(LORVANE_BIN, "rmc.spe.ini.1\nn\n" + ex.line(24) + "\nfeff0001.dat.ffc\n");
  ASSERT_EQ(run.status, 0) << run.screen;

  const double cut = 0.5 * ex.a * (1.0 + 1.0 / std::sqrt(2.0));
  const double r1 = first_shell_distance(numbers("rmc.pdf.ini"), cut);
  EXPECT_NEAR(r1, ex.a / std::sqrt(2.0), 0.02);  // the starting box is fcc, a little shaken
  EXPECT_NEAR(opt_peak("rmc.rmc.opt").r, r1, 0.03);

  const std::size_t points = read_lines("rmc.spe.ini.1").size();
  std::string answers = "\n";
  for (const char* f : {"rmc.dat.dat", "rmc.dat.opt", "rmc.res.dat", "rmc.res.opt", "rmc.rmc.dat", "rmc.rmc.opt"})
    answers += "re\n" + std::string(f) + "\n\n\n";
  auto back = testing_support::run_orvo(answers + "end\n");
  ASSERT_EQ(back.status, 0) << back.screen;
  EXPECT_EQ(count_of(back.screen, " number of data:" + std::string(10, ' ') + std::to_string(points) + "\n"), 3)
      << back.screen;
  EXPECT_EQ(count_of(back.screen, " number of data:          907\n"), 3) << back.screen;
  EXPECT_EQ(count_of(back.screen, "ERROR"), 0) << back.screen;
  EXPECT_NE(back.screen.find("orvo(rmc.rmc.opt)> "), std::string::npos);
}

// examples/tools/from-ploven.sh remakes the three examples from the PLOVEN example with
// the built programs: the files of the committed folders, and VOSKIRA runs on them.
TEST(FromPlovenScript, RemakesTheFilesOfTheThreeExamples) {
  testing_support::TempDir dir;
  const std::string build = fs::path(PLOVEN_BIN).parent_path().string();
  const std::string script = testing_support::source_file("examples/tools/from-ploven.sh");
  ASSERT_EQ(std::system(("sh " + script + " " + build + " out > script.out 2>&1").c_str()), 0)
      << read_file("script.out");
  auto names = [](const fs::path& d) {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(d))
      if (e.path().filename() != "SOURCES.md") s.insert(e.path().filename().string());
    return s;
  };
  for (const char* d : {"voskira", "dulmet", "lorvane"})
    EXPECT_EQ(names(fs::path("out") / d), names(testing_support::source_file("examples/tools/" + std::string(d)))) << d;
  EXPECT_EQ(std::system(("cd out/voskira && " + std::string(VOSKIRA_BIN) + " > /dev/null").c_str()), 0);
  EXPECT_GT(read_lines("out/voskira/rmc.spe.sim.1").size(), 100u);
  // The tree's own examples are left alone when a target is given.
  EXPECT_FALSE(fs::exists("voskira"));
}

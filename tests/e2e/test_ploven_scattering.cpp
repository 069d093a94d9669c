// PLOVEN with an X-ray total-scattering set of the copper box of fixture F1, in the
// modes s (structure factor), d (Debye equation) and i (intensity), run as a program in
// a fresh directory. The models are checked against sums over the box's pair distances
// computed here in 8 bytes, the amplitudes from the Cromer-Mann table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "rmc/cromer_mann.h"
#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using testing_support::in_order;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;

constexpr double kPi = 3.14159265358979323846;
constexpr double kLambda = 0.7093, kA = 3.615;
constexpr int kNcyc = 21, kNout = 22, kSig2 = 26;

using rmc_test::Coefficients;

Coefficients copper() { return rmc_test::cromer_mann("29", "Cu"); }
std::string aff_record(const Coefficients& k) { return k.record(); }

// deb.par: the fit settings, then for every set scale p1 and background p2 as given, p3
// 0.001, p4 as given, p5 .. p8 0; only p1 and p2 stepped.
std::string deb_par(int ngmcyc, const std::string& window, double p1, double step1, double p2, double step2,
                    const std::string& p4 = "0.0", int nsets = 1) {
  std::ostringstream o;
  o << ngmcyc << "  ngmcyc\n"
    << window << "  ncycs ncyce\n10  gnadjst\n0.5  gacrtio\n0.1  gadjst\n1.0  atmov\n"
    << "# scale and background\n";
  for (int s = 0, k = 0; s < nsets; ++s) {
    o << ++k << " " << p1 << " 0.0 10.0 " << step1 << " 0 1.0 0.0 scale\n";
    o << ++k << " " << p2 << " -5.0 5.0 " << step2 << " 0 1.0 0.0 constant\n";
    o << ++k << " 0.001 -1.0 1.0 0.0 0 1.0 0.0 q2\n";
    o << ++k << " " << p4 << " -1.0 1.0 0.0 0 1.0 0.0 inverse_q2\n";
    for (int j = 5; j <= 8; ++j) o << ++k << " 0.0 -1.0 1.0 0.0 0 1.0 0.0 p" << j << "\n";
  }
  return o.str();
}

// q from q0 in steps of dq, n points, with a made-up intensity.
std::string data_file(double q0, double dq, int n) {
  std::string s;
  char row[64];
  for (int i = 0; i < n; ++i) {
    const double q = q0 + dq * i;
    std::snprintf(row, sizeof row, "%.4f %.6f\n", q, 0.3 * std::sin(2.55 * q) / (q + 1.0));
    s += row;
  }
  return s;
}

// F1 with one X-ray set "cu.sq" in the mode given (the spectrum of F1 stays).
std::vector<std::string> f2_par(char mode) {
  auto par = rmc_test::f1_par();
  par[3] = std::string("1 x ") + mode + " 0";
  for (const char* l : {"0.7093", "0.01", "0 1 2 0 cu.sq"}) par.push_back(l);
  return par;
}

// The same set without spectra, so the box is never blurred and only the set counts.
std::vector<std::string> set_only_par(char mode) {
  auto par = f2_par(mode);
  par[1] = "1 1 0";
  par[2] = "0";
  par.erase(par.begin() + 23, par.begin() + 29);
  return par;
}

void write_run(const std::vector<std::string>& par, const std::string& deb, const std::string& data) {
  rmc_test::f1_files(par);
  testing_support::copy_in("tests/rmc/fixtures/feff0001.dat");
  write_file("rmc.the.1", " 1  feff0001.dat\n");
  write_file("rmc.aff.1", aff_record(copper()));
  write_file("deb.par", deb);
  write_file("cu.sq", data);
}

testing_support::ProgramRun ploven() { return run_program(PLOVEN_BIN, ""); }

// The rows of a table, its "#" header left out.
std::vector<std::vector<double>> table(const std::string& name) {
  std::vector<std::vector<double>> rows;
  for (const auto& line : read_lines(name)) {
    if (line.rfind('#', 0) == 0) continue;
    std::vector<double> v;
    for (const auto& t : rmc_test::tokens(line)) v.push_back(std::stod(t));
    rows.push_back(v);
  }
  return rows;
}

// The last value of the first (or last) log line holding the label.
double logged(const std::string& label, bool first = false) {
  double v = NAN;
  for (const auto& line : read_lines("rmc.log"))
    if (line.find(label) != std::string::npos) {
      v = std::stod(rmc_test::tokens(line).back());
      if (first) break;
    }
  return v;
}

// The scale-and-background values of set 1 in the closing report.
std::vector<double> fitted_parameters() {
  std::vector<double> p;
  bool in = false;
  for (const auto& line : read_lines("rmc.log")) {
    if (line.find("#diff #para parval") != std::string::npos) {
      in = true;
      continue;
    }
    if (in && p.size() < 8) p.push_back(std::stod(rmc_test::tokens(line).at(2)));
  }
  return p;
}

// The perfect 4 x 4 x 4 fcc box of F1: ordered pair counts per histogram bin
// (r0 = 2.2, bin 0.05, 77 bins), minimum image.
struct Box {
  static constexpr int kBins = 77;
  static constexpr double kR0 = 2.2, kDr = 0.05;
  int natom = 0;
  double rho = 0.0;
  std::vector<double> count = std::vector<double>(kBins, 0.0);
  Box() {
    const double edge = 4 * kA;
    std::vector<std::array<double, 3>> p;
    const double site[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
          for (const auto& s : site) p.push_back({(i + s[0]) * kA, (j + s[1]) * kA, (k + s[2]) * kA});
    natom = static_cast<int>(p.size());
    rho = natom / (edge * edge * edge);
    for (std::size_t a = 0; a < p.size(); ++a)
      for (std::size_t b = 0; b < p.size(); ++b) {
        if (a == b) continue;
        double d2 = 0.0;
        for (int x = 0; x < 3; ++x) {
          double d = p[a][x] - p[b][x];
          d -= edge * std::round(d / edge);
          d2 += d * d;
        }
        const int m = static_cast<int>(std::floor((std::sqrt(d2) - kR0) / kDr));
        if (m >= 0 && m < kBins) count[m] += 1.0;
      }
  }
  static double centre(int m) { return kR0 + (m + 0.5) * kDr; }
  static double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }
  // S(q) - 1 of the histogram, the region below it taken with g = 0.
  double structure(double q) const {
    double s = 0.0;
    for (int m = 0; (m + 0.5) * kDr < centre(0) - 1e-9; ++m) {
      const double r = (m + 0.5) * kDr;
      s -= 4.0 * kPi * rho * r * r * sinc(q * r) * kDr;
    }
    for (int m = 0; m < kBins; ++m) {
      const double r1 = kR0 + m * kDr, r2 = r1 + kDr, r = centre(m);
      const double g = count[m] / (4.0 / 3.0 * kPi * rho * natom * (r2 * r2 * r2 - r1 * r1 * r1));
      s += 4.0 * kPi * rho * r * r * (g - 1.0) * sinc(q * r) * kDr;
    }
    return s;
  }
  // The Debye sum of the box as a cluster, per atom, in units of f^2.
  double debye(double q) const {
    double s = 1.0;
    for (int m = 0; m < kBins; ++m) s += count[m] * sinc(q * centre(m)) / natom;
    return s;
  }
};

// rmc.sca.ini.1 of the modes s, d and i: seven columns of G13.6 and a blank; 2-theta from
// the wavelength; the model column less the background is the scale times the model of
// the box's pair distances; the log's chi-square and R are those of the table.
TEST(PlovenScattering, InitialTableOfEveryModeAgainstTheBoxsPairDistances) {
  const Coefficients cu = copper();
  const Box box;
  for (char mode : {'s', 'd', 'i'}) {
    testing_support::TempDir dir;
    write_run(f2_par(mode), deb_par(0, "0 0", 1.3, 0.0, 0.1, 0.0), data_file(0.5, 0.05, 231));
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::string log = read_file("rmc.log");
    EXPECT_TRUE(in_order(
        log, {" Scattering data set ", "\n \n INAFF\n", " DIFFRACTION / SCATTERING ", "INPUT PARAMETERS from deb.par",
              " initial chisq of scatt. data set ", " initial R[%]( ", " EXAFS ", " PLOVEN END (initialization only)"}))
        << log;
    EXPECT_EQ(log.find("NOTE:"), std::string::npos);
    auto lines = read_lines("rmc.sca.ini.1");
    ASSERT_EQ(lines.size(), 231u);
    double chi = 0.0, res = 0.0, sum = 0.0, largest = 0.0;
    std::vector<double> want;
    for (const auto& line : lines) {
      ASSERT_EQ(line.size(), 98u) << line;
      const double q = std::stod(line.substr(0, 13));
      const double f2 = cu.f(q) * cu.f(q);
      want.push_back(mode == 's' ? box.structure(q) : mode == 'd' ? f2 * box.debye(q) : f2 * (1.0 + box.structure(q)));
      largest = std::max(largest, std::fabs(want.back()));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto t = rmc_test::tokens(lines[i]);
      ASSERT_EQ(t.size(), 7u) << lines[i];
      const double q = std::stod(t[0]), tth = 720.0 * std::asin(q * kLambda / (4.0 * kPi)) / (2.0 * kPi);
      EXPECT_NEAR(std::stod(t[1]), tth, 2e-5 * tth) << lines[i];
      EXPECT_NEAR(std::stod(t[4]), 0.1 + 0.001 * q * q, 1e-6) << lines[i];
      EXPECT_NEAR(std::stod(t[3]) - std::stod(t[4]), 1.3 * want[i], 2e-4 * largest) << mode << " " << lines[i];
      const double d = std::stod(t[2]) - std::stod(t[3]);
      EXPECT_NEAR(std::stod(t[5]), d, 1e-5 * (std::fabs(d) + largest)) << lines[i];
      EXPECT_EQ(std::stod(t[6]), 0.01);
      chi += d * d / 1e-4;
      res += std::fabs(d);
      sum += std::fabs(std::stod(t[2]));
    }
    EXPECT_NEAR(logged("initial chisq of scatt. data set"), chi, 1e-4 * chi) << mode;
    EXPECT_NEAR(logged("initial R[%](", true), 100.0 * res / sum, 1e-4 * res / sum * 100.0);
  }
}

// Mode d sums over the box's minimum-image distances. A 13-atom copper cuboctahedron
// (largest distance 5.11 A) alone in a cubic box of 12 A, read as a configuration, with
// the scattering radius 5.9 A: its model is the Debye equation of the free cluster (its
// distances at their bin centres). In a box of 7 A, less than twice the cluster, the
// radius must stay below 3.5 A and the distances wrap: the model is no longer the
// cluster's.
TEST(PlovenScattering, ModeDebyeIsTheFreeClustersOnlyInABoxTwiceItsSize) {
  const Coefficients cu = copper();
  const double h = kA / 2;
  std::vector<std::array<double, 3>> atoms{{0, 0, 0}};
  for (double s1 : {-h, h})
    for (double s2 : {-h, h})
      for (int plane = 0; plane < 3; ++plane) {
        std::array<double, 3> p{0, 0, 0};
        p[plane] = s1, p[(plane + 1) % 3] = s2;
        atoms.push_back(p);
      }
  ASSERT_EQ(atoms.size(), 13u);
  constexpr double r0 = 2.2, dr = 0.05;
  // The free cluster's Debye equation per atom in units of f^2, distances at bin centres.
  auto free_cluster = [&](double q) {
    double s = 1.0;
    for (const auto& a : atoms)
      for (const auto& b : atoms) {
        if (&a == &b) continue;
        const double d = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        const double r = r0 + (std::floor((d - r0) / dr) + 0.5) * dr;
        s += std::sin(q * r) / (q * r) / static_cast<double>(atoms.size());
      }
    return s;
  };
  for (const auto& [edge, radius, same] : {std::tuple{"12.0", "5.9", true}, std::tuple{"7.0", "3.4", false}}) {
    SCOPED_TRACE(edge);
    testing_support::TempDir dir;
    auto par = set_only_par('d');
    par[4] = "r";
    for (int l = 5; l <= 7; ++l) par[l] = edge;
    for (int l = 8; l <= 10; ++l) par[l] = "1";
    par[17] = std::string(radius) + " " + radius;
    write_run(par, deb_par(0, "0 0", 1.0, 0.0, 0.0, 0.0), data_file(0.5, 0.1, 120));
    std::string coo;
    char row[128];
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      std::snprintf(row, sizeof row, "%6zu %2d %13.6f %13.6f %13.6f %13.6f %13.6f\n", i + 1, 1, atoms[i][0],
                    atoms[i][1], atoms[i][2], 0.0, 1.0);
      coo += row;
    }
    write_file("rmc.coo.1", coo);
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    double worst = 0.0;
    for (const auto& t : table("rmc.sca.ini.1")) {
      const double q = t[0], f2 = cu.f(q) * cu.f(q), want = f2 * free_cluster(q);
      worst = std::max(worst, std::fabs((t[3] - t[4]) - want) / (f2 * 2.0));
    }
    if (same)
      EXPECT_LT(worst, 2e-4);
    else
      EXPECT_GT(worst, 0.05);
  }
}

// Data made from the model of a blurred box (SIG2 -0.005, scale 1, no background); a run
// from the perfect box with the scale started at 1.5 refines it back to 1 while the moves
// blur the box: the chi-square falls, and two runs give the same files.
TEST(PlovenScattering, RunFromThePerfectBoxRecoversTheScaleOfABlurredBoxsData) {
  testing_support::TempDir dir;
  auto blurred = f2_par('s');
  blurred[kSig2] = "-0.005";
  write_run(blurred, deb_par(0, "0 0", 1.0, 0.0, 0.0, 0.0), data_file(1.0, 0.05, 221));
  ASSERT_EQ(ploven().status, 0);
  std::string data;
  for (const auto& line : read_lines("rmc.sca.ini.1")) {
    auto t = rmc_test::tokens(line);
    data += t[0] + " " + std::to_string(std::stod(t[3]) - 0.001 * std::stod(t[0]) * std::stod(t[0])) + "\n";
  }

  auto par = set_only_par('s');
  par[kNcyc] = "12";
  par[kNout] = "4";
  write_run(par, deb_par(10, "1 12", 1.5, 0.05, 0.0, 0.0), data);
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  const double chi0 = logged("initial chisq of scatt. data set"), chi1 = logged("final chi-squared");
  EXPECT_LT(chi1, 0.05 * chi0);
  EXPECT_LE(logged("minimum:"), logged("final:   "));
  // One set and nothing else: its final chi-square is the run's, that of the box the run
  // ends with, whatever the last trial gave.
  EXPECT_EQ(logged("final chi-squared"), logged("final:   "));
  const std::vector<double> p = fitted_parameters();
  ASSERT_EQ(p.size(), 8u);
  EXPECT_NEAR(p[0], 1.0, 0.05) << "scale, within one step of its fitter";
  EXPECT_EQ(p[1], 0.0);
  EXPECT_FALSE(fs::exists("deb.fit"));  // mode s
  EXPECT_TRUE(fs::exists("deb.cyc"));

  // Rdiff of the progress table is the R of the table written with it, and falls.
  auto cyc = read_lines("rmc.cyc");
  ASSERT_EQ(cyc.size(), 5u);
  EXPECT_EQ(cyc[0].substr(0, 34), "# icyc ratio toocr Rdiff srmsd cog");
  const double r_last = std::stod(rmc_test::tokens(cyc.back()).at(3));
  EXPECT_LT(r_last, std::stod(rmc_test::tokens(cyc[1]).at(3)));
  double res = 0.0, sum = 0.0;
  for (const auto& row : table("rmc.sca.1")) {
    res += std::fabs(row[5]);
    sum += std::fabs(row[2]);
  }
  EXPECT_NEAR(r_last, 100.0 * res / sum, 1e-4 * r_last);
  EXPECT_NEAR(logged("final R [%]:"), r_last, 1e-5 * r_last);

  const std::string sca = read_file("rmc.sca.1"), coo = read_file("rmc.coo.1"), cycs = read_file("rmc.cyc"),
                    debcyc = read_file("deb.cyc");
  ASSERT_EQ(ploven().status, 0);
  EXPECT_EQ(read_file("rmc.sca.1"), sca);
  EXPECT_EQ(read_file("rmc.coo.1"), coo);
  EXPECT_EQ(read_file("rmc.cyc"), cycs);
  EXPECT_EQ(read_file("deb.cyc"), debcyc);
}

// Modes d and i run their cycles to the closing report; only mode d writes deb.fit,
// which reads back as deb.par.
TEST(PlovenScattering, ModesDebyeAndIntensityReachTheirFinalResults) {
  for (char mode : {'d', 'i'}) {
    testing_support::TempDir dir;
    auto par = set_only_par(mode);
    par[kNcyc] = "2";
    par[kNout] = "1";
    write_run(par, deb_par(3, "1 2", 1.0, 0.01, 0.0, 0.01), data_file(1.0, 0.1, 100));
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_TRUE(
        in_order(read_file("rmc.log"), {" result of Debye background fit", " #diff #para parval ", "\n 1   1 ", " +/- ",
                                        "\n 1   8 ", " Total chi-squared ", " Scattering / Diffraction ",
                                        " final chi-squared ", " final R [%]: ", " STOP AFTER ", " RMC CYCLES"}))
        << mode << read_file("rmc.log");
    EXPECT_EQ(read_lines("rmc.sca.1").size(), 100u);
    EXPECT_EQ(read_lines("rmc.cyc").size(), 4u);
    EXPECT_EQ(fs::exists("deb.fit"), mode == 'd');
  }
  testing_support::TempDir dir;
  auto par = set_only_par('d');
  par[kNcyc] = "1";
  write_run(par, deb_par(3, "1 1", 1.0, 0.01, 0.0, 0.01), data_file(1.0, 0.1, 100));
  ASSERT_EQ(ploven().status, 0);
  auto fit = read_lines("deb.fit");
  ASSERT_EQ(fit.size(), 15u);
  EXPECT_EQ(rmc_test::tokens(fit[1]).at(2), "0");
  fs::rename("deb.fit", "deb.par");
  EXPECT_EQ(ploven().status, 0);
}

// The scale and background are refined only in the cycles of deb.par's window: a window
// past the last cycle leaves them as read, with no error and no deb.cyc.
TEST(PlovenScattering, ScaleIsRefinedOnlyInsideItsWindow) {
  for (const char* window : {"3 3", "4 9"}) {
    testing_support::TempDir dir;
    auto par = set_only_par('s');
    par[kNcyc] = "3";
    par[kNout] = "5";
    write_run(par, deb_par(3, window, 1.3, 0.05, 0.0, 0.0), data_file(1.0, 0.1, 50));
    ASSERT_EQ(ploven().status, 0) << window;
    const bool inside = std::string(window) == "3 3";
    EXPECT_EQ(fs::exists("deb.cyc"), inside) << window;
    if (inside) {
      EXPECT_EQ(table("deb.cyc").size(), 4u) << "row 0 and the scale's three visits";
    }
    const bool as_read = read_file("rmc.log").find("\n 1   1   1.30000     +/-   0.    \n") != std::string::npos;
    EXPECT_NE(as_read, inside) << window << read_file("rmc.log");
  }
}

// The scale and background refined at the start of a cycle are fitted to the model of
// the box kept, not of the last trial, which may have been refused: a periodic output
// (which takes the model from the box anew) in between changes nothing of the run.
TEST(PlovenScattering, ScaleFitSeesTheKeptBoxWhateverTheOutputInterval) {
  std::vector<std::string> first;
  for (const char* nout : {"1", "6"}) {
    testing_support::TempDir dir;
    auto par = set_only_par('s');
    par[kNcyc] = "6";
    par[kNout] = nout;
    write_run(par, deb_par(3, "1 6", 1.3, 0.05, 0.0, 0.0), data_file(1.0, 0.1, 50));
    ASSERT_EQ(ploven().status, 0);
    const std::string log = read_file("rmc.log");
    std::vector<std::string> got{read_file("deb.cyc"), read_file("rmc.coo.1"), read_file("rmc.sca.1"),
                                 log.substr(std::min(log.find(" result of"), log.size()))};
    if (first.empty()) {
      first = got;
      continue;
    }
    const char* names[] = {"deb.cyc", "rmc.coo.1", "rmc.sca.1", "rmc.log"};
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], first[i]) << names[i];
  }
}

// A run without sets keeps mode d from its line 4 ("0 d") but reads no deb.par and
// reports and writes nothing of scale and background.
TEST(PlovenScattering, RunWithoutSetsInModeDebyeWritesNoScatteringResults) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  par[kNcyc] = "1";
  write_run(par, "", data_file(1.0, 0.1, 10));
  fs::remove("deb.par");
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::string log = read_file("rmc.log");
  for (const char* text : {"deb.par", "Debye background", "Scattering / Diffraction", "deb.fit"})
    EXPECT_EQ(log.find(text), std::string::npos) << text;
  for (const char* f : {"deb.fit", "deb.cyc", "rmc.sca.1", "rmc.sca.ini.1"}) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_NE(log.find(" STOP AFTER "), std::string::npos);
}

// Snapshot mode writes the initial scattering table (unlike the spectrum table) and one
// "rmc.sca.1" without the snapshot suffix, rewritten at every output.
TEST(PlovenScattering, SnapshotModeKeepsOneScatteringTable) {
  testing_support::TempDir dir;
  auto par = set_only_par('s');
  write_run(par, deb_par(0, "0 0", 1.0, 0.0, 0.0, 0.0), data_file(1.0, 0.05, 100));
  ASSERT_EQ(ploven().status, 0);
  fs::rename("rmc.coo.ini.1", "rmc.coo.1");
  fs::remove("rmc.sca.ini.1");
  par[4] = "p";
  par[kNcyc] = "2";
  rmc_test::write_par(par);
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(fs::exists("rmc.sca.ini.1"));
  EXPECT_TRUE(fs::exists("rmc.sca.1"));
  EXPECT_TRUE(fs::exists("rmc.coo.1.p2"));
  for (const char* f : {"rmc.sca.1.p1", "rmc.sca.1.p2", "rmc.cyc"}) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_EQ(read_lines("rmc.pro").size(), 3u);
}

// An X-ray and a neutron set of the one-type box in mode s: the structure factor does
// not depend on the amplitudes, so both tables carry the same model at the same q, each
// with the 2-theta of its own wavelength, and each set its own chi-square, R and files.
TEST(PlovenScattering, TwoSetsOfDifferentProbesShareTheStructureFactor) {
  testing_support::TempDir dir;
  auto par = set_only_par('s');
  par[3] = "2 x n s 0";
  par[kNcyc] = "1";
  par.resize(par.size() - 3);
  for (const char* l : {"0.7093 1.8", "0.01 0.02", "0 1 2 0 cu.sq", "0 1 2 0 cu.sq"}) par.push_back(l);
  write_run(par, deb_par(0, "0 0", 1.3, 0.0, 0.1, 0.0, "0.0", 2), data_file(1.0, 0.05, 100));
  write_file("rmc.aff.2", "7.718\n");
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(read_file("rmc.log"), {" Scattering data set            2", "coeff. for atomic form factors (b)",
                                              " initial chisq of scatt. data set            1",
                                              " initial chisq of scatt. data set            2"}));
  auto x = table("rmc.sca.ini.1"), n = table("rmc.sca.ini.2");
  ASSERT_EQ(x.size(), 100u);
  ASSERT_EQ(n.size(), 100u);
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(x[i][0], n[i][0]);
    EXPECT_NEAR(x[i][3], n[i][3], 2e-5 + 1e-5 * std::fabs(x[i][3])) << x[i][0];
    EXPECT_NEAR(n[i][1], 720.0 * std::asin(n[i][0] * 1.8 / (4.0 * kPi)) / (2.0 * kPi), 1e-4 * n[i][1]);
    EXPECT_EQ(n[i][6], 0.02);
  }
  EXPECT_EQ(read_lines("rmc.cyc").at(0).substr(0, 40), "# icyc ratio toocr Rdiff Rdiff srmsd cog");
  EXPECT_TRUE(fs::exists("rmc.sca.2"));
}

// mc_fit_set carries the chi-square of its last trial into the next call's cycle log, and the
// AXAFS fit follows the scale-and-background fit in each cycle: an AXAFS amplitude whose
// limits leave no room is never tried, so its row repeats deb.cyc's last chi-square.
TEST(PlovenScattering, FitterMemoryRunsFromTheScatteringFitIntoTheAxafsFit) {
  testing_support::TempDir dir;
  auto par = f2_par('s');
  par[kNcyc] = "1";
  write_run(par, deb_par(2, "1 1", 1.0, 0.03, 0.0, 0.0), data_file(1.0, 0.05, 100));
  write_file("axs.par",
             "1  ngmcyc\n1 1  ncycs ncyce\n10  gnadjst\n0.5  gacrtio\n0.1  gadjst\n1.0  atmov\n# AXAFS\n"
             "1 0.0 0.0 0.0 0.01 0 1.0 0.0 amplitude\n2 1.0 0.1 10.0 0.0 0 1.0 0.0 mfp\n"
             "3 0.1 0.0 1.0 0.0 0 1.0 0.0 sigma\n4 0.0 -3.2 3.2 0.0 0 1.0 0.0 phase\n"
             "5 0.5 0.3 1.5 0.0 0 1.0 0.0 distance\n6 0.0 -1.0 1.0 0.0 0 1.0 0.0 quadratic\n");
  ASSERT_EQ(ploven().status, 0);
  auto deb = table("deb.cyc"), axs = table("axs.cyc");
  ASSERT_EQ(deb.size(), 3u);  // row 0 and the scale's two visits
  ASSERT_EQ(axs.size(), 2u);  // row 0 and the amplitude's visit
  EXPECT_GT(deb.back()[3], 1000.0);
  EXPECT_EQ(axs[1][3], deb.back()[3]);
}

// Bad input stops the run with its message and status 1; a q of 0 is taken, with sound
// values in every column.
TEST(PlovenScattering, BadInputStopsWithItsMessageAndQZeroIsTaken) {
  auto changed = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::string good_deb = deb_par(0, "0 0", 1.0, 0.0, 0.0, 0.0);
  const std::string good_data = data_file(1.0, 0.1, 50);
  struct Case {
    const char* name;
    std::string aff, deb, data;
    const char* message;  // on the log; empty: the run succeeds
  } cases[] = {
      {"missing rmc.aff.1", "", good_deb, good_data, "INAFF: no such file: rmc.aff.1"},
      {"empty rmc.aff.1", "\n", good_deb, good_data,
       "INAFF: input error, end of file before type           1 in rmc.aff.1"},
      {"short coefficient record", "13.338 3.5828 7.1676 0.247 5.6158 11.3966 1.6735 64.8126\n", good_deb, good_data,
       "INAFF: input error"},
      {"missing deb.par", "*", "", good_data, "gmcin: open file error           2 (no such file) deb.par"},
      // A quote left open runs to the end of the file; the row where it opens is named.
      {"deb.par name in an open quote", "*", changed(good_deb, " q2\n", " 'q2\n"), good_data,
       "gmcin: input error in deb.par, parameter row 3"},
      {"deb.par NaN step", "*", changed(good_deb, " 0 0 1.0 0.0 constant", " nan 0 1.0 0.0 constant"), good_data,
       "gmcin: input error in deb.par, parameter row 2"},
      {"deb.par infinite adjust factor", "*", changed(good_deb, "0.1  gadjst", "Inf  gadjst"), good_data,
       "gmcin: input error in deb.par, line 5"},
      {"coefficients in an open quote", "13.338 3.5828 7.1676 0.247 5.6158 11.3966 1.6735 64.8126 '1.191\n", good_deb,
       good_data, "INAFF: input error in line:           1 of rmc.aff.1: a quote left open: '1.191"},
      {"1/q^2 background at q = 0", "*", deb_par(0, "0 0", 1.0, 0.0, 0.0, 0.0, "0.5"), "0.0 0.1\n1.0 0.2\n",
       "holds q = 0: background parameter"},
      {"neutron lengths summing to 0 (mode s)", "0.0\n", good_deb, good_data,
       "ERROR: scattering model of data set           1 has no value at point           1, q ="},
      {"q = 0", "*", good_deb, "0.0 0.1\n" + good_data, ""},
      {"all data 0", "*", good_deb, "1.0 0.0\n2.0 0.0\n", ""},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    auto par = set_only_par('s');
    if (c.aff == "0.0\n") par[3] = "1 n s 0";
    write_run(par, c.deb, c.data);
    if (c.aff.empty())
      fs::remove("rmc.aff.1");
    else if (c.aff != "*")
      write_file("rmc.aff.1", c.aff);
    if (c.deb.empty()) fs::remove("deb.par");
    auto run = ploven();
    if (*c.message) {
      EXPECT_EQ(run.status, 1) << c.name;
      EXPECT_NE(read_file("rmc.log").find(c.message), std::string::npos) << c.name << "\n" << read_file("rmc.log");
      EXPECT_FALSE(fs::exists("rmc.sca.ini.1")) << c.name;
      EXPECT_FALSE(fs::exists("rmc.aff.1") && c.aff.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(run.status, 0) << c.name << run.screen;
    const std::string sca = read_file("rmc.sca.ini.1");
    for (const char* bad : {"NaN", "Infinity", "*"}) EXPECT_EQ(sca.find(bad), std::string::npos) << bad;
    if (std::string(c.name) == "all data 0") {
      EXPECT_EQ(logged("initial R[%]("), 0.0) << "no data to be relative to";
      continue;
    }
    auto t = table("rmc.sca.ini.1");
    ASSERT_EQ(t.size(), 51u);
    EXPECT_EQ(t[0][0], 0.0);
    EXPECT_EQ(t[0][1], 0.0);  // 2-theta
    EXPECT_NEAR(t[0][3], Box().structure(0.0), 1e-3);
  }
}

// The wavelength only gives the 2-theta column: a point beyond 4 pi / wavelength, a
// negative q and a negative wavelength are fitted like any other point, and moves are
// taken (a NaN chi-square would refuse them all); only a point without an angle has NaN
// in column 2.
TEST(PlovenScattering, WavelengthAndSignOfQTouchOnlyTheAngleColumn) {
  struct Case {
    const char* name;
    std::string data;
    double lambda;
  } cases[] = {
      {"q beyond 4 pi / lambda", data_file(1.0, 0.1, 50) + "17.8 0.2\n", kLambda},
      {"negative q", "-0.5 0.1\n" + data_file(1.0, 0.1, 50), kLambda},
      {"negative wavelength", data_file(1.0, 0.1, 51), -1.54},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    auto par = set_only_par('s');
    par[kNcyc] = "1";
    par[kNout] = "1";
    par[par.size() - 3] = std::to_string(c.lambda);
    write_run(par, deb_par(0, "0 0", 1.0, 0.0, 0.0, 0.0), c.data);
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << c.name << run.screen;
    EXPECT_TRUE(std::isfinite(logged("initial chisq of scatt. data set"))) << c.name;
    EXPECT_TRUE(std::isfinite(logged("final chi-squared"))) << c.name;
    EXPECT_GT(std::stod(rmc_test::tokens(read_lines("rmc.cyc").at(2)).at(1)), 0.0) << c.name << ": no move taken";
    for (const char* name : {"rmc.sca.ini.1", "rmc.sca.1"}) {
      auto t = table(name);
      ASSERT_EQ(t.size(), 51u) << c.name;
      for (const auto& row : t) {
        const double x = row[0] * c.lambda / (4.0 * kPi);
        for (int k = 0; k < 7; ++k) {
          if (k != 1) {
            EXPECT_TRUE(std::isfinite(row[k])) << c.name << " q " << row[0] << " column " << k + 1;
          }
        }
        if (std::fabs(x) > 1.0) {
          EXPECT_TRUE(std::isnan(row[1])) << c.name << " q " << row[0];
        } else {
          EXPECT_NEAR(row[1], 720.0 * std::asin(x) / (2.0 * kPi), 1e-4 * (1.0 + std::fabs(row[1])))
              << c.name << " q " << row[0];
        }
      }
    }
  }
}

// The xray example at 0 cycles with 0.02 A bins and closest approaches from 1.5 to 2.5 A,
// all below its nearest pairs (2.556 A) and all ending the histogram at 6.02 A: the region
// below the histogram is g = 0 whichever origin holds it, so the model column of
// rmc.sca.ini.1 is the same for every one.
TEST(PlovenScattering, XrayExampleModelDoesNotMoveWithTheClosestApproach) {
  std::vector<std::vector<double>> first;
  for (const char* close : {"1.5", "1.6", "1.7", "2.4", "2.5"}) {
    SCOPED_TRACE(close);
    testing_support::TempDir dir;
    for (const char* f : {"rmc.ucc.1", "rmc.aff.1", "deb.par", "cu_blurred.sq"})
      testing_support::copy_in(std::string("examples/ploven/xray/") + f);
    std::vector<std::string> par = read_lines(testing_support::source_file("examples/ploven/xray/rmc.par"));
    par[16] = "0.02";
    par[18] = close;
    par[21] = "0";
    std::string text;
    for (const auto& l : par) text += l + "\n";
    write_file("rmc.par", text);
    ASSERT_EQ(ploven().status, 0);
    ASSERT_EQ(table("rmc.pdf.ini").back()[0], 6.01);
    const auto rows = table("rmc.sca.ini.1");
    ASSERT_EQ(rows.size(), 651u);
    if (first.empty()) {
      first = rows;
      continue;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(rows[i][3], first[i][3], 5e-5) << rows[i][0];
  }
}

// Modes s and i sum their sets to the first radius of line 18; a second one that differs is
// said to be unused, on the terminal and in the log, and mode d takes both.
TEST(PlovenScattering, SecondRadiusOutsideModeDebyeIsWarnedOf) {
  const std::string warning =
      " WARNING: line 18 of rmc.par: the scattering sets of mode s take the first radius,    4.70000     A; the "
      "second,    5.90000     A, is read in mode d only";
  struct Case {
    char mode;
    std::string line18, warned, radii;
  } cases[] = {
      {'s', "4.7 5.9", warning, "    4.70000        4.70000    "},
      {'i', "4.7 5.9 ! radii", "mode i take", "    4.70000        4.70000    "},
      {'s', "4.7 4.7", "", "    4.70000        4.70000    "},
      {'s', "4.7", "", "    4.70000        4.70000    "},
      {'d', "4.7 5.9", "", "    4.70000        5.90000    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.mode) + " " + c.line18);
    testing_support::TempDir dir;
    for (const char* f : {"rmc.ucc.1", "rmc.aff.1", "deb.par", "cu_blurred.sq"})
      testing_support::copy_in(std::string("examples/ploven/xray/") + f);
    std::vector<std::string> par = read_lines(testing_support::source_file("examples/ploven/xray/rmc.par"));
    par[3] = std::string("1 x ") + c.mode + " 0";
    par[17] = c.line18;
    par[21] = "0";
    std::string text;
    for (const auto& l : par) text += l + "\n";
    write_file("rmc.par", text);
    const auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::string log = read_file("rmc.log");
    EXPECT_NE(log.find(" max. pdf radius (EXAFS, diff.) " + c.radii), std::string::npos);
    for (const std::string& where : {run.screen, log})
      if (c.warned.empty())
        EXPECT_EQ(where.find("line 18 of rmc.par"), std::string::npos) << where;
      else
        EXPECT_NE(where.find(c.warned), std::string::npos) << where;
  }
}

// The example directory run as it stands: from the perfect box and a scale of 0.8 the run
// finds the blurred box's S(q) and the scale of 1 it was made with, and the box keeps its
// twelve first neighbours.
TEST(PlovenScattering, XrayExampleFindsTheBlurredBoxAndItsScale) {
  testing_support::TempDir dir;
  for (const char* f : {"rmc.par", "rmc.ucc.1", "rmc.aff.1", "deb.par", "cu_blurred.sq"})
    testing_support::copy_in(std::string("examples/ploven/xray/") + f);
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  auto cyc = read_lines("rmc.cyc");
  ASSERT_EQ(cyc.size(), 6u);
  const double r0 = std::stod(rmc_test::tokens(cyc[1]).at(3)), r20 = std::stod(rmc_test::tokens(cyc[5]).at(3));
  EXPECT_GT(r0, 10.0);
  EXPECT_LT(r20, 1.0);
  const std::vector<double> p = fitted_parameters();
  ASSERT_EQ(p.size(), 8u);
  EXPECT_NEAR(p[0], 1.0, 0.02);
  EXPECT_NEAR(p[1], 0.0, 0.005);
  // The scale's error is the 1/chi-square-weighted spread of its accepted values in the
  // last fit, whose cycle log deb.cyc is: a later visit that took its trial changed the
  // value, the first one shows the acceptance ratio 1. The log gives it to one digit.
  double w = 0.0, s1 = 0.0, s2 = 0.0, before = 0.0;
  bool visited = false;
  for (const auto& row : table("deb.cyc")) {
    if (row.at(1) != 1.0) continue;
    const bool took = visited ? row[2] != before : row[4] == 1.0;
    visited = true;
    before = row[2];
    if (!took) continue;
    w += 1.0 / row[3];
    s1 += (row[2] - 1.0) / row[3];
    s2 += (row[2] - 1.0) * (row[2] - 1.0) / row[3];
  }
  ASSERT_GT(w, 0.0);
  const double spread = std::sqrt(s2 / w - (s1 / w) * (s1 / w));
  double error = -1.0;
  for (const auto& line : read_lines("rmc.log"))
    if (auto t = rmc_test::tokens(line); error < 0.0 && t.size() == 5 && t[0] == "1" && t[1] == "1" && t[3] == "+/-")
      error = std::stod(t[4]);
  EXPECT_GT(error, 0.0);
  EXPECT_NEAR(error, spread, 0.51 * std::pow(10.0, std::floor(std::log10(spread))));
  EXPECT_EQ(table("rmc.sca.1").size(), 651u);
  // Every row name of deb.par reads back whole in the log's echo (a "/" would end it).
  std::vector<std::string> names, echoed;
  for (const auto& line : read_lines("deb.par"))
    if (auto t = rmc_test::tokens(line); t.size() == 9) names.push_back(t[8]);
  bool rows = false;
  for (const auto& line : read_lines("rmc.log")) {
    if (line.find("number of refineable parameters") != std::string::npos) break;
    if (rows) echoed.push_back(rmc_test::tokens(line).back());
    rows = rows || line.find("# para, pmin, pmax") != std::string::npos;
  }
  EXPECT_EQ(names.size(), 8u);
  EXPECT_EQ(echoed, names);
  for (const auto& row : table("rmc.pdf"))
    if (row[0] > 3.0 && row[0] < 3.3) {
      EXPECT_NEAR(row[2], 12.0, 0.1) << row[0];
    }
}

}  // namespace

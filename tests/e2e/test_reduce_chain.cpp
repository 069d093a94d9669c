// The reduction chain in the built orvo: a spectrum through the pre-edge background,
// the edge fit and the post-edge background, on a synthetic foil with a known chi(k) and
// on the measured copper foil at room temperature and at 10 K.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "orvo/reduce/reduce_fixtures.h"
#include "support/e2e.h"

using namespace testing_support;
using namespace reduce_test;

namespace {

// "pr" with the polynomial, "e0" and "ba" with their defaults, each result written.
const std::string FIT = "fi\n\nend\n";
const std::string CHAIN = "pr\np\n\n" + FIT + "\n" +              // pre-edge, its plot
                          "e0\n\n\n\n" + FIT + "\n\n\n\n" +       // edge fit, table, plot
                          "wr\n\n" +                              // the .xan file
                          "ba\n\n\n\n\n\n\n" + FIT + "\n\nn\n" +  // background, no transform
                          "wr\n\nend\n";

struct Curve {
  std::vector<float> k, chi;
};

// Two columns from the rows of a file, "#" lines and the first `skip` lines passed over.
Curve read_curve(const std::string& name, std::size_t skip) {
  Curve c;
  auto lines = read_lines(name);
  for (std::size_t i = skip; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i][0] == '#') continue;
    std::istringstream row(lines[i]);
    float k = 0.0f, chi = 0.0f;
    if (row >> k >> chi) {
      c.k.push_back(k);
      c.chi.push_back(chi);
    }
  }
  return c;
}

float at(const Curve& c, float k) {
  std::size_t j = 1;
  while (j + 1 < c.k.size() && c.k[j] < k) ++j;
  const float a = (c.k[j] - k) / (c.k[j] - c.k[j - 1]);
  return a * c.chi[j - 1] + (1.0f - a) * c.chi[j];
}

// k^3 chi of two curves on a common grid over 3..12 1/A: their correlation (phase) and
// the ratio of their rms values (amplitude).
struct Match {
  float correlation = 0.0f, amplitude = 0.0f;
};

Match compare(const Curve& a, const Curve& b) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (float k = 3.0f; k <= 12.0f; k += 0.05f) {
    const double u = k * k * k * at(a, k), v = k * k * k * at(b, k);
    ab += u * v;
    aa += u * u;
    bb += v * v;
  }
  return {static_cast<float>(ab / std::sqrt(aa * bb)), static_cast<float>(std::sqrt(aa / bb))};
}

float edge_energy_of(const std::string& file) {
  return std::strtof(common::column(read_lines(file)[7], 14, 13).c_str(), nullptr);
}

// Mean normalised absorbance from 50 to 300 eV above E0.
float mean_above_edge(const std::string& xan) {
  float sum = 0.0f;
  int n = 0;
  Columns c = read_rows(xan);
  for (int i = 0; i < c.size(); ++i) {
    if (c.x[i] < 50.0f || c.x[i] > 300.0f) continue;
    sum += c.y[i];
    ++n;
  }
  return sum / static_cast<float>(n);
}

// The personal format of the import: fit settings, then header and title lines, column
// count and letters.
void write_preferences(const std::string& layout) {
  write_file("orvo.pref", " 0.00000    \n     20\n 0.100000E-02\n 0.100000E-02\n      2\n" + layout);
}

// "in", "my" on a file with the format of orvo.pref, title kept, not saved again.
std::string import(const std::string& name) { return "in\nmy\n\n" + name + "\n\n\n\nn\nend\n"; }

}  // namespace

TEST(ReduceChain, SyntheticFoilGivesItsEdgeAndItsChi) {
  TempDir dir;
  write_data("foil.raw", foil());
  ProgramRun run = run_orvo("\nre\n" + read_answers("foil.raw") + CHAIN);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.screen, {"orvo(foil.pre)> ", " e0/eV=     8979.", "orvo(foil.xan)> ", "orvo(foil.chi)> ",
                                    " open: foil.chi\n"}))
      << run.screen;

  auto chi = read_lines("foil.chi");
  ASSERT_GT(chi.size(), 23u);
  EXPECT_NEAR(edge_energy_of("foil.chi"), EDGE, 0.5f);
  EXPECT_EQ(chi[7].substr(0, 13), "# E0fit: E0= ");
  EXPECT_EQ(chi[7].substr(2 + 45, 9), "mode: e00");
  EXPECT_EQ(chi[8].substr(0, 16), "# E0fit: width= ");
  EXPECT_NEAR(std::strtof(common::column(chi[8], 17, 13).c_str(), nullptr), 3.0f, 0.3f);
  EXPECT_EQ(chi[9].substr(0, 19), "# E0fit afraction= ");
  EXPECT_NE(chi[9].find(" ecal used = "), std::string::npos);
  EXPECT_EQ(chi[10], "# " + common::pad("bkg:  kpower 3.0 # of knots:  8 mode: spline+error", 80));
  EXPECT_EQ(chi[12], "# " + common::pad("McMaster correction: no", 80));

  EXPECT_NEAR(mean_above_edge("foil.xan"), 1.0f, 0.01f);
  Curve truth;
  for (float k = 0.5f; k <= 16.0f; k += 0.01f) {
    truth.k.push_back(k);
    truth.chi.push_back(known_chi(k));
  }
  Match m = compare(read_curve("foil.chi", 23), truth);
  EXPECT_GT(m.correlation, 0.99f);
  EXPECT_NEAR(m.amplitude, 1.0f, 0.05f);

  EXPECT_EQ(read_lines("foil.dcn").size(), 23u + 2044u);
  auto res = read_lines("foil.e00.res");
  ASSERT_GE(res.size(), 6u);
  EXPECT_EQ(res[res.size() - 6], " peak position and intensities");
  EXPECT_EQ(res.back(), std::string(93, '-'));
}

// The copper foil imported in the personal format, taken through the chain: E0, the
// normalised absorbance above the edge and the match of its k^3 chi with the published
// chi of the 10 K foil.
struct Copper {
  float e0 = 0.0f, level = 0.0f;
  Match match;
};

Copper copper_chain(const std::string& file, const std::string& layout, int rows) {
  copy_in("examples/orvo/" + file);
  write_preferences(layout);
  ProgramRun run = run_orvo("\n" + import(file) + CHAIN);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.screen, {" number of data is: " + common::rjust(std::to_string(rows), 12) + "\n",
                                    "orvo(" + file + ".chi)> "}))
      << run.screen;
  return {edge_energy_of(file + ".chi"), mean_above_edge(file + ".xan"),
          compare(read_curve(file + ".chi", 23), read_curve(source_file("examples/orvo/cu10k.chi"), 0))};
}

TEST(ReduceChain, CopperFoilAtRoomTemperature) {
  TempDir dir;
  // 26 header lines (title in line 24), energy, I0, It and a dummy column.
  Copper cu = copper_chain("cu_metal_rt.xdi", "     26     24\n      4\ne r t d \n", 408);
  // The fitted error function's midpoint lies a few eV above the first inflection.
  EXPECT_GT(cu.e0, 8977.0f);
  EXPECT_LT(cu.e0, 8987.0f);
  EXPECT_NEAR(cu.level, 1.0f, 0.06f);
  // In phase with the 10 K foil; thermal damping lowers the amplitude at 300 K.
  EXPECT_GT(cu.match.correlation, 0.85f);
  EXPECT_GT(cu.match.amplitude, 0.3f);
  EXPECT_LT(cu.match.amplitude, 0.8f);
}

TEST(ReduceChain, CopperFoilAt10KMatchesItsPublishedChi) {
  TempDir dir;
  // 28 header lines (title in line 1), energy and absorbance.
  Copper cu = copper_chain("cu_10k.xmu", "     28      1\n      2\ne x \n", 612);
  EXPECT_NEAR(cu.e0, 8979.0f, 4.0f);
  EXPECT_NEAR(cu.level, 1.0f, 0.06f);
  EXPECT_GT(cu.match.correlation, 0.97f);
  EXPECT_NEAR(cu.match.amplitude, 1.0f, 0.1f);
}

// orvo's E0, the midpoint of the fitted error function, against the steepest point of
// the measured edge (the maximum of the three-point derivative, the E0 of other
// packages), with the defaults of "pr" and "e0": above it on the copper foil, whose edge
// rises through a shoulder, below it on the white line of the Pt L3 edge.
TEST(ReduceChain, EdgeFitE0AgainstTheSteepestPointOfTheEdge) {
  struct Case {
    std::string file, layout;
    std::size_t header;
    int energy, i0, it;  // columns; it < 0: column i0 holds the absorbance
    float above;         // E0 minus the steepest point, as docs/orvo.md gives it
  };
  const Case cases[] = {
      {"examples/orvo/cu_metal_rt.xdi", "     26     24\n      4\ne r t d \n", 26, 0, 1, 2, 4.6f},
      {"tests/orvo/reduce/fixtures/pt_metal_rt.dat", "      1      1\n      2\ne x \n", 1, 0, 1, -1, -3.2f},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string name = std::filesystem::path(c.file).filename().string();
    copy_in(c.file);
    write_preferences(c.layout);
    std::vector<double> e, mu;
    const auto lines = read_lines(name);
    for (std::size_t i = c.header; i < lines.size(); ++i) {
      std::istringstream row(lines[i]);
      std::vector<double> v;
      for (double x; row >> x;) v.push_back(x);
      e.push_back(v[c.energy]);
      mu.push_back(c.it < 0 ? v[c.i0] : std::log(v[c.i0] / v[c.it]));
    }
    double steepest = 0.0, slope = -1e30;
    for (std::size_t i = 1; i + 1 < e.size(); ++i) {
      const double d = (mu[i + 1] - mu[i - 1]) / (e[i + 1] - e[i - 1]);
      if (d > slope) slope = d, steepest = e[i];
    }
    ProgramRun run = run_orvo("\n" + import(name) + "pr\n\n\n" + FIT + "\n" + "e0\n\n\n\n" + FIT + "end\nend\n");
    EXPECT_EQ(run.status, 0);
    const std::size_t at = run.screen.find(" e0/eV= ");
    ASSERT_NE(at, std::string::npos) << run.screen;
    const double e0 = std::strtod(run.screen.c_str() + at + 8, nullptr);
    EXPECT_NEAR(e0 - steepest, c.above, 0.1) << name << ": E0 " << e0 << ", steepest " << steepest;
  }
}

// "pr": the pre-edge background through the fit engine.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "orvo/fit/fit_fixture.h"
#include "orvo/reduce/reduce.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace fit_testing;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// Energies are divided by this before they enter the polynomial, which keeps the powers of the
// variable near 1: 8700 eV becomes about 0.70.
constexpr float HC = 12398.6f;

// 301 energies from 8700 eV in 2 eV steps: a background below an edge step at 9000 eV.
template <class F>
kernels::DataSet spectrum(F background, float noise = 0.0f) {
  kernels::DataSet ds;
  // The fixed seed gives the same noise on each run.
  std::mt19937 gen(17);
  std::normal_distribution<float> n(0.0f, noise);
  ds.npts = 301;
  for (int i = 0; i < ds.npts; ++i) {
    const float e = 8700.0f + 2.0f * static_cast<float>(i);
    ds.x[i] = e;
    // The step is 0.5 at 9000 eV (row 150) and 3 eV wide, so it is practically 0 at 8900 and 1 at
    // 9300. No noise is drawn at the default of 0, which leaves the values exact.
    ds.y[i] = background(e) + 1.0f / (1.0f + std::exp(-(e - 9000.0f) / 3.0f)) + (noise > 0.0f ? n(gen) : 0.0f);
    ds.err[i] = 0.001f;
  }
  ds.set_stem("pre");
  ds.set_title("pre-edge test");
  ds.hist[0] = kernels::version_line();
  return ds;
}

float line_bg(float e) { return 0.2f + 1.0e-4f * (e - 8700.0f); }

TEST(Predge, DefaultRangeBelowTheEdge) {
  TempDir dir;
  struct Case {
    int jump;
    const char* emax;
  };
  // A single jump between rows k and k+1 gives rows k and k+1 the same slope: the edge
  // is the first. Within 100 eV of the second energy the fifth energy is the end.
  const Case cases[] = {{100, "8100.00"}, {40, "8008.00"}};
  // Jump 100 puts the edge at 8200 eV, and 100 eV less gives 8100. Jump 40 puts it at 8080; 7980
  // would lie below Emin = 8002, so the end is the fifth energy, 8008.
  for (const auto& c : cases) {
    kernels::DataSet ds;
    ds.npts = 200;
    for (int i = 0; i < ds.npts; ++i) {
      ds.x[i] = 8000.0f + 2.0f * static_cast<float>(i);
      ds.y[i] = i > c.jump ? 1.0f : 0.0f;
    }
    // The blank takes the default model, and "end" leaves at the range question, whose text holds
    // the proposal.
    OrvoRun s("\nend\n");
    EXPECT_EQ(orvo::predge(s.ctx, s.fit, ds), orvo::Outcome::left);
    EXPECT_NE(
        s.screen().find(" are Emin=     8002.00     and Emax=     " + std::string(c.emax) + "     correct [y] ?\n"),
        std::string::npos)
        << s.screen();
  }
}

TEST(Predge, ModelChoice) {
  TempDir dir;
  struct Case {
    const char* answer;
    const char* mode;
  };
  // Only a lone small "p" picks the polynomial; a capital, a longer word or Enter gives Victoreen.
  const Case cases[] = {{"p", "polynom"}, {"P", "victor"}, {"pol", "victor"}, {"", "victor"}, {"v", "victor"}};
  for (const auto& c : cases) {
    kernels::DataSet ds = spectrum(line_bg);
    OrvoRun s(std::string(c.answer) + "\n\nend\n\n");
    EXPECT_EQ(orvo::predge(s.ctx, s.fit, ds), orvo::Outcome::taken);
    EXPECT_EQ(ds.history(5), common::pad(std::string("preedge: mode: ") + common::pad(c.mode, 20), 80)) << c.answer;
    // The edge at 9000 less 100 eV ends the default range at 8900. From 8702 in 2 eV steps that
    // makes 100 points, rows 1 to 100.
    EXPECT_TRUE(in_order(
        s.screen(), {" pre edge background subtraction by (v)ictoreen or (p)olynominal fit ? [v]\n",
                     " there are          100 data selected \n", " between E=     8702.00     and E=     8900.00    \n",
                     "orvo/fit> ", " pre edge subtraction\n", "pause graphics "}));
  }
}

TEST(Predge, LeavingTheFitSubtractsTheStartCurve) {
  TempDir dir;
  kernels::DataSet ds = spectrum(line_bg), before = ds;
  // The default range is turned down, 8702 to 8710 typed and accepted, and the fit prompt left
  // without a fit.
  OrvoRun s("p\nn\n8702 8710\n\nend\n\n");
  EXPECT_EQ(orvo::predge(s.ctx, s.fit, ds), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" there are            5 data selected \n"), std::string::npos) << "both ends included";
  // These are the energies of rows 1 and 5, the first and last of the five selected points.
  const float e1 = 8702.0f, em = 8710.0f;
  const float a1 = (before.y[5] - before.y[1]) / (em - e1);
  const float a0 = before.y[5] - a1 * em;
  // Rows 0, 150 and 300 all lie outside the five selected points: the curve is subtracted from the
  // whole spectrum, not just from the range.
  for (int i : {0, 150, 300}) {
    EXPECT_FLOAT_EQ(ds.y[i], before.y[i] - (a0 + a1 * before.x[i] / HC)) << i;
  }
}

TEST(Predge, FitRemovesTheBackgroundEverywhere) {
  TempDir dir;
  struct Case {
    const char* answer;
    float (*bg)(float);
  };
  const Case cases[] = {
      {"p", [](float e) { return 0.5f - 3.0f * (e / HC) + 2.0f * (e / HC) * (e / HC); }},
      {"", [](float e) { return victoreen(0.5f, 0.1f, e); }},
  };
  for (const auto& c : cases) {
    kernels::DataSet ds = spectrum(c.bg, 0.001f);
    // "fi" runs the fit before "end" leaves the prompt, so the fitted curve is subtracted and not
    // the start curve.
    OrvoRun s(std::string(c.answer) + "\n\nfi\n\nend\n\n");
    EXPECT_EQ(orvo::predge(s.ctx, s.fit, ds), orvo::Outcome::taken);
    float worst = 0.0f;
    // Rows 1 to 100 are the fitted range. The limit of 0.005 is five times the noise of 0.001.
    for (int i = 1; i < 101; ++i) worst = std::max(worst, std::fabs(ds.y[i]));
    EXPECT_LT(worst, 0.005f) << c.answer;
    // Above the range the edge step is left: 1 far above the edge.
    EXPECT_NEAR(ds.y[300], 1.0f, 0.01f) << c.answer;
    EXPECT_EQ(ds.npts, 301);
    // The plot: corrected data, zeros, then the model column (kept only by the polynomial).
    auto plot = read_lines("gorvo");
    // One header line and 301 rows; plot[1] is therefore row 0 of the set.
    ASSERT_EQ(plot.size(), 302u);
    const std::string& row = plot[1];
    const auto tab1 = row.find('\t'), tab2 = row.find('\t', tab1 + 1);
    EXPECT_EQ(row.substr(tab1 + 1, tab2 - tab1 - 1), common::g13(ds.y[0]));
    EXPECT_EQ(row.substr(tab2 + 1, 13), common::g13(0.0));
    if (std::string(c.answer) == "p") {
      EXPECT_NE(ds.u[0], 0.0f);
    } else {
      EXPECT_EQ(ds.u[0], 0.0f);
    }
  }
}

TEST(Predge, LeavingAndTooFewPoints) {
  TempDir dir;
  // The scripts leave at the model question, at the proposed range, and after a range was typed.
  for (const char* answers : {"end\n", "\nquit\n", "\nn\n8800 8900\nexit\n"}) {
    kernels::DataSet ds = spectrum(line_bg), before = ds;
    OrvoRun s(answers);
    EXPECT_EQ(orvo::predge(s.ctx, s.fit, ds), orvo::Outcome::left);
    EXPECT_NE(s.screen().find(" PREDGE: exit\n"), std::string::npos) << answers;
    EXPECT_EQ(ds.y, before.y);
    EXPECT_EQ(ds.u[10], 0.0f);
  }
  // No point, one point, a garbled answer: asked again.
  kernels::DataSet ds = spectrum(line_bg);
  // The last energy is 9300, so 9500 to 9501 selects nothing, and 8702 to 8702 selects one point.
  // The garbled line is asked for again at once, without a new "n". Finally 8702 to 8800 gives 98
  // / 2 + 1 = 50 points.
  OrvoRun s("p\nn\n9500 9501\n\nn\n8702 8702\n\nn\nlow high\n8702 8800\n\nend\n\n");
  EXPECT_EQ(orvo::predge(s.ctx, s.fit, ds), orvo::Outcome::taken);
  EXPECT_TRUE(in_order(s.screen(), {" there are            0 data selected \n",
                                    " PREDGE ERROR: at least two data of different energy needed !\n",
                                    " there are            1 data selected \n", " PREDGE ERROR",
                                    " select Emin, Emax: \n \"low high\" is not 2 numbers\n select Emin, Emax: \n",
                                    " there are           50 data selected \n"}));
}

}  // namespace

// The post-edge background "ba": its two models, the dialogue with its refusals, and
// chi(k) recovered from a spectrum made from a known edge and a known chi(k).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/format.h"
#include "common/text.h"
#include "orvo/reduce/background.h"
#include "orvo/reduce/reduce.h"
#include "orvo/shell/files.h"
#include "reduce_fixtures.h"
#include "support/e2e.h"
#include "support/orvo_run.h"

using namespace orvo;
using namespace reduce_test;
using common::pad;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// Here "end" closes just the fit dialogue, and backgr goes on to its plots. The same word given at
// one of backgr's own questions leaves the whole command.
const std::string FIT = "fi\n\nend\n";
// Conversion plot, k range, power, model, meeting point and knot count as proposed.
const std::string DEFAULTS = "\n\n\n\n\n\n";
// The two plots after the fit, then no transform.
const std::string CLOSE = "\n\nn\n";

// As the edge fit leaves it: x = E - E0 from -100 to 900 eV, y the normalised absorbance
// of an error-function edge (width 3 eV) carrying chi(k), err 0.001.
DataSet normalised() {
  Columns c;
  for (int i = -100; i <= 900; ++i) {
    const float x = static_cast<float>(i);
    const float k = x > 0.0f ? KCONV * std::sqrt(x) : 0.0f;
    c.add(x, 0.5f * (1.0f + std::erf(x / 3.0f)) * (1.0f + known_chi(k)), 0.001f);
  }
  DataSet ds = data_set(c);
  ds.set_stem("foil");
  ds.set_history(7, "E0fit: width=   3.00000");
  return ds;
}

// How far k^3 chi of the set lies from the truth over 3..12 1/A: rms difference over
// rms truth.
float k3_deviation(const DataSet& ds) {
  // The sums are relative, so a limit of 0.03 means 3 percent of the true signal. The ends of the
  // range, where a background fit is least certain, are left out. With no row between 3 and 12 the
  // result is not a number, and a comparison with a limit then fails as it should.
  float diff = 0.0f, norm = 0.0f;
  for (int i = 0; i < ds.npts; ++i) {
    const float k = ds.x[i];
    if (k < 3.0f || k > 12.0f) continue;
    const float truth = k * k * k * known_chi(k);
    const float d = k * k * k * ds.y[i] - truth;
    diff += d * d;
    norm += truth * truth;
  }
  return std::sqrt(diff / norm);
}

// Evaluates a model at a single x. The parameters come in by value because a model may write to
// them, as spliet does with height and width; the caller's vector stays as it was.
float model_at(const std::function<void(int, int, const float*, float*, const float*, float*)>& f, int np,
               const float* con, std::vector<float> p, float x) {
  float y = 0.0f;
  f(1, np, con, p.data(), &x, &y);
  return y;
}

// Takes the first line that begins with the name and reads the number from position 26 on, so a
// matching line must be at least 26 characters long. A missing name fails the test but still
// returns 0, which is also an expected value in one case; the recorded failure is what tells them
// apart.
float res_value(const std::vector<std::string>& res, const std::string& name) {
  for (const auto& l : res)
    if (l.rfind(name, 0) == 0) return std::strtof(l.substr(26).c_str(), nullptr);
  ADD_FAILURE() << name << " not in the results file";
  return 0.0f;
}

}  // namespace

TEST(Splift, SplineThroughTheKnotsWithItsEndSlopes) {
  const float con[] = {0.0f, 1.0f, 2.0f, 3.0f, 3.0f};
  // Four values at the knots 0 to 3, then the slopes at the first and the last knot, 0.5 and -2.
  std::vector<float> p = {1.0f, 2.0f, 0.0f, 1.0f, 0.5f, -2.0f};
  auto f = [](int n, int np, const float* c, float* pp, const float* x, float* y) {
    splift(n, np, np, 1, 0, nullptr, c, pp, x, y, "spline");
  };
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(model_at(f, 6, con, p, con[i]), p[i], 1e-6f) << i;
  // The slopes are checked by one-sided differences taken inside the knot range. The step is small
  // enough to keep the effect of the curvature under the tolerance of 0.01 and large enough to
  // stay clear of float rounding.
  const float h = 1e-3f;
  EXPECT_NEAR((model_at(f, 6, con, p, h) - model_at(f, 6, con, p, 0.0f)) / h, 0.5f, 0.01f);
  EXPECT_NEAR((model_at(f, 6, con, p, 3.0f) - model_at(f, 6, con, p, 3.0f - h)) / h, -2.0f, 0.01f);
}

TEST(Spliet, ErrorFunctionBelowTheMeetingPointAndSplineAbove) {
  // Knots 4, 6, 8, meeting point 3, k power 3; height -1 and width -3 become positive.
  const float con[] = {4.0f, 6.0f, 8.0f, 3.0f, 3.0f};
  // Values at the three knots, the slope at the last knot, then height and width of the error
  // function.
  std::vector<float> p = {0.5f, -0.2f, 0.1f, 0.0f, -1.0f, -3.0f};
  auto f = [](int n, int np, const float* c, float* pp, const float* x, float* y) {
    spliet(n, np, np, 1, 0, nullptr, c, pp, x, y, "spline+error");
  };
  // The edge less its step of 1, weighted with k^3; 3.810008 k^2 is the energy in eV that belongs
  // to k. At k = 1 this is 0.5 (1 + erf(1.27)) - 1, about -0.036. Height and width enter as 1 and
  // 3, the positive values the model has to use.
  auto edge = [](float k) { return (0.5f * (1.0f + std::erf(3.810008f * k * k / 3.0f)) - 1.0f) * k * k * k; };
  EXPECT_FLOAT_EQ(model_at(f, 6, con, p, 1.0f), edge(1.0f));
  EXPECT_EQ(model_at(f, 6, con, p, 0.0f), 0.0f);
  EXPECT_EQ(model_at(f, 6, con, p, -1.0f), 0.0f);
  EXPECT_NEAR(model_at(f, 6, con, p, 2.99f), edge(2.99f), 1e-5f);  // the first node
  EXPECT_NEAR(model_at(f, 6, con, p, 6.0f), -0.2f, 1e-5f);
  // Called directly and not through model_at, whose copy of the parameters would hide that the
  // signs are written back.
  std::vector<float> q = p;
  float x = 5.0f, y = 0.0f;
  spliet(1, 6, 6, 1, 0, nullptr, con, q.data(), &x, &y, "spline+error");
  EXPECT_EQ(q[4], 1.0f);
  EXPECT_EQ(q[5], 3.0f);
}

TEST(Backgr, DefaultsRecoverKCubedChiAndWriteTheRecords) {
  TempDir dir;
  DataSet ds = normalised();
  const DataSet before = ds;
  OrvoRun s(DEFAULTS + FIT + CLOSE);
  EXPECT_EQ(backgr(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
  EXPECT_TRUE(
      in_order(s.screen(), {" \n post edge background subtraction\n \n conversion of energy to wavevector\n",
                            " kmin=     0.00000     kmax=     15.3694     correct [y] ?\n"
                            " there are          901 data between k=     0.00000     and k=     15.3694    \n"
                            " power of k-weighting:     3.00000     [y]\n \n"
                            " use (s)pline or spline and (e)rror function for background subtraction ? [e]\n"
                            " meeting point of error function with spline:     3.00000     [y] ?\n"
                            " number of internal knots:            7 [y] ?\n",
                            "pause graphics: spline subtraction ", "pause graphics: spline subtraction, power removed ",
                            "calculate fft of derivative of background [y] ?\n"}))
      << s.screen();
  // The 8 in the record is not the count of the dialogue: 7 internal knots are proposed here and 9
  // for the plain spline, and both records say 8.
  EXPECT_EQ(ds.history(9), pad("bkg:  kpower 3.0 # of knots:  8 mode: spline+error", 80));
  EXPECT_EQ(ds.history(11), pad("McMaster correction: no", 80));
  EXPECT_LT(k3_deviation(ds), 0.03f);

  // The edge point and the last row of the fit range are gone; k ascends from row 1 of
  // the energies above the edge, with the errors as they came.
  ASSERT_EQ(ds.npts, 899);
  // The first row left is 1 eV, where k equals KCONV, and the last is 899 eV. Row i of the result
  // thus comes from row 101 + i of the input.
  EXPECT_FLOAT_EQ(ds.x[0], KCONV);
  EXPECT_FLOAT_EQ(ds.x[898], KCONV * std::sqrt(899.0f));
  for (int i = 0; i < ds.npts; i += 100) {
    EXPECT_NEAR(ds.err[i], before.err[101 + i], 1e-9f) << i;
    // chi and background add up to the normalised absorbance less the step.
    EXPECT_NEAR(ds.y[i] + ds.u[i], before.y[101 + i] - 1.0f, 1e-5f) << i;
  }
  EXPECT_EQ(ds.v, before.v);
}

TEST(Backgr, SplineModelAndUnweightedFit) {
  TempDir dir;
  DataSet ds = normalised();
  // The plain spline has no meeting point, so this script has one answer fewer than the defaults:
  // plot, range, power, "s" and knot count.
  OrvoRun s("\n\n\ns\n\n" + FIT + CLOSE);
  EXPECT_EQ(backgr(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" number of internal knots:            9 [y] ?\n"), std::string::npos);
  EXPECT_EQ(ds.history(9), pad("bkg:  kpower 3.0 # of knots:  8 mode: spline", 80));
  EXPECT_LT(k3_deviation(ds), 0.03f);

  // k power 0: nothing weighted, the errors as they came.
  DataSet flat = normalised();
  const DataSet before = flat;
  // Plot and range are accepted, the power is refused, replaced by 0 and confirmed, then model,
  // meeting point and knot count are taken as proposed.
  OrvoRun t("\n\nn\n0\n\n\n\n\n" + FIT + CLOSE);
  EXPECT_EQ(backgr(t.ctx, t.fit, t.forward, flat), orvo::Outcome::taken);
  EXPECT_EQ(flat.history(9).substr(0, 17), "bkg:  kpower 0.0 ");
  ASSERT_EQ(flat.npts, 899);
  for (int i = 0; i < flat.npts; i += 50) {
    // Compared for equality, where the weighted run above allows for rounding.
    EXPECT_EQ(flat.err[i], before.err[101 + i]);
    EXPECT_NEAR(flat.y[i] + flat.u[i], before.y[101 + i] - 1.0f, 1e-6f);
  }
}

TEST(Backgr, EdgePointFromTheRowsAroundTheEdge) {
  // y0 and err0 are the absorbance and error expected at E = 0, and npts counts the edge point and
  // the rows above it.
  struct Case {
    const char* name;
    std::vector<float> x;
    float y0, err0;
    int npts;
  };
  // y = 1 + x / 10, errors 0.001 (i + 1) by row.
  const Case cases[] = {
      {"two rows bracket the edge", {-2.0f, -1.0f, 0.5f, 1, 2, 3, 4, 5, 6}, 1.0f, 0.002f, 8},
      {"a row at the edge", {-1.0f, 0.0f, 1, 2, 3, 4, 5, 6}, 1.0f, 0.002f, 7},
      {"no row below the edge", {0.5f, 1, 2, 3, 4, 5, 6, 7}, 1.05f, 0.001f, 8},
  };
  // In the first case y runs from 0.9 at -1 to 1.05 at 0.5, so a straight line gives 1.0 at the
  // edge; the error is not interpolated but is that of the row below, 0.002. Two rows below the
  // edge go and one edge point comes, leaving 8 of 9. With no row below, the first row itself
  // becomes the edge point, keeps its 1.05 and 0.001, and moves to x = 0.
  for (const Case& c : cases) {
    DataSet ds;
    ds.npts = static_cast<int>(c.x.size());
    for (int i = 0; i < ds.npts; ++i) {
      ds.x[i] = c.x[i];
      ds.y[i] = 1.0f + c.x[i] / 10.0f;
      ds.err[i] = 0.001f * static_cast<float>(i + 1);
    }
    OrvoRun s("\nend\n");
    EXPECT_EQ(backgr(s.ctx, s.fit, s.forward, ds), orvo::Outcome::left);
    EXPECT_NE(s.screen().find(" correct [y] ?\n BACKGR: exit\n"), std::string::npos) << c.name;
    ASSERT_EQ(ds.npts, c.npts) << c.name;
    EXPECT_EQ(ds.x[0], 0.0f) << c.name;
    EXPECT_NEAR(ds.y[0], c.y0 - 1.0f, 1e-6f) << c.name;
    EXPECT_NEAR(ds.err[0], c.err0, 1e-7f) << c.name;
    EXPECT_FLOAT_EQ(ds.x[ds.npts - 1], KCONV * std::sqrt(c.x.back())) << c.name;
    EXPECT_FLOAT_EQ(ds.y[ds.npts - 1], c.x.back() / 10.0f) << c.name;
    EXPECT_EQ(common::rtrim(ds.history(9)), "") << c.name;
  }
}

TEST(Backgr, RangesMeetingPointsAndKnotsThatCannotWorkAreAskedAgain) {
  struct Case {
    const char* name;
    std::string answers;
    std::vector<std::string> screen;
    // Makes the last two energies equal. That passes the entry check for ascending energies, so
    // the fault shows up later, when two knots would fall on one k.
    bool repeat_last_energy = false;
  };
  // The numbers follow from KCONV: 15.3609 is k at 899 eV, the last row but one, and 0.887356 is k
  // at 3 eV, the fourth point when k = 0 is counted. The range 5 to 5.05 holds just the rows at 96
  // and 97 eV. The range 0 to 4 shows that a proposed count is checked like a typed one: the
  // dialogue offers 0 knots and then refuses it.
  const Case cases[] = {
      {"meeting point beyond the range",
       "\n\n\n\nn\n20\n\n\n3\n\nend\n",
       {" BACKGR ERROR: the meeting point must lie below k=     15.3609    \n meeting point: \n",
        " with spline:     3.00000     [y] ?\n number of internal knots:            7 [y] ?\n"}},
      {"meeting point raised to the fourth k",
       "\n\n\n\nn\n0.1\nend\n",
       {" meeting point: \n meeting point of error function with spline:    0.887356     [y] ?\n"}},
      {"too many knots",
       "\n\n\n\n\nn\n40\n\n5\nend\n",
       {" number of internal knots:           40 [y] ?\n"
        " BACKGR ERROR: the number of knots must lie between 1 and 26\n number of spline knots: \n"
        " number of internal knots:            5 [y] ?\n"}},
      {"default below the minimum",
       "\nn\n0 4\n\n\n\n\n\n2\nend\n",
       {" number of internal knots:            0 [y] ?\n"
        " BACKGR ERROR: the number of knots must lie between 1 and 26\n number of spline knots: \n"}},
      {"too few rows",
       "\nn\n5 5.05\n\nend\n",
       {" there are            2 data between k=     5.00000     and k=     5.05000    \n"
        " BACKGR ERROR: at least 7 data needed in the k range\n kmin=     5.00000 "}},
      {"spline needs two knots", "\n\n\ns\nn\n1\nend\n", {" number of internal knots:            2 [y] ?\n"}},
      {"knots on one k", "\n\n\n\n\n\nend\n", {" BACKGR ERROR: knots would coincide in this k range\n kmin="}, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DataSet ds = normalised();
    if (c.repeat_last_energy) ds.x[ds.npts - 1] = ds.x[ds.npts - 2];
    OrvoRun s(c.answers);
    EXPECT_EQ(backgr(s.ctx, s.fit, s.forward, ds), orvo::Outcome::left);
    EXPECT_TRUE(in_order(s.screen(), c.screen)) << c.name << s.screen();
    EXPECT_NE(s.screen().find("\n BACKGR: exit\n"), std::string::npos) << c.name;
  }
}

TEST(Backgr, StartWidthFromTheEdgeFitRecord) {
  struct Case {
    const char* line7;
    // The width the fit starts from: the number in the record, 0 when the line is empty, 10 when
    // its text yields no usable width.
    float width;
    const char* warning;
  };
  // Written by the edge fit, filling the room, with a D exponent; none; no number; other
  // text: the values the background takes in place of one are said.
  const Case cases[] = {
      {"E0fit: width=   3.00000", 3.0f, ""},
      {"E0fit: width=0.3000000E+01", 3.0f, ""},
      {"E0fit: width=      0.3D+01", 3.0f, ""},
      {"", 0.0f, " WARNING: history line 7 holds no edge width: the error function width starts at 0.0\n"},
      {"E0fit: width= wide", 10.0f,
       " WARNING: history line 7 gives no edge width: not a number: wide: the error function width starts at 10.0\n"},
      {"E0fit: width=  -3.0", 10.0f,
       " WARNING: history line 7 gives no edge width: edge width below 0: -3.0: the error function width starts at "
       "10.0\n"},
      {"no edge fit", 10.0f,
       " WARNING: history line 7 gives no edge width: no edge fit: the error function width starts at 10.0\n"}};
  for (const Case& c : cases) {
    TempDir dir;
    DataSet ds = normalised();
    ds.set_history(7, c.line7);
    // The start values saved without a fit, then left at the transform question.
    OrvoRun s(DEFAULTS + "sa\nend\n\n\nend\n");
    EXPECT_EQ(backgr(s.ctx, s.fit, s.forward, ds), orvo::Outcome::left);
    auto res = read_lines("foil.spl.res");
    EXPECT_EQ(res_value(res, "errorfunction width "), c.width) << c.line7;
    if (*c.warning) {
      EXPECT_NE(s.screen().find(c.warning), std::string::npos) << s.screen();
    } else {
      EXPECT_EQ(s.screen().find("WARNING: history line 7"), std::string::npos) << s.screen();
    }
    EXPECT_EQ(res_value(res, "errorfunction height"), 1.0f);
    // The first knot starts at the weighted chi of the last row below it (E - E0 = 86 eV).
    const float k = KCONV * std::sqrt(86.0f);
    // The meeting point 3 and the end 15.3694 with 7 knots give a spacing of 1.767 and a first
    // knot at 4.77. That is 86.6 eV, so 86 eV is the last row below it, with k = 4.75.
    EXPECT_NEAR(res_value(res, "yknot( 4.77) spline "), k * k * k * known_chi(k), 1e-4f);
    EXPECT_NE(res_value(res, "dspline/dx(15.37)   "), 0.0f);
  }
}

TEST(Backgr, TransformOfTheBackgroundDerivative) {
  TempDir dir;
  DataSet ds = normalised();
  // Transform with its defaults (no phase correction, power 3, Kaiser-Bessel window).
  const std::string transform = "y\n\n\n\n\n\n\n\n";
  // After the fit come the two plots, the transform with its own answers, and two empty lines that
  // accept saving and the proposed file name.
  OrvoRun s(DEFAULTS + FIT + "\n\n" + transform + "\n\n");
  EXPECT_EQ(backgr(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
  EXPECT_TRUE(in_order(s.screen(), {" calculate fft of derivative of background [y] ?\n remove linear trend\n \n"
                                    " fourier transform of difference between data and fit\n",
                                    " save fft results [y] ?\n", " open: foil.sft\n"}));
  auto sft = read_lines("foil.sft");
  ASSERT_EQ(sft.size(), 23u + 899u);
  // Each label fills 13 characters and is followed by a space, and the line starts with one more.
  std::string labels = " ";
  for (const char* l : {"R/\x81", "|FT{dspline/dk}|", "Im{FT{dspline/dk}}", "Re{FT{dspline/dk}}", "-"})
    labels += pad(l, 13) + " ";
  EXPECT_EQ(sft[22], labels);
  Columns r = read_rows("foil.sft");
  EXPECT_EQ(r.x[0], 0.0f);
  EXPECT_GT(r.x[898], 19.0f);
  // The data set keeps k and the background, and its records.
  EXPECT_FLOAT_EQ(ds.x[0], KCONV);
  EXPECT_EQ(ds.history(9), pad("bkg:  kpower 3.0 # of knots:  8 mode: spline+error", 80));
  EXPECT_LT(k3_deviation(ds), 0.03f);
  // The first row is 1 eV above an edge of width 3, so the background there is 0.5 (1 + erf(1/3))
  // - 1, about -0.32.
  EXPECT_NEAR(ds.u[0], 0.5f * (1.0f + std::erf(1.0f / 3.0f)) - 1.0f, 0.05f);

  // Left inside the transform: the command is left, nothing saved.
  TempDir other;
  DataSet left = normalised();
  OrvoRun t(DEFAULTS + FIT + "\n\ny\nend\n");
  EXPECT_EQ(backgr(t.ctx, t.fit, t.forward, left), Outcome::left);
  EXPECT_TRUE(in_order(t.screen(), {" FFT: exit\n BACKGR: exit\n"}));
  EXPECT_EQ(t.screen().find("save fft results"), std::string::npos);

  // Left at the save question: k and background back, no records.
  TempDir third;
  DataSet quit = normalised();
  OrvoRun u(DEFAULTS + FIT + "\n\n" + transform + "quit\n");
  EXPECT_EQ(backgr(u.ctx, u.fit, u.forward, quit), orvo::Outcome::left);
  EXPECT_NE(u.screen().find(" save fft results [y] ?\n BACKGR: exit\n"), std::string::npos);
  EXPECT_FLOAT_EQ(quit.x[0], KCONV);
  // The same input and answers lead to the same fit, so the background must equal that of the
  // completed run exactly.
  EXPECT_EQ(quit.u[0], ds.u[0]);
  // The records are written after the save question, so leaving there keeps the line empty even
  // though the fit is done.
  EXPECT_EQ(common::rtrim(quit.history(9)), "");
  // Each temporary directory starts out empty, so the file saved by the first run is not found
  // here.
  EXPECT_FALSE(orvo::file_exists("foil.sft"));
}

TEST(Backgr, UnusableDataAreLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(DataSet&)> spoil;
  };
  // The check covers the order of the energies and their number. Cutting the set to 105 rows
  // leaves 1 to 4 eV above the edge, four rows where six are needed.
  const Case cases[] = {
      {"energies not ascending", [](DataSet& ds) { std::swap(ds.x[300], ds.x[301]); }},
      {"too few rows above the edge", [](DataSet& ds) { ds.npts = 105; }},
  };
  for (const Case& c : cases) {
    DataSet ds = normalised();
    c.spoil(ds);
    const DataSet before = ds;
    // The script is empty because the refusal has to come before the first question.
    OrvoRun s("");
    EXPECT_EQ(backgr(s.ctx, s.fit, s.forward, ds), orvo::Outcome::refused);
    EXPECT_NE(s.screen().find(" BACKGR ERROR: at least 6 data above the edge with ascending E - E0 needed\n"
                              " BACKGR: exit\n"),
              std::string::npos)
        << c.name;
    EXPECT_EQ(ds.x, before.x) << c.name;
    EXPECT_EQ(ds.npts, before.npts) << c.name;
  }
  DataSet ds = normalised();
  // The answers stop where the fit dialogue begins. Running out of input must raise an exception
  // and not count as an accepted default.
  OrvoRun ended(DEFAULTS);
  EXPECT_THROW((void)backgr(ended.ctx, ended.fit, ended.forward, ds), common::InputEnded);
}

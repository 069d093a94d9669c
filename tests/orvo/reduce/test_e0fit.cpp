// The edge fit "e0": its line shapes, the dialogue, the deconvolution table and the
// peak-intensity block, on spectra made from a known edge.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/format.h"
#include "common/text.h"
#include "orvo/reduce/edge.h"
#include "orvo/reduce/reduce.h"
#include "reduce_fixtures.h"
#include "support/e2e.h"
#include "support/orvo_run.h"

using namespace orvo;
using namespace reduce_test;
using common::g13;
using common::pad;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

const std::string FIT = "fi\n\nend\n";  // fit, the fit's plot pause, back to the command

float value_of(const std::string& name, std::vector<float> p, float x) {
  std::vector<float> y(1);
  e0fun(1, static_cast<int>(p.size()), 0, 1, 0, nullptr, nullptr, p.data(), &x, y.data(), pad(name, 20));
  return y[0];
}

// A clean edge: step h, width w at E0 = EDGE, with a Lorentzian white line of height
// peak and width 6 eV at EDGE + 8 when peak > 0; E = EDGE - 200 .. EDGE + 300, 1 eV.
DataSet edge_set(float h, float w, float peak = 0.0f) {
  Columns c;
  for (int i = -200; i <= 300; ++i) {
    const float e = EDGE + static_cast<float>(i);
    const float d = e - EDGE - 8.0f;
    c.add(e, h * 0.5f * (1.0f + std::erf((e - EDGE) / w)) + peak * 9.0f / (d * d + 9.0f), 0.001f);
  }
  DataSet ds = data_set(c);
  ds.set_stem("edge");
  ds.set_title("known edge");
  return ds;
}

float field(const std::string& line, int first) {
  return std::strtof(common::column(line, first, 13).c_str(), nullptr);
}

// The answers of an e0 with one error function and every default.
std::string defaults() { return "\n\n\n" + FIT + "\n\n\n\n"; }

}  // namespace

TEST(E0fun, LineShapeValues) {
  EXPECT_FLOAT_EQ(value_of("e00", {100.0f, 5.0f, 2.0f}, 100.0f), 1.0f);
  EXPECT_EQ(value_of("e00", {100.0f, 5.0f, 2.0f}, -1.0e4f), 0.0f);
  EXPECT_EQ(value_of("e00", {100.0f, 5.0f, 2.0f}, 1.0e4f), 2.0f);
  EXPECT_FLOAT_EQ(value_of("a00", {0.0f, 2.0f, 1.0f}, 1.0f), 0.75f);
  EXPECT_FLOAT_EQ(value_of("l00", {10.0f, 4.0f, 3.0f}, 12.0f), 1.5f);
  EXPECT_FLOAT_EQ(value_of("g00", {10.0f, 4.0f, 3.0f}, 14.0f), 3.0f * std::exp(-2.0f));
  // Fano: eps = 1 at x0 + w/2, (1 + q)^2 / 2 on the offset.
  EXPECT_FLOAT_EQ(value_of("b00", {0.0f, 2.0f, 2.0f, 1.0f, 0.5f}, 1.0f), 2.0f * 4.0f / 2.0f + 0.5f);
  // The polynomial after an edge takes parameters 4 to 8 at the absolute energy.
  const float x = 3.0f;
  EXPECT_FLOAT_EQ(value_of("ep0", {1000.0f, 1.0f, 1.0f, 1.0f, 2.0f, 0.5f, 0.1f, 0.01f}, x),
                  1.0f + 2.0f * x + 0.5f * x * x + 0.1f * x * x * x + 0.01f * x * x * x * x);
  // The step mixes error function and arctangent by its afraction.
  EXPECT_FLOAT_EQ(value_of("s00", {0.0f, 2.0f, 1.0f, 0.25f}, 1.0f),
                  0.75f * 0.5f * (1.0f + std::erf(0.5f)) + 0.25f * 0.75f);
  // The sum of a list; nothing at all for a name that starts with "0" or a blank.
  EXPECT_FLOAT_EQ(value_of("el0", {100.0f, 5.0f, 2.0f, 100.0f, 4.0f, 3.0f}, 100.0f), 4.0f);
  EXPECT_EQ(value_of("000", {100.0f, 5.0f, 2.0f}, 100.0f), 0.0f);
  EXPECT_EQ(value_of("", {100.0f, 5.0f, 2.0f}, 100.0f), 0.0f);
  // A zero width gives the sharp limit, never 0/0.
  EXPECT_EQ(value_of("e00", {0.0f, 0.0f, 2.0f}, 0.0f), 1.0f);
  EXPECT_EQ(value_of("g00", {0.0f, 0.0f, 2.0f}, 1.0f), 0.0f);
}

TEST(E0fun, HeightsAndFractionsAreWrittenBack) {
  std::vector<float> p = {100.0f, 5.0f, -2.0f, 10.0f, 4.0f, 3.0f, 1.3f, 10.0f, 4.0f, 3.0f, -0.2f};
  const float xs[] = {99.0f, 12.0f};
  float y[2];
  e0fun(2, 11, 0, 1, 0, nullptr, nullptr, p.data(), xs, y, pad("evv", 20));
  EXPECT_EQ(p[2], 2.0f);
  EXPECT_EQ(p[6], 1.0f);
  EXPECT_EQ(p[10], 0.0f);
  // lfraction 1 is the Lorentzian alone, 0 the Gaussian alone.
  EXPECT_FLOAT_EQ(y[1], value_of("e00", {100.0f, 5.0f, 2.0f}, 12.0f) + value_of("l00", {10.0f, 4.0f, 3.0f}, 12.0f) +
                            value_of("g00", {10.0f, 4.0f, 3.0f}, 12.0f));
  EXPECT_EQ(edge_letters(pad("lgv", 20)), "lgv");
  EXPECT_EQ(edge_letters(pad("e00", 20)), "e");
}

TEST(E0dcn, DerivativeAndIntegralRules) {
  // Exact for polynomials of degree four: x^3 around 1 with h = 0.5.
  auto cube = [](float x) { return x * x * x; };
  EXPECT_FLOAT_EQ(fpd(cube(1.0f), cube(1.5f), cube(2.0f), cube(0.5f), cube(0.0f), 0.5f), 3.0f);
  // A quarter of Boole's rule: x^2 from -2 to 2 is 16/3.
  EXPECT_FLOAT_EQ(fpi(0.0f, 1.0f, 4.0f, 1.0f, 4.0f, 1.0f), 4.0f / 3.0f);
}

// Energies that are no energies in eV (relative to an edge found elsewhere) give an edge
// at 0 or below, whose record orvo would refuse to read back: nothing is recorded.
TEST(E0fit, AnEdgeAtZeroOrBelowIsRecordedNowhere) {
  TempDir dir;
  DataSet ds = edge_set(1.6f, 3.0f);
  for (int i = 0; i < ds.npts; ++i) ds.x[i] -= EDGE + 5.0f;
  const DataSet before = ds;
  OrvoRun s(defaults());
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::failed);
  EXPECT_NE(s.screen().find(" EOFIT ERROR: E0 0 or below:   -5.0"), std::string::npos) << s.screen();
  EXPECT_EQ(s.screen().find("output deconvolution results"), std::string::npos);
  EXPECT_EQ(ds.x, before.x);
  EXPECT_EQ(ds.history(6), before.history(6));
  EXPECT_FALSE(std::filesystem::exists("edge.dcn"));
}

TEST(E0fit, DefaultFitRecoversTheEdgeAndWritesItsRecords) {
  TempDir dir;
  DataSet ds = edge_set(1.6f, 3.0f);
  const DataSet before = ds;
  OrvoRun s(defaults());
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  const std::string h6 = ds.history(6);
  const float e0 = field(h6, 12), step = field(h6, 32);
  EXPECT_NEAR(e0, EDGE, 0.01f);
  EXPECT_NEAR(step, 1.6f, 1e-3f);
  EXPECT_NEAR(field(ds.history(7), 15), 3.0f, 0.01f);
  EXPECT_EQ(h6, pad("E0fit: E0= " + g13(e0) + " step= " + g13(step) + " mode: e00", 80));
  EXPECT_EQ(ds.history(7), pad("E0fit: width= " + g13(field(ds.history(7), 15)), 80));
  EXPECT_EQ(ds.history(8), pad("E0fit afraction= " + g13(0.0) + " ecal used = " + g13(0.0), 80));
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" \n fit xanes region to find E0 and step height\n \n calibrate energy scale of data [n] ?\n",
                   " \n possible lineshape functions:\n (a)rctangian, (l)orenztian, (g)aussian\n"
                   " (e)rrorfunction or pseudo(v)oigt\n (s)tep function (b)reit-wigner-fano \n (p)olynomial \n"
                   " \n use a single errorfunction ? [y]\n",
                   " are Emin=     8879.00     and Emax=     9079.00     correct [y] ?\n"
                   " there are          201 data selected \n between E=     8879.00     and E=     9079.00    \n",
                   " e0/eV= ", " step height ", " correct [y] ?\n output deconvolution results\n \n",
                   " open: edge.dcn\n \n append results of peak function integrations to \n edge.e00.res\n \n",
                   " data calibration and normalization\n \n use (data - e0fit) for background subtraction) ? [n]\n"}));

  // Relative to E0 and divided by the step, the error with it; u the normalised fit.
  ASSERT_EQ(ds.npts, before.npts);
  for (int i = 0; i < ds.npts; i += 50) {
    EXPECT_FLOAT_EQ(ds.x[i], before.x[i] - e0);
    EXPECT_FLOAT_EQ(ds.y[i], before.y[i] / step);
    EXPECT_FLOAT_EQ(ds.err[i], before.err[i] / step);
  }
  EXPECT_NEAR(ds.y[ds.npts - 1], 1.0f, 1e-3f);
  EXPECT_NEAR(ds.u[200], 0.5f, 1e-3f);
  EXPECT_NEAR(ds.v[200], 1.0f / (std::sqrt(3.1415927f) * 3.0f), 0.01f);  // dy/dx at E0

  // The table: 22 header lines, the labels, rows 3 to 2046 of the 0.1 eV grid.
  auto dcn = read_lines("edge.dcn");
  ASSERT_EQ(dcn.size(), 23u + 2044u);
  EXPECT_EQ(dcn[0], "# 14:30: 7  3/ 3/26  " + pad("edge.dcn", 256));
  EXPECT_EQ(dcn[1], "# " + pad("known edge", 80));
  EXPECT_EQ(dcn[7], "# " + h6);
  EXPECT_EQ(dcn[22], "#  E(eV)cal.     E(eV)cal.-E0  convoluted    e             de/dE         ");
  EXPECT_EQ(common::column(dcn[23], 16, 13), " -99.8000    ");
  EXPECT_EQ(common::column(dcn.back(), 16, 13), "  104.498    ");
  EXPECT_EQ(common::column(dcn[1023], 30, 13), common::column(dcn[1023], 44, 13));
  EXPECT_NEAR(field(dcn[1021], 44), 0.5f, 1e-3f);  // the grid's row at E0
  EXPECT_NEAR(field(dcn[1021], 58), 1.0f / (std::sqrt(3.1415927f) * 3.0f), 2e-3f);

  // The fit's report, then the block with its heads and no row for an edge.
  auto res = read_lines("edge.e00.res");
  ASSERT_GE(res.size(), 8u);
  const std::vector<std::string> block(res.end() - 6, res.end());
  EXPECT_EQ(block,
            (std::vector<std::string>{" peak position and intensities", " ",
                                      " lshape   #    position     error   I(int)       error    I(h*w)       error ",
                                      " ", " ", std::string(93, '-')}));
}

TEST(E0fit, EdgeAndWhiteLineGiveTheTableColumnsAndThePeakRow) {
  TempDir dir;
  DataSet ds = edge_set(2.0f, 3.0f, 0.8f);
  // Two functions, typed with blanks between the letters.
  OrvoRun s("\nn\n2\ne l\n\n\n" + FIT + "\n\n\n\n");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find("\nis  2 e l\n correct [y] ?\n"), std::string::npos);
  const float step = field(ds.history(6), 32);
  EXPECT_NEAR(field(ds.history(6), 12), EDGE, 0.02f);
  EXPECT_NEAR(step, 2.0f, 0.01f);
  EXPECT_EQ(ds.history(6).substr(44, 16), " mode: el0      ");

  auto dcn = read_lines("edge.dcn");
  ASSERT_EQ(dcn.size(), 23u + 2044u);
  EXPECT_EQ(dcn[22],
            "#  E(eV)cal.     E(eV)cal.-E0  convoluted    e             de/dE        "
            " l             integral{l/dE ");
  // At E0 + 8 the white line over the step is 0.8 / 2; its area pi/2 * 0.4 * 6, less
  // the tails beyond the grid.
  const std::string& top = dcn[23 + 1078];
  EXPECT_NEAR(field(top, 16), 8.0f, 0.01f);
  EXPECT_NEAR(field(top, 72), 0.4f, 0.005f);
  EXPECT_NEAR(field(top, 30), field(top, 44) + field(top, 72), 1e-5f);
  const float area = field(dcn.back(), 86);
  EXPECT_NEAR(area, 0.4f * 3.0f * (std::atan(96.5f / 3.0f) + std::atan(107.8f / 3.0f)), 0.02f);

  auto res = read_lines("edge.el0.res");
  const std::string& row = res[res.size() - 3];
  ASSERT_EQ(row.substr(0, 13), " lorenz ( 2) ");
  EXPECT_NEAR(field(row, 14), EDGE + 8.0f, 0.02f);
  EXPECT_NEAR(field(row, 36), field(dcn[23 + 2042], 86), 1e-4f);  // I(int) in row 2045
  EXPECT_NEAR(field(row, 58), 0.8f * 6.0f, 0.05f);                // height times width
  EXPECT_EQ(row.size(), 13u + 3u * 22u);
}

TEST(E0fit, ParameterNamesAndStartValuesOfEveryShape) {
  TempDir dir;
  DataSet ds = edge_set(1.0f, 3.0f, 0.5f);
  // Saved at the start values, no fit; then every default.
  OrvoRun s("\nn\n5\ns g v b p\n\n\nsa\nend\n\n\n\n\n");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  auto res = read_lines("edge.sgv.res");
  std::vector<std::string> names;
  std::vector<float> values;
  for (const auto& l : res) {
    if (l.size() > 26 && l.substr(20, 2) == " (" && l.substr(24, 2) == ") ") {
      names.push_back(l.substr(0, 20));
      values.push_back(std::strtof(l.substr(26).c_str(), nullptr));
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"position(stepge)/ev ", "width(stepge)/ev    ", "height(stepge)      ",
                                             "afraction(stepge)   ", "position(gauss )/ev ", "width(gauss )/ev    ",
                                             "height(gauss )      ", "position(pvoigt)/ev ", "width(pvoigt)/ev    ",
                                             "height(pvoigt)      ", "lfraction(pvoigt)   ", "position(brwifa)/ev ",
                                             "width(brwifa)/ev    ", "height(brwifa)      ", "bshape(brwifa)      ",
                                             "boffset(brwifa)     ", "p0(polyno)          ", "p1(polyno)          ",
                                             "p2(polyno)          ", "p3(polyno)          ", "p4(polyno)          "}));
  ASSERT_EQ(values.size(), 21u);
  // Steps at the steepest rise with the rise over the window; peaks at the highest point
  // with its height above that rise.
  EXPECT_EQ(values[0], EDGE);
  EXPECT_EQ(values[1], 5.0f);
  EXPECT_NEAR(values[2], 1.0f, 2e-3f);
  EXPECT_EQ(values[3], 0.5f);
  EXPECT_EQ(values[4], EDGE + 8.0f);
  EXPECT_NEAR(values[6], 1.0f + 0.5f - values[2], 0.01f);
  EXPECT_EQ(values[10], 0.5f);
  EXPECT_EQ(values[11], EDGE);
  EXPECT_EQ(values[14], 1.0f);
  EXPECT_EQ(values[15], 0.0f);
  for (int i = 16; i < 21; ++i) EXPECT_EQ(values[i], 0.0f) << i;
  // With a step function first, line 8 carries its afraction; the block has a row for
  // each peak.
  EXPECT_EQ(ds.history(8), pad("E0fit afraction= " + g13(0.5) + " ecal used = " + g13(0.0), 80));
  res = read_lines("edge.sgv.res");
  EXPECT_EQ(res[res.size() - 4].substr(0, 13), " gauss  ( 2) ");
  EXPECT_EQ(res[res.size() - 3].substr(0, 13), " pvoigt ( 3) ");
}

TEST(E0fit, LineShapeListAnswers) {
  struct Case {
    const char* name;
    std::string answers;
    std::vector<std::string> screen;
  };
  const Case cases[] = {
      {"letters without blanks",
       "3\nlgv\n3\nl g v\n",
       {" no such line shape function available !\n number of lineshape functions ?\n", "\nis  3 l g v\n"}},
      {"upper case", "1\nE\n1\ne\n", {" no such line shape function available !\n", "\nis  1 e\n"}},
      {"no function",
       "0\n1\ne\n",
       {" at least one lineshape function is needed !\n number of lineshape functions ?\n"}},
      {"33 parameters",
       "7\np p p p p p e\n10\ne e e e e e e e e e\n",
       {" number of parameters           33 too large (<           30)\n",
        "\nis 10 e e e e e e e e e e\n correct [y] ?\n"}},
      {"eleven functions", "11\ne e e e e e e e e e e\n1\ne\n", {" number of parameters           33 too large (< "}},
      {"count asked again after n", "1\ne\nn\n2\ng e\n", {"\nis  1 e\n", "\nis  2 g e\n"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DataSet ds = edge_set(1.0f, 3.0f);
    OrvoRun s("\nn\n" + c.answers + "end\n");
    EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::left);
    EXPECT_TRUE(testing_support::in_order(s.screen(), c.screen)) << c.name << s.screen();
    EXPECT_NE(s.screen().find(" correct [y] ?\n EOFIT: exit\n"), std::string::npos) << c.name;
  }
}

TEST(E0fit, CalibrationAnswers) {
  TempDir dir;
  DataSet ds = edge_set(1.0f, 3.0f);
  const float x0 = ds.x[0];
  // Shifted by 2.5, refused, then no calibration: the energies stay.
  OrvoRun s("y\n2.5\nn\nn\nend\n");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::left);
  EXPECT_NE(s.screen().find(" calibration constant Ec/eV ( E(cal)=E(old)+Ec ): \n"
                            " Ec=     2.50000     correct [y] ?\n calibrate energy scale"),
            std::string::npos);
  EXPECT_EQ(ds.x[0], x0);

  // Accepted: the whole fit sees E + 2.5 and line 8 records it.
  ds = edge_set(1.0f, 3.0f);
  OrvoRun t("y\n2.5\n\n\n\n" + FIT + "\n\n\n\n");
  EXPECT_EQ(e0fit(t.ctx, t.fit, ds), orvo::Outcome::taken);
  EXPECT_NEAR(field(ds.history(6), 12), EDGE + 2.5f, 0.01f);
  EXPECT_EQ(ds.history(8), pad("E0fit afraction= " + g13(0.0) + " ecal used = " + g13(2.5), 80));
}

TEST(E0fit, RefusedWindowsAndStepHeights) {
  TempDir dir;
  DataSet ds = edge_set(1.0f, 3.0f);
  // A window beside the data, then the default; a step height of 0 typed, then 2.
  OrvoRun s("\n\nn\n0 10\n\nn\n8879 9079\n\n" + FIT + "n\n0\n\n2\n\nend\n");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::left);
  EXPECT_TRUE(testing_support::in_order(s.screen(),
                                        {" there are            0 data selected \n",
                                         " EOFIT ERROR: at least 3 data needed in the fit range !\n"
                                         " are Emin=     0.00000     and Emax=     10.0000     correct [y] ?\n",
                                         " step height: \n step height     0.00000     correct [y] ?\n"
                                         " EOFIT ERROR: a step height of 0 cannot normalise the data\n step height: \n"
                                         " step height     2.00000     correct [y] ?\n"}));
  EXPECT_NE(ds.history(6).find(" step=   2.00000     mode: e00"), std::string::npos);
}

TEST(E0fit, DataMinusFitIsSavedAndKeepsTheWhiteLine) {
  TempDir dir;
  DataSet ds = edge_set(2.0f, 3.0f, 0.8f);
  const DataSet before = ds;
  // Subtract the edge, keep the white line; the "dmx" file under the stored name.
  OrvoRun s("\nn\n2\ne l\n\n\n" + FIT + "\n\ny\nn\n\n\n");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(),
      {" function            1 e subtracted !\n subtract function            2 l ? [y]\n", " open: edge.dmx\n"}));
  const float e0 = field(ds.history(6), 12), step = field(ds.history(6), 32);
  auto dmx = read_lines("edge.dmx");
  ASSERT_EQ(dmx.size(), 23u + 501u);
  EXPECT_EQ(dmx[22].substr(0, 42), " E/eV(calibrat (data-fit)(no" + std::string(14, ' '));
  Columns saved = read_rows("edge.dmx");
  EXPECT_EQ(saved.x[208], before.x[208]);
  EXPECT_NEAR(saved.y[208], 0.4f, 0.005f);  // the white line over the step
  EXPECT_NEAR(saved.err[208], 0.0005f, 1e-6f);
  EXPECT_FLOAT_EQ(ds.x[208], before.x[208] - e0);
  EXPECT_FLOAT_EQ(ds.y[208], saved.y[208] + 1.0f);
  EXPECT_NEAR(ds.y[0], 1.0f, 1e-3f);
  EXPECT_NEAR(step, 2.0f, 0.01f);
}

// The question of each line shape to subtract takes the escape words as every other.
TEST(E0fit, LeftAtAShapeToSubtract) {
  TempDir dir;
  DataSet ds = edge_set(2.0f, 3.0f, 0.8f);
  OrvoRun s("\nn\n2\ne l\n\n\n" + FIT + "\n\ny\nend\n");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::left);
  EXPECT_TRUE(s.screen().ends_with(" subtract function            2 l ? [y]\n EOFIT: exit\n")) << s.screen();
  EXPECT_FALSE(std::filesystem::exists("edge.dmx"));
}

TEST(E0fit, RenamedTableLeavesTheBlockWithTheFitReport) {
  TempDir dir;
  DataSet ds = edge_set(1.0f, 3.0f, 0.5f);
  OrvoRun s("\nn\n2\ne l\n\n\n" + FIT + "\nn\nother\n\n\n\n");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  EXPECT_EQ(common::rtrim(ds.stem), "other");
  EXPECT_EQ(read_lines("other.dcn").size(), 23u + 2044u);
  EXPECT_NE(s.screen().find(" append results of peak function integrations to \n edge.el0.res\n"), std::string::npos);
  auto res = read_lines("edge.el0.res");
  EXPECT_EQ(res[res.size() - 3].substr(0, 13), " lorenz ( 2) ");
}

TEST(E0fit, MoreShapesThanTheOldTableHeld) {
  TempDir dir;
  DataSet ds = edge_set(1.0f, 3.0f);
  // Nine error functions at their start values (no fit): 21 columns in the table.
  OrvoRun s("\nn\n9\ne e e e e e e e e\n\n\nend\n\n\n\n\n");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  auto dcn = read_lines("edge.dcn");
  ASSERT_EQ(dcn.size(), 23u + 2044u);
  EXPECT_EQ(dcn[22].size(), 3u + 21u * 14u);
  EXPECT_EQ(dcn[22].substr(3 + 19 * 14), "e             de/dE         ");
  EXPECT_EQ(dcn[23].size(), 1u + 21u * 14u);
  EXPECT_NE(s.screen().find(" EOFIT: no fit made: no peak intensities added to a results file\n"), std::string::npos);
}

TEST(E0fit, EscapesAndUnusableData) {
  struct Case {
    const char* name;
    std::string answers;
    const char* message;
  };
  const Case cases[] = {
      {"calibration", "end\n", " calibrate energy scale of data [n] ?\n EOFIT: exit\n"},
      {"window", "\n\nquit\n", " correct [y] ?\n EOFIT: exit\n"},
      {"deconvolution name", "\n\n\n" + FIT + "\nexit\n", " FILDIA exit\n EOFIT: I/O error\n EOFIT: exit\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DataSet ds = edge_set(1.0f, 3.0f);
    const DataSet before = ds;
    OrvoRun s(c.answers);
    EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::left);
    EXPECT_NE(s.screen().find(c.message), std::string::npos) << c.name << s.screen();
    EXPECT_EQ(ds.x, before.x) << c.name;
    EXPECT_EQ(ds.y, before.y) << c.name;
  }

  // Energies that fall: refused before anything changes.
  DataSet ds = edge_set(1.0f, 3.0f);
  std::swap(ds.x[10], ds.x[11]);
  ds.u[0] = 7.0f;
  const DataSet before = ds;
  OrvoRun s("");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::refused);
  EXPECT_EQ(s.screen(), " EOFIT ERROR: at least 3 data with ascending energies needed\n EOFIT: exit\n");
  EXPECT_EQ(ds.x, before.x);
  EXPECT_EQ(ds.u, before.u);

  OrvoRun ended("\n\n");
  EXPECT_THROW((void)e0fit(ended.ctx, ended.fit, ds = edge_set(1.0f, 3.0f)), common::InputEnded);
}

TEST(E0fit, ANegativePeakWidthGivesPositiveIntensitiesAndErrors) {
  TempDir dir;
  DataSet ds = edge_set(2.0f, 3.0f, 0.8f);
  // The Lorentzian's width (parameter 5) set to -6 before the fit: the shape holds it
  // squared, so the fit keeps the sign.
  OrvoRun s("\nn\n2\ne l\n\n\nch\nju 4\ny\n-6\n\n\n" + FIT + "\n\n\n\n");
  EXPECT_EQ(e0fit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  auto res = read_lines("edge.el0.res");
  ASSERT_GT(res.size(), 3u);
  const std::string& row = res[res.size() - 3];
  ASSERT_EQ(row.substr(0, 13), " lorenz ( 2) ");
  EXPECT_GT(field(row, 36), 0.0f) << row;                  // I(int)
  EXPECT_NEAR(field(row, 58), 0.8f * 6.0f, 0.05f) << row;  // height times |width|
  for (int error_column : {28, 50, 72})
    EXPECT_GE(std::strtof(common::column(row, error_column, 8).c_str(), nullptr), 0.0f) << row;
}

#include <gtest/gtest.h>

#include <vector>

#include "common/format.h"
#include "orvo/shell/plot.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

namespace {

// The plot file is rewritten in place: a shorter plot after a longer one leaves nothing
// of the old rows behind.
TEST(Kgraph, ShorterPlotLeavesNoOldRows) {
  testing_support::TempDir dir;
  testing_support::OrvoSession s;
  std::vector<float> x(10), y(10, 2.0f);
  for (int i = 0; i < 10; ++i) x[i] = static_cast<float>(i);
  const std::array<std::string, 5> lab{"x", "y", "u", "v", "e"};
  orvo::kgraph(s.ctx, 10, x.data(), y.data(), y.data(), y.data(), y.data(), lab);
  orvo::kgraph(s.ctx, 2, x.data(), y.data(), y.data(), y.data(), y.data(), lab);
  auto lines = testing_support::read_lines("gorvo");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], common::g13(1.0f) + "\t" + common::g13(2.0f) + "\t" + common::g13(2.0f) + "\t" +
                          common::g13(2.0f) + "\t" + common::g13(2.0f));
  EXPECT_EQ(testing_support::read_file("gorvo").back(), '\n');
  EXPECT_EQ(s.plots.size(), 2u);
}

}  // namespace

// What gnuplot is handed: the Angstrom sign as the terminal can show it, the names as
// quoted texts, then the script.
TEST(Kgraph, LabelsForTheWindowAndForTheTextTerminal) {
  const struct {
    std::string label, window, text;
  } cases[] = {
      {"r/A\x81", "r/\xc5", "r/A"},
      {"k*A\x81", "k*\xc5", "k*A"},
      {"k*\x81", "k*\xc5", "k*A"},
      {"mfp(feff)/\x81", "mfp(feff)/\xc5", "mfp(feff)/A"},
      {"E/eV" + std::string(27, ' '), "E/eV", "E/eV"},
      {"a\tb\nc", "a b c", "a b c"},
      {"AA", "AA", "AA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orvo::gnuplot_label(c.label, false), c.window) << c.label;
    EXPECT_EQ(orvo::gnuplot_label(c.label, true), c.text) << c.label;
  }
  orvo::PlotFacts f;
  f.names = {"r (\x81)", "it's", "", "v", "e"};
  f.left = "FT";
  f.rows = 7;
  f.show_u = false;
  EXPECT_EQ(orvo::plot_commands(f),
            "reset\n"
            "if (GPVAL_TERM ne 'dumb') set encoding iso_8859_1\n"
            "orvo_lab1 = GPVAL_TERM eq 'dumb' ? 'r (A)' : 'r (\xc5)'\n"
            "orvo_lab2 = 'it'.\"'\".'s'\n"
            "orvo_lab3 = ''\n"
            "orvo_lab4 = 'v'\n"
            "orvo_lab5 = 'e'\n"
            "orvo_ylabel = 'FT'\n"
            "orvo_y2label = ''\n"
            "orvo_rows = 7\n"
            "orvo_show2 = 1\n"
            "orvo_show3 = 0\n"
            "load 'gnuorvo'\n");
}

// The labels of orvo's plots as a reader gets them: the quantity and unit of x, and one
// axis for curves of one quantity, the right one for another.
TEST(PlotView, NamesAndAxesOfTheLabels) {
  const std::string FT = "Fourier transform of k^n chi(k)";
  const struct {
    std::array<std::string, 5> lab;
    std::string x, y, u, left, right;
  } cases[] = {
      {{"r/A\x81", "magnitude", "imaginary", "real_part", ""}, "r (\x81)", "magnitude", "imaginary part", FT, ""},
      // Over k a magnitude is chi's envelope, of chi's scale.
      {{"k*A", "chi(feff)", "magnitude", "phase", ""}, "k (1/\x81)", "chi(k), FEFF", "magnitude", "chi(k)", ""},
      {{"k*A", "chi", "d(spline)/dk", "knots", ""}, "k (1/\x81)", "chi(k)", "d(spline)/dk", "chi(k)", "d(spline)/dk"},
      {{"E/eV", "If/I0", "calibration", "dc/de", "error"},
       "E (eV)",
       "If/I0",
       "calibration foil",
       "fluorescence If/I0",
       "absorbance"},
      {{"E/eV", "ln(I0/It)", "calibration(e)", "dc/de", ""},
       "E (eV)",
       "ln(I0/It)",
       "calibration foil",
       "absorbance",
       ""},
      // A window scaled to the data shares their axis.
      {{"k*A\x81", "(k**n)*chi*kaiser-bessel", "kaiser-bessel", "chi", ""},
       "k (1/\x81)",
       "k^n chi(k) x window",
       "Kaiser-Bessel window, scaled",
       "k^n chi(k)",
       ""},
      // Labels read back from a data file are cut to 13 characters.
      {{"r/A", "r-distributio", "integral_dist", "0", ""},
       "r (\x81)",
       "distribution P(r), reconstructed",
       "integral of P(r) dr",
       "distribution P(r)",
       "integral of P(r) dr"},
      {{"time/s", "counts", "other", "", ""}, "time/s", "counts", "other", "counts", ""},
      {{"x", "data", "model", "residual", ""}, "x", "data", "model", "data", ""},
  };
  for (const auto& c : cases) {
    const orvo::PlotView v = orvo::plot_view(c.lab);
    EXPECT_EQ(v.x, c.x) << c.lab[1];
    EXPECT_EQ(v.y, c.y) << c.lab[1];
    EXPECT_EQ(v.u, c.u) << c.lab[1];
    EXPECT_EQ(v.left, c.left) << c.lab[1];
    EXPECT_EQ(v.right, c.right) << c.lab[1];
  }
  EXPECT_EQ(orvo::k_weighted(3.0f, "chi(k)"), "k^3 chi(k)");
  EXPECT_EQ(orvo::k_weighted(2.5f, "chi(k)"), "k^2.5 chi(k)");
  EXPECT_EQ(orvo::k_weighted(0.0f, "chi(k)"), "chi(k)");
}

// A column of zeros or without a name is left out, with its axis; the data curve stays
// when both would go; a caller's names and axes replace those of the labels.
TEST(Kgraph, LeavesOutZeroAndUnnamedCurves) {
  testing_support::TempDir dir;
  testing_support::OrvoSession s;
  const std::vector<float> x = {1, 2, 3}, some = {0.1f, -0.2f, 0.3f}, big = {-7.6f, -1, 0}, zero(3, 0.0f);
  const std::array<std::string, 5> ba = {"k*A", "chi", "d(spline)/dk", "spline", "error(absolute)"};
  const struct {
    const std::vector<float>&y, &u;
    std::array<std::string, 5> lab;
    orvo::PlotView view;
    std::string shown;
  } cases[] = {
      {some,
       big,
       ba,
       {},
       "orvo_ylabel = 'chi(k)'\norvo_y2label = 'd(spline)/dk'\norvo_rows = 3\n"
       "orvo_show2 = 1\norvo_show3 = 1\n"},
      {some,
       zero,
       ba,
       {},
       "orvo_ylabel = 'chi(k)'\norvo_y2label = ''\norvo_rows = 3\norvo_show2 = 1\norvo_show3 = 0\n"},
      {zero,
       big,
       ba,
       {},
       "orvo_ylabel = 'd(spline)/dk'\norvo_y2label = ''\norvo_rows = 3\norvo_show2 = 0\n"
       "orvo_show3 = 1\n"},
      {zero,
       zero,
       ba,
       {},
       "orvo_ylabel = 'chi(k)'\norvo_y2label = ''\norvo_rows = 3\norvo_show2 = 1\n"
       "orvo_show3 = 0\n"},
      {some,
       big,
       {"k*A", "chi", " ", "", ""},
       {},
       "orvo_y2label = ''\norvo_rows = 3\norvo_show2 = 1\norvo_show3 = 0\n"},
      // The r of the residual's transform, kept beside the residual over k: no curve.
      {some,
       big,
       {"k*A", "chi(data)-chi(fit)", "r/A", "|ft{chi(data)-chi(fit)}|", ""},
       {},
       "orvo_y2label = ''\norvo_rows = 3\norvo_show2 = 1\norvo_show3 = 0\n"},
      {some,
       big,
       ba,
       {.y = "k^3 chi(k)", .left = "k^3 chi(k)"},
       "orvo_lab2 = 'k^3 chi(k)'\norvo_lab3 = 'd(spline)/dk'\norvo_lab4 = 'spline'\norvo_lab5 = 'error'\n"
       "orvo_ylabel = 'k^3 chi(k)'\norvo_y2label = ''\n"},
  };
  for (const auto& c : cases) {
    s.plots.clear();
    orvo::kgraph(s.ctx, 3, x.data(), c.y.data(), c.u.data(), c.u.data(), c.u.data(), c.lab, c.view);
    ASSERT_EQ(s.plots.size(), 1u);
    EXPECT_NE(s.plots[0].find(c.shown), std::string::npos) << s.plots[0];
  }
  // After the edge fit the set keeps the raw spectrum's labels over E - E0.
  orvo::DataSet ds;
  ds.npts = 3;
  for (int i = 0; i < 3; ++i) {
    ds.x[i] = -10.0f + 10.0f * static_cast<float>(i);
    ds.y[i] = ds.u[i] = 0.5f * static_cast<float>(i);
  }
  ds.set_labels("E/eV", "ln(I0/I)", "edge fit (normalized)", "derivative");
  ds.set_type("xan");
  s.plots.clear();
  orvo::kgraph(s.ctx, ds);
  ASSERT_EQ(s.plots.size(), 1u);
  EXPECT_NE(s.plots[0].find("orvo_lab1 = 'E - E0 (eV)'\norvo_lab2 = 'ln(I0/I), normalised'\n"
                            "orvo_lab3 = 'edge fit, normalised'\n"),
            std::string::npos)
      << s.plots[0];
  EXPECT_NE(s.plots[0].find("orvo_ylabel = 'normalised absorbance'\norvo_y2label = ''\n"), std::string::npos);
}

// The fit dialogue: entry, menu, names, range, weights, simulation, writing, settings,
// and what the caller gets back.
#include <gtest/gtest.h>

#include "fit_fixture.h"
#include "orvo/shell/datafile.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace fit_testing;
using testing_support::count_of;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// Menu rows shown for a Levenberg-Marquardt model and absent for a linear one. Their count tells
// which menu appeared and how often.
const char* const LM_ONLY_ROWS[] = {" co(rr)elate or       (co)nfine parameters\n", " (set) fit control parameters\n"};

TEST(FitDialogue, ModelChoosesBackEndAndMenu) {
  TempDir dir;
  FitCase lm = line_case();
  OrvoRun a("end\n");
  EXPECT_EQ(lm.run(a), orvo::Outcome::no_result);
  for (const char* row : LM_ONLY_ROWS) EXPECT_EQ(count_of(a.screen(), row), 1) << row;
  EXPECT_TRUE(in_order(a.screen(),
                       {" \n (na)me fit results,  select data (ra)nge\n", " (sa)ve parameters,   (re)ad old results\n",
                        " \n", " (he)lp,              (end) of fit\n", " \n", "orvo/fit> "}));

  // For the linear back end "rr", "co" and "set" only show the menu again, like any
  // unknown line, an empty one, "exit" and "quit".
  FitCase lin = polynom_case();
  OrvoRun b("rr\nco\nset\n\nexit\nquit\nxyz\nend\n");
  EXPECT_EQ(lin.run(b), orvo::Outcome::no_result);
  for (const char* row : LM_ONLY_ROWS) EXPECT_EQ(count_of(b.screen(), row), 0) << row;
  // after_prompt cuts the menu off, so an empty string means that the answer printed nothing
  // besides the menu. Seven ignored lines and "end" make the eight prompts counted below.
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(after_prompt(b.screen(), n), "") << n;
  EXPECT_EQ(count_of(b.screen(), "orvo/fit> "), 8);
}

TEST(FitDialogue, ResultsNameFromStemAndNa) {
  TempDir dir;
  FitCase c = polynom_case();
  OrvoRun s("na\n\nend\n");
  EXPECT_EQ(c.run(s), orvo::Outcome::no_result);
  // The name is the stem up to its first blank, the first three letters of the fit name and "res".
  EXPECT_EQ(orvo::fit_results_file(s.fit), "sample1.pol.res");
  EXPECT_NE(s.screen().find(" \n save results in file: sample1 ? [y]\n"), std::string::npos);

  // "n" and a new base name: the caller's stored name changes too.
  OrvoRun t("na\nn\nrun2 extra\n\nend\n");
  EXPECT_EQ(c.run(t), orvo::Outcome::no_result);
  // The results name stops at the blank in "run2 extra", while the stem returned to the caller
  // keeps the whole answer.
  EXPECT_EQ(orvo::fit_results_file(t.fit), "run2.pol.res");
  EXPECT_EQ(common::rtrim(c.stem), "run2 extra");
  EXPECT_NE(t.screen().find(" filename: \n"), std::string::npos);
  EXPECT_NE(t.screen().find("save results in file: run2 ? [y]"), std::string::npos);

  // The first "end" leaves the name question and the second leaves the dialogue.
  OrvoRun u("na\nend\nend\n");
  EXPECT_EQ(c.run(u), orvo::Outcome::no_result);
  EXPECT_NE(u.screen().find(" NAMFIT: exit\n"), std::string::npos);

  // A stem without a blank is taken whole: a cut one would name another file.
  c.stem = std::string(256, 'a');
  OrvoRun v("end\n");
  EXPECT_EQ(c.run(v), orvo::Outcome::no_result);
  EXPECT_EQ(orvo::fit_results_file(v.fit), std::string(256, 'a') + ".pol.res");
}

// The replacement happens on entry, so "end" alone is enough to show it. It is made in the
// caller's own vector, since the case hands its errors over without a copy.
TEST(FitDialogue, ZeroErrorsBecomeOneForTheCaller) {
  TempDir dir;
  FitCase c = line_case(5);
  c.err[1] = 0.0f;
  // A magnitude this small counts as zero, whatever its sign.
  c.err[3] = -1e-31f;
  OrvoRun s("end\n");
  EXPECT_EQ(c.run(s), orvo::Outcome::no_result);
  EXPECT_EQ(c.err[1], 1.0f);
  EXPECT_EQ(c.err[3], 1.0f);
  EXPECT_EQ(c.err[0], 0.1f);
}

// The weights as "gr" plots them: the fifth column of the plot file.
std::vector<float> plotted_weights() {
  std::vector<float> w;
  auto lines = read_lines("gorvo");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    float v = 0.0f;
    common::read_real(common::column(lines[i], 57, 13), 6, v);
    w.push_back(v);
  }
  return w;
}

// Mode 0.0 gives weights of 1 and mode 1.0 the errors of the points; the other values typed here
// become the weight itself, sign included. The last case also checks that the weights follow a
// range: points 2 and 3 keep 0.2 and 0.3.
TEST(FitDialogue, WeightsFollowTheErrorMode) {
  TempDir dir;
  struct Case {
    float mode;
    const char* answers;
    std::vector<float> weights;
  };
  // Errors 0.1, 0.2, ... ; "er" sets the mode for this dialogue only.
  const Case cases[] = {
      {0.0f, "gr\n\nend\n", {1.0f, 1.0f, 1.0f, 1.0f}},
      {1.0f, "gr\n\nend\n", {0.1f, 0.2f, 0.3f, 0.4f}},
      {0.0f, "er\nn\n2.5\n\ngr\n\nend\n", {2.5f, 2.5f, 2.5f, 2.5f}},
      {0.0f, "er\nn\nx\n-3\n\ngr\n\nend\n", {-3.0f, -3.0f, -3.0f, -3.0f}},
      {0.0f, "er\nn\n1.0\n\nra\n2 3\n\n\ngr\n\nend\n", {0.2f, 0.3f}},
  };
  for (const auto& c : cases) {
    FitCase f = line_case(4);
    for (int i = 0; i < 4; ++i) f.err[i] = 0.1f * static_cast<float>(i + 1);
    OrvoRun s(c.answers);
    s.ctx.fitcon.error_mode = c.mode;
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    auto w = plotted_weights();
    ASSERT_EQ(w.size(), c.weights.size()) << c.answers;
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_FLOAT_EQ(w[i], c.weights[i]) << c.answers;
    EXPECT_EQ(s.ctx.fitcon.error_mode, c.mode) << "error mode back at its entry value";
  }
  // The first "end" leaves the error mode question, the second the dialogue.
  OrvoRun s("er\nend\nend\n");
  FitCase f = line_case(4);
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  EXPECT_TRUE(in_order(s.screen(), {" \n set error mode for fit routines\n \n",
                                    " error mode:  0.0: no error, 1.0: estimate from raw-data,\n",
                                    " x.y: use x.y as absolute error  ", " correct ? [y]\n", " FITERR: exit\n"}));
}

// The independent points shrink with the selection: 52 of 100 gives 20 * 0.52 = 10.4, kept as 10,
// and 53 gives 10.6, kept as 11. A limit of "nan" selects nothing, and limits far outside the data
// select all points and leave 20.
TEST(FitDialogue, RangeRescalesIndependentPointsAndReturnsTheSelection) {
  TempDir dir;
  struct Case {
    const char* range;
    int selected;
    int nind;
  };
  // 100 points with 20 independent ones; halves round away from zero.
  const Case cases[] = {{"11 60", 50, 10}, {"11 62", 52, 10}, {"11 63", 53, 11},
                        {"500 600", 0, 0}, {"nan 50", 0, 0},  {"-1e30 1e30", 100, 20}};
  for (const auto& c : cases) {
    FitCase f = line_case(100);
    // An error different for each point shows whether errors move together with their points.
    for (int i = 0; i < 100; ++i) f.err[i] = 0.01f * static_cast<float>(i + 1);
    f.nind = 20;
    OrvoRun s(std::string("ra\n") + c.range + "\n\n\nend\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    EXPECT_NE(s.screen().find(" no. of selected data:    " + common::fmt_i(c.selected, 12)), std::string::npos)
        << c.range;
    EXPECT_EQ(f.nind, c.nind) << c.range;
    EXPECT_EQ(f.npts, c.selected) << c.range;
    // An empty selection prints the inverted range 1e35 to -1e35 and has no points to compare.
    if (c.selected == 0) {
      EXPECT_NE(s.screen().find(" for x ranging from:      " + common::fmt_g(1e35, 15, 6) + " to " +
                                common::fmt_g(-1e35, 15, 6)),
                std::string::npos);
      continue;
    }
    // The abscissae are 1, 2, 3, ..., so the smallest selected x minus 1 is the index of that
    // point in the full data.
    const int first = static_cast<int>(f.xmin) - 1;
    EXPECT_EQ(f.xmax, f.xmin + static_cast<float>(c.selected - 1));
    for (int k = 0; k < c.selected; ++k) {
      EXPECT_EQ(f.x[k], static_cast<float>(first + k + 1));
      EXPECT_EQ(f.y[k], 2.0f + 0.5f * f.x[k]);
      EXPECT_FLOAT_EQ(f.err[k], 0.01f * static_cast<float>(first + k + 1)) << c.range;
    }
  }
}

TEST(FitDialogue, RangeDialogue) {
  TempDir dir;
  FitCase f = line_case(10);
  // An unreadable answer is asked again; "n" at the confirmation starts over from all
  // points; the plot shows data and errors.
  OrvoRun s("ra\nfrom 2\n2 4\ny\n\nn\n1 20\n\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  const std::string& sc = s.screen();
  EXPECT_TRUE(
      in_order(sc, {" present x range: ", " maximum x range: ", " \n", " select new range: xmin,xmax: \n",
                    " select new range: xmin,xmax: \n", " \n no. of selected data:    ", " no. of independent data: ",
                    " \n for x ranging from:      ", " \n graphics ? [n]\n", "pause graphics ",
                    " \n data range correct ? [y]\n", " no. of selected data:              10"}));
  // One plot for two passes, because the second pass declines it. The plot file therefore still
  // holds the first selection.
  EXPECT_EQ(s.plots.size(), 1u);
  EXPECT_EQ(f.npts, 10);
  auto plot = read_lines("gorvo");
  ASSERT_EQ(plot.size(), 4u);  // head and the three points of 2..4
  EXPECT_NE(plot[0].find("data"), std::string::npos);

  // "quit" comes at the plot question, after a range was typed but before it was confirmed.
  OrvoRun t("ra\n2 4\nquit\nend\n");
  f = line_case(10);
  EXPECT_EQ(f.run(t), orvo::Outcome::no_result);
  EXPECT_NE(t.screen().find(" RANGE: exit\n"), std::string::npos);
  EXPECT_EQ(f.npts, 10) << "a range left changes nothing";
}

TEST(FitDialogue, ErrorsOfTheSelectionAreTheirOwnForAnyOrder) {
  TempDir dir;
  // Descending abscissae: each selected point keeps its own error.
  FitCase f = line_case(6);
  for (int i = 0; i < 6; ++i) {
    f.x[i] = static_cast<float>(6 - i);
    f.err[i] = 0.1f * static_cast<float>(i + 1);
  }
  OrvoRun s("ra\n2 4\n\n\nend\n");
  s.ctx.fitcon.error_mode = 1.0f;
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  ASSERT_EQ(f.npts, 3);
  // The selection keeps the order of the data: indices 2, 3 and 4 hold x = 4, 3, 2 with errors
  // 0.3, 0.4, 0.5. Sorted points or errors taken from the start of the array would fail.
  const float want_x[] = {4.0f, 3.0f, 2.0f}, want_err[] = {0.3f, 0.4f, 0.5f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f.x[k], want_x[k]);
    EXPECT_FLOAT_EQ(f.err[k], want_err[k]);
  }
}

TEST(FitDialogue, TableTravelsWithTheSelectedPoints) {
  TempDir dir;
  FitCase f = line_case(10);
  // The stride of 3 is larger than the two columns in use. The spare cell of each row stays -1, so
  // mixing up ld and ncol reads a wrong value.
  f.ld = 3;
  f.ncol = 2;
  f.aux.assign(3 * 10, -1.0f);
  for (int i = 0; i < 10; ++i) {
    f.aux[i * 3] = f.x[i];
    f.aux[i * 3 + 1] = 10.0f * f.x[i];
  }
  int calls = 0, mismatches = 0;
  f.callback = fit_model_fn([&](int n, int np, int, int ld, int ncol, const float* aux, const float*, float* p,
                                const float* x, float* yout, const std::string&) {
    ++calls;
    EXPECT_EQ(ld, 3);
    EXPECT_EQ(ncol, 2);
    for (int i = 0; i < n; ++i) {
      // Each row repeats its point's x and ten times that x, so a row that did not move with its
      // point counts as a mismatch.
      if (aux[i * ld] != x[i] || aux[i * ld + 1] != 10.0f * x[i]) ++mismatches;
      yout[i] = p[0] + (np > 1 ? p[1] * x[i] : 0.0f);
    }
  });
  // The range drops the first three points, so row 0 of the table must become the row of x = 4.
  // "si" and "fi" then take the callback through both the simulation and the fit.
  OrvoRun s("ra\n4 8\n\n\nsi\n\nfi\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::taken);
  EXPECT_GT(calls, 5);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(f.aux[0], 1.0f) << "the caller's table is not changed";
}

TEST(FitDialogue, SimulationShowsChiAndR) {
  TempDir dir;
  FitCase f = line_case(4, 0.5f);
  f.p[0] = 2.0f;  // model 2 + x against data 2 + x/2
  OrvoRun s("si\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  // Residuals -x/2 for x = 1..4, unit weights (error mode 0.0).
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(f.model[i], 2.0f + f.x[i]);
  // The residuals are -0.5, -1, -1.5 and -2. Their squares sum to 7.5, which is divided by the 4
  // points and not by the degrees of freedom: sqrt(1.875) is about 1.37.
  const float chi = std::sqrt((0.25f + 1.0f + 2.25f + 4.0f) / 4.0f);
  // R is the sum of the residuals' magnitudes over that of the data, in percent: 100 * 5 / 13,
  // about 38.5.
  const float r = 100.0f * 5.0f / (2.5f + 3.0f + 3.5f + 4.0f);
  EXPECT_TRUE(in_order(s.screen(), {"pause graphics ", " \n chi=  " + common::fmt_g(chi, 15, 6) +
                                                           "\n R[%]= " + common::fmt_g(r, 15, 6) + "\n \n"}));
  const auto& res = s.fit.session.residuals;
  // The residual is data minus model: at x = 4 that is 4 - 6 = -2.
  EXPECT_FLOAT_EQ(res[3], -2.0f);

  // No point selected: nothing to compute.
  OrvoRun t("ra\n100 200\n\n\nsi\nend\n");
  EXPECT_EQ(f.run(t), orvo::Outcome::no_result);
  EXPECT_NE(t.screen().find(" no data selected\n"), std::string::npos);
  EXPECT_TRUE(t.plots.empty());

  // All ordinates 0: R is the sum of the residuals' magnitudes.
  FitCase z = polynom_case(3);
  for (int i = 0; i < 3; ++i) z.y[i] = 0.0f;
  // The model is now 1 at all three points. The data sum of 0 cannot serve as a divisor, so R is
  // the plain sum 1 + 1 + 1 = 3 and not a percentage.
  z.p[0] = 1.0f;
  OrvoRun u("si\n\nend\n");
  EXPECT_EQ(z.run(u), orvo::Outcome::no_result);
  EXPECT_NE(u.screen().find(" SIMULL error: R norm = 0\n"), std::string::npos);
  EXPECT_NE(u.screen().find(" R[%]= " + common::fmt_g(3.0, 15, 6)), std::string::npos);
}

TEST(FitDialogue, WriteDataFileAndItsName) {
  TempDir dir;
  FitCase f = polynom_case(5, 0.0f);
  // "si" comes first because the model and residual columns written by "wr" need computed values.
  OrvoRun s("si\n\nwr\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  auto lines = read_lines("sample1.pol.res.fit");
  // 23 lines of head, then one row for each of the five points.
  ASSERT_EQ(lines.size(), 23u + 5u);
  EXPECT_EQ(lines[0].substr(0, 39), "# 14:30: 7  3/ 3/26  sample1.pol.res.fi");
  EXPECT_EQ(lines[1], "# " + f.title);
  EXPECT_EQ(lines[2], "# " + kernels::version_line());
  EXPECT_EQ(lines[22], " x             data          model         residual      error(absolut ");
  // The error column reads 1 although the case was built with errors of 0.
  EXPECT_EQ(lines[23], kernels::data_row(f.x[0], f.y[0], f.model[0], f.y[0] - f.model[0], 1.0f));

  // A name typed at the confirmation is the results name from then on.
  OrvoRun t("wr\nn\nother\n\nsa\nend\n");
  EXPECT_EQ(f.run(t), orvo::Outcome::no_result);
  EXPECT_TRUE(testing_support::read_lines("other.fit").size() == 28u);
  // The data file is the results name with ".fit" added, so the name typed under "wr" also decides
  // where "sa" writes.
  EXPECT_EQ(orvo::fit_results_file(t.fit), "other");
  EXPECT_EQ(read_lines("other")[4].substr(0, 8), "fit of: ");
}

TEST(FitDialogue, SettingsHoldForTheRestOfTheRun) {
  TempDir dir;
  FitCase f = line_case();
  // 5 is typed and confirmed as the confidence limit, and only then replaced by 2. That is why the
  // screen shows the question with 5 sigma before the message.
  OrvoRun s("set\nn\n50\n\n\nn\n5\n\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  // A reference into the run's context, so the checks after the second dialogue see the new
  // values.
  const auto& fc = s.ctx.fitcon;
  EXPECT_EQ(fc.max_iterations, 50);
  EXPECT_EQ(fc.confidence_limit, 2);
  EXPECT_TRUE(in_order(
      s.screen(), {" \n set control parameters Levenberg-Marquardt fit routine\n \n",
                   " maximum number of iterations:           20\n  correct [y] ?\n", " number of iterations ?\n",
                   " maximum number of iterations:           50\n  correct [y] ?\n \n",
                   " criterion for fit convergence: \n  relative change in chi-square <    0.100000E-02\n"
                   "  correct [y] ?\n \n",
                   " confidence limit for error estimation of parameters\n"
                   "  (in integral units of the standard deviation sigma)\n            2 [sigma]   correct [y] ?\n",
                   " confidence limit (< 3) ?\n", "            5 [sigma]   correct [y] ?\n",
                   " confidence limit set to 2 sigma\n \n",
                   " relative finite difference of parameters \n"
                   "  for numerical derivative:    0.100000E-02 correct [y] ?\n"}));

  // The next dialogue starts with them; 3 stays 3; unreadable values are asked again.
  OrvoRun& t = s;
  // The same run gets more answers, because the settings live in its context and a new run would
  // start from the defaults. "abc" is refused, so the finite difference is asked for twice.
  t.answer("set\n\n\nn\n3\n\nn\nabc\n0.01\n\nend\n");
  EXPECT_EQ(f.run(t), orvo::Outcome::no_result);
  EXPECT_EQ(fc.max_iterations, 50);
  EXPECT_EQ(fc.confidence_limit, 3);
  EXPECT_FLOAT_EQ(fc.finite_difference, 0.01f);
  EXPECT_EQ(count_of(t.screen(), " finite difference ?\n"), 2);

  // 0.5 is typed for the convergence criterion, but "exit" comes at its confirmation, so the value
  // is dropped.
  OrvoRun u("set\n\nn\n0.5\nexit\nend\n");
  EXPECT_EQ(f.run(u), orvo::Outcome::no_result);
  EXPECT_FLOAT_EQ(u.ctx.fitcon.convergence_criterion, 0.001f) << "a setting left changes nothing";
  EXPECT_NE(u.screen().find(" FITCON: exit\n"), std::string::npos);
}

TEST(FitDialogue, ReinitialiseRestoresStartState) {
  TempDir dir;
  FitCase f = line_case(100);
  f.nind = 20;
  // Before "ini" the script narrows the range, fixes a parameter, confines one to 0 to 5 and
  // changes the offset to 7, so each check below covers something that was really altered.
  OrvoRun s("ra\n1 50\n\n\nva\nn\nf\n\n\nco\ny\n0 5\n\nch\ny\n7\n\n\nini\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  const auto& par = s.fit.parameters;
  EXPECT_EQ(par.free_count, 2);
  EXPECT_EQ(par.confined_count, 0);
  // Limits of 0 and 0 go with a confined count of 0: the parameter is free of limits again.
  EXPECT_EQ(par.lower[0], 0.0f);
  EXPECT_EQ(par.upper[0], 0.0f);
  EXPECT_EQ(f.p[0], 1.0f);
  EXPECT_EQ(f.npts, 100);
  EXPECT_EQ(f.nind, 20) << "the independent points given at entry";
}

TEST(FitDialogue, ShellPathHelpAndEndOfInput) {
  TempDir dir;
  FitCase f = line_case();
  // The text after "!" goes to the shell, which the test run records in shell_log. The empty line
  // after it answers the pause, and the one after "pa" keeps the directory.
  OrvoRun s("!ls -l\n\npa\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  ASSERT_EQ(s.shell_log.size(), 1u);
  EXPECT_EQ(s.shell_log[0], "ls -l");
  EXPECT_TRUE(in_order(s.screen(), {"pause ", " current directory: ", "directory not changed"}));

  // End of input anywhere ends the dialogue through the whole run.
  for (const char* answers : {"", "ra\n", "ra\n1 2\n", "ch\ny\n", "va\nn\n", "co\ny\n1\n", "rr\n", "set\nn\n", "er\n",
                              "fi\n", "na\nn\n", "re\n", "sa\n"}) {
    FitCase g = line_case();
    g.parameters({{"a", 1.0f}, {"b", 1.0f}});
    OrvoRun t(answers);
    // InputEnded must pass through each question and the menu up to the caller. A question that
    // took the end of input for an empty answer would accept a default instead.
    EXPECT_THROW((void)g.run(t), common::InputEnded) << answers;
  }
}

// The kind of model is the back end, whatever the fit name says.
TEST(FitDialogue, BackEndFollowsTheModelNotTheName) {
  TempDir dir;
  FitCase lm = line_case();
  lm.fitname = "polynom";
  OrvoRun a("fi\n\nend\n");
  EXPECT_EQ(lm.run(a), orvo::Outcome::taken);
  EXPECT_NE(a.screen().find(" Levenberg-Marquardt fit routine"), std::string::npos) << a.screen();
  // The row appears twice because the menu is shown on entry and again after the fit.
  EXPECT_EQ(count_of(a.screen(), LM_ONLY_ROWS[1]), 2);

  FitCase lin = line_case();
  // The opposite mismatch: a linear basis under the name "line", which is otherwise used with
  // Levenberg-Marquardt.
  lin.callback = power_basis();
  OrvoRun b("fi\n\nend\n");
  EXPECT_EQ(lin.run(b), orvo::Outcome::taken);
  EXPECT_NE(b.screen().find(" general linear least square fit"), std::string::npos) << b.screen();
  EXPECT_EQ(count_of(b.screen(), LM_ONLY_ROWS[1]), 0);
  EXPECT_NEAR(lin.p[0], 2.0f, 1e-4f);
  EXPECT_NEAR(lin.p[1], 0.5f, 1e-5f);
}

TEST(FitDialogue, CallerMistakesAreRefused) {
  // One "end" serves all five calls, since each must be refused before an answer is read. A
  // dialogue that did start would take it and return without throwing.
  OrvoRun s("end\n");
  FitCase f = line_case();
  f.callback = fit_model_fn();  // no model
  EXPECT_THROW((void)f.run(s), std::invalid_argument);
  // An empty basis function is refused just like an empty model: the callback holds a kind, but
  // nothing to call.
  f.callback = fit_basis_fn();
  EXPECT_THROW((void)f.run(s), std::invalid_argument);
  f = line_case();
  f.np = 31;
  EXPECT_THROW((void)f.run(s), std::invalid_argument);
  f = line_case();
  // Only the count is raised, not the vectors, so the engine has to refuse it before touching the
  // points.
  f.npts = 3000;
  EXPECT_THROW((void)f.run(s), std::invalid_argument);
  f = line_case();
  f.ncol = 1;  // a table without values
  EXPECT_THROW((void)f.run(s), std::invalid_argument);
}

}  // namespace

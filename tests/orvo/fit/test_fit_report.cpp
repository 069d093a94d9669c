// The fit report in the results file, and "re" reading it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fit_fixture.h"
#include "orvo/shell/files.h"
#include "support/e2e.h"
#include "support/record_forms.h"
#include "support/tempdir.h"

using namespace fit_testing;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::record_forms;
using testing_support::RecordForm;
using testing_support::says;
using testing_support::TempDir;
using testing_support::with_form;
using testing_support::write_file;

namespace {

// SAVED is built from this string when the program starts, so it has to stay defined above it:
// objects at namespace scope in one source file are initialised in the order they appear.
const std::string DASH(93, '-');

// Two free parameters (the first confined), two fixed (the first tied to the second
// free one); "sa" saves them without fit statistics.
FitCase four_parameters() {
  // No fit is run before saving, so the errors are set by hand. The values are chosen for their
  // printed forms: an error of 0.05 appears as 0.5E-01, and -1234.5e-9 needs a signed exponent,
  // -0.123450E-05.
  FitCase f;
  f.points(
      10, 1.0f, 1.0f, [](float x) { return x; }, 0.1f);
  f.parameters({{"amp", 1.5f}, {"slope", -2.25f}, {"shift", 0.0f}, {"offset", -1234.5e-9f}});
  f.perr[0] = 0.05f;
  f.perr[1] = 0.3f;
  f.callback = power_model();
  f.fitname = "spline";
  return f;
}
// "va" keeps 1 and 2 and fixes 3 and 4. "rr" ties shift to slope after declining amp, with offset
// 0.5 and slope 2.0, and the empty answer after that leaves the parameter offset untied. "co"
// confines amp to -1 and 5, confirms, and passes over slope. A prompt added to any of these walks
// shifts all later answers.
const char* const FIX_TIE_CONFINE = "va\n\n\nn\nf\n\nn\nf\n\nrr\n\ny\n\ny\n0.5 2.0\n\nco\ny\n-1 5\n\n\n";

const std::vector<std::string> SAVED = {
    DASH,
    " ",
    " orvo version: 3.9 X64 ZV250121                                                  ",
    " ",
    "fit of: sample1.                        with fit mode: spline              ",
    "fit method: Levenberg-Marquardt                                                             ",
    " ",
    " 14:30: 7  3/ 3/26 ",
    " ",
    " test data                                                                       ",
    " ",
    DASH,
    " ",
    "no. of total, free, correlated and confined parameters:  4  2  1  1 ",
    " ",
    DASH,
    " ",
    " variable fit parameters:",
    " ",
    " name                index    value        error",
    "                                                      confining interval",
    " ",
    "amp                  ( 1)    1.50000      0.5E-01   [ -1.000    ,   5.000    ]",
    "slope                ( 2)   -2.25000      0.3    ",
    " ",
    DASH,
    " ",
    " fixed fit parameters:",
    " ",
    " name                index    value    ",
    "                                         linear correlation to    with offset and slope",
    " ",
    "shift                ( 3)   0.00000      slope                ( 2)  0.5000    ,   2.000    ",
    "offset               ( 4) -0.123450E-05",
    " ",
    DASH,
    " ",
    " chi:                          0.00000    ",
    " R[%]:                         0.00000    ",
    " goodness of fit:              0.00000    ",
    " ",
    " no convergence at lambda:     0.00000     after:            0 iteration steps",
    " ",
    " no. of data fitted:                 10",
    " no. of independend data:            10",
    " degrees of freedom:                  7",
    " ",
    " minimum x:                    1.00000    ",
    " maximum x:                    10.0000    ",
    " ",
    DASH,
    " ",
    " fit control parameters: ",
    " - convergence criterion (delta(chisq)/chisq):    0.100000E-02",
    " - finite step for numerical derivative      :    0.100000E-02",
    " - error mode for individual data points     :     0.00000    ",
    " - confidence limit for error estimation     :            2",
    " ",
    DASH,
    " ",
    " correlation matrix of variable parameters: ",
    " ",
    "        1 ",
    " ",
    "  2  0.00 ",
    " ",
    DASH,
    " ",
    " ",
};

// Writes sample1.spl.res into the current directory and returns its lines. The caller needs a
// TempDir first; several callers also rely on the file left behind for a later "re".
std::vector<std::string> saved_four_parameters() {
  FitCase f = four_parameters();
  OrvoRun s(std::string(FIX_TIE_CONFINE) + "sa\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  return read_lines("sample1.spl.res");
}

TEST(FitReport, SavedReportLayout) {
  TempDir dir;
  EXPECT_EQ(saved_four_parameters(), SAVED);
  // Columns as the reader takes them.
  EXPECT_EQ(SAVED[4].substr(55, 20), common::pad("spline", 20));
  // Row 22 is the confined free parameter and row 32 the tied fixed one. These zero-based columns
  // are also where the tests further down overwrite fields, so a change of layout has to be
  // carried through there. The value starts at column 27 in a free row but at 26 in a fixed one.
  EXPECT_EQ(SAVED[22].substr(22, 2), " 1");
  EXPECT_EQ(SAVED[22].substr(27, 13), "  1.50000    ");
  EXPECT_EQ(SAVED[22].substr(41, 8), " 0.5E-01");
  EXPECT_EQ(SAVED[22].substr(53, 11), " -1.000    ");
  EXPECT_EQ(SAVED[22].substr(66, 11), "  5.000    ");
  EXPECT_EQ(SAVED[32].substr(26, 13), "  0.00000    ");
  EXPECT_EQ(SAVED[32].substr(63, 2), " 2");
  EXPECT_EQ(SAVED[32].substr(67, 11), " 0.5000    ");
  EXPECT_EQ(SAVED[32].substr(80, 11), "  2.000    ");
}

TEST(FitReport, SectionsThatDependOnTheParameterSet) {
  TempDir dir;
  // One free parameter and no fixed one: no matrix, no fixed section.
  FitCase f = line_case();
  // Cutting the set to one parameter leaves a single free one and nothing fixed.
  f.np = 1;
  OrvoRun s("sa\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  auto lines = read_lines("sample1.lin.res");
  // The size has to be known before the fixed indexes and end() - 3 are used.
  ASSERT_GT(lines.size(), 30u);
  // Without a confined parameter the heading has no line for the confining interval, so the first
  // row stands at index 21, one higher than in SAVED.
  EXPECT_EQ(lines[20], " ");
  EXPECT_EQ(lines[21].substr(0, 20), common::pad("offset", 20));
  EXPECT_EQ(lines[22], " ");
  EXPECT_EQ(lines[23], DASH);
  EXPECT_EQ((std::vector<std::string>(lines.end() - 3, lines.end())), (std::vector<std::string>{DASH, " ", " "}));
  EXPECT_EQ(read_file("sample1.lin.res").find("correlation matrix"), std::string::npos);

  // The linear method keeps the blank lines around the lines it does not have.
  FitCase p = polynom_case();
  OrvoRun t("sa\nend\n");
  EXPECT_EQ(p.run(t), orvo::Outcome::no_result);
  // The convergence line goes but the blank lines on both sides of it stay, which puts two in a
  // row. In the control block the criterion and step lines go without a trace, and the error mode
  // follows the heading directly.
  EXPECT_TRUE(in_order(read_file("sample1.pol.res"),
                       {" goodness of fit:              0.00000    \n \n \n no. of data fitted:",
                        "\n \n fit control parameters: \n - error mode",
                        "\n - confidence limit for error estimation     :            2\n \n" + DASH}));
}

TEST(FitReport, ResultsNameField) {
  TempDir dir;
  // For "sample1" the file name sample1.lin.res has 15 characters, and without the last seven
  // "sample1." is left. For "abcdefghijklmnop" 17 would be left, so the limit of 15 applies and
  // the dot is lost as well.
  struct Case {
    const char* base;
    const char* field;
  };
  // The name without its last seven characters; long names give their first 15.
  const Case cases[] = {{"s", "s."},
                        {"sample1", "sample1."},
                        {"abcdefghijklmnop", "abcdefghijklmno"},
                        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmno"}};
  for (const auto& c : cases) {
    FitCase f = line_case();
    // The stem is handed over padded with blanks to its full length, while the file is opened
    // below under the bare name.
    f.stem = common::pad(c.base, kernels::STEM_LEN);
    OrvoRun s("sa\nend\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    auto lines = read_lines(std::string(c.base) + ".lin.res");
    ASSERT_GT(lines.size(), 5u) << c.base;
    EXPECT_EQ(lines[4], "fit of: " + common::pad(c.field, 31) + " with fit mode: " + common::pad("line", 20)) << c.base;
  }
}

TEST(ResultsFile, ReadBackRestoresTheParameterSet) {
  TempDir dir;
  saved_four_parameters();
  FitCase g = four_parameters();
  // The 9s differ from all saved values, so a parameter that "re" failed to restore would show.
  // The parameter set too starts without the fixing, tie and limits of the saved one.
  g.p = {9.0f, 9.0f, 9.0f, 9.0f};
  OrvoRun s("re\nsample1.spl.res\n\nend\n");
  EXPECT_EQ(g.run(s), orvo::Outcome::no_result);
  const auto& par = s.fit.parameters;
  EXPECT_NE(s.screen().find(" fitmdr: spline              fitmod: spline              \n"), std::string::npos);
  EXPECT_EQ(par.free_count, 2);
  EXPECT_EQ(par.correlated_count, 1);
  EXPECT_EQ(par.confined_count, 1);
  // The list again has the free parameters first, here 1 and 2, followed by the fixed 3 and 4.
  EXPECT_EQ((std::vector<int>(par.lista.begin(), par.lista.begin() + 4)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(g.p[0], 1.5f);
  EXPECT_EQ(g.p[1], -2.25f);
  EXPECT_EQ(g.p[2], 0.0f);
  EXPECT_FLOAT_EQ(g.p[3], -1.2345e-6f) << "exponent form with its sign";
  EXPECT_EQ(par.lower[0], -1.0f);
  EXPECT_EQ(par.upper[0], 5.0f);
  // limited takes a zero-based index, so this asks about slope, whose row has no interval.
  EXPECT_FALSE(par.limited(1));
  EXPECT_EQ(par.partner[2], 2);
  EXPECT_EQ(par.offset[2], 0.5f);
  EXPECT_EQ(par.slope[2], 2.0f);
  EXPECT_EQ(par.partner[3], 0);

  // Saved again (over the old file), the report is the same.
  OrvoRun t("re\nsample1.spl.res\n\nsa\n\nend\n");
  g = four_parameters();
  g.p = {9.0f, 9.0f, 9.0f, 9.0f};
  EXPECT_EQ(g.run(t), orvo::Outcome::no_result);
  EXPECT_EQ(read_lines("sample1.spl.res"), SAVED);

  // Blocks that a command appended after the report are not read.
  write_file("sample1.spl.res", read_file("sample1.spl.res") + "appended block\n1 2 3\n");
  OrvoRun u("re\nsample1.spl.res\n\nend\n");
  g = four_parameters();
  EXPECT_EQ(g.run(u), orvo::Outcome::no_result);
  EXPECT_EQ(u.fit.parameters.free_count, 2);
  EXPECT_EQ(u.screen().find("RESREA ERROR"), std::string::npos);
}

TEST(ResultsFile, RefusesOtherFitsAndOtherCounts) {
  TempDir dir;
  saved_four_parameters();
  FitCase p = polynom_case();
  OrvoRun s("re\nsample1.spl.res\n\nend\n");
  EXPECT_EQ(p.run(s), orvo::Outcome::no_result);
  EXPECT_TRUE(
      in_order(s.screen(), {" fitmdr: spline              fitmod: polynom             \n",
                            " RESREA ERROR: spline               mode inconsistent with polynom             \n"}));
  // The mode is compared before any value is taken over, so the polynomial keeps its starting
  // value.
  EXPECT_EQ(p.p[0], 0.0f);

  FitCase five = four_parameters();
  five.np = 5;
  five.names[4] = "extra";
  five.p[4] = 7.0f;
  // "va" fixes parameter 2 of five, which leaves 4 free. That number differs from the 2 free ones
  // in the file, so the check below can tell whether the refused file changed the count.
  OrvoRun t("va\n\nn\nf\n\n\n\n\nre\nsample1.spl.res\n\nend\n");
  EXPECT_EQ(five.run(t), orvo::Outcome::no_result);
  EXPECT_NE(t.screen().find(" RESREA ERROR: number of parameters inconsistent \n"), std::string::npos);
  const auto& par = t.fit.parameters;
  EXPECT_EQ(par.free_count, 4) << "the counts stay";
  EXPECT_EQ(five.p[0], 1.5f);
}

TEST(ResultsFile, DamagedFilesChangeNothing) {
  TempDir dir;
  const auto good = saved_four_parameters();
  // Takes a zero-based line and column and overwrites in place, so the fields behind the damage
  // keep their columns. It works on a copy, and the cases do not build on one another.
  auto damaged = [&](int line, std::size_t col, const std::string& text) {
    auto lines = good;
    lines[line].replace(col, text.size(), text);
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  };
  // The first 24 lines end with the rows of the two free parameters, so the fixed section
  // announced by the counts is absent.
  std::string truncated;
  for (int i = 0; i < 24; ++i) truncated += good[i] + "\n";
  // A field that does not read is named with its line and token.
  const std::pair<std::string, std::string> cases[] = {
      {damaged(22, 22, " 7"), "wrong format"},  // parameter number beyond the set
      {damaged(23, 22, " 1"), "wrong format"},  // the same parameter twice
      {damaged(22, 27, "  one point   "), "damaged.res, line 23: not a number: one point"},  // no number
      {damaged(22, 0, std::string(good[22].size(), ' ').replace(0, 14, "edited by hand")),
       "damaged.res, line 23: only 0 of 3 numbers: edited by hand"},            // a text line
      {damaged(13, 56, "xx"), "damaged.res, line 14: not a whole number: xx"},  // the counts
      {damaged(32, 63, "12"), "wrong format"},                                  // a partner beyond the set
      {truncated, "wrong format"},                                              // the file ends early
  };
  for (const auto& [text, why] : cases) {
    write_file("damaged.res", text);
    FitCase g = four_parameters();
    g.p = {9.0f, 9.0f, 9.0f, 9.0f};
    OrvoRun s("re\ndamaged.res\n\nend\n");
    EXPECT_EQ(g.run(s), orvo::Outcome::no_result);
    EXPECT_NE(s.screen().find(" RESREA ERROR: " + why + "\n"), std::string::npos) << text << s.screen();
    const auto& par = s.fit.parameters;
    // This fit had no "va", so all 4 parameters are free; a count taken from the file would be 2.
    // The value 9 likewise shows that nothing was copied before the error was found.
    EXPECT_EQ(par.free_count, 4) << text;
    EXPECT_EQ(par.confined_count, 0) << text;
    EXPECT_EQ(g.p[0], 9.0f) << text;
  }
}

TEST(ResultsFile, MissingFileAndLeaving) {
  TempDir dir;
  FitCase f = four_parameters();
  // The first "re" fails on the name. In the second, "end" is given where the name is asked, and
  // both the file dialogue and the reader report their exit.
  OrvoRun s("re\nnone.res\n\nre\nend\nend\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  EXPECT_TRUE(
      in_order(s.screen(), {" FILOPN could not open file:            2 (no such file) none.res\n",
                            " RESREA ERROR: open/close file error none.res\n", " FILDIA exit\n", " RESREA exit\n"}));
  // The failed attempt to open must not leave an empty file under that name.
  EXPECT_FALSE(orvo::file_exists("none.res"));
}

TEST(ResultsFile, WrittenOnlyByFitsAndSave) {
  TempDir dir;
  FitCase f = line_case();
  // Neither "si" nor walks through "ch" and "va" may create the results file.
  OrvoRun s("si\n\nch\n\n\nva\n\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  EXPECT_FALSE(orvo::file_exists("sample1.lin.res"));
  // "sa" on an existing file asks before overwriting; "end" there keeps the file.
  write_file("sample1.lin.res", "old\n");
  OrvoRun t("sa\nend\nend\n");
  EXPECT_EQ(f.run(t), orvo::Outcome::no_result);
  EXPECT_EQ(read_file("sample1.lin.res"), "old\n");
  EXPECT_NE(t.screen().find(" FILINQ exit\n"), std::string::npos);
}

}  // namespace

TEST(ResultsFile, NumbersThatBreakTheRuleAndShortRowsAreRefused) {
  TempDir dir;
  const auto good = saved_four_parameters();
  // Line 14 holds the counts; line 23 the confined free parameter 1, line 33 the fixed
  // parameter 3 tied to 2. A field left blank is a number lost: orvo writes each one.
  struct Case {
    int line;
    std::size_t col;
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {22, 27, "      NaN    ", "not a finite number: NaN"},
      {32, 80, "  Infinity ", "not a finite number: Infinity"},
      {22, 27, "   1,50000   ", "decimal comma: 1,50000"},
      {22, 27, "   1.5 0000  ", "a blank inside a number: 1.5 0000"},
      {13, 55, "1,4", "decimal comma: 1,4"},
      {13, 65, "  ", "only 3 of 4 numbers"},
      {22, 41, "        ", "only 4 of 5 numbers"},
      {22, 66, "           ", "only 4 of 5 numbers"},
      {32, 80, "           ", "only 4 of 5 numbers"},
  };
  for (const Case& c : cases) {
    auto lines = good;
    // As many characters are replaced as the text is long, so the other fields stay in their
    // columns and the message can be put down to this one.
    lines[c.line].replace(c.col, std::string(c.text).size(), c.text);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    write_file("nan.res", text);
    FitCase g = four_parameters();
    g.p = {9.0f, 9.0f, 9.0f, 9.0f};
    OrvoRun s("re\nnan.res\n\nend\n");
    EXPECT_EQ(g.run(s), orvo::Outcome::no_result);
    EXPECT_NE(s.screen().find(" RESREA ERROR: nan.res, line " + std::to_string(c.line + 1) + ": " + c.why + "\n"),
              std::string::npos)
        << text << s.screen();
    // These errors are reported with file, line and cause in place of the general message, which
    // must not appear as well.
    EXPECT_EQ(s.screen().find("wrong format"), std::string::npos) << c.why;
    EXPECT_EQ(s.fit.parameters.free_count, 4);
    EXPECT_EQ(g.p[0], 9.0f);
  }
}

// The numbers of a results file's rows, one table of fields with the data file's records:
// a number as written in its room is read, also one that fills it ("1111.1795" from the
// blank after the index, "11.1795000000"); one cut by the next field or running over the
// row's marks is refused naming the token, and the parameter set stays as it was.
TEST(ResultsFile, EveryRowFieldAtEveryNumberForm) {
  TempDir dir;
  const auto good = saved_four_parameters();
  namespace f = kernels::fields;
  // Line 23 holds the confined free parameter 1, line 33 the fixed parameter 3 tied to 2.
  using Get = float (*)(const FitCase&, const orvo::FitParameters&);
  // Each entry names a field, the zero-based line it is damaged on and how to fetch the result:
  // values end up in the fit's p, limits and correlation constants in the parameter set. The
  // lambdas capture nothing, so they convert to the plain function pointer Get.
  const struct {
    const kernels::RecordField* field;
    int line;
    Get get;
    int found;  // the numbers its row holds without it
  } fields[] = {
      {&f::results_free_value, 22, [](const FitCase& g, const orvo::FitParameters&) { return g.p[0]; }, 4},
      {&f::results_lower, 22, [](const FitCase&, const orvo::FitParameters& p) { return p.lower[0]; }, 4},
      {&f::results_upper, 22, [](const FitCase&, const orvo::FitParameters& p) { return p.upper[0]; }, 4},
      {&f::results_fixed_value, 32, [](const FitCase& g, const orvo::FitParameters&) { return g.p[2]; }, 4},
      {&f::results_offset, 32, [](const FitCase&, const orvo::FitParameters& p) { return p.offset[2]; }, 4},
      {&f::results_slope, 32, [](const FitCase&, const orvo::FitParameters& p) { return p.slope[2]; }, 4},
  };
  for (const auto& c : fields) {
    // A form with an empty why is expected to be read; otherwise why says what the refusal must
    // contain. For blank fields it is replaced here, because the wording depends on how many
    // numbers the rest of the row holds.
    std::vector<RecordForm> tried = record_forms(*c.field);
    // A field left blank is a number lost: orvo writes each one.
    for (RecordForm& form : tried)
      if (form.text.empty()) form.why = "only " + std::to_string(c.found) + " of 5 numbers";
    // These extra forms fit the room of the free value, so the other fields do not get them. Their
    // expected value comes from std::stof, a float like the stored one, which allows an exact
    // comparison.
    if (c.field == &f::results_free_value)
      for (const char* issue : {"1111.1795", "11.1795000000", "0.111795E+02"})
        tried.push_back({issue, 1, std::stof(issue), ""});
    for (const RecordForm& form : tried) {
      auto lines = good;
      lines[c.line] = with_form(lines[c.line], *c.field, form);
      std::string text;
      for (const auto& l : lines) text += l + "\n";
      write_file("edited.res", text);
      FitCase g = four_parameters();
      g.p = {9.0f, 9.0f, 9.0f, 9.0f};
      OrvoRun s("re\nedited.res\n\nend\n");
      EXPECT_EQ(g.run(s), orvo::Outcome::no_result);
      const std::string what = std::string(c.field->item.name) + " \"" + form.text + "\": " + lines[c.line];
      const std::string head = " RESREA ERROR: edited.res, line " + std::to_string(c.line + 1) + ": ";
      const std::size_t at = s.screen().find(head);
      // A form that is read must leave no error for its line and must arrive with its exact value.
      // The checks for an unchanged set do not apply to it, hence the continue.
      if (form.why.empty()) {
        EXPECT_EQ(at, std::string::npos) << what << s.screen();
        EXPECT_EQ(c.get(g, s.fit.parameters), form.value) << what;
        continue;
      }
      // The message is cut out from this position, so the test has to stop here if there is none.
      ASSERT_NE(at, std::string::npos) << what << s.screen();
      const std::size_t end = s.screen().find('\n', at);
      // The part between the line number and the end of the line is compared with the form, so an
      // error about another field of the same row does not pass.
      EXPECT_TRUE(says(s.screen().substr(at + head.size(), end - at - head.size()), form)) << what << s.screen();
      EXPECT_EQ(s.fit.parameters.free_count, 4) << what;
      EXPECT_EQ(g.p[0], 9.0f) << what;
    }
  }
}

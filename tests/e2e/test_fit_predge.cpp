// The fit engine reached from orvo's command loop: "re" a generated spectrum, "pr", and
// the "orvo/fit> " dialogue, in the built program.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>

#include "common/format.h"
#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/shell/datafile.h"
#include "support/e2e.h"

using namespace testing_support;

namespace {

// Runs the built program on generated spectra whose background is known, then checks the screen,
// the results file and the subtracted data against that background. Each test opens its own
// TempDir, writes a spectrum there and hands run_orvo one string holding all the keyboard answers
// in order, so a missing or extra newline shifts each later answer to the wrong prompt. The files
// are read back by fixed line index and column, which ties the helpers here to the exact report
// layout. HC turns an energy in eV into a wavelength in angstrom.
constexpr float HC = 12398.6f;
const std::string DASH(93, '-');

// Cubic minus quartic term in the wavelength l. With c = 0.5, d = 0.1 and e = 9000, l is about
// 1.378 and the result about 1.307 - 0.360 = 0.947.
float victoreen(float c, float d, float e) {
  const float l = HC / e;
  return c * l * l * l - d * l * l * l * l;
}

// A spectrum from e0 in steps de: the background, an edge step at 9000 eV, seeded noise.
template <class F>
void write_spectrum(const std::string& name, int n, float e0, float de, F background, float noise, unsigned seed) {
  kernels::DataSet ds;
  ds.npts = n;
  // A fixed seed repeats the same noise on every run with a given standard library. The checks
  // against reported errors depend on that draw, so another seed or noise level can move a fitted
  // value outside its error.
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, noise);
  for (int i = 0; i < n; ++i) {
    const float e = e0 + de * static_cast<float>(i);
    ds.x[i] = e;
    // The edge is a logistic step of height 1 and width 3 eV. Far below 9000 eV the exponential
    // overflows to infinity, as at 8700 where it is exp(100), and the quotient becomes 0, which is
    // the wanted value. At 8900 eV the step is still only about 3e-15, so the points up to there
    // are pure background and noise.
    ds.y[i] = background(e) + 1.0f / (1.0f + std::exp(-(e - 9000.0f) / 3.0f)) + dist(gen);
    ds.err[i] = noise;
  }
  ds.set_labels("E/eV", "ln(I0/I)", "0", "0");
  std::string text = "# 14:30: 7  3/ 3/26  " + common::pad(name, kernels::STEM_LEN) + "\n";
  text += "# " + common::pad("pre-edge test spectrum", kernels::TITLE_LEN) + "\n";
  text += "# " + kernels::version_line() + "\n";
  // Counting starts at 1 because the version line just above takes the first history slot.
  for (int i = 1; i < kernels::NHIST; ++i) text += "# " + common::pad("", kernels::HIST_LEN) + "\n";
  text += kernels::label_line(ds) + "\n";
  for (int i = 0; i < n; ++i) text += kernels::data_row(ds.x[i], ds.y[i], ds.u[i], ds.v[i], ds.err[i]) + "\n";
  write_file(name, text);
}

// 301 points from 8700 to 9300 eV, with c = 0.5 and d = 0.1 as the true values that the first test
// expects back.
void write_victoreen(const std::string& name) {
  write_spectrum(
      name, 301, 8700.0f, 2.0f, [](float e) { return victoreen(0.5f, 0.1f, e); }, 0.001f, 42);
}

// The command, the file name, then two empty answers that accept what is offered at the next
// prompts.
std::string read_data(const std::string& name) { return "re\n" + name + "\n\n\n"; }

struct Row {
  int index = 0;
  // An error that stays 0 cannot pass a strict "deviation < error" check, so a row without a
  // usable error fails the test.
  float value = 0.0f, error = 0.0f;
};

// The free rows of a results file, as the reader takes their columns.
std::vector<Row> free_rows(const std::vector<std::string>& lines) {
  std::vector<Row> rows;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != " name                index    value        error") ++i;
  // Skips the heading and the blank line below it, then reads up to the next blank line. Without a
  // heading i is already past the end and the result is empty, which is why callers assert the row
  // count before indexing.
  for (i += 2; i < lines.size() && lines[i] != " "; ++i) {
    Row r;
    common::read_int(common::column(lines[i], 23, 2), r.index);
    // Columns count from 1: in "c                    ( 1)   0.450000" the index stands in 23-24
    // and the value field starts at 28.
    common::read_real(common::column(lines[i], 28, 13), 6, r.value);
    common::read_real(common::column(lines[i], 42, 8), 1, r.error);
    rows.push_back(r);
  }
  return rows;
}

// A results file with its time line masked.
std::vector<std::string> masked(const std::string& name) {
  auto lines = read_lines(name);
  // Index 7 holds the time of writing, the one line that differs between two otherwise equal
  // reports.
  if (lines.size() > 7) lines[7] = "<time>";
  return lines;
}

TEST(FitE2E, VictoreenThroughPreEdge) {
  TempDir dir;
  write_victoreen("vic.xan");
  // The first "end" leaves the fit dialogue and the last one leaves orvo. The "wr" between them
  // writes vic.pre, which is read further down.
  ProgramRun run = run_orvo("\n" + read_data("vic.xan") + "pr\n\n\nfi\n\nend\n\nwr\n\n\nend\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen,
                       {" there are          100 data selected \n", "orvo/fit> ", " Levenberg-Marquardt fit routine\n",
                        " initialization - step:   0 lamda= ", " converged!     - step: ",
                        " estimate errors and correlations\n", " pre edge subtraction\n", "orvo(vic.pre)> "}))
      << run.screen;

  const auto lines = read_lines("vic.vic.res");
  // Guards the fixed indexes below, including the copy of the first 21 lines.
  ASSERT_GT(lines.size(), 40u);
  const std::vector<std::string> head = {
      DASH,
      " ",
      " " + kernels::version_line(),
      " ",
      "fit of: " + common::pad("vic.", 31) + " with fit mode: " + common::pad("victor", 20),
      "fit method: " + common::pad("Levenberg-Marquardt", 80),
      " ",
      "<time>",
      " ",
      " " + common::pad("pre-edge test spectrum", 80),
      " ",
      DASH,
      " ",
      "no. of total, free, correlated and confined parameters:  2  2  0  0 ",
      " ",
      DASH,
      " ",
      " variable fit parameters:",
      " ",
      " name                index    value        error",
      " "};
  auto got = masked("vic.vic.res");
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 21), head);
  // Taken from the unmasked lines, so the time is checked for its form although its value is
  // masked in the comparison of the head.
  EXPECT_TRUE(std::regex_match(lines[7], std::regex(R"( [ 0-9]{2}:[ 0-9]{2}:[ 0-9]{2} [ 0-9]{2}/[ 0-9]{2}/[0-9]{2} )")))
      << lines[7];
  static const std::regex free_row(R"([cd] {20}\( [12]\)  .{13} .{8})");
  EXPECT_TRUE(std::regex_match(lines[21], free_row)) << lines[21];
  EXPECT_TRUE(std::regex_match(lines[22], free_row)) << lines[22];

  // The true background within the reported errors.
  auto rows = free_rows(lines);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_LT(std::fabs(rows[0].value - 0.5f), rows[0].error) << lines[21];
  EXPECT_LT(std::fabs(rows[1].value - 0.1f), rows[1].error) << lines[22];

  // The correlation matrix closes the report, then two blank lines.
  const std::size_t n = lines.size();
  // Counted from the end, so the sections between the parameter rows and the matrix may change
  // length. Two free parameters leave a single element to print, row 2 against column 1.
  EXPECT_EQ(lines[n - 9], " correlation matrix of variable parameters: ");
  EXPECT_EQ(lines[n - 7], "        1 ");
  EXPECT_TRUE(std::regex_match(lines[n - 5], std::regex(R"(  2 [- ][01]\.\d\d )"))) << lines[n - 5];
  EXPECT_EQ(lines[n - 3], DASH);
  EXPECT_EQ(lines[n - 1], " ");

  // The data set keeps its history record; the background is gone below the edge.
  auto pre = read_lines("vic.pre");
  // 23 head lines and all 301 points: the subtraction covers the whole spectrum, not just the
  // fitted range.
  ASSERT_EQ(pre.size(), 23u + 301u);
  EXPECT_EQ(pre[6], "# " + common::pad("preedge: mode: victor", 80));
  // Index 23 is the first point, 8700 eV. The loop takes the 100 rows from 8702 to 8900 eV, as
  // many as the screen reports selected, and allows five times the noise of 0.001.
  for (int i = 24; i < 124; ++i) {
    float y = 0.0f;
    common::read_real(common::column(pre[i], 16, 13), 6, y);
    EXPECT_LT(std::fabs(y), 0.005f) << pre[i];
  }
}

TEST(FitE2E, PolynomialThroughPreEdgeWithRange) {
  TempDir dir;
  // A wide pre-edge: 1, E/hc and (E/hc)^2 are well apart over it.
  write_spectrum(
      "poly.xan", 431, 5000.0f, 10.0f,
      [](float e) {
        // Scaled this way s runs from about 0.40 at 5000 eV to 0.75 at 9300 eV, so the three
        // coefficients are of similar size.
        const float s = e / HC;
        return 0.3f + 1.5f * s - 0.8f * s * s;
      },
      0.001f, 7);
  // "ra" to 5000..8800 eV: 380 of the 390 points, the independent points rescaled alike.
  ProgramRun run = run_orvo("\n" + read_data("poly.xan") + "pr\np\n\nra\n5000 8800\n\n\nfi\n\nend\n\nend\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(
      in_order(run.screen,
               {" there are          390 data selected \n", " no. of selected data:             380\n",
                " no. of independent data:          380\n",
                " general linear least square fit\n by singular value decomposition\n", " errors and correlations\n"}))
      << run.screen;
  auto lines = read_lines("poly.pol.res");
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines[5], "fit method: " + common::pad("singular value decomposition linear least square fit", 80));
  EXPECT_EQ(lines[13], "no. of total, free, correlated and confined parameters:  3  3  0  0 ");
  auto rows = free_rows(lines);
  ASSERT_EQ(rows.size(), 3u);
  const float truth[] = {0.3f, 1.5f, -0.8f};
  for (int i = 0; i < 3; ++i) EXPECT_LT(std::fabs(rows[i].value - truth[i]), rows[i].error) << lines[21 + i];
  EXPECT_NE(count_of(read_file("poly.pol.res"), " no. of data fitted:                380\n"), 0);
  // A linear fit is solved in one pass without a damping parameter, so its report must not mention
  // one.
  EXPECT_EQ(read_file("poly.pol.res").find("lambda"), std::string::npos);
}

TEST(FitE2E, SaveAndReadBackInANewDialogue) {
  TempDir dir;
  write_victoreen("vic.xan");
  // d fixed, c confined and changed, saved; then "pr" again: "re" and save over it.
  const std::string first = "pr\n\n\nva\n\nn\nf\n\nco\ny\n0.1 2\n\nch\ny\n0.45\n\ny\n0.09\n\nsa\nend\n\n";
  ProgramRun run = run_orvo("\n" + read_data("vic.xan") + first + "end\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  const auto saved = masked("vic.vic.res");
  ASSERT_GT(saved.size(), 35u);
  // Of two parameters c counts as both free and confined, while the fixed d counts only in the
  // total.
  EXPECT_EQ(saved[13], "no. of total, free, correlated and confined parameters:  2  1  0  1 ");
  EXPECT_EQ(saved[20], common::pad("", 48) + "      confining interval");
  EXPECT_EQ(saved[22], "c                    ( 1)   0.450000       0.       [ 0.1000    ,   2.000    ]");
  EXPECT_EQ(saved[26], " fixed fit parameters:");
  EXPECT_EQ(saved[30], "d                    ( 2)  0.900000E-01");

  run = run_orvo("\n" + read_data("vic.xan") + "pr\n\n\nre\nvic.vic.res\n\nsa\n\nend\n\nend\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" fitmdr: victor              fitmod: victor              \n"), std::string::npos);
  // Reading a report and saving it again must reproduce it in full, apart from the time.
  EXPECT_EQ(masked("vic.vic.res"), saved);

  // Another fit name, or another parameter count: refused with the Part's messages.
  auto lines = read_lines("vic.vic.res");
  // Only the total is raised from 2 to 3 and the rest is kept, so the refusal can come from the
  // count alone.
  lines[13] = "no. of total, free, correlated and confined parameters:  3  1  0  1 ";
  std::string three;
  for (const auto& l : lines) three += l + "\n";
  write_file("three.res", three);
  // Two dialogues in one run: the polynomial one meets a victor file, then a victor one meets the
  // altered count.
  run = run_orvo("\n" + read_data("vic.xan") + "pr\np\n\nre\nvic.vic.res\n\nend\n\n" +
                 "pr\n\n\nre\nthree.res\n\nend\n\nend\n");
  EXPECT_TRUE(in_order(run.screen, {" fitmdr: victor              fitmod: polynom             \n",
                                    " RESREA ERROR: victor               mode inconsistent with polynom             \n",
                                    " RESREA ERROR: number of parameters inconsistent \n"}))
      << run.screen;
}

TEST(FitE2E, DegreesOfFreedomAndSettingsForTheRun) {
  TempDir dir;
  write_victoreen("vic.xan");
  // Three points and two free parameters: the question; "n" fits nothing, "y" fits.
  // "set" to one iteration and a confidence limit of 3 holds in the next "pr" as well.
  const std::string first = "pr\n\n\nra\n8702 8706\n\n\nfi\n\nfi\ny\n\nset\nn\n1\n\n\nn\n3\n\n\nend\n\n";
  const std::string second = "pr\n\n\nfi\n\nend\n\n";
  ProgramRun run = run_orvo("\n" + read_data("vic.xan") + first + second + "end\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(
      run.screen,
      {" no. of selected data:               3\n", " degrees of freedom (dof):            0 lower or equal 0 !\n",
       " do you want to proceed anyway (dof=1) [n] ?\n", "orvo/fit> ", " do you want to proceed anyway (dof=1) [n] ?\n",
       " initialization - step:   0", "orvo/fit> "}))
      << run.screen;
  // The last heading belongs to the second dialogue, whose fit runs without any "set" of its own,
  // so the settings seen after it were carried over.
  const std::size_t second_fit = run.screen.rfind(" Levenberg-Marquardt fit routine\n");
  ASSERT_NE(second_fit, std::string::npos);
  const std::string last = run.screen.substr(second_fit);
  EXPECT_EQ(count_of(last, "- step:"), 2) << "start and one iteration";
  EXPECT_NE(last.find(" - confidence limit for error estimation     :            3\n"), std::string::npos);
}

TEST(FitE2E, BadInputNeverCrashesOrHangs) {
  TempDir dir;
  write_victoreen("vic.xan");
  // Letters for numbers, jumps beyond the parameters, limits in the wrong order,
  // unknown commands; then the input ends inside the dialogue.
  const std::string junk =
      "pr\n\n\nxyz\n\nEND\nra\na b\n1e9 -1e9\n\n\nsi\nra\n8702 8900\nx\n\nch\nju 99\n"
      "va\nju -7\nn\nq\n\n\nco\ny\n2 1\n0 0\nx y\n0.1 1\n\n\nrr\nfi\ny\n\nset\nn\nmany\n";
  ProgramRun run = run_orvo("\n" + read_data("vic.xan") + junk);
  // Status 1 is the orderly stop at the end of input, as distinct from the 0 of a normal "end".
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_NE(run.screen.find(" input ended inside \"pr\": the command is left, and orvo stops\n"), std::string::npos);
  EXPECT_TRUE(
      in_order(run.screen, {" no. of selected data:               0\n", " no data selected\n",
                            " lower limit can not be larger than upper !\n", " both limits can not be zero !\n",
                            " number of confined parameters:            1\n",
                            " number of iterations ?\n \"many\" is not a whole number\n number of iterations ?\n"}))
      << run.screen;
}

}  // namespace

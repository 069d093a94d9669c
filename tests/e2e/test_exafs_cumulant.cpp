// orvo itself: a FEFF-made shell and its reference filtered by "ff" and "bf", then the
// cumulant-ratio analysis "cu" and the reconstruction "di" on the filtered set, written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/text.h"
#include "orvo/exafs/exafs_fixtures.h"
#include "orvo/exafs/test_cumfit_data.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;
using exafs_test::file_answer;

namespace {

// data.ffc (N 6, sigma^2 0.008) and ref.ffc (N 9, sigma^2 0.005) from the Cu first-shell
// path; the answers that read, transform forward and back and write each as ".ksp", then
// read data.ksp again. The r window keeps the whole first-shell peak of both: a narrower
// one cuts the broader peak of the data more and biases the ratio.
std::string filtered_pair() {
  exafs_test::write_column_file("data.ffc", cumulant_test::feff_path("6", "0.008"));
  exafs_test::write_column_file("ref.ffc", cumulant_test::feff_path());
  std::string a = "\n";
  for (const char* stem : {"data", "ref"}) {
    a += "re\n" + file_answer(std::string(stem) + ".ffc") + "\n";
    a += "ff\n\n\n\n\n\nn\n3 3 15 4\n\n\n\n";
    a += "bf\n" + exafs_test::bf_window("1.5 3.4 0");
    a += "wr\n\n";
  }
  return a + "re\n" + file_answer("data.ksp") + "\n";
}

std::vector<std::string> rows_of(const std::vector<std::string>& lines) {
  return std::vector<std::string>(lines.begin() + 23, lines.end());
}

float column_value(const std::string& row, int col) { return std::stof(row.substr(1 + 14 * col, 13)); }

}  // namespace

TEST(ExafsEndToEnd, CumulantRatioOfAFilteredShell) {
  TempDir dir;
  std::string answers = filtered_pair();
  answers += "cu\n" + file_answer("ref.ksp") + "\n\n" + "\n" + "n\n16 169\n\n" + "fi\n\nend\n" + "\n" + "n\n" +
             "fi\n\nend\n" + "n\n" + "0\n\n" + "\n";
  answers += "wr\n\nend\n";
  // A terminal without UTF-8 shows the Angstrom sign as "A".
  ProgramRun run = run_orvo(answers, false, "LC_ALL=C");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {"orvo(data.ksp)> ", " cumulant expansion up to the 4th cumulant\n",
                                    " n=     9.00000     r/A=     2.54800     s^2/A^2=    0.500000E-02\n",
                                    " parameter of unknown:\n", "orvo(data.cum)> ", " open: data.cum\n"}))
      << run.screen;
  EXPECT_EQ(run.screen.find("CUMFIT"), std::string::npos);
  const auto n = cumulant_test::result(run.screen, "N"), r = cumulant_test::result(run.screen, "R/A"),
             s2 = cumulant_test::result(run.screen, "s2/A2"), c3 = cumulant_test::result(run.screen, "c3/A3"),
             e0 = cumulant_test::result(run.screen, "e0/eV");
  EXPECT_NEAR(n.value, 6.0f, 0.3f);
  EXPECT_NEAR(r.value, 2.553f, 0.01f);
  EXPECT_NEAR(s2.value, 0.008f, 0.0005f);
  EXPECT_NEAR(c3.value, 0.0f, 1e-4f);
  EXPECT_NEAR(e0.value, 0.0f, 1.0f);

  auto res = read_lines("data.acu.res");
  ASSERT_GT(res.size(), 15u);
  EXPECT_EQ(res[res.size() - 15], " parameter of unknown:");
  EXPECT_EQ(res.back(), "mean free path       =  0.100000E+36");

  auto cum = read_lines("data.cum");
  ASSERT_GT(cum.size(), 23u + 100u);
  EXPECT_EQ(cum[16], "# bft: Rpower: 0.0 Rmin=   1.500     Rmax=   3.400    hanning fract.:   0.000     ");
  EXPECT_EQ(cum[22].substr(0, 57), " k2*A2         phase(data-re ln(amplitude- chi(data)     ");
  // Rows of k^2 ascending inside the common k range of the filtered pair.
  const auto rows = rows_of(cum);
  EXPECT_GT(column_value(rows.front(), 0), 9.0f);
  EXPECT_LT(column_value(rows.back(), 0), 225.0f);
  for (std::size_t i = 1; i < rows.size(); ++i) ASSERT_GT(column_value(rows[i], 0), column_value(rows[i - 1], 0));
}

TEST(ExafsEndToEnd, DistributionOfAFilteredShell) {
  TempDir dir;
  std::string answers = filtered_pair();
  // Spliced at k = 4, above the edge of the forward window, where dividing the window
  // out leaves the filtered amplitudes distorted.
  answers += "di\n" + file_answer("ref.ksp") + "\n\n" + "6\n2.548\n0.008\n0\n0\n0\n\n" + "\n\n" + "4\n\n" + "\n\n";
  answers += "wr\n\nend\n";
  ProgramRun run = run_orvo(answers);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {"orvo(data.ksp)> ", " splice reconstruction of the distribution\n",
                                    " fourier sine transform of reconstructed distribution\n", "orvo(data.dis)> ",
                                    " writing            5 columns and         1024 rows\n"}))
      << run.screen;
  auto dis = read_lines("data.dis");
  ASSERT_EQ(dis.size(), 23u + 1024u);
  EXPECT_EQ(dis[22].substr(0, 57), " r/A           r-distributio integral_dist 0             ");
  const auto rows = rows_of(dis);
  std::size_t best = 0;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    if (column_value(rows[j], 1) > column_value(rows[best], 1)) best = j;
    ASSERT_EQ(column_value(rows[j], 3), 0.0f);
  }
  EXPECT_NEAR(column_value(rows[best], 0), 2.55f, 0.03f);
  EXPECT_NEAR(column_value(rows.back(), 2), 6.0f, 0.9f);
}

namespace {

// A filtered shell as the back transform leaves it (x = k, y = chi, u = amplitude,
// v = phase) from the cumulant model with lambda infinite: amplitude N F(k) / (k R^2)
// exp(-2 s2 k^2), phase 2 k R + delta(k), with F and delta shared by data and reference,
// so that their ratio is the model's alone. On its own k grid; no FEFF record, so the
// reference's parameters are typed.
void write_shell(const std::string& name, float n, float r, float s2, float k0, float dk, int rows,
                 bool amplitude_and_phase = true) {
  kernels::DataSet ds;
  for (int i = 0; i < rows; ++i) {
    const float k = k0 + dk * static_cast<float>(i);
    const float f = 1.0f + 0.2f * std::sin(0.7f * k), delta = 0.5f - 0.3f * k;
    const float a = n * f / (k * r * r) * std::exp(-2.0f * s2 * k * k), phase = 2.0f * k * r + delta;
    ds.x[i] = k;
    ds.y[i] = a * std::sin(phase);
    ds.u[i] = amplitude_and_phase ? a : 0.0f;
    ds.v[i] = amplitude_and_phase ? phase : 0.0f;
    ds.err[i] = 0.01f;
  }
  ds.npts = rows;
  ds.set_labels("k*A", "imaginary_part", "magnitude", "phase");
  ds.set_title("one shell of the cumulant model");
  ds.hist[0] = kernels::version_line();
  exafs_test::write_column_file(name, ds);
}

// "cu" from its question on the data type (when asked) to its results, with typed
// reference parameters, the proposed k range, one linear solution per fit, no saves and
// an unknown mean free path.
std::string cumulant_answers(const std::string& ref, const std::string& n, const std::string& r, const std::string& s2,
                             bool type_question = false) {
  return std::string("cu\n") + (type_question ? "\n" : "") + file_answer(ref) + "\n\n" + n + "\n" + r + "\n" + s2 +
         "\n\n\n\n" + "fi\n\nend\n" + "\n" + "n\n" + "fi\n\nend\n" + "n\n" + "0\n\n" + "\n";
}

const char* const MEAN_DISTANCE_WORDS[] = {
    " R is the mean distance: the phase's distance + 2 s2 (1/R + 1/mean free path),\n",
    " so data equal to the reference give R(ref) + 2 s2/R(ref), not R(ref)\n"};

}  // namespace

// The data against themselves: every ratio 1, so the unknown is the reference, with R
// its mean distance R + 2 s2/R, and the screen says so.
TEST(ExafsEndToEnd, CumulantOfASetAgainstItselfIsTheReference) {
  TempDir dir;
  write_shell("shell.ksp", 9.0f, 2.5455f, 0.00341f, 2.0f, 0.05f, 261);
  const std::string answers =
      "\nre\n" + file_answer("shell.ksp") + "\n" + cumulant_answers("shell.ksp", "9", "2.5455", "0.00341") + "end\n";
  ProgramRun run = run_orvo(answers, false, "LC_ALL=C");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(run.screen.find("CUMFIT"), std::string::npos) << run.screen;
  using cumulant_test::result;
  EXPECT_EQ(result(run.screen, "N").value, 9.0f);
  EXPECT_FLOAT_EQ(result(run.screen, "s2/A2").value, 0.00341f);
  EXPECT_EQ(result(run.screen, "c3/A3").value, 0.0f);
  EXPECT_EQ(result(run.screen, "c4/A4").value, 0.0f);
  EXPECT_EQ(result(run.screen, "e0/eV").value, 0.0f);
  EXPECT_NEAR(result(run.screen, "R/A").value, 2.5455 + 2.0 * 0.00341 / 2.5455, 2e-5);
  EXPECT_NE(run.screen.find("R/A                  =   2.54818     +-"), std::string::npos);
  EXPECT_TRUE(in_order(run.screen, {" parameter of unknown:\n", "e0/eV                = ", MEAN_DISTANCE_WORDS[0],
                                    MEAN_DISTANCE_WORDS[1]}))
      << run.screen;
}

// Data and reference on grids of their own (other first k, other step): both are put on
// one grid and the ratio gives the model's N, mean distance and s2.
TEST(ExafsEndToEnd, CumulantOnTwoGridsGivesTheModelsShell) {
  TempDir dir;
  write_shell("data.ksp", 6.0f, 2.56f, 0.008f, 2.02f, 0.04f, 300);
  write_shell("ref.ksp", 9.0f, 2.548f, 0.005f, 2.0f, 0.05f, 261);
  const std::string answers =
      "\nre\n" + file_answer("data.ksp") + "\n" + cumulant_answers("ref.ksp", "9", "2.548", "0.005") + "end\n";
  ProgramRun run = run_orvo(answers, false, "LC_ALL=C");
  ASSERT_EQ(run.status, 0) << run.screen;
  using cumulant_test::result;
  EXPECT_NEAR(result(run.screen, "N").value, 6.0f, 0.01f);
  EXPECT_NEAR(result(run.screen, "R/A").value, 2.56 + 2.0 * 0.008 / 2.56, 2e-4);
  EXPECT_NEAR(result(run.screen, "s2/A2").value, 0.008f, 2e-5f);
  EXPECT_NEAR(result(run.screen, "c3/A3").value, 0.0f, 1e-5f);
  EXPECT_NEAR(result(run.screen, "e0/eV").value, 0.0f, 0.01f);
}

// A smoothed set has no amplitude and phase (sm clears columns 3 and 4): the data are
// refused, changing nothing, and so is such a reference, which is asked for again.
TEST(ExafsEndToEnd, CumulantRefusesSetsWithoutAmplitudeAndPhase) {
  TempDir dir;
  write_shell("data.ksp", 6.0f, 2.56f, 0.008f, 2.02f, 0.04f, 300);
  write_shell("flat.ksp", 9.0f, 2.548f, 0.005f, 2.0f, 0.05f, 261, false);
  write_shell("ref.ksp", 9.0f, 2.548f, 0.005f, 2.0f, 0.05f, 261);
  const char* const refusal[] = {" the ratio needs filtered chi(k) with both, as the back transform (bf) leaves it\n"};
  std::string answers = "\nre\n" + file_answer("data.ksp") + "\nsm\n\ncu\n\n";
  answers += "re\n" + file_answer("data.ksp") + "\ncu\n" + file_answer("flat.ksp") + "\n\n" +
             cumulant_answers("ref.ksp", "9", "2.548", "0.005").substr(3);
  ProgramRun run = run_orvo(answers + "end\n", false, "LC_ALL=C");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(
      run.screen, {"orvo(data.ksm)> ", " WARNING: data not of type ksp !\n", " are these the data to fit [y] ?\n",
                   " CUMFIT ERROR: the data hold no amplitude and phase (columns 3 and 4 are 0)\n", refusal[0],
                   "orvo(data.ksm)> ", "orvo(data.ksp)> ", " is flat.ksp\n", " is this the correct model [y] ?\n",
                   " CUMFIT ERROR: the reference holds no amplitude and phase (columns 3 and 4 are 0)\n", refusal[0],
                   " input reference data (.ksp)\n", " is ref.ksp\n", " parameter of unknown:\n"}))
      << run.screen;
  EXPECT_EQ(count_of(run.screen, " parameter of unknown:\n"), 1);
  EXPECT_NEAR(cumulant_test::result(run.screen, "N").value, 6.0f, 0.01f);

  // A reference whose k falls cannot be interpolated onto the grid: the data stay.
  write_shell("fall.ksp", 9.0f, 2.548f, 0.005f, 15.0f, -0.05f, 261);
  run =
      run_orvo("\nre\n" + file_answer("data.ksp") + "\ncu\n" + file_answer("fall.ksp") + "\n\n9\n2.548\n0.005\n\nend\n",
               false, "LC_ALL=C");
  EXPECT_TRUE(in_order(
      run.screen,
      {" is fall.ksp\n", " CUMFIT ERROR: the k values of the reference do not ascend at row 2\n", "orvo(data.ksp)> "}))
      << run.screen;
  EXPECT_EQ(count_of(run.screen, " parameter of unknown:\n"), 0);
}

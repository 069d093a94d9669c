// orvo itself: FEFF references made in the import menu, filtered chi(k) read back, the
// structure fits run from the command loop and their results written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "orvo/exafs/exafs_fixtures.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

std::string read_set(const std::string& name) { return name + "\n\n\n"; }
// "ff" with the window typed, "bf" with the r window typed, the result written.
const std::string FILTER =
    "ff\n\n\n\n\n\nn\n3 2.5 15.5 4\n\n\n\n" + std::string("bf\n") + exafs_test::bf_window("1.2 3.5 0") + "wr\n\n";
const std::string FIT = "fi\n\nend\n";
const std::string RESIDUAL_FFT = "\n" + exafs_test::FF_DEFAULTS;

// "ma" on the real first-shell path with N and sigma^2 typed, saved under a new name.
std::string path_import(const std::string& n, const std::string& s2, const std::string& name) {
  return "ma\n" + exafs_test::file_answer("feff0001.dat") + "\n" + "y\n" + n + "\n\n" + "\n\n" + "y\n" + s2 + "\n\n" +
         "\n\n" + "\nn\n" + name + "\n\n";
}

// The data (N 6, sigma^2 0.008) and the reference (N 9, sigma^2 0.005) as FEFF sets and
// filtered through the same windows: data.ksp and ref.ksp.
std::string prepare() {
  exafs_test::copy_fixture("feff0001.dat");
  return "\nin\n" + path_import("6", "0.008", "data") + path_import("9", "0.005", "ref") + "end\n" + "re\n" +
         read_set("data.ffc") + FILTER + "re\n" + read_set("ref.ffc") + FILTER;
}

// Fitted values by parameter number from the engine's report in a results file.
std::map<int, float> fitted(const std::string& file) {
  std::map<int, float> out;
  const auto lines = read_lines(file);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != " name                index    value        error") ++i;
  for (i += 2; i < lines.size() && lines[i] != " "; ++i) {
    int index = 0;
    float value = 0.0f;
    common::read_int(common::column(lines[i], 23, 2), index);
    common::read_real(common::column(lines[i], 28, 13), 6, value);
    out[index] = value;
  }
  return out;
}

}  // namespace

TEST(ExafsFitsEndToEnd, ShellFitOfAFilteredChiAgainstItsReference) {
  TempDir dir;
  std::string answers = prepare();
  answers += "re\n" + read_set("data.ksp");
  answers += "st\n\n\nn\n3.5 13\n\n1\n" + read_set("ref.ksp") + "\n" + FIT + "\n\n\n" + RESIDUAL_FFT;
  answers += "wr\n\nend\n";
  ProgramRun run = run_orvo(answers);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {"orvo(data.ksp)> ", " semi empirical EXAFS fit\n", "orvo/fit> ",
                                    " open: data.exa\n", "orvo(data.exr)> ", " open: data.exr\n"}))
      << run.screen;
  auto v = fitted("data.exa.res");
  EXPECT_NEAR(v[1], 6.0f, 0.2f);
  EXPECT_NEAR(v[2], 2.548f, 0.005f);
  EXPECT_NEAR(v[3], 0.008f, 0.0003f);
  EXPECT_NEAR(v[4], 0.0f, 0.5f);
  const auto res = read_file("data.exa.res");
  EXPECT_TRUE(in_order(res, {"\n power of k used in fit:     3.00000    \n \n"
                             " parameter of references used as constants in fit:\n \n"
                             " shell number            1 reference data set: ref   ",
                             "\n \nN(1)                 =   9.00000    \nR(1) /A \x81            =   2.54800    \n"
                             "s2(1) /A2            =  0.500000E-02\n \n"}));
  // The residual's transform as the loop labels it; the fit file with its own labels.
  auto exr = read_lines("data.exr");
  ASSERT_EQ(exr.size(), 23u + 907u);
  EXPECT_EQ(exr[22], " k*A           chi(data)-chi r/A           |ft{chi(data) 0             ");
  EXPECT_EQ(read_lines("data.exa")[22].substr(0, 29), " k*A\x81          chi(fit)      ");
  EXPECT_EQ(exr[16], read_lines("data.ksp")[16]);
}

TEST(ExafsFitsEndToEnd, GeneralAnalyticalAndHistogramFitsFromTheLoop) {
  TempDir dir;
  std::string answers = prepare();
  const std::string fit_start = "\n\nn\n3.5 13\n\n";
  answers += "re\n" + read_set("data.ksp") + "ge\n\n" + fit_start + "1\n" + read_set("ref.ksp") + "\n" + FIT +
             "\n\n\n" + RESIDUAL_FFT;
  answers += "re\n" + read_set("data.ksp") + "an\n" + fit_start + "1\n" + read_set("ref.ksp") + "\n" + "\n" + FIT +
             "\n\n" + "\n\n" + "\n\n" + "n\n";
  answers += "re\n" + read_set("data.ksp") + "nu\n" + fit_start + read_set("ref.ksp") + "\n" + "\n" + "fi\ny\n\nend\n" +
             "\n\n" + "\n\n" + "\n\n" + "n\n";
  answers += "end\n";
  ProgramRun run = run_orvo(answers);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {" general semi empirical EXAFS fit\n", "orvo(data.ger)> ",
                                    " analytical distribution fit with wheighted exponential\n", " open: data.ad2\n",
                                    " open: data.af2\n", "orvo(data.af2)> ", " numerical distribution EXAFS fit\n",
                                    " open: data.nud\n", " open: data.num\n", "orvo(data.nur)> "}))
      << run.screen;
  for (const char* res : {"data.gen.res", "data.an2.res"})
    EXPECT_NE(read_file(res).find(" shell number            1 reference data set: ref   "), std::string::npos) << res;
  EXPECT_NE(read_file("data.nun.res").find("\n reference data set: ref   "), std::string::npos);
  EXPECT_EQ(read_lines("data.ad2").size(), 23u + 1000u);
  EXPECT_EQ(read_lines("data.nud").size(), 23u + 50u);
  // The general fit with free cumulants stays near the shell it was made from.
  auto g = fitted("data.gen.res");
  EXPECT_NEAR(g[1], 6.0f, 1.0f);
  EXPECT_NEAR(g[2], 2.548f, 0.03f);
}

TEST(ExafsFitsEndToEnd, RoomTemperatureCopperFoilFirstShell) {
  TempDir dir;
  // The measured foil at room temperature, imported in the personal format (26 header
  // lines, title in line 24; energy, I0, It and a dummy column) and reduced to chi(k) by
  // "pr", "e0" and "ba"; the first shell filtered and fitted against "ma" on the FEFF
  // first-shell path with its defaults.
  copy_in("examples/orvo/cu_metal_rt.xdi");
  copy_in("examples/orvo/feff0001.dat");
  write_file("orvo.pref",
             " 0.00000    \n     20\n 0.100000E-02\n 0.100000E-02\n      2\n     26     24\n      4\ne r t d \n");
  std::string answers = "\nin\nma\n" + exafs_test::file_answer("feff0001.dat") + "\n" + "\n\n\n\n\n" + "\n" + "\n\n";
  answers += "my\n\ncu_metal_rt.xdi\n\n\n\nn\nend\n";
  answers += "pr\np\n\n" + FIT + "\n" + "e0\n\n\n\n" + FIT + "\n\n\n\n" + "ba\n\n\n\n\n\n\n" + FIT + "\n\nn\n";
  answers +=
      "ff\n\n\n\n\n\nn\n3 2.5 14 4\n\n\n\n" + std::string("wr\n\n") + "bf\n" + exafs_test::bf_window("1.5 3.0 0");
  answers += "st\n\n\nn\n3 13\n\n1\n" + read_set("feff0001.dat.ffc") + "\n" + FIT + "\nn\nn\n";
  answers += "end\n";
  ProgramRun run = run_orvo(answers);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {"orvo(cu_metal_rt.xdi.chi)> ", "orvo(cu_metal_rt.xdi.ksp)> ",
                                    " semi empirical EXAFS fit\n", "orvo(cu_metal_rt.xdi.exr)> "}))
      << run.screen;
  // Published for this foil: 12 Cu at 2.542 +- 0.003 A, sigma^2 0.0087 +- 0.0003 A^2,
  // S0^2 0.93 +- 0.04. The reference's N (kept at 9) and sigma^2 cancel in the model.
  auto v = fitted("cu_metal_rt.xdi.exa.res");
  EXPECT_GT(v[1], 12.0f * 0.85f);
  EXPECT_LT(v[1], 12.0f * 1.0f);
  EXPECT_NEAR(v[2], 2.542f, 0.01f);
  EXPECT_NEAR(v[3], 0.0087f, 0.001f);
  EXPECT_NEAR(v[4], 0.0f, 5.0f);
  EXPECT_NE(read_file("cu_metal_rt.xdi.exa.res").find(" shell number            1 reference data set: feff0001.dat "),
            std::string::npos);
  // One gnuplot for the whole run, handed each plot in turn: one for every pause after a
  // plot, the last one the fit's residual transform.
  EXPECT_EQ(count_of(run.plots, "gnuplot -persist"), 1);
  const int plots = count_of(run.plots, "load 'gnuorvo'");
  EXPECT_GE(plots, 15);
  EXPECT_EQ(plots, count_of(run.screen, "\npause graphics"));
  EXPECT_NE(run.plots.find("orvo_lab1 = GPVAL_TERM eq 'dumb' ? 'r (A)' : 'r (\xc5)'\n"), std::string::npos);
  EXPECT_NE(run.plots.find("orvo_lab1 = GPVAL_TERM eq 'dumb' ? 'k (1/A)' : 'k (1/\xc5)'\n"), std::string::npos);
  // Every fit of the chain names its axes for a reader (no "x" and "data"), and the
  // background's slope gets its own axis beside chi(k).
  EXPECT_EQ(count_of(run.plots, "orvo_lab1 = 'x'\n"), 0);
  EXPECT_EQ(count_of(run.plots, "orvo_ylabel = 'data'\n"), 0);
  EXPECT_EQ(count_of(run.plots, "orvo_ylabel = 'absorbance'\n"), 4);
  EXPECT_EQ(count_of(run.plots, "orvo_y2label = 'd(spline)/dk'\n"), 1);
  EXPECT_EQ(count_of(run.plots, "orvo_y2label = 'd(spline)/dk / k^3'\n"), 1);
  EXPECT_TRUE(std::filesystem::exists("cu_metal_rt.xdi.rsp"));
}

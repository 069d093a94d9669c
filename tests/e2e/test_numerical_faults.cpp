// The measured copper foil taken where its fits are badly determined: a low meeting
// point in "ba", the 29 parameters of "nu", and "e0" on chi(k). The results files hold
// finite numbers and correlations within 1, and the screen one warning per fit.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "orvo/exafs/exafs_fixtures.h"
#include "support/e2e.h"
#include "support/results_file.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

const std::string FIT = "fi\n\nend\n";
const std::string WARNING = " FITN WARNING: singular covariance matrix, not determined by the data:";

// The foil imported in the personal format, "pr" and "e0" with their defaults.
std::string foil_to_xanes() {
  copy_in("examples/orvo/cu_metal_rt.xdi");
  write_file("orvo.pref",
             " 0.00000    \n     20\n 0.100000E-02\n 0.100000E-02\n      2\n     26     24\n      4\ne r t d \n");
  return "\nin\nmy\n\ncu_metal_rt.xdi\n\n\n\nn\nend\n" + std::string("pr\np\n\n") + FIT + "\n" + "e0\n\n\n\n" + FIT +
         "\n\n\n\n";
}

const std::string BACKGROUND = "ba\n\n\n\n\n\n\n" + FIT + "\n\nn\n";

// The run ended normally, with no singular-matrix message and one warning, and wrote
// the results file with finite numbers only.
void expect_one_warning(const ProgramRun& run, const std::string& results) {
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, "GAUSSJ"), 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, WARNING), 1) << run.screen;
  const std::string res = read_file(results);
  ASSERT_FALSE(res.empty());
  EXPECT_TRUE(finite_text(res)) << res;
}

}  // namespace

TEST(NumericalFaults, LowMeetingPointGivesOneWarningAndFiniteErrors) {
  TempDir dir;
  // The meeting point typed as 0.6: the error function's width runs away and stops
  // mattering; the other parameters go on fitting.
  const std::string answers = foil_to_xanes() + "ba\n\n\n\n\nn\n0.6\n\n\n" + FIT + "\n\nn\nend\n";
  expect_one_warning(run_orvo(answers), "cu_metal_rt.xdi.spl.res");
  for (float c : correlations("cu_metal_rt.xdi.spl.res")) EXPECT_LE(std::fabs(c), 1.0f);
}

TEST(NumericalFaults, NumericalDistributionOfTheFoilHasCorrelationsWithinOne) {
  TempDir dir;
  copy_in("examples/orvo/feff0001.dat");
  std::string answers = foil_to_xanes();
  answers.replace(answers.find("\nin\n") + 4, 0,
                  "ma\n" + exafs_test::file_answer("feff0001.dat") + "\n" + "\n\n\n\n\n" + "\n" + "\n\n");
  answers += BACKGROUND + "ff\n\n\n\n\n\nn\n3 2.5 14 4\n\n\n\n" + "bf\n" + exafs_test::bf_window("1.5 3.0 0");
  answers += "nu\n\n\nn\n3 13\n\nfeff0001.dat.ffc\n\n\n\n\nfi\ny\n\nend\n\n\n\n\n\n\nn\nend\n";
  ProgramRun run = run_orvo(answers);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("no. of total, free, correlated and confined parameters: 29 29  0  0"), std::string::npos)
      << run.screen;
  const auto c = correlations("cu_metal_rt.xdi.nun.res");
  ASSERT_EQ(c.size(), 29u * 28u / 2u);
  for (float v : c) EXPECT_LE(std::fabs(v), 1.0f);
  EXPECT_TRUE(finite_text(read_file("cu_metal_rt.xdi.nun.res")));
  EXPECT_EQ(count_of(run.screen, WARNING), 1);
}

TEST(NumericalFaults, EdgeFitOnChiOfKWritesNoNaN) {
  TempDir dir;
  const std::string answers = foil_to_xanes() + BACKGROUND + "e0\n\n\n\n" + FIT + "\n\n\n\n\n\n\n\nend\n";
  expect_one_warning(run_orvo(answers), "cu_metal_rt.xdi.e00.res");
}

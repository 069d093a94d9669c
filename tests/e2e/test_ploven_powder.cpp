// The worked powder refinement of docs/ploven-powder.md: examples/ploven/powder/refine.sh
// run on the built programs reaches the fit the page quotes, and that fit finds the
// values the pattern was made with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::read_lines;

// Value of parameter row j of a rie.par-layout file.
double row_value(const std::string& file, int j) {
  return std::stod(rmc_test::tokens(read_lines(file).at(6 + j)).at(1));
}

TEST(PlovenPowder, PatternIsWhatItsScriptMakes) {
  testing_support::TempDir dir;
  const std::string here = testing_support::source_file("examples/ploven/powder");
  ASSERT_EQ(std::system(("awk -f " + here + "/make-pattern.awk > made.xy").c_str()), 0);
  EXPECT_TRUE(read_file("made.xy") == read_file(here + "/nacl.xy"));
}

TEST(PlovenPowder, WorkedRefinementReachesTheFitTheDocsQuote) {
  // 600 fitter cycles over 2001 points: the test command runs it on the normal build.
  if (testing_support::sanitized_programs()) GTEST_SKIP() << "a long run under the sanitizers";
  testing_support::TempDir dir;
  const std::string build = fs::path(PLOVEN_BIN).parent_path().string();
  const std::string script = testing_support::source_file("examples/ploven/powder/refine.sh");
  ASSERT_EQ(std::system(("sh " + script + " " + build + " work > refine.out 2>&1").c_str()), 0)
      << read_file("refine.out");

  const std::string docs = read_file(testing_support::source_file("docs/ploven-powder.md"));
  int steps = 0, refined = 0;
  for (const auto& line : read_lines("refine.out")) {
    const bool step = line.rfind("step ", 0) == 0, row = line.rfind("refined: ", 0) == 0;
    if (!step && !row && line.rfind("estimate: ", 0) != 0) continue;
    steps += step, refined += row;
    EXPECT_NE(docs.find("\n" + line + "\n"), std::string::npos) << "not in the docs: " << line;
  }
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(refined, 14);

  // make-pattern.awk's values: a, the zero shift, u of Na and of Cl.
  const std::string fit = "work/rie.fit";
  EXPECT_NEAR(row_value(fit, 24), 5.6402, 5e-4);
  EXPECT_NEAR(row_value(fit, 2), 0.035, 2e-3);
  EXPECT_NEAR(row_value(fit, 36), 0.020, 1.5e-3);
  EXPECT_NEAR(row_value(fit, 60), 0.015, 1.5e-3);
  // A chi-square near the count of points: the model fits to about the noise.
  double chi2 = 0.0;
  int points = 0;
  for (const auto& line : read_lines("work/rmc.rie.1")) {
    if (line[0] == '#') continue;
    const auto t = rmc_test::tokens(line);
    const double d = std::stod(t.at(5)) / std::stod(t.at(6));
    chi2 += d * d;
    ++points;
  }
  EXPECT_EQ(points, 2001);
  EXPECT_LT(chi2 / points, 1.4);
}

}  // namespace

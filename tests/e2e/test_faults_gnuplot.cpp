// orvo and a gnuplot that fails it: each plot that was not drawn says so, and orvo goes on
// to the pause and the next command. (A gnuplot that never answers is waited for a bound
// that is too long for a test here: tests/orvo/shell/test_gnuplot.cpp gives it a short
// one.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e.h"

using namespace testing_support;

TEST(FaultsGnuplot, AGnuplotThatEndsWithoutDrawingFailsThePlotAndOrvoGoesOn) {
  TempDir dir;
  const struct {
    const char* what;
    std::string first;  // the stand-in's first lines
  } cases[] = {
      {"ends at once", "exit 0\n"},
      {"ends after it read the plot", "read -r line; read -r line; exit 1\n"},
  };
  for (const auto& c : cases) {
    const std::string bin = fresh_directory("suite-gnuplot");
    gnuplot_stub(bin, bin + "/record", "echo started >> " + bin + "/record\n" + c.first);
    const ProgramRun run = run_program(ORVO_BIN, "\ngr\n\ngr\n\nend\n", true, "PATH=" + bin + ":$PATH");
    EXPECT_EQ(run.status, 0) << c.what << "\n" << run.screen;
    EXPECT_EQ(count_of(run.screen, " KGRAPH ERROR: the plot failed: gnuplot ended before it had drawn it\n"), 2)
        << c.what << "\n"
        << run.screen;
    EXPECT_EQ(count_of(run.screen, "pause graphics "), 2) << c.what << "\n" << run.screen;
    // Each plot started a gnuplot of its own.
    EXPECT_EQ(count_of(read_file(bin + "/record"), "started\n"), 2) << c.what;
    std::filesystem::remove_all(bin);
  }
}

// The example as the README starts it: gnuplot asked for a window when there is a
// display and for text otherwise; the example's plot script draws with axis labels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

const std::string START = "bash " + source_file("scripts/start-orvo.sh") + " " + ORVO_BIN;

// A gnuplot that notes the terminal it was asked for and draws nothing.
std::string recording_gnuplot(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  write_file(dir + "/gnuplot", "#!/bin/sh\necho \"GNUTERM=$GNUTERM\" >> " + dir + "/asked\ncat > /dev/null\n");
  fs::permissions(dir + "/gnuplot", fs::perms::owner_all);
  return dir;
}

}  // namespace

TEST(PlotTerminal, WindowWithADisplayTextWithout) {
  TempDir dir;
  const std::string stub = recording_gnuplot(dir.path() + "/stub");
  const struct {
    const char* display;
    const char* preset;
    const char* asked;
  } cases[] = {{":99", "", "GNUTERM=x11\n"}, {"", "", "GNUTERM=dumb\n"}, {":99", "GNUTERM=png", "GNUTERM=png\n"}};
  for (const auto& c : cases) {
    std::filesystem::remove(stub + "/asked");
    ProgramRun run = run_program(START, "\ngr\n\nend\n", true,
                                 "PATH=\"" + stub + ":$PATH\" TMPDIR=" + dir.path() + " DISPLAY=" + c.display +
                                     " " + c.preset);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(read_file(stub + "/asked"), c.asked) << c.display << " " << c.preset;
  }
}

TEST(PlotTerminal, RealGnuplotDrawsTheExampleWithItsLabels) {
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot missing";
  TempDir dir;
  // The example's orvo.pref holds the copper foil's layout: "my" takes it as it stands.
  ProgramRun run = run_program(START, "\nin\nmy\n\ncu_metal_rt.xdi\n\n\n\nn\nend\ngr\n\nend\n", true,
                               "TMPDIR=" + dir.path() + " DISPLAY= GNUTERM=");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_GE(count_of(run.screen, "+-----"), 2) << run.screen;
  EXPECT_GE(count_of(run.screen, "E/eV"), 2) << run.screen;
  EXPECT_GE(count_of(run.screen, "ln(I0/It)"), 2) << run.screen;
  EXPECT_EQ(count_of(run.screen, "line 1:"), 0) << run.screen;
}

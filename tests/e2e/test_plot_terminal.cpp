// The example as scripts/run-example.sh starts it: gnuplot asked for a window when there is a
// display and for text otherwise; the example's plot script draws with axis labels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

const std::string START = "bash " + source_file("scripts/start-orvo.sh") + " " + ORVO_BIN;

// A gnuplot that notes the terminal it was asked for and draws nothing.
std::string recording_gnuplot(const std::string& dir) {
  return gnuplot_stub(dir, "/dev/null", "echo \"GNUTERM=$GNUTERM\" >> " + dir + "/asked\n");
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
    ProgramRun run =
        run_program(START, "\ngr\n\nend\n", true,
                    "PATH=\"" + stub + ":$PATH\" TMPDIR=" + dir.path() + " DISPLAY=" + c.display + " " + c.preset);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(read_file(stub + "/asked"), c.asked) << c.display << " " << c.preset;
  }
}

TEST(PlotTerminal, RealGnuplotDrawsTheExampleWithItsLabels) {
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot missing";
  TempDir dir;
  // The example's orvo.pref holds the copper foil's layout: "my" takes it as it stands;
  // "ma" makes chi(k) of the first path and "ff" transforms it with its defaults.
  ProgramRun run = run_program(START,
                               "\nin\nmy\n\ncu_metal_rt.xdi\n\n\n\nn\n"
                               "ma\nfeff0001.dat\n" +
                                   std::string(8, '\n') + "n\nend\n" + "ff\n" + std::string(7, '\n') + "gr\n\nend\n",
                               true, "TMPDIR=" + dir.path() + " DISPLAY= GNUTERM=");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, "line 1:"), 0) << run.screen;
  // Each plot is drawn in full before orvo pauses after it.
  std::vector<std::string> before_pause;
  for (std::size_t from = 0, at; (at = run.screen.find("pause graphics", from)) != std::string::npos; from = at + 1)
    before_pause.push_back(run.screen.substr(from, at - from));
  ASSERT_EQ(before_pause.size(), 6u) << run.screen;
  for (const std::string& part : before_pause) EXPECT_GE(count_of(part, "+-----"), 2) << part;
  EXPECT_GE(count_of(before_pause[0], "E (eV)"), 1) << before_pause[0];
  EXPECT_GE(count_of(before_pause[0], "ln(I0/It)"), 1) << before_pause[0];
  // The Angstrom sign as the text terminal can show it.
  EXPECT_GE(count_of(before_pause[1], "k (1/A)"), 1) << before_pause[1];
  EXPECT_GE(count_of(before_pause[4], "r (A)"), 1) << before_pause[4];
  EXPECT_EQ(count_of(run.screen, "k*AA"), 0);
  EXPECT_EQ(count_of(run.screen, "r/AA"), 0);
}

// Without a gnuplot on PATH each plot shows the shell's message, and orvo goes on.
TEST(PlotTerminal, NoGnuplotInstalled) {
  namespace fs = std::filesystem;
  if (!fs::exists("/usr/bin/timeout")) GTEST_SKIP() << "no /usr/bin/timeout";
  TempDir dir;
  const std::string bin = dir.path() + "/bin";
  fs::create_directories(bin);
  fs::create_symlink("/usr/bin/timeout", bin + "/timeout");
  ProgramRun run = run_program(ORVO_BIN, "\ngr\n\ngr\n\nend\n", true, "PATH=" + bin);
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, "gnuplot: not found"), 2) << run.screen;
  EXPECT_EQ(count_of(run.screen, "pause graphics "), 2) << run.screen;
}

// orvo started by hand: without a display and a terminal chosen gnuplot is asked to draw
// as text, and orvo says so once; a display or a chosen terminal is left to gnuplot.
TEST(PlotTerminal, WithoutADisplayOrvoAsksForTextAndSaysSoOnce) {
  TempDir dir;
  const std::string stub = recording_gnuplot(dir.path() + "/stub");
  const std::string said = " DISPLAY is not set: gnuplot draws the plots as text (GNUTERM=dumb)\n";
  const struct {
    const char* env;
    const char* asked;
    int said;
  } cases[] = {{"DISPLAY= GNUTERM=", "GNUTERM=dumb\n", 1},
               {"DISPLAY=:99 GNUTERM=", "GNUTERM=\n", 0},
               {"DISPLAY= GNUTERM=png", "GNUTERM=png\n", 0}};
  for (const auto& c : cases) {
    std::filesystem::remove(stub + "/asked");
    ProgramRun run =
        run_program(ORVO_BIN, "\ngr\n\ngr\n\nend\n", true, "PATH=\"" + stub + ":$PATH\" " + std::string(c.env));
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(read_file(stub + "/asked"), c.asked) << c.env;
    EXPECT_EQ(count_of(run.screen, said), c.said) << c.env << "\n" << run.screen;
    EXPECT_EQ(count_of(run.screen, "pause graphics "), 2) << c.env;
  }
}

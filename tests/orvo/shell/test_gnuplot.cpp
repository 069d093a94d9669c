// The run's one gnuplot, driven through stand-ins that speak enough of its language:
// one process for many plots, a new one after it died or when the home directory moved,
// and no signal to orvo from a gnuplot that has gone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "orvo/shell/files.h"
#include "orvo/shell/gnuplot.h"
#include "orvo/shell/plot.h"
#include "support/orvo_gnuplot.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

// A stand-in that draws a line for each "load", answers each "print", and notes its end;
// `after_print` runs after each answer; a "load" after "die" was set ends it.
std::string stand_in(const std::string& dir, const std::string& after_print = ":") {
  write_file(dir + "/stub.sh", "echo start >> " + dir +
                                   "/log\n"
                                   "while IFS= read -r line; do\n"
                                   "  case $line in\n"
                                   "    \"load '\"*) [ -n \"$die\" ] && exit 0; echo \"drawn from $(pwd)\" ;;\n"
                                   "    \"print '\"*\"'\") m=${line#\"print '\"}; printf '%s\\n' \"${m%\"'\"}\"; " +
                                   after_print +
                                   " ;;\n"
                                   "  esac\n"
                                   "done\n"
                                   "echo end >> " +
                                   dir + "/log\n");
  return "exec sh " + dir + "/stub.sh";
}

const std::string PLOT = "load 'gnuorvo'\n";

}  // namespace

TEST(GnuplotPipe, OneProcessForEveryPlotEndedWithThePipe) {
  TempDir dir;
  {
    orvo::GnuplotPipe g(stand_in(dir.path()));
    EXPECT_EQ(g.draw(dir.path(), PLOT), "drawn from " + dir.path() + "\n");
    EXPECT_EQ(g.draw(dir.path(), PLOT + PLOT), "drawn from " + dir.path() + "\ndrawn from " + dir.path() + "\n");
    EXPECT_EQ(g.started(), 1);
    EXPECT_TRUE(g.running());
    EXPECT_EQ(read_file("log"), "start\n");
  }
  // Its input closed, the stand-in has read to the end and finished.
  EXPECT_EQ(read_file("log"), "start\nend\n");
}

TEST(GnuplotPipe, ANewHomeGetsANewGnuplotStartedThere) {
  TempDir dir;
  std::filesystem::create_directory("other");
  const std::string other = dir.path() + "/other";
  orvo::GnuplotPipe g(stand_in(dir.path()));
  g.draw(dir.path(), PLOT);
  ASSERT_TRUE(orvo::change_directory(other));
  EXPECT_EQ(g.draw(other, PLOT), "drawn from " + other + "\n");
  EXPECT_EQ(g.started(), 2);
  EXPECT_EQ(read_file(dir.path() + "/log"), "start\nend\nstart\n");
  ASSERT_TRUE(orvo::change_directory(dir.path()));
}

TEST(GnuplotPipe, AGnuplotThatCannotStartOrDiesIsReplacedAtTheNextPlot) {
  TempDir dir;
  // As with no gnuplot installed: the shell ends at once; nothing is drawn, nothing waits.
  orvo::GnuplotPipe missing("exit 127");
  EXPECT_EQ(missing.draw(dir.path(), PLOT), "");
  EXPECT_FALSE(missing.running());
  EXPECT_EQ(missing.draw(dir.path(), PLOT), "");
  EXPECT_EQ(missing.started(), 2);

  // Dies while it has its second plot: that plot is lost, the next one starts a new
  // gnuplot.
  orvo::GnuplotPipe dying(stand_in(dir.path(), "die=1"));
  EXPECT_EQ(dying.draw(dir.path(), PLOT), "drawn from " + dir.path() + "\n");
  EXPECT_EQ(dying.draw(dir.path(), PLOT), "");
  EXPECT_FALSE(dying.running());
  EXPECT_EQ(dying.draw(dir.path(), PLOT), "drawn from " + dir.path() + "\n");
  EXPECT_EQ(dying.started(), 2);
}

// A gnuplot that never answers (its reply lost) is waited for only the bound, one that
// ends or closes its output without answering not even that: each plot says it failed,
// and the next plot starts a new gnuplot. A shell that found no gnuplot has said so
// itself; a plot that was drawn says nothing.
TEST(GnuplotPipe, APlotThatIsNotAnsweredFailsAndTheNextOneStartsAfresh) {
  TempDir dir;
  const auto bound = std::chrono::milliseconds(300);
  const struct {
    const char* what;
    std::string command;
    std::string failure;
  } cases[] = {
      {"never answers", "exec sh -c 'while read -r l; do :; done'",
       "KGRAPH ERROR: the plot failed: gnuplot gave no answer in 0.3 s"},
      {"ends at once", "exit 0", "KGRAPH ERROR: the plot failed: gnuplot ended before it had drawn it"},
      {"reads the plot and ends", "exec sh -c 'read -r l; exit 1'",
       "KGRAPH ERROR: the plot failed: gnuplot ended before it had drawn it"},
      // Its input and output closed while it lives on a while.
      {"closes its output", "exec sh -c 'exec 0<&- 1>&- 2>&-; exec sleep 2'",
       "KGRAPH ERROR: the plot failed: gnuplot ended before it had drawn it"},
      {"not installed", "exit 127", ""},
  };
  for (const auto& c : cases) {
    orvo::GnuplotPipe g(c.command, bound);
    EXPECT_EQ(g.draw(dir.path(), PLOT), "") << c.what;
    EXPECT_EQ(g.failure(), c.failure) << c.what;
    EXPECT_FALSE(g.running()) << c.what;
    EXPECT_EQ(g.draw(dir.path(), PLOT), "") << c.what;
    EXPECT_EQ(g.started(), 2) << c.what;
  }
  orvo::GnuplotPipe drawn(stand_in(dir.path()), bound);
  EXPECT_EQ(drawn.draw(dir.path(), PLOT), "drawn from " + dir.path() + "\n");
  EXPECT_EQ(drawn.failure(), "");
}

TEST(GnuplotPipe, WritingToAGnuplotThatHasGoneIsNoSignal) {
  TempDir dir;
  // After its first plot the stand-in closes its input and output but lives on a moment:
  // the next plot's commands meet a closed socket, which must not raise SIGPIPE.
  orvo::GnuplotPipe g(stand_in(dir.path(), "exec 0<&- 1>&-; : > closed; sleep 0.3; exit 0"));
  EXPECT_EQ(g.draw(dir.path(), PLOT), "drawn from " + dir.path() + "\n");
  for (int i = 0; i < 500 && !std::filesystem::exists("closed"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists("closed"));
  EXPECT_EQ(g.draw(dir.path(), PLOT), "drawn from " + dir.path() + "\n");
  EXPECT_EQ(g.started(), 2);
}

// The labels reach the real gnuplot as texts: a quote or a command in a label is shown,
// never run.
TEST(GnuplotPipe, RealGnuplotTakesLabelsAsTexts) {
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot missing";
  TempDir dir;
  setenv("GNUTERM", "dumb", 1);
  write_file("gnuorvo", "set print '-'\nprint orvo_lab1\nprint orvo_lab2\nset print\n");
  orvo::GnuplotPipe g;
  orvo::PlotFacts facts;
  facts.names = {"it's r/A\x81", "'; system('touch x'); '", "\"; system(\"touch y\"); \"", "", ""};
  const std::string shown = g.draw(dir.path(), orvo::plot_commands(facts));
  EXPECT_EQ(shown, "it's r/A\n'; system('touch x'); '\n");
  EXPECT_FALSE(std::filesystem::exists("x"));
  EXPECT_FALSE(std::filesystem::exists("y"));
  unsetenv("GNUTERM");
}

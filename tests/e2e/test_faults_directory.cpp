// The directory is the run's own: whatever stands at the name of PLOVEN's lock file, a
// second run there is refused and the first ends with the files of a run that was alone;
// an output whose name holds no file is refused at once, naming it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "support/e2e.h"
#include "support/faults.h"
#include "support/socket.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The copper foil's EXAFS example, 4 cycles with a row of rmc.cyc after each.
void exafs_example() {
  for (const auto& e : fs::directory_iterator(source_file("examples/ploven/exafs")))
    if (e.path().filename() != "SOURCES.md") copy_in("examples/ploven/exafs/" + e.path().filename().string());
  auto par = read_lines("rmc.par");
  par.at(21) = "4";
  par.at(22) = "1";
  std::string text;
  for (const auto& l : par) text += l + "\n";
  write_file("rmc.par", text);
}

void rebin_example() {
  for (const char* f : {"cu_10k.xmu", "reb.par"}) copy_in(std::string("examples/tools/rebin/") + f);
}

std::string working_directory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

// A run that might wait is ended by a SIGKILL after 10 s (its status is then 137): a
// SIGTERM only asks ploven to stop, which a run held in an open never gets to.
FaultRun run_bounded(const std::string& program, const std::string& answers) {
  return run_with(program, answers, "", "timeout -s KILL 10");
}

}  // namespace

// An output name that is a link to a file not made yet (rmc.pdf pointing into a folder of
// results) is written through, as any link is: the file it names is made, the link stays.
TEST(FaultsDirectory, AnOutputThatIsADanglingLinkIsWrittenThrough) {
  TempDir dir;
  exafs_example();
  ASSERT_EQ(run_plain(PLOVEN_BIN, "").status, 0);
  const std::string table = read_file("rmc.pdf");
  fs::remove("rmc.pdf");
  fs::create_directory("results");
  fs::create_symlink("results/rmc.pdf", "rmc.pdf");
  ASSERT_FALSE(fs::exists("results/rmc.pdf"));
  EXPECT_EQ(run_plain(PLOVEN_BIN, "").status, 0);
  EXPECT_TRUE(fs::is_symlink("rmc.pdf"));
  EXPECT_EQ(read_file("results/rmc.pdf"), table);
}

// The first run holds the lock whatever stands at the name of the lock file: a directory
// or a socket (which no one opens, root included, as another user's file of mode 600
// cannot be opened by anyone else), links that lead out of the directory, the lock file
// removed or replaced while the run holds it. The second run is refused, touching
// nothing; the first ends with its progress table whole, and what stood at the name
// stays.
TEST(FaultsDirectory, WhateverStandsAtTheLockFilesNameASecondRunIsRefused) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  exafs_example();
  const Files inputs = snapshot();
  ASSERT_EQ(run_plain(PLOVEN_BIN, "").status, 0);
  const std::string cyc = read_file("rmc.cyc");
  ASSERT_EQ(split_lines(cyc).size(), 6u) << cyc;
  const std::string outside = fresh_directory("suite-outside");
  const struct {
    const char* what;
    std::function<void()> plant;  // before the first run
    std::function<void()> swap;   // while it runs
  } cases[] = {
      {"a directory", [] { fs::create_directory(".ploven.lock"); }, {}},
      {"a socket", [] { plant_socket(".ploven.lock"); }, {}},
      {"a link to a directory", [&] { fs::create_symlink(outside, ".ploven.lock"); }, {}},
      {"a dangling link", [&] { fs::create_symlink(outside + "/none", ".ploven.lock"); }, {}},
      {"the lock file removed", {}, [] { fs::remove(".ploven.lock"); }},
      // A file that names a process that lives (init) names no holder.
      {"the lock file replaced",
       {},
       [] {
         fs::remove(".ploven.lock");
         write_file(".ploven.lock", "1\n");
       }},
  };
  for (const auto& c : cases) {
    restore(inputs);
    if (c.plant) c.plant();
    const std::string screen = fresh_directory("suite-first") + "/screen";
    const pid_t first = start_stopped(PLOVEN_BIN, {"rmc.cyc", "stop", 2, 0}, screen);
    ASSERT_GT(first, 0) << c.what;
    if (c.swap) c.swap();
    const Files during = snapshot();
    const FaultRun second = run_bounded(PLOVEN_BIN, "");
    EXPECT_EQ(second.status, 1) << c.what;
    EXPECT_EQ(second.screen,
              " ploven: the directory " + working_directory() + " is in use by another ploven run: nothing written\n")
        << c.what;
    EXPECT_EQ(snapshot(), during) << c.what;
    EXPECT_EQ(resume(first), 0) << c.what << "\n" << read_file(screen);
    fs::remove_all(fs::path(screen).parent_path());
    EXPECT_EQ(read_file("rmc.cyc"), cyc) << c.what;
    if (c.plant) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(".ploven.lock"))) << c.what;
    }
    EXPECT_FALSE(fs::exists(outside + "/none")) << c.what;
  }
  fs::remove_all(outside);
}

// An output whose name holds a FIFO (or a socket) is refused at once, naming it: the run
// does not wait for a reader of the FIFO, and what stands there stays.
TEST(FaultsDirectory, AnOutputThatIsAFifoIsRefusedAtOnceNamingIt) {
  const struct {
    const char* program;
    std::function<void()> inputs;
    std::string answers;
    const char* output;
    bool socket;
    int status;
    std::string said;  // a line of the screen; DIR: the working directory
  } cases[] = {
      {PLOVEN_BIN, exafs_example, "", "rmc.log", false, 1, " ploven: open file error rmc.log"},
      {PLOVEN_BIN, exafs_example, "", "rmc.cyc", false, 1, " ploven: open file error rmc.cyc"},
      {REBIN_BIN, rebin_example, "", "reb.dat", false, 1,
       " rebin: open file error           6 (not a regular file) reb.dat"},
      {REBIN_BIN, rebin_example, "", "reb.dat", true, 1,
       " rebin: open file error           6 (not a regular file) reb.dat"},
      // The plot file: orvo says so and goes on to the pause after the plot.
      {ORVO_BIN, [] {}, "\ngr\n\nend\n", "gorvo", false, 0, " KGRAPH ERROR: cannot write gorvo in DIR"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.inputs();
    if (c.socket)
      plant_socket(c.output);
    else
      ASSERT_EQ(::mkfifo(c.output, 0666), 0);
    const FaultRun run = run_bounded(c.program, c.answers);
    const std::string what = std::string(c.output) + (c.socket ? " (socket)" : "");
    std::string said = c.said;
    if (const std::size_t at = said.find("DIR"); at != std::string::npos) said.replace(at, 3, working_directory());
    EXPECT_EQ(run.status, c.status) << what << "\n" << run.screen;
    EXPECT_EQ(count_of(run.screen, said + "\n"), 1) << what << "\n" << run.screen;
    if (c.status == 0) {
      EXPECT_EQ(count_of(run.screen, "pause graphics "), 1) << run.screen;
    }
    EXPECT_EQ(fs::status(c.output).type(), c.socket ? fs::file_type::socket : fs::file_type::fifo) << what;
    EXPECT_FALSE(fs::exists(std::string(c.output) + ".part")) << what;
  }
}

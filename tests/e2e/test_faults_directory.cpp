// The directory is the run's own: whatever stands at the name of PLOVEN's lock file, a
// second run there is refused and the first ends with the files of a run that was alone;
// an output whose name holds no file is refused at once, naming it, and a link at an
// output's name is replaced, never written through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/faults.h"
#include "support/socket.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// An example of examples/ploven/, its cycles with a row of rmc.cyc after each; lines of
// rmc.par (numbered from 1) set as given.
void ploven_example(const std::string& example, std::vector<std::pair<int, std::string>> lines) {
  const std::string from = "examples/ploven/" + example;
  for (const auto& e : fs::directory_iterator(source_file(from)))
    if (e.path().filename() != "SOURCES.md") copy_in(from + "/" + e.path().filename().string());
  auto par = read_lines("rmc.par");
  par.at(22) = "1";
  for (const auto& [line, text] : lines) par.at(static_cast<std::size_t>(line - 1)) = text;
  std::string text;
  for (const auto& l : par) text += l + "\n";
  write_file("rmc.par", text);
}

// The copper foil's EXAFS example, 4 cycles.
void exafs_example() { ploven_example("exafs", {{22, "4"}}); }

void rebin_example() {
  for (const char* f : {"cu_10k.xmu", "reb.par"}) copy_in(std::string("examples/tools/rebin/") + f);
}

// The Rietveld example, for rieerr.
void rietveld_example() {
  for (const char* f : {"cu.xrd", "rie.par", "rmc.aff.1", "rmc.par"})
    copy_in(std::string("examples/ploven/rietveld/") + f);
}

std::string working_directory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

// A run that might wait is ended by a SIGKILL after 10 s (its status is then 137), so that
// a run that waits where it should not fails its test rather than the test's time.
FaultRun run_bounded(const std::string& program, const std::string& answers) {
  return run_with(program, answers, "", "timeout -s KILL 10");
}

}  // namespace

// No program writes through a link at an output's name: a periodic output of PLOVEN
// (rmc.pdf, rmc.coo.min.1), one held until the cycles begin (rmc.cyc), the run log
// written as the run goes (rmc.log), a tool's table (reb.dat), rieerr's rie.min. A
// symbolic link to a file outside the directory, or to none there, or a second name of a
// file outside, as a copy made with hard links leaves, gives way to the file the run
// writes, the one a run without it writes; the file outside stays byte for byte with its
// one name, and none is made where the link led to nothing.
TEST(FaultsDirectory, NoOutputIsWrittenThroughALinkAtItsName) {
  const struct {
    const char* program;
    std::function<void()> inputs;
    const char* output;
  } cases[] = {
      {PLOVEN_BIN, exafs_example, "rmc.pdf"}, {PLOVEN_BIN, exafs_example, "rmc.cyc"},
      {PLOVEN_BIN, exafs_example, "rmc.log"}, {PLOVEN_BIN, exafs_example, "rmc.coo.min.1"},
      {REBIN_BIN, rebin_example, "reb.dat"},  {RIEERR_BIN, rietveld_example, "rie.min"},
  };
  enum class Planted { link, dangling_link, second_name };
  for (const auto& c : cases)
    for (const Planted planted : {Planted::link, Planted::dangling_link, Planted::second_name}) {
      SCOPED_TRACE(std::string(c.output) + (planted == Planted::link            ? ": a link to a file"
                                            : planted == Planted::dangling_link ? ": a link to no file"
                                                                                : ": a second name"));
      TempDir dir;
      c.inputs();
      const Files inputs = snapshot();
      ASSERT_EQ(run_plain(c.program, "").status, 0);
      const std::string made = pid_masked(read_file(c.output));
      restore(inputs);
      const std::string outside = fresh_directory("suite-outside");
      write_file(outside + "/theirs", "not ours\n");
      if (planted == Planted::second_name) {
        fs::create_hard_link(outside + "/theirs", c.output);
      } else {
        fs::create_symlink(outside + (planted == Planted::dangling_link ? "/none" : "/theirs"), c.output);
      }
      const FaultRun run = run_plain(c.program, "");
      EXPECT_EQ(run.status, 0) << run.screen;
      EXPECT_EQ(fs::symlink_status(c.output).type(), fs::file_type::regular);
      EXPECT_EQ(pid_masked(read_file(c.output)), made);
      EXPECT_EQ(read_file(outside + "/theirs"), "not ours\n");
      EXPECT_EQ(fs::hard_link_count(outside + "/theirs"), 1u);
      EXPECT_FALSE(fs::exists(outside + "/none"));
      EXPECT_FALSE(fs::exists(fs::symlink_status(std::string(c.output) + ".part")));
      fs::remove_all(outside);
    }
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
      {PLOVEN_BIN, exafs_example, "", "rmc.log", false, 1,
       " ploven: open file error           6 (not a regular file) rmc.log"},
      {PLOVEN_BIN, exafs_example, "", "rmc.cyc", false, 1,
       " ploven: open file error           6 (not a regular file) rmc.cyc"},
      {REBIN_BIN, rebin_example, "", "reb.dat", false, 1,
       " rebin: open file error           6 (not a regular file) reb.dat"},
      {REBIN_BIN, rebin_example, "", "reb.dat", true, 1,
       " rebin: open file error           6 (not a regular file) reb.dat"},
      // The plot file: orvo says so and goes on to the pause after the plot.
      {ORVO_BIN, [] {}, "\ngr\n\nend\n", "gorvo", false, 0,
       " KGRAPH ERROR: cannot write gorvo in DIR: 6 (not a regular file)"},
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

// orvo opens nothing it reads that is no file: a FIFO at orvo.pref, at gnuorvo, at a data
// file or at orvo.help is refused at once with a word, and orvo goes on (a FIFO at gnuorvo
// held each plot 30 s, and gnuplot after orvo ended).
TEST(FaultsDirectory, AnInputOfOrvoThatIsAFifoIsRefusedAtOnce) {
  const std::string no_file = "           6 (not a regular file) ";
  const struct {
    const char* fifo;
    std::string answers;
    std::vector<std::string> said;  // DIR: the working directory; the pause ends no line
  } cases[] = {
      {"orvo.pref",
       "\nend\n",
       {" FILOPN could not open file: " + no_file + "orvo.pref\n",
        " WARNING: orvo.pref could not be read, default values used\n"}},
      {"gnuorvo",
       "\ngr\n\nend\n",
       {" KGRAPH ERROR: gnuorvo in DIR is not a regular file: nothing plotted\n", "pause graphics "}},
      {"x.dat",
       "\nre\nx.dat\n\nend\n",
       {" FILOPN could not open file: " + no_file + "x.dat\n", " READAT ERROR: open/close file error x.dat\n"}},
      {"orvo.help",
       "\nhe\nend\nend\n",
       {" HELP: error opening orvo.help:" + no_file.substr(0, no_file.size() - 1) + "\n"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(c.fifo, 0666), 0);
    const FaultRun run = run_with(ORVO_BIN, c.answers, "", "GNUTERM=dumb timeout -s KILL 10");
    EXPECT_EQ(run.status, 0) << c.fifo << "\n" << run.screen;
    for (std::string said : c.said) {
      if (const std::size_t at = said.find("DIR"); at != std::string::npos) said.replace(at, 3, working_directory());
      EXPECT_EQ(count_of(run.screen, said), 1) << c.fifo << ": " << said << "\n" << run.screen;
    }
    EXPECT_EQ(fs::status(c.fifo).type(), fs::file_type::fifo) << c.fifo;
  }
}

namespace {

// Whether the process sleeps, as it does in the open or read of a FIFO with no data.
bool asleep(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t at = stat.rfind(')');
  return at != std::string::npos && at + 2 < stat.size() && stat[at + 2] == 'S';
}

// The program run in the current directory, sent a SIGTERM once it has slept for 0.2 s
// (it has nothing but its input to wait for); its status and screen. A program that does
// not end within 10 s of the signal is killed (status 137).
FaultRun terminated_while_waiting(const char* program) {
  const std::string screen = fresh_directory("suite-wait") + "/screen";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY), out = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  using namespace std::chrono_literals;
  int slept = 0;
  for (int i = 0; i < 1000 && slept < 10; ++i) {
    std::this_thread::sleep_for(20ms);
    slept = asleep(pid) ? slept + 1 : 0;
  }
  ::kill(pid, SIGTERM);
  int st = 0;
  pid_t done = 0;
  for (int i = 0; i < 500 && done == 0; ++i) {
    std::this_thread::sleep_for(20ms);
    done = ::waitpid(pid, &st, WNOHANG);
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
  }
  FaultRun run;
  run.status = WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  run.screen = read_file(screen);
  fs::remove_all(fs::path(screen).parent_path());
  return run;
}

}  // namespace

// A FIFO at an input's name, with no writer (the open waits) or with a writer that wrote
// the first lines and holds it open (the read waits): SIGTERM ends the run as it does
// elsewhere. PLOVEN stops before its cycles, saying so on the terminal and in rmc.log,
// with 128 + 15; a tool ends by the signal, naming it. No output is made or changed.
TEST(FaultsDirectory, ARunWaitingInAnInputsOpenOrReadEndsOnSigterm) {
  const std::string kPloven = " STOPPED BY SIGTERM BEFORE THE RMC CYCLES\n";
  const struct {
    const char* program;
    std::function<void()> inputs;
    const char* input;
    int lines;  // written before the read waits; -1: no writer
    std::string said, log;
  } cases[] = {
      {PLOVEN_BIN, exafs_example, "rmc.par", -1, kPloven, "rmc.log"},
      {PLOVEN_BIN, exafs_example, "rmc.par", 3, kPloven, "rmc.log"},
      {TESKOL_BIN, [] { copy_in("examples/tools/teskol/cu.coo"); }, "teskol.par", -1, " teskol: stopped by SIGTERM\n",
       ""},
      {VOSKIRA_BIN,
       [] {
         for (const auto& e : fs::directory_iterator(source_file("examples/tools/voskira")))
           copy_in("examples/tools/voskira/" + e.path().filename().string());
       },
       "voskira.par", 3, " voskira: stopped by SIGTERM: voskira.log not written\n", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.inputs();
    const std::string what = std::string(c.input) + (c.lines < 0 ? " (open)" : " (read)");
    std::string text;
    if (fs::exists(c.input)) {
      text = read_file(c.input);
      fs::remove(c.input);
    }
    write_file("out.old", "old\n");
    const Files before = snapshot();
    ASSERT_EQ(::mkfifo(c.input, 0666), 0);
    int writer = -1;
    if (c.lines >= 0) {
      // Read and write at once: the open waits for no reader.
      writer = ::open(c.input, O_RDWR | O_NONBLOCK);
      ASSERT_GE(writer, 0);
      std::string head;
      for (const std::string& l : split_lines(text.empty() ? "a\nb\nc\n" : text))
        if (count_of(head, "\n") < c.lines) head += l + "\n";
      ASSERT_EQ(::write(writer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    }
    const FaultRun run = terminated_while_waiting(c.program);
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(run.status, 128 + SIGTERM) << what << "\n" << run.screen;
    EXPECT_EQ(count_of(run.screen, c.said), 1) << what << "\n" << run.screen;
    Files after = snapshot();
    EXPECT_EQ(fs::status(c.input).type(), fs::file_type::fifo) << what;
    after.erase(c.input);
    if (!c.log.empty()) {
      const std::string log = read_file(c.log);
      EXPECT_EQ(log.substr(log.size() - std::min(log.size(), c.said.size())), c.said) << what << "\n" << log;
      after.erase(c.log);
    }
    EXPECT_EQ(after, before) << what;
  }
}

namespace {

// The exafs example with its constraint (rmc.con of the top example), and the xray example:
// 2 cycles, a row of rmc.cyc after each.
void with_constraint() {
  ploven_example("exafs", {{21, "T"}, {22, "2"}});
  copy_in("examples/ploven/rmc.con");
}

void xray_example() { ploven_example("xray", {{22, "2"}}); }

}  // namespace

// After a first run, a FIFO at an input read once the start has made its box and pair
// distributions: SIGTERM while the run waits in its open stops it before its cycles, and
// every file of the last run stands as it was, the same file with the same bytes, but
// rmc.log; no temporary is left.
TEST(FaultsDirectory, ASigtermWhileALateInputWaitsLeavesEveryFileOfTheLastRun) {
  const struct {
    std::function<void()> inputs;
    const char* input;
  } cases[] = {
      {with_constraint, "feff0001.dat"}, {with_constraint, "axs.par"}, {with_constraint, "rmc.the.1"},
      {with_constraint, "rmc.con"},      {xray_example, "rmc.aff.1"},  {xray_example, "deb.par"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.inputs();
    ASSERT_EQ(run_plain(PLOVEN_BIN, "").status, 0) << c.input;
    auto before = files_as_they_stand();
    before.erase("rmc.log");
    before.erase(c.input);
    fs::remove(c.input);
    ASSERT_EQ(::mkfifo(c.input, 0666), 0);
    const FaultRun run = terminated_while_waiting(PLOVEN_BIN);
    EXPECT_EQ(run.status, 128 + SIGTERM) << c.input << "\n" << run.screen;
    EXPECT_EQ(count_of(run.screen, " STOPPED BY SIGTERM BEFORE THE RMC CYCLES\n"), 1) << c.input << "\n" << run.screen;
    auto after = files_as_they_stand();
    after.erase("rmc.log");
    EXPECT_TRUE(after == before) << c.input << ": a file of the last run was replaced or changed, or one made";
  }
}

// orvo killed while an import's data file waits for its calibration file to be asked for:
// the data file was held with the import, so that neither SIGTERM nor SIGKILL leaves it
// under its name, and SIGTERM leaves no temporary either.
TEST(FaultsDirectory, ASignalWhileACommandsSavesWaitLeavesNoneOfThem) {
  std::string general = "a general file\n";
  for (int i = 0; i < 60; ++i)
    general += std::to_string(8950 + i) + " 1000 " + std::to_string(400 - (i > 29 ? 100 : 0) + i % 3) + " 300\n";
  for (const int sig : {SIGTERM, SIGKILL}) {
    TempDir dir;
    write_file("g.dat", general);
    int answers[2];
    ASSERT_EQ(::pipe(answers), 0);
    const std::string screen = dir.path() + "/screen";
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || ::dup2(answers[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
      ::close(answers[1]);
      ::setenv("GNUTERM", "dumb", 1);
      ::execl(ORVO_BIN, ORVO_BIN, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(answers[0]);
    // Up to the data file's save; the input stays open at the calibration file's name.
    const std::string script = "\nin\nge\ng.dat\n\nt\n\nd\n4\ne r t c\n\n\n\n\n";
    ASSERT_EQ(::write(answers[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    using namespace std::chrono_literals;
    for (int i = 0; i < 500 && !(read_file(screen).find(" is g.dat_cal\n") != std::string::npos && asleep(pid)); ++i)
      std::this_thread::sleep_for(20ms);
    const std::string shown = read_file(screen);
    EXPECT_NE(shown.find(" open: g.dat.dat\n writing "), std::string::npos) << shown;
    ::kill(pid, sig);
    int st = 0;
    ::waitpid(pid, &st, 0);
    ::close(answers[1]);
    EXPECT_FALSE(fs::exists("g.dat.dat")) << sig;
    if (sig == SIGTERM) {
      for (const auto& e : fs::directory_iterator("."))
        EXPECT_FALSE(e.path().filename().string().ends_with(".part")) << e.path();
    }
  }
}

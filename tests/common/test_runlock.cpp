// One run of a program at a time in a directory, and a terminal that lost lines.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "common/outfile.h"
#include "common/program.h"
#include "common/runlock.h"
#include "support/lock_holder.h"
#include "support/socket.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

std::string cwd() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

// A second process is refused, told the first's process id, and its run writes nothing;
// another program's lock is another lock. The first killed, its lock file stays, holding
// nothing: the next run takes it, and removes it when done.
TEST(RunLock, ASecondRunIsRefusedNamingTheDirectoryAndTheFirstProcess) {
  namespace fs = std::filesystem;
  TempDir dir;
  LockHolder holder("prog");
  const pid_t first = holder.pid();
  ASSERT_GT(first, 0);
  common::RunLock lock;
  EXPECT_EQ(lock.take("prog"), common::RunLock::Taken::in_use);
  EXPECT_EQ(lock.holder(), first);
  common::RunLock other;
  EXPECT_EQ(other.take("other"), common::RunLock::Taken::held);
  other.release();
  EXPECT_FALSE(fs::exists(".other.lock"));

  std::istringstream in;
  std::ostringstream out;
  common::Console con(in, out);
  bool ran = false;
  EXPECT_EQ(common::run_program(con, common::tool_frame("prog", common::output_patterns({"out"})),
                                [&] {
                                  ran = true;
                                  return 0;
                                }),
            1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(out.str(), " prog: the directory " + cwd() + " is in use by another prog run (process " +
                           std::to_string(first) + "): nothing written\n");

  holder.kill();
  EXPECT_TRUE(fs::exists(".prog.lock"));
  EXPECT_EQ(lock.take("prog"), common::RunLock::Taken::held);
  EXPECT_EQ(read_file(".prog.lock"), std::to_string(::getpid()) + "\n");
  lock.release();
  EXPECT_FALSE(fs::exists(".prog.lock"));
}

// Only the holder's own process id is ever named, as the kernel knows it: not what is
// written into its lock file, nor what a file put at that name says (here process 1,
// which lives).
TEST(RunLock, OnlyTheHoldersOwnProcessIdIsNamed) {
  namespace fs = std::filesystem;
  TempDir dir;
  LockHolder holder("prog");
  ASSERT_GT(holder.pid(), 0);
  write_file(".prog.lock", "1\n");
  common::RunLock lock;
  EXPECT_EQ(lock.take("prog"), common::RunLock::Taken::in_use);
  EXPECT_EQ(lock.holder(), holder.pid());
  fs::remove(".prog.lock");
  write_file(".prog.lock", "1\n");
  EXPECT_EQ(lock.take("prog"), common::RunLock::Taken::in_use);
  EXPECT_EQ(lock.holder(), 0);
  EXPECT_EQ(common::run_lock_message("prog", lock.holder()),
            "prog: the directory " + cwd() + " is in use by another prog run: nothing written");
  EXPECT_EQ(read_file(".prog.lock"), "1\n");
}

// Whatever stands at the lock file's name (what a user or another program put there, one
// that cannot be opened, one replaced or removed while the lock is held), the lock holds:
// a second run is refused. Nothing is written through a link or into another's file, and
// what stood there is left as it was.
TEST(RunLock, TheLockHoldsWhateverStandsAtItsName) {
  namespace fs = std::filesystem;
  const std::string outside = fresh_directory("suite-outside");
  const struct {
    const char* what;
    std::function<void()> plant;  // before the first run takes the lock
    std::function<void()> swap;   // while it holds it
    bool stays;                   // what was planted is no lock file of a run
  } cases[] = {
      {"a directory", [] { fs::create_directory(".prog.lock"); }, {}, true},
      {"a link to a directory", [&] { fs::create_symlink(outside, ".prog.lock"); }, {}, true},
      {"a dangling link", [&] { fs::create_symlink(outside + "/none", ".prog.lock"); }, {}, true},
      {"a link to a file", [&] { fs::create_symlink(outside + "/file", ".prog.lock"); }, {}, true},
      {"a second name of a file", [&] { fs::create_hard_link(outside + "/file", ".prog.lock"); }, {}, true},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo(".prog.lock", 0666), 0); }, {}, true},
      {"a socket", [] { plant_socket(".prog.lock"); }, {}, true},
      {"a file of mode 000",
       [] {
         write_file(".prog.lock", "");
         fs::permissions(".prog.lock", fs::perms::none);
       },
       {},
       false},
      {"the lock file removed", {}, [] { fs::remove(".prog.lock"); }, false},
      {"the lock file replaced",
       {},
       [] {
         fs::remove(".prog.lock");
         write_file(".prog.lock", "");
       },
       false},
      {"the lock file replaced by a directory",
       {},
       [] {
         fs::remove(".prog.lock");
         fs::create_directory(".prog.lock");
       },
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(outside + "/file", "not ours\n");
    if (c.plant) c.plant();
    LockHolder holder("prog");
    ASSERT_GT(holder.pid(), 0) << c.what;
    if (c.swap) c.swap();
    common::RunLock second;
    EXPECT_EQ(second.take("prog"), common::RunLock::Taken::in_use) << c.what;
    EXPECT_EQ(read_file(outside + "/file"), "not ours\n") << c.what;
    EXPECT_FALSE(fs::exists(outside + "/none")) << c.what;
    holder.kill();
    // The first gone, the next run takes the lock, and leaves what stood there.
    EXPECT_EQ(second.take("prog"), common::RunLock::Taken::held) << c.what;
    second.release();
    EXPECT_EQ(read_file(outside + "/file"), "not ours\n") << c.what;
    if (c.stays) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(".prog.lock"))) << c.what;
    }
  }
  fs::remove_all(outside);
}

// A lock file of another user (a shared folder) is trusted for nothing: the run locks
// the directory, and neither writes into that file, nor locks it, nor removes it.
TEST(RunLock, ALockFileOfAnotherUserIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs chown, which only root may give";
  namespace fs = std::filesystem;
  TempDir dir;
  write_file(".prog.lock", "theirs\n");
  ASSERT_EQ(::chown(".prog.lock", 4321, 4321), 0);
  {
    common::RunLock lock;
    ASSERT_EQ(lock.take("prog"), common::RunLock::Taken::held);
    EXPECT_EQ(read_file(".prog.lock"), "theirs\n");
    // The directory's lock holds alone.
    common::RunLock second;
    EXPECT_EQ(second.take("prog"), common::RunLock::Taken::in_use);
  }
  EXPECT_EQ(read_file(".prog.lock"), "theirs\n");
  struct stat st {};
  ASSERT_EQ(::stat(".prog.lock", &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
}

// A directory where no lock can be had at all (one that may be neither read nor written)
// is no place for a run: it stops at once, naming the directory and why.
TEST(RunLock, NoLockToBeHadStopsTheRun) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads and writes every directory";
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directory("closed");
  ASSERT_TRUE(::chdir("closed") == 0);
  fs::permissions(".", fs::perms::owner_exec);
  std::istringstream in;
  std::ostringstream out;
  common::Console con(in, out);
  bool ran = false;
  EXPECT_EQ(common::run_program(con, common::tool_frame("prog", common::output_patterns({"out"})),
                                [&] {
                                  ran = true;
                                  return 0;
                                }),
            1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(out.str(), " prog: the directory " + dir.path() +
                           "/closed cannot be locked against another prog run (permission denied): nothing written\n");
  fs::permissions(".", fs::perms::owner_all);
  ASSERT_TRUE(::chdir("..") == 0);
}

// A terminal that could not take every line ends the run with status 1 and says so on
// the error output, whatever the run gave; a run that failed keeps its own status; the
// run's output keeps its old file.
TEST(ProgramFrame, ATerminalThatLostLinesEndsTheRunWithAFailure) {
  TempDir dir;
  write_file("out", "old\n");
  const struct {
    int body;
    int status;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}};
  for (const auto& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    common::Console con(in, out);
    testing::internal::CaptureStderr();
    const int status = common::run_program(con, common::tool_frame("prog", common::output_patterns({"out"})), [&] {
      common::OutputFile f("out");
      if (f.open() != 0 || !f.line("new") || f.commit() != 0) return 9;
      con.line("a report");
      out.setstate(std::ios::badbit);  // as a full disk or a closed pipe leaves it
      return c.body;
    });
    EXPECT_EQ(status, c.status) << c.body;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog: output error standard output: not every line was written\n")
        << c.body;
    EXPECT_EQ(read_file("out"), "old\n") << c.body;
    EXPECT_FALSE(std::filesystem::exists("out.part")) << c.body;
  }
  std::ostringstream out, err;
  out.setstate(std::ios::badbit);
  const char* args[] = {"prog", "-h"};
  EXPECT_EQ(common::option_exit(2, args, "prog: help.", out, err), 1);
  EXPECT_EQ(err.str(), "prog: output error standard output: not every line was written\n");
}

// A record of a group at the program's name that is no such record: the run stops before
// its body, saying so, and leaves it.
TEST(ProgramFrame, ARecordOfAnotherKindStopsTheRunBeforeItsBody) {
  TempDir dir;
  write_file(".prog.group", "not ours\n");
  std::istringstream in;
  std::ostringstream out;
  common::Console con(in, out);
  bool ran = false;
  EXPECT_EQ(common::run_program(con, common::tool_frame("prog", common::output_patterns({"out"})),
                                [&] {
                                  ran = true;
                                  return 0;
                                }),
            1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(out.str(),
            " prog: .prog.group is no record of prog's outputs (version 3): no file touched, nothing written; remove "
            ".prog.group after checking what wrote it\n");
  EXPECT_EQ(read_file(".prog.group"), "not ours\n");
}

// One run of a program at a time in a directory, and a terminal that lost lines.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>

#include "common/program.h"
#include "common/runlock.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

// A child process that holds the lock of `program` in the current directory until it is
// killed (at the latest when the object goes).
class Holder {
 public:
  explicit Holder(const char* program) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      common::RunLock lock;
      const char c = lock.take(program) ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 'n';
    holds_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~Holder() { kill(); }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return holds_ ? pid_ : -1; }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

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
  Holder holder("prog");
  const pid_t first = holder.pid();
  ASSERT_GT(first, 0);
  common::RunLock lock;
  EXPECT_FALSE(lock.take("prog"));
  EXPECT_EQ(lock.holder(), first);
  common::RunLock other;
  EXPECT_TRUE(other.take("other"));
  other.release();
  EXPECT_FALSE(fs::exists(".other.lock"));

  std::istringstream in;
  std::ostringstream out;
  common::Console con(in, out);
  bool ran = false;
  EXPECT_EQ(common::run_program(con, common::tool_frame("prog"),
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
  EXPECT_TRUE(lock.take("prog"));
  lock.release();
  EXPECT_FALSE(fs::exists(".prog.lock"));
}

// A directory where no lock file can be made is no reason to refuse a run: it goes on and
// meets what it meets there.
TEST(RunLock, NoLockToBeHadIsNoRefusal) {
  TempDir dir;
  std::filesystem::create_directory(".prog.lock");
  common::RunLock lock;
  EXPECT_TRUE(lock.take("prog"));
  EXPECT_EQ(lock.holder(), 0);
}

// A terminal that could not take every line ends the run with status 1 and says so on
// the error output, whatever the run gave; a run that failed keeps its own status.
TEST(ProgramFrame, ATerminalThatLostLinesEndsTheRunWithAFailure) {
  TempDir dir;
  const struct {
    int body;
    int status;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}};
  for (const auto& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    common::Console con(in, out);
    testing::internal::CaptureStderr();
    const int status = common::run_program(con, common::tool_frame("prog"), [&] {
      con.line("a report");
      out.setstate(std::ios::badbit);  // as a full disk or a closed pipe leaves it
      return c.body;
    });
    EXPECT_EQ(status, c.status) << c.body;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog: output error standard output: not every line was written\n")
        << c.body;
  }
  std::ostringstream out, err;
  out.setstate(std::ios::badbit);
  const char* args[] = {"prog", "-h"};
  EXPECT_EQ(common::option_exit(2, args, "prog: help.", out, err), 1);
  EXPECT_EQ(err.str(), "prog: output error standard output: not every line was written\n");
}

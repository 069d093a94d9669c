// A signal during the long stages of PLOVEN's start: the run stops at once, whatever the
// stage is doing, and leaves every file of the last run, rmc.log included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;

// The constraint example with a thousand more atoms on the first site of each of its 64
// cells (64,192 atoms): every pair of a crowd lies within the radius, so the start's
// histograms take minutes.
void crowded_box() {
  for (const char* f : {"rmc.par", "rmc.con", "rmc.ucc.1"}) copy_in(std::string("examples/ploven/") + f);
  std::string sites = read_file("rmc.ucc.1");
  for (int i = 0; i < 1000; ++i) sites += "1 0 0 0\n";
  write_file("rmc.ucc.1", sites);
}

}  // namespace

// SIGTERM once the data are read, while the pair distributions are histogrammed: the run
// ends within a generous deadline, where the histograms alone take a minute and more.
TEST(PlovenStop, ASignalDuringTheStartsHistogramsStopsTheRunAtOnce) {
  TempDir dir;
  crowded_box();
  for (const char* f : {"rmc.coo.ini.1", "rmc.pdf.ini", "rmc.cyc", "rmc.log"}) write_file(f, "the last run's\n");
  const std::string screen = dir.path() + "/screen";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY), out = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
    ::execl(PLOVEN_BIN, PLOVEN_BIN, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // The log is written out at the end of each stage, beside its name until the start's
  // outputs take theirs: the data's check is the last line before the pair distributions.
  int st = 0;
  bool ended = false;
  const Clock::time_point start = Clock::now();
  while (!ended && read_file("rmc.log.part").find("CHECK FOR CONSISTENCY") == std::string::npos &&
         Clock::now() - start < std::chrono::seconds(120)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ended = ::waitpid(pid, &st, WNOHANG) == pid;
  }
  ASSERT_FALSE(ended) << read_file(screen);
  // Held open, so that the stopped run's log can be read once it has gone with its
  // temporary's name.
  const int log_fd = ::open("rmc.log.part", O_RDONLY);
  ASSERT_GE(log_fd, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(pid, SIGTERM);
  const Clock::time_point asked = Clock::now();
  while (!ended && Clock::now() - asked < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ended = ::waitpid(pid, &st, WNOHANG) == pid;
  }
  const double waited = std::chrono::duration<double>(Clock::now() - asked).count();
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
  }
  EXPECT_LT(waited, 5.0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 128 + SIGTERM) << st << "\n" << read_file(screen);
  EXPECT_NE(read_file(screen).find(" STOPPED BY SIGTERM BEFORE THE RMC CYCLES\n"), std::string::npos)
      << read_file(screen);
  std::string log;
  char buf[4096];
  for (ssize_t n; (n = ::read(log_fd, buf, sizeof buf)) > 0;) log.append(buf, static_cast<std::size_t>(n));
  ::close(log_fd);
  EXPECT_NE(log.find(" STOPPED BY SIGTERM BEFORE THE RMC CYCLES\n"), std::string::npos);
  // It came while the pairs were counted.
  EXPECT_NE(log.find("Initialize / Generate pPDFs"), std::string::npos);
  EXPECT_EQ(log.find("minimum atomic distance"), std::string::npos);
  for (const char* f : {"rmc.coo.ini.1", "rmc.pdf.ini", "rmc.cyc", "rmc.log"})
    EXPECT_EQ(read_file(f), "the last run's\n") << f;
  for (const auto& e : std::filesystem::directory_iterator(".")) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

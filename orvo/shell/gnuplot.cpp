#include "orvo/shell/gnuplot.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

extern char** environ;

namespace orvo {

bool needs_text_terminal(const char* display, const char* gnuterm) {
  return !(display && *display) && !(gnuterm && *gnuterm);
}

GnuplotPipe::GnuplotPipe(std::string command, std::chrono::milliseconds bound)
    : command_(std::move(command)), bound_(bound) {}

GnuplotPipe::~GnuplotPipe() {
  stop();
  reap_left();
}

namespace {

const char* const FAILED = "KGRAPH ERROR: the plot failed: ";

std::string seconds(std::chrono::milliseconds t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(t.count()) / 1000.0);
  return buf;
}

}  // namespace

bool GnuplotPipe::start(const std::string& dir) {
  // One socket serves as gnuplot's input and output. It is a socket rather than a pipe
  // so that writing to a gnuplot that has gone fails with an error instead of SIGPIPE;
  // orvo's own end is closed in every program it starts.
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
  char sh[] = "sh", c[] = "-c";
  char* argv[] = {sh, c, command_.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(sv[1]);
  if (rc != 0) {
    ::close(sv[0]);
    return false;
  }
  fd_ = sv[0];
  pid_ = pid;
  status_ = -1;
  dir_ = dir;
  ++started_;
  return true;
}

void GnuplotPipe::stop() {
  // Closing its input ends gnuplot; a window it leaves with -persist stays. One that does
  // not end soon after (a window it serves itself, a wait of its own) is left to end
  // alone, and reaped later.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    bool reaped = false;
    for (int i = 0; i < 100 && !reaped; ++i) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r < 0 && errno == EINTR) continue;
      if (r != 0) {
        reaped = true;
        if (r == pid_) status_ = status;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reaped) left_.push_back(pid_);
  }
  pid_ = -1;
}

void GnuplotPipe::reap_left() {
  for (auto it = left_.begin(); it != left_.end();) {
    int status = 0;
    const pid_t r = ::waitpid(*it, &status, WNOHANG);
    it = r != 0 ? left_.erase(it) : it + 1;
  }
}

bool GnuplotPipe::alive() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  while (r < 0 && errno == EINTR) r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) status_ = status;
  pid_ = -1;  // reaped, or not ours to wait for
  return false;
}

bool GnuplotPipe::send(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string GnuplotPipe::until(const std::string& marker) {
  const std::string end = marker + "\n";
  const auto deadline = std::chrono::steady_clock::now() + bound_;
  std::string got;
  char buf[4096];
  for (;;) {
    const std::size_t at = got.find(end);
    if (at != std::string::npos) {
      got.erase(at, end.size());
      return got;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      failure_ = FAILED + std::string("gnuplot gave no answer in ") + seconds(bound_) + " s";
      stop();
      return got;
    }
    pollfd p{fd_, POLLIN, 0};
    // The wait is cut into short pieces only to notice a gnuplot that has died while a
    // program it started (a window's driver) still holds its output open.
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(100, left.count())));
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        continue;
      }
    } else if (r == 0 && alive()) {
      continue;
    } else {
      // Gone: keep what it wrote before.
      while (::poll(&p, 1, 0) > 0) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
    }
    stop();
    ended();
    return got;
  }
}

void GnuplotPipe::ended() {
  // A shell that found no gnuplot has said so itself.
  if (status_ != -1 && WIFEXITED(status_) && WEXITSTATUS(status_) == 127) return;
  failure_ = FAILED + std::string("gnuplot ended before it had drawn it");
}

std::string GnuplotPipe::draw(const std::string& dir, const std::string& commands) {
  failure_.clear();
  reap_left();
  if (pid_ > 0 && (dir != dir_ || !alive())) stop();
  bool fresh = false;
  if (pid_ <= 0) {
    if (!start(dir)) {
      failure_ = FAILED + std::string("gnuplot could not be started");
      return {};
    }
    fresh = true;
  }
  // gnuplot prints the marker once it has done the plot's commands.
  const std::string marker = "orvo: plot " + std::to_string(++plots_) + " drawn";
  const std::string text = commands + "set print '-'\nprint '" + marker + "'\nset print\n";
  if (!send(text)) {
    // A gnuplot that died since the last plot and was not noticed: once more, anew.
    stop();
    if (fresh || !start(dir) || !send(text)) {
      stop();
      ended();
      return {};
    }
  }
  return until(marker);
}

}  // namespace orvo

#include "orvo/shell/gnuplot.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace orvo {

bool needs_text_terminal(const char* display, const char* gnuterm) {
  return !(display && *display) && !(gnuterm && *gnuterm);
}

GnuplotPipe::GnuplotPipe(std::string command) : command_(std::move(command)) {}

GnuplotPipe::~GnuplotPipe() { stop(); }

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
  dir_ = dir;
  ++started_;
  return true;
}

void GnuplotPipe::stop() {
  // Closing its input ends gnuplot; a window it leaves with -persist stays.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

bool GnuplotPipe::alive() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  while (r < 0 && errno == EINTR) r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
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
  std::string got;
  char buf[4096];
  for (;;) {
    const std::size_t at = got.find(end);
    if (at != std::string::npos) {
      got.erase(at, end.size());
      return got;
    }
    pollfd p{fd_, POLLIN, 0};
    // The wait is cut into short pieces only to notice a gnuplot that has died while a
    // program it started (a window's driver) still holds its output open.
    const int r = ::poll(&p, 1, 100);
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
    return got;
  }
}

std::string GnuplotPipe::draw(const std::string& dir, const std::string& commands) {
  if (pid_ > 0 && (dir != dir_ || !alive())) stop();
  bool fresh = false;
  if (pid_ <= 0) {
    if (!start(dir)) return {};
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
      return {};
    }
  }
  return until(marker);
}

}  // namespace orvo

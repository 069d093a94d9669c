#include "common/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/signals.h"

namespace common {

namespace {

// The process id its holder wrote into the lock file; 0 when none is there yet.
pid_t written_holder(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(buf, &end, 10);
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

RunLock::~RunLock() { release(); }

bool RunLock::take(const std::string& program) {
  release();
  holder_ = 0;
  // By its whole path, so that a stop by a signal removes it wherever the run stands.
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return true;
  const std::string name = std::string(buf) + "/." + program + ".lock";
  // A lock file that the run before removed just as this one opened it locks nothing:
  // the lock counts only on the file that still has the name.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // No link is followed and nothing waits (a FIFO of that name); only a plain file locks.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return true;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return true;
    }
    // A lock of the open file, not of the process: reading the file elsewhere in the
    // process does not let it go, as it would a record lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool held = errno == EWOULDBLOCK;
      if (held) holder_ = written_holder(fd);
      ::close(fd);
      return !held;
    }
    struct stat now;
    if (::stat(name.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    // Who holds it, for a run that is refused (one that cannot be written names nobody).
    const std::string pid = std::to_string(::getpid()) + "\n";
    (void)::ftruncate(fd, 0);
    (void)::pwrite(fd, pid.data(), pid.size(), 0);
    fd_ = fd;
    name_ = name;
    track_lock_file(name_.c_str());
    return true;
  }
  return true;
}

void RunLock::release() {
  if (fd_ < 0) return;
  // Removed while still held: a run that opens the name after this finds a new file.
  untrack_lock_file();
  ::unlink(name_.c_str());
  ::close(fd_);
  fd_ = -1;
  name_.clear();
}

std::string run_lock_message(const std::string& program, pid_t holder) {
  char buf[PATH_MAX];
  const std::string dir = ::getcwd(buf, sizeof buf) ? buf : ".";
  std::string m = program + ": the directory " + dir + " is in use by another " + program + " run";
  if (holder > 0) m += " (process " + std::to_string(holder) + ")";
  return m + ": nothing written";
}

}  // namespace common

#include "common/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

#include "common/errno_words.h"
#include "common/signals.h"

namespace common {

namespace {

// Each program locks a byte of its own in the directory, at a place given by its name.
off_t byte_of(const std::string& program) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : program) h = (h ^ c) * 1099511628211ull;
  return static_cast<off_t>(h >> 2);
}

// The record locks of the directory belong to the open directory, not to the process:
// another open of the directory in the process, closed again, does not let them go.
int lock_byte(int dir, off_t at, short type, int cmd) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return ::fcntl(dir, cmd, &fl);
}

// Whether another open of the directory holds the byte. A directory opens only for
// reading, so the lock held is a read lock, and a test for a write lock finds every
// other holder.
bool byte_held_elsewhere(int dir, off_t at) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return ::fcntl(dir, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// The holder of a lock file, as the kernel knows it: besides its lock of the open file
// the holder takes a record lock of the file's first byte, whose owner the kernel names.
// Only the file the holder locked is asked: a file planted at the name, or one holding a
// pid of a run long gone, names no one. 0 when none is known.
pid_t file_holder(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  if (::fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK || fl.l_pid <= 0) return 0;
  return fl.l_pid;
}

// The same for the file at the name: only a plain file is opened, nothing waits.
pid_t named_holder(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  const pid_t pid = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? file_holder(fd) : 0;
  ::close(fd);
  return pid;
}

std::string directory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : ".";
}

}  // namespace

RunLock::~RunLock() { release(); }

RunLock::Taken RunLock::take(const std::string& program) {
  release();
  holder_ = 0;
  error_ = 0;
  // By its whole path, so that a stop by a signal removes it wherever the run stands.
  const std::string name = directory() + "/." + program + ".lock";

  // The directory's lock: nothing a name in it holds can defeat it.
  const off_t at = byte_of(program);
  dir_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool in_dir = false;
  if (dir_ < 0) {
    error_ = errno;
  } else {
    // Two runs that start together may each see the other's lock before either has let
    // go of its own: both step back for a moment, each for a time of its own, and try
    // again.
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) * 2654435761u ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (lock_byte(dir_, at, F_RDLCK, F_OFD_SETLK) != 0) {
        error_ = errno;
        break;
      }
      if (!byte_held_elsewhere(dir_, at)) {
        in_dir = true;
        break;
      }
      (void)lock_byte(dir_, at, F_UNLCK, F_OFD_SETLK);
      if (attempt == 3) {
        ::close(dir_);
        dir_ = -1;
        holder_ = named_holder(name);
        return Taken::in_use;
      }
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      std::this_thread::sleep_for(std::chrono::milliseconds(2 + (seed >> 33) % 20));
    }
    if (!in_dir) {
      ::close(dir_);
      dir_ = -1;
    }
  }

  // The lock file: who holds the lock, and a lock of its own where the directory's is only
  // the machine's (a directory that other machines share). Only a plain file of the user
  // counts; no
  // link is followed, nothing waits (a FIFO of that name), and one that may only be read
  // is locked as it is. A lock file that the run before removed just as this one opened it
  // locks nothing: the lock counts only on the file that still has the name.
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool writable = true;
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
      writable = false;
      fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) break;
    // Trusted only as a plain file of the user who runs the program: another user's file
    // at the name (a shared folder) is neither locked, written nor removed.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      ::close(fd);
      break;
    }
    // A lock of the open file, not of the process: reading the file elsewhere in the
    // process does not let it go, as it would a record lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err != EWOULDBLOCK) {
        ::close(fd);
        break;
      }
      holder_ = file_holder(fd);
      ::close(fd);
      release();
      return Taken::in_use;
    }
    struct stat now;
    if (::stat(name.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    file_ = fd;
    // The record lock that names this process to a refused run; let go with the file.
    struct flock fl {};
    fl.l_type = writable ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    (void)::fcntl(fd, F_SETLK, &fl);
    // Written only into a file that is the run's own: not into another's, nor through a
    // second name of one (a hard link), which would change that other file.
    if (writable && st.st_nlink == 1) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      (void)::ftruncate(fd, 0);
      (void)::pwrite(fd, pid.data(), pid.size(), 0);
      name_ = name;
      dev_ = st.st_dev;
      ino_ = st.st_ino;
      track_lock_file(name_.c_str());
    }
    break;
  }
  if (dir_ < 0 && file_ < 0) return Taken::failed;
  error_ = 0;
  return Taken::held;
}

void RunLock::release() {
  // Removed while still held: a run that opens the name after this finds a new file.
  if (!name_.empty()) {
    untrack_lock_file();
    struct stat st;
    if (::lstat(name_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(name_.c_str());
    name_.clear();
  }
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  if (dir_ >= 0) ::close(dir_);
  dir_ = -1;
}

std::string run_lock_message(const std::string& program, pid_t holder) {
  std::string m = program + ": the directory " + directory() + " is in use by another " + program + " run";
  if (holder > 0) m += " (process " + std::to_string(holder) + ")";
  return m + ": nothing written";
}

std::string run_lock_failed_message(const std::string& program, int err) {
  return program + ": the directory " + directory() + " cannot be locked against another " + program + " run (" +
         errno_words(err) + "): nothing written";
}

}  // namespace common

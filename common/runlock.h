// One run of a program at a time in a directory: its outputs have fixed names there.
#pragma once
#include <sys/types.h>

#include <string>

namespace common {

// An advisory lock on the file ".<program>.lock" of the working directory, held while the
// object lives; the file holds the holder's process id. The kernel releases the lock
// however the process ends, so a run that was killed holds nothing; the file is removed
// when the lock is let go and when a signal ends the process (only a SIGKILL or a crash
// leaves it, and the next run takes it over). A lock per program, not one on the directory
// itself: another program may read a running program's outputs there and write its own.
class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // True when this process holds the lock, or when no lock can be had here (a directory
  // that may not be written, a file system without locks): the run then goes on as it
  // would without one, and meets what it meets. False when another process holds it:
  // holder() is then its process id (0 when it cannot be known).
  bool take(const std::string& program);
  void release();
  pid_t holder() const { return holder_; }

 private:
  std::string name_;
  int fd_ = -1;
  pid_t holder_ = 0;
};

// The line of a run refused by RunLock: "<program>: the directory <dir> is in use by
// another <program> run (process <pid>): nothing written".
std::string run_lock_message(const std::string& program, pid_t holder);

}  // namespace common

// One run of a program at a time in a directory: its outputs have fixed names there.
#pragma once
#include <sys/types.h>

#include <string>

namespace common {

// A lock of the working directory itself, one per program, held while the object lives.
// It is the kernel's, on the directory: whatever stands at a name in it (a file, a
// directory, a link, a file replaced or removed while a run holds the lock) takes nothing
// from it, and however the process ends it is let go. Beside it the file ".<program>.lock"
// says who holds it (the holder's process id) for a person to read; a refused run names
// only the holder the kernel gives for that file, never what the file says. The file is
// written new, never through what stands at that name nor into a file of another user
// (which the lock leaves as it is), and removed when the lock is let go and when a signal
// ends the process (only a SIGKILL or a crash leaves it, and the next run takes it
// over). A lock per program, not one for the whole directory: another
// program may read a running program's outputs there and write its own.
class RunLock {
 public:
  enum class Taken {
    held,    // this process holds it
    in_use,  // another process holds it: holder()
    failed,  // no lock can be had here: error()
  };

  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  Taken take(const std::string& program);
  void release();
  // The process id of the holder of a lock in use, as the kernel knows it (never what a
  // file says), 0 when it cannot be known.
  pid_t holder() const { return holder_; }
  // The errno of a lock that could not be had.
  int error() const { return error_; }

 private:
  std::string name_;
  int dir_ = -1;   // the directory, whose byte of the program is locked
  int file_ = -1;  // the lock file, locked as a whole
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  pid_t holder_ = 0;
  int error_ = 0;
};

// The line of a run refused by RunLock: "<program>: the directory <dir> is in use by
// another <program> run (process <pid>): nothing written".
std::string run_lock_message(const std::string& program, pid_t holder);
// The line of a run that could not take the lock: "<program>: the directory <dir> cannot
// be locked against another <program> run (<errno words>): nothing written".
std::string run_lock_failed_message(const std::string& program, int err);

}  // namespace common

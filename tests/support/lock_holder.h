// A child process that holds a program's run lock in the current directory, as a run of
// that program would, until it is killed (at the latest when the object goes).
#pragma once
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/runlock.h"

namespace testing_support {

class LockHolder {
 public:
  explicit LockHolder(const char* program) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      common::RunLock lock;
      const char c = lock.take(program) == common::RunLock::Taken::held ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 'n';
    holds_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { kill(); }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The holder's process id, -1 when it could not take the lock.
  pid_t pid() const { return holds_ ? pid_ : -1; }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

}  // namespace testing_support

// What a stop by a signal leaves: no temporary of an output, no half-appended row.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <cstddef>

namespace common {

// A temporary file that a stop by a signal removes; the path must live until it is
// untracked. The output it stands for, named in the stop's line, is the first shown
// characters of the path. False when every slot is taken (the file is then only removed
// by its owner).
bool track_temporary(const char* path, std::size_t shown);
void untrack_temporary(const char* path);
// The record of the held outputs (HeldOutputs), removed when a signal ends the process,
// after the temporaries it names; the path must live until it is untracked.
void track_record_file(const char* path);
void untrack_record_file();
// The lock file of the run (RunLock), removed when a signal ends the process; the path
// must live until it is untracked.
void track_lock_file(const char* path);
void untrack_lock_file();
// A file being appended to: a stop by a signal cuts it back to its old length.
void track_append(int fd, off_t old_size);
void untrack_append();

// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE for the life of the object (those the
// caller ignores stay ignored), and SIGXFSZ ignored: a file size limit then fails the
// write, which the writer reports. By default a signal removes the tracked temporaries,
// writes a line naming each output it leaves unwritten and ends the process by that
// signal. With stop_requested the first SIGINT, SIGTERM or SIGHUP is only recorded
// (stop_signal()) for the program to stop at a point of its choosing; a second one ends
// the process as above.
class StopSignals {
 public:
  StopSignals(const char* program, bool stop_requested);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// The signal that asked the run to stop, 0 while none has.
int stop_signal();

// Thrown where a signal asked the run to stop while it waited in an input's open or read,
// or at a stop point.
struct StoppedBySignal {
  int sig;
};

// The long stages of a start (the readers, the box, the histograms, the first models),
// which nothing of the run depends on until they are done: for the life of the object a
// stop asked by a signal ends them at their next stop_point(), which throws
// StoppedBySignal. Outside it stop_point() does nothing: the cycles stop between moves.
class StopPoints {
 public:
  StopPoints();
  ~StopPoints();
  StopPoints(const StopPoints&) = delete;
  StopPoints& operator=(const StopPoints&) = delete;
};

namespace signals_detail {
extern volatile sig_atomic_t g_stop_now;
[[noreturn]] void throw_stopped();
}  // namespace signals_detail

// One load and a branch: cheap enough for the loop over the atoms of a box.
inline void stop_point() {
  if (signals_detail::g_stop_now) [[unlikely]]
    signals_detail::throw_stopped();
}

// An open or a read of an input that may wait without end (a FIFO at its name). Where a
// signal only asks the run to stop, the wait ends on that request: the call fails with
// EINTR, and check() throws StoppedBySignal. Nothing changes where a signal ends the
// process at once.
class InputWait {
 public:
  InputWait();
  ~InputWait();
  InputWait(const InputWait&) = delete;
  InputWait& operator=(const InputWait&) = delete;
  // Throws StoppedBySignal once a stop was asked.
  static void check();

 private:
  bool active_ = false;
};

// "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGPIPE" or "a signal".
const char* signal_name(int sig);

// Signals that would interrupt a group of renames wait until the group is done.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace common

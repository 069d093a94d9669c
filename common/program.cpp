#include "common/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

#include "common/outfile.h"
#include "common/runlock.h"
#include "common/signals.h"
#include "common/textfile.h"

namespace common {

namespace {

// A log whose own write failed takes no more; the message then goes to the terminal only.
void to_log(std::ostream* log, const std::string& message) {
  if (!log) return;
  try {
    log->exceptions(std::ios::goodbit);
    log->clear();
    *log << ' ' << message << '\n';
    log->flush();
  } catch (const RunStop&) {
  }
}

const char* const kTerminalLost = ": output error standard output: not every line was written";

// Checked once at the end: a run that reports success must not lose its last lines
// unseen (a full disk, a closed pipe whose signal is ignored).
int terminal_checked(Console& con, const char* program, int status) {
  if (screen_written(con)) return status;
  std::cerr << screen_lost_message(program) << std::endl;
  return status == 0 ? 1 : status;
}

// A standard stream the caller closed is held by /dev/null, so that no file the run opens
// takes its number (the screen's lines would go into an output). True when that was the
// standard output.
bool standard_output_was_closed() {
  bool closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
    closed = closed || fd == 1;
  }
  return closed;
}

int run_body(Console& con, const ProgramFrame& frame, const std::function<int()>& body) {
  auto stopped = [&](const std::string& message) {
    con.line(message);
    to_log(frame.log, message);
    con.flush();
    return 1;
  };
  try {
    std::unique_ptr<HeldOutputs> held;
    // The lock is held here whenever the program keeps one.
    if (frame.hold_outputs)
      held = std::make_unique<HeldOutputs>(frame.one_run_per_directory && frame.program ? frame.program : "");
    const int status = body();
    // Nothing is shown after the outputs take their names: a screen that lost a line
    // fails the run before, and the outputs go (terminal_checked says why).
    if (held && status == 0 && !commit_after_screen(con, *held, frame.program ? frame.program : "")) return 1;
    if (frame.log) frame.log->flush();
    con.flush();
    return status;
  } catch (const InputEnded&) {
    con.line(frame.input_ended_message);
    if (!frame.input_ended_message.empty()) to_log(frame.log, frame.input_ended_message);
    con.flush();
    return frame.input_ended_status;
  } catch (const RunStop& stop) {
    return stopped(stop.message);
  } catch (const std::exception& e) {
    return stopped(std::string(frame.program ? frame.program : "error") + ": " + e.what());
  } catch (...) {
    return stopped(std::string(frame.program ? frame.program : "error") + ": stopped by an unknown error");
  }
}

}  // namespace

int run_program(Console& con, const ProgramFrame& frame, const std::function<int()>& body) {
  // Its lines are lost from the start: the run still fails at its end for it.
  if (standard_output_was_closed()) con.out().setstate(std::ios::badbit);
  const StopSignals signals(frame.program, frame.stop_requested_by_signal);
  // On the screen, and in the run log once the run has one.
  const ReadWarnings warnings([&con, &frame](const std::string& w) {
    con.line(w);
    if (frame.log) *frame.log << ' ' << w << '\n';
  });
  // Held to the end, past the outputs taking their names.
  RunLock lock;
  if (frame.one_run_per_directory && frame.program) {
    const RunLock::Taken taken = lock.take(frame.program);
    if (taken != RunLock::Taken::held) {
      con.line(taken == RunLock::Taken::in_use ? run_lock_message(frame.program, lock.holder())
                                               : run_lock_failed_message(frame.program, lock.error()));
      return terminal_checked(con, frame.program, 1);
    }
    // Before anything else of the run, and only by the holder of the lock.
    const HeldRepair repair = repair_held(frame.program, frame.outputs);
    const std::vector<std::string> notes = held_repair_message(frame.program, repair);
    for (const std::string& note : notes) con.line(note);
    if (repair.found == HeldRepair::Found::refused || repair.found == HeldRepair::Found::failed)
      return terminal_checked(con, frame.program, 1);
    if (frame.repair_notes) *frame.repair_notes = notes;
  }
  const int status = run_body(con, frame, body);
  if (frame.at_end) frame.at_end();
  return terminal_checked(con, frame.program, status);
}

bool screen_written(Console& con) {
  con.flush();
  return static_cast<bool>(con.out());
}

std::string screen_lost_message(const char* program) {
  return std::string(program ? program : "error") + kTerminalLost;
}

bool commit_after_screen(Console& con, HeldOutputs& held, std::string_view who) {
  if (!screen_written(con)) return false;
  held.commit_or_stop(who);
  return true;
}

ProgramFrame tool_frame(const char* program, OutputNames outputs) {
  ProgramFrame f;
  f.outputs = std::move(outputs);
  f.input_ended_message = std::string(program) + ": input ended";
  f.program = program;
  f.hold_outputs = true;
  f.one_run_per_directory = true;
  return f;
}

std::optional<int> option_exit(int argc, const char* const* argv, std::string_view help, std::ostream& out,
                               std::ostream& err) {
  bool asked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i] ? argv[i] : "";
    if (a == "-h" || a == "--help") {
      asked = true;
    } else {
      // A word that is no option would be ignored: the user may think it names an input.
      const std::string_view name = help.substr(0, help.find(':'));
      err << name << (!a.empty() && a[0] == '-' ? ": unknown option " : ": unexpected argument ")
          << (a.empty() ? "\"\"" : a) << "\n"
          << "usage: " << name << " [-h | --help]\n";
      err.flush();
      return 2;
    }
  }
  if (!asked) return std::nullopt;
  out << help;
  if (!help.empty() && help.back() != '\n') out << '\n';
  out.flush();
  if (out) return 0;
  err << help.substr(0, help.find(':')) << kTerminalLost << std::endl;
  return 1;
}

}  // namespace common

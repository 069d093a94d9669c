#include "common/program.h"

#include <exception>
#include <memory>
#include <string_view>

#include "common/outfile.h"
#include "common/signals.h"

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

}  // namespace

int run_program(Console& con, const ProgramFrame& frame, const std::function<int()>& body) {
  const StopSignals signals(frame.program, frame.stop_requested_by_signal);
  auto stopped = [&](const std::string& message) {
    con.line(message);
    to_log(frame.log, message);
    con.flush();
    return 1;
  };
  try {
    std::unique_ptr<HeldOutputs> held;
    if (frame.hold_outputs) held = std::make_unique<HeldOutputs>();
    const int status = body();
    if (held && status == 0) held->commit_or_stop(frame.program ? frame.program : "");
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

ProgramFrame tool_frame(const char* program) {
  ProgramFrame f;
  f.input_ended_message = std::string(program) + ": input ended";
  f.program = program;
  f.hold_outputs = true;
  return f;
}

std::optional<int> option_exit(int argc, const char* const* argv, std::string_view help, std::ostream& out,
                               std::ostream& err) {
  bool asked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i] ? argv[i] : "";
    if (a == "-h" || a == "--help") {
      asked = true;
    } else if (!a.empty() && a[0] == '-') {
      const std::string_view name = help.substr(0, help.find(':'));
      err << name << ": unknown option " << a << "\n"
          << "usage: " << name << " [-h | --help]\n";
      err.flush();
      return 2;
    }
  }
  if (!asked) return std::nullopt;
  out << help;
  if (!help.empty() && help.back() != '\n') out << '\n';
  out.flush();
  return 0;
}

}  // namespace common

#include "common/program.h"

#include <string_view>

namespace common {

int run_program(Console& con, const ProgramFrame& frame, const std::function<int()>& body) {
  auto finish = [&](int status) {
    if (frame.log) frame.log->flush();
    con.flush();
    return status;
  };
  try {
    return finish(body());
  } catch (const InputEnded&) {
    con.line(frame.input_ended_message);
    if (frame.log && !frame.input_ended_message.empty()) *frame.log << ' ' << frame.input_ended_message << '\n';
    return finish(frame.input_ended_status);
  } catch (const RunStop& stop) {
    con.line(stop.message);
    if (frame.log) *frame.log << ' ' << stop.message << '\n';
    return finish(1);
  }
}

bool help_asked(int argc, const char* const* argv, std::string_view help, std::ostream& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i] ? argv[i] : "";
    if (a == "-h" || a == "--help") {
      out << help;
      if (!help.empty() && help.back() != '\n') out << '\n';
      out.flush();
      return true;
    }
  }
  return false;
}

}  // namespace common

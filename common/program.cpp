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

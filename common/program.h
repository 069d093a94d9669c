// The frame of every executable: the run's body inside, the ways a run can end outside.
#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/console.h"

namespace common {

struct ProgramFrame {
  // Written as a plain line when the terminal input ends; empty writes a blank line.
  std::string input_ended_message;
  int input_ended_status = 1;
  // The run log, if the program keeps one: a stop's message goes there too, and it is
  // flushed on every way out.
  std::ostream* log = nullptr;
};

// Runs the body and returns its status; a RunStop writes its message and gives 1, the
// end of the terminal input gives the frame's message and status. Open files are the
// body's own objects, closed as the stack unwinds.
int run_program(Console& con, const ProgramFrame& frame, const std::function<int()>& body);

// The arguments of a program that takes no other option than -h and --help; help begins
// with the program's name and a colon. Gives the status to exit with, having touched no
// file: 2 when an argument begins with "-" and is neither (an unknown option is no run:
// its name and the usage line go to err), else 0 when one is -h or --help (the help text
// goes to out). Gives nothing when the program is to run; other arguments are ignored.
std::optional<int> option_exit(int argc, const char* const* argv, std::string_view help, std::ostream& out,
                               std::ostream& err);

}  // namespace common

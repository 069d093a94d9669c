// The frame of every executable: the run's body inside, the ways a run can end outside.
#pragma once
#include <functional>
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

// When an argument is "-h" or "--help": writes the help text to out and gives true; the
// program then exits 0 having touched no file. Any other argument is ignored.
bool help_asked(int argc, const char* const* argv, std::string_view help, std::ostream& out);

}  // namespace common

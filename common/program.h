// The frame of every executable: the run's body inside, the ways a run can end outside.
#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/outfile.h"

namespace common {

struct ProgramFrame {
  // Written as a plain line when the terminal input ends; empty writes a blank line.
  std::string input_ended_message;
  int input_ended_status = 1;
  // The run log, if the program keeps one: a stop's message goes there too, and it is
  // flushed on every way out.
  std::ostream* log = nullptr;
  // The program's name, in the line a stop by a signal leaves and before the text of an
  // error no routine reported.
  const char* program = nullptr;
  // A signal only asks the run to stop (common::stop_signal()), which it does when it
  // can; otherwise a signal ends the program at once, leaving no temporary behind.
  bool stop_requested_by_signal = false;
  // The outputs wait under their temporary names until the body returns 0 and every
  // line of the screen is written, and take their names together then: a run that fails
  // leaves every output as it was.
  bool hold_outputs = false;
  // Its outputs have fixed names in the working directory: a second run of the program
  // there stops at once, naming the directory and the process of the first (RunLock); so
  // does a run where no lock can be had, naming the directory and why. With the lock
  // held, a group of outputs that a kill stopped as they took their names is repaired,
  // and the temporaries a killed run left are removed (repair_held), before the body
  // runs, and the lines saying so shown; a record the start does not trust stops it.
  bool one_run_per_directory = false;
  // The names of its outputs, as its writers give them: the only files that repair
  // touches.
  OutputNames outputs;
  // Where those lines are kept for the body's log (none when there was nothing to do).
  std::vector<std::string>* repair_notes = nullptr;
  // Run after the body and its last message, the lock still held: the program's last word
  // on its files (PLOVEN's log of a run that stopped before its outputs took their names).
  std::function<void()> at_end;
};

// The screen flushed: false when a line of it was lost (a full disk, a closed pipe). A run
// asks before its outputs take their names, so that none is replaced by a run that fails.
bool screen_written(Console& con);
// "<program>: output error standard output: not every line was written".
std::string screen_lost_message(const char* program);
// The held outputs take their names once screen_written finds the screen whole: false,
// and none renamed, when it lost a line; a rename that fails stops the run
// (HeldOutputs::commit_or_stop, who naming the program).
bool commit_after_screen(Console& con, HeldOutputs& held, std::string_view who);

// The frame of a batch tool: "<program>: input ended" and status 1 at the end of the
// input, its outputs (the names outputs takes) held until the run has succeeded, one run
// at a time in a directory (the outputs' record ".<program>.group").
ProgramFrame tool_frame(const char* program, OutputNames outputs);

// Runs the body and returns its status; a RunStop writes its message and gives 1, the
// end of the terminal input gives the frame's message and status, any other exception
// its text after the program's name and 1. Open files are the body's own objects, closed
// (outputs not committed: removed) as the stack unwinds. A terminal that could not take
// every line (a full disk, a closed pipe) gives 1 and "<program>: output error standard
// output" on the error output, whatever the run gave.
int run_program(Console& con, const ProgramFrame& frame, const std::function<int()>& body);

// The arguments of a program that takes no other option than -h and --help; help begins
// with the program's name and a colon. Gives the status to exit with, having touched no
// file: 2 when an argument is neither (an unknown option, or a word where the program
// takes none, is no run: it and the usage line go to err), else 0 when one is -h or
// --help (the help text goes to out). Gives nothing when the program is to run.
std::optional<int> option_exit(int argc, const char* const* argv, std::string_view help, std::ostream& out,
                               std::ostream& err);

}  // namespace common

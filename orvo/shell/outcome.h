// What a command did, as it returns it: the command loop keeps what a command changed only
// when its result was taken. The steps inside a command (a read, a save, a sub-dialogue)
// return the same, so that their end ends the command as it should.
#pragma once
#include <string>

namespace orvo {

enum class Outcome {
  taken,      // done: a result, or a step that went through
  left,       // an escape word answered one of its questions
  refused,    // its data or a file it read were refused
  failed,     // an error ended it, its message written
  no_result,  // it ended without a result (data declined, a dialogue without a fit)
};

// An error of a numerical kernel that no caller can go on from (a spline table without
// an interval): thrown, caught by the command loop alone, which writes the message and
// gives the command no result.
struct KernelError {
  std::string message;
};

}  // namespace orvo

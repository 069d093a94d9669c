// What a command did, as it returns it: the command loop keeps what a command changed only
// when its result was taken. The steps inside a command (a read, a save, a sub-dialogue)
// return the same, so that their end ends the command as it should.
#pragma once

namespace orvo {

enum class Outcome {
  taken,      // done: a result, or a step that went through
  left,       // an escape word answered one of its questions
  refused,    // its data or a file it read were refused
  failed,     // an error ended it, its message written
  no_result,  // it ended without a result (data declined, a dialogue without a fit)
};

}  // namespace orvo

// What a command did, as it returns it: the command loop keeps what a command changed only
// when its result was taken, and says, by the other values, why it gave the rest back. The
// steps inside a command (a read, a save, a sub-dialogue) return the same, so that their
// end ends the command as it should. No caller can drop one: the type is [[nodiscard]].
#pragma once

namespace orvo {

enum class [[nodiscard]] Outcome{
    taken,      // done: a result, or a step that went through
    left,       // the user answered one of its questions with "end", "exit" or "quit"
    refused,    // its data, a file it read or an answer were refused: it did nothing lasting
    failed,     // a step of its work failed (a save, an append, a table), its message written
    no_result,  // its dialogue ended without a result (data declined, no fit made)
};

// How the loop names an outcome that was not taken: "was left", "refused its data",
// "failed", "ended without a result" ("" for taken).
const char* outcome_words(Outcome o);

}  // namespace orvo

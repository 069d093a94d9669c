// The dialogue escape, the pause, the help browser and the shell escape.
#pragma once
#include <string>
#include <string_view>

#include "orvo/shell/context.h"

namespace orvo {

// 1 when the answer leaves the current dialogue ("end", "exit", "quit"; "he" and
// "help" show the help first), 0 when the caller is to interpret it.
int dia(Context& ctx, std::string_view answer);
// A command's last word when a refusal of its data, a file it read or an answer ends it,
// before it did anything lasting: the line is written, and the outcome is refused.
[[nodiscard]] Outcome refuse(Context& ctx, std::string_view message);
// The same when a step of its work failed (a save, a table, a result it cannot make):
// failed.
[[nodiscard]] Outcome fail(Context& ctx, std::string_view message);
// "pause " and the text up to its first "!", then waits for one line.
void fpause(Context& ctx, std::string_view text);
// Keyword help browser over "orvo.help" in the home directory.
void help(Context& ctx);
// Runs characters 2 to 80 of a "!" line through the system shell, then pauses.
void shell(Context& ctx, std::string_view line);

}  // namespace orvo

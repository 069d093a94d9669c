// The dialogue escape, the pause, the help browser and the shell escape.
#pragma once
#include <string>
#include <string_view>

#include "orvo/shell/context.h"

namespace orvo {

// 1 when the answer leaves the current dialogue ("end", "exit", "quit"; "he" and
// "help" show the help first), 0 when the caller is to interpret it.
int dia(Context& ctx, std::string_view answer);
// A command's last word when it ends without a result (an error, its data refused or
// declined): the line is written and the command's outcome noted, so that the loop
// gives back everything the command changed unless an answer is read after it.
void fail(Context& ctx, std::string_view message);
// The same after a routine that wrote its own messages.
void fail(Context& ctx);
// "pause " and the text up to its first "!", then waits for one line.
void fpause(Context& ctx, std::string_view text);
// Keyword help browser over "orvo.help" in the home directory.
void help(Context& ctx);
// Runs characters 2 to 80 of a "!" line through the system shell, then pauses.
void shell(Context& ctx, std::string_view line);

}  // namespace orvo

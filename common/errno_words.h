// What an error number means, in the words of the programs' messages. The messages keep
// the number, which a search finds, and add these words, which a reader needs.
#pragma once
#include <string>

namespace common {

// Lower-case words for the error numbers a file operation meets ("no such file", "is a
// directory", ...); any other number gets the system's text, its first letter lower.
std::string errno_words(int err);

}  // namespace common

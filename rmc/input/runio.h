// The two channels of a batch run (run log and terminal) and its stops.
#pragma once
#include <ostream>
#include <string>

#include "common/console.h"
#include "common/freefmt.h"

namespace rmc {

struct RunIO {
  std::ostream& log;
  std::ostream& term;
};

// One free-format line (its leading blank included) on one channel.
void put(std::ostream& out, const common::FreeLine& line);
void put(std::ostream& out, const std::string& raw);
// The line on the log, then on the terminal.
void put_both(RunIO& io, const common::FreeLine& line);

// Stops the run; the frame writes the message to the terminal and the log.
[[noreturn]] void stop(const common::FreeLine& line);
[[noreturn]] void stop(const std::string& message);

// A file name that carries a phase, set or spectrum number as one digit (1 to 9).
inline std::string numbered_name(const std::string& stem, int n) { return stem + static_cast<char>('0' + n); }

// The whole of an input file read-only. A missing file reads as empty and is never
// created; false (with errno kept in status) when it exists but cannot be read.
bool read_input(const std::string& name, std::string& content, int& status);

}  // namespace rmc

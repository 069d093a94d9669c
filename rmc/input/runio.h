// The two channels of a batch run (run log and terminal) and its stops.
#pragma once
#include <cstddef>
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
// Whether a file of that name exists (a reader that takes a missing file as empty says so).
bool input_exists(const std::string& name);

// The 1-based number of the line of text on which a read that starts at offset pos
// takes its first item: blank lines are passed over as a free-format read passes them.
int line_at(const std::string& text, std::size_t pos);

// The same for offsets taken in ascending order, counted on from the one before.
class LineCounter {
 public:
  explicit LineCounter(const std::string& text) : text_(text) {}
  int at(std::size_t pos);

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace rmc

/*
 * Writes the run's output lines, stops a run by throwing RunStop, and loads input files whole,
 * with offsets into their text turned into line numbers.
 */
#include "rmc/input/runio.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <sstream>

#include "common/textfile.h"

namespace rmc {

void put(std::ostream& out, const common::FreeLine& line) { out << line.str() << '\n'; }
void put(std::ostream& out, const std::string& raw) { out << raw << '\n'; }

void put_both(RunIO& io, const common::FreeLine& line) {
  put(io.log, line);
  put(io.term, line);
}

// Drops the leading blank of the free-format line.
void stop(const common::FreeLine& line) { throw common::RunStop{line.str().substr(1)}; }
void stop(const std::string& message) { throw common::RunStop{message}; }

bool input_exists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

int LineCounter::at(std::size_t pos) {
  pos = std::min(pos, text_.size());
  for (; pos_ < pos; ++pos_)
    if (text_[pos_] == '\n') ++line_;
  // Blank lines ahead are counted in a copy, so the next call does not count them twice: for
  // "1\n\n2", at(1) returns 3 while line_ stays 1.
  int line = line_;
  for (std::size_t i = pos; i < text_.size(); ++i) {
    const char c = text_[i];
    if (c == '\n')
      ++line;
    else if (c != ' ' && c != '\t' && c != '\r')
      break;
  }
  return line;
}

int line_at(const std::string& text, std::size_t pos) { return LineCounter(text).at(pos); }

bool read_input(const std::string& name, std::string& content, int& status) {
  content.clear();
  status = 0;
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    // A missing file succeeds with empty content; another stat failure hands its errno to the
    // caller.
    if (errno == ENOENT) return true;
    status = errno;
    return false;
  }
  status = common::read_text_file(name, content);
  return status == 0;
}

}  // namespace rmc

// Line-ordered reading of rmc.par: each numbered line is one free-format read that
// starts on a fresh physical line; a failure names the routine and the line.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "common/freefmt.h"
#include "rmc/input/runio.h"

namespace rmc {

class ParReader {
 public:
  // Opens rmc.par read-only; a missing file reads as empty.
  explicit ParReader(std::string routine);

  // One physical line as text; the end of the file is an input error of that line.
  std::string text(int line);
  void skip(int line) { (void)text(line); }
  // One read statement; anything but a complete read is an input error of that line.
  void read(int line, const std::vector<common::FreeItem>& items);
  template <class... T>
  void items(int line, T&... v) {
    read(line, std::vector<common::FreeItem>{&v...});
  }
  // The first integer of the next statement, without consuming anything.
  int peek_int(int line);
  // Back to the first line.
  void rewind();

  [[noreturn]] void fail(int line) const;
  const std::string& routine() const { return routine_; }

 private:
  std::string routine_;
  std::istringstream in_;
};

// A letter item: its first character (blank when empty).
inline char letter(const std::string& word) { return word.empty() ? ' ' : word[0]; }
// A file-name item cut to 31 characters, with a warning on the log when cut.
std::string file_name_item(const std::string& word, std::ostream& log);

}  // namespace rmc

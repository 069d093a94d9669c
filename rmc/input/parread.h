// Line-ordered reading of a parameter file (rmc.par, voskira.par): each numbered line is
// one free-format read of one physical line, refused when it holds fewer items than the
// read takes; a failure names the routine and the line.
#pragma once
#include <string>
#include <vector>

#include "common/freefmt.h"
#include "rmc/input/runio.h"

namespace rmc {

// How a program words the stops of its parameter file.
enum class ParMessages {
  // Line numbers as I12, an open error with its status and the file's name, a missing
  // file stopped as such.
  listed,
  // Line numbers as they stand, an open error alone, a missing file an input error of
  // its first line.
  plain,
};

struct ParFile {
  std::string name = "rmc.par";
  ParMessages messages = ParMessages::listed;
  // Blank lines before a read are passed over, as by a read over lines: for a file whose
  // lines no pre-scan counts.
  bool blank_lines_pass = false;
};

class ParReader {
 public:
  // Opens the file read-only; a missing file reads as empty. With io given, a line whose
  // comment after its values begins with a number is reported on the log and the terminal.
  explicit ParReader(std::string routine, RunIO* io = nullptr, ParFile file = {});

  // One physical line as text; the end of the file is an input error of that line.
  std::string text(int line);
  void skip(int line) { (void)text(line); }
  // One row on the line, by common::read_row: anything but a complete read is an input
  // error of that line, naming the fault ("only 1 of 2 numbers", "decimal comma: 3,615").
  // A line may hold up to `holds` values (at least the items read), each a number as
  // written; after them a comment, warned of when it begins with a number.
  // Returns the line's text.
  std::string read(int line, const std::vector<common::FreeItem>& items, std::size_t holds = 0);
  template <class... T>
  void items(int line, T&... v) {
    read(line, std::vector<common::FreeItem>{&v...});
  }
  // The first integer of the next statement, without consuming anything.
  int peek_int(int line);
  // Back to the first line.
  void rewind() { next_ = 0; }
  // The lines not yet read, each ended by a newline.
  std::string rest() const;
  // With io given: "WARNING: more items than read in line: N of FILE" on the log and the
  // terminal, for a line whose comment begins with a number.
  void warn_more_items(int line) const;

  // The input-error stop of a line, with a reason after the Part's text when given.
  [[noreturn]] void fail(int line, const std::string& reason = "") const;
  const std::string& routine() const { return routine_; }
  const std::string& file() const { return file_.name; }

 private:
  std::string routine_;
  RunIO* io_;
  ParFile file_;
  bool missing_ = false;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// A letter item: its first character (blank when empty).
inline char letter(const std::string& word) { return word.empty() ? ' ' : word[0]; }
// A file-name item of line `line` as the run keeps it, at most 31 characters. A name that
// holds a control character is an input error of its line. A longer name is cut; with
// warn given, the cut is reported on the log and the terminal, and it is an input error
// of the line when the cut name is that of a file: the run would read that file instead.
std::string file_name_item(const ParReader& rd, int line, const std::string& word, RunIO* warn);

}  // namespace rmc

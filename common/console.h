// The one terminal of a program: every answer is read and every line written here.
#pragma once
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "common/freefmt.h"

namespace common {

// Thrown by the console when the terminal input has ended; nothing may loop on it.
struct InputEnded {};

// A stop of the whole run: main writes the message where the program writes its
// messages, closes its files and exits with status 1.
struct RunStop {
  std::string message;
};

class Console {
 public:
  Console(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  // A plain screen line: one blank, the text, the line end.
  void line(std::string_view text = {});
  // Text exactly as given, without a line end (prompts); flushed.
  void prompt(std::string_view text);
  // Text exactly as given followed by a line end (lines whose literal is the whole line).
  void raw_line(std::string_view text);
  // A free-format line (its own leading blank included).
  void free_line(const FreeLine& l) { raw_line(l.str()); }

  // One answer line as a field of n characters (cut or blank-padded).
  // Throws InputEnded at the end of input.
  std::string read(std::size_t n = 80);
  // One free-format read statement from the terminal (items may run over lines).
  // Throws InputEnded at the end of input.
  FreeStatus read_free(const std::vector<FreeItem>& items);
  // The lines the last read_free took, joined by blanks, outer blanks dropped.
  const std::string& last_answer() const { return last_answer_; }
  // The answer lines read so far: which answer a dialogue's outcome came from.
  std::size_t answers() const { return answers_; }
  template <class... T>
  FreeStatus read_items(T&... items) {
    return read_free(std::vector<FreeItem>{&items...});
  }

  std::ostream& out() { return out_; }
  std::istream& in() { return in_; }
  void flush() { out_.flush(); }

 private:
  std::istream& in_;
  std::ostream& out_;
  std::string last_answer_;
  std::size_t answers_ = 0;
};

// Why an answer was refused, naming it as typed and what was asked for:
// "\"two\" is not a whole number", "\"1 x\" is not 2 numbers".
std::string refusal(std::string_view answer, const std::vector<FreeItem>& items, bool finite = false);

}  // namespace common

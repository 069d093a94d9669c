// Line-ordered reading of a parameter file (rmc.par, voskira.par): each numbered line is
// one free-format read of one physical line, refused when it holds fewer items than the
// read takes; a failure names the routine and the line.
#pragma once
#include <string>
#include <vector>

#include "common/freefmt.h"
#include "common/items.h"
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

  // One physical line as text; the end of the file is an input error of that line ("the
  // file ends before this line", "the file is empty").
  std::string text(int line);
  // A line of values passed over: the end of the file, a blank line or a comment line
  // ("#" first) is an input error of that line, as the line would be to the full read, so
  // that a line put in or left out is named where it is, not at a later line it shifts.
  void skip(int line);
  // A line of text passed over (a title, a mode letter): whatever it holds.
  void skip_text(int line) { (void)text(line); }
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
  // A count and, after it, up to `zeros` items that the line may hold as 0 (line 3 without
  // spectra: no type has one): any other number after the count may be a value the run
  // does not read, and is warned of. Returns the count.
  int count_and_zeros(int line, std::size_t zeros);
  // Item k (from 0) of the line read last, as written.
  std::string token(std::size_t k) const;
  // The input error of line `line` for item k of the line read last, whose value lies
  // outside its range: "REASON: TOKEN" ("number of spectra below 0: -1").
  [[noreturn]] void refuse_item(int line, std::size_t k, const std::string& reason) const;
  // Item k of the line read last, value v, against its entry in the table of items: out
  // of its range, an input error of line `line` ("cell edge of phase 1 0 or below: 0").
  void check(int line, std::size_t k, const common::InputItem& item, double v, std::string_view of = {},
             common::GivenBounds given = {}) const;
  // Back to the first line.
  void rewind() { next_ = 0; }
  // The lines not yet read, each ended by a newline.
  std::string rest() const;
  // With io given: "WARNING: more items than read in line: N of FILE" on the log and the
  // terminal, for a line whose comment begins with a number.
  void warn_more_items(int line) const;

  // The input-error stop of a line, with a reason after the Part's text when given. In a
  // file whose blank lines pass, the line named is the file's own line last taken.
  [[noreturn]] void fail(int line, const std::string& reason = "") const;
  // The same for the file's own line `physical`.
  [[noreturn]] void fail_at(int physical, const std::string& reason = "") const;
  // The file's own number of the next line to be taken.
  int next_line() const { return static_cast<int>(next_) + 1; }
  const std::string& routine() const { return routine_; }
  const std::string& file() const { return file_.name; }

 private:
  std::string routine_;
  RunIO* io_;
  ParFile file_;
  bool missing_ = false;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  int taken_ = 0;  // the file's own number of the line taken last (past the end: one beyond)
  // A line of values that is blank or a comment line ("#" first) is an input error.
  void refuse_blank_or_comment(int line, const std::string& l) const;
  // The line read last and its items, for the token of a value out of range.
  std::string last_line_;
  std::vector<common::FreeItem> last_items_;
};

// The checks of rmc.par's lines that VOSKIRA's file shares. The type counts of phase p
// (from 0) on line 2, as read from the line's text by items (the phase count first): a
// phase holds a type or more, its absorbers among them. The header lines and columns of
// a data file's line, the line read last. A value outside its item's range is an input
// error of its line naming it.
// The items of the type counts and of a data file's line, as the file's table gives them.
struct TypeCountItems {
  const common::InputItem &types, &absorbers;
};
struct DataLineItems {
  const common::InputItem &header, &x, &y, &error;
};
void check_type_counts(const ParReader& rd, const std::string& line2, const std::vector<common::FreeItem>& items, int p,
                       int nscat, int nabs, const TypeCountItems& which);
void check_data_columns(const ParReader& rd, int line, int nh, int cx, int cy, int ce, const DataLineItems& which);
// Line 3's spectrum v of type t (from 0), the k-th type (from 0) of phase p whose first
// nabs types absorb: an absorber's spectrum is one of 1 to nspec, any other type's 0.
void check_type_spectrum(const ParReader& rd, int t, int p, int k, int nabs, int v, int nspec,
                         const common::InputItem& item);
// The ntyp of a line (line 16 of rmc.par, line 4 of voskira.par) is the sum of line 2's
// type counts: "inconsistent ntyp and nscat".
void check_type_sum(const ParReader& rd, int line, int ntyp, long long sum);
// Values of one line, each from 0 and summing above 0 (the molar fractions of the
// phases): their sum refused naming the line's values as written.
void check_fraction_sum(const ParReader& rd, int line, const common::InputItem& item, const float* v, int n);

// A letter item: its first character (blank when empty).
inline char letter(const std::string& word) { return word.empty() ? ' ' : word[0]; }
// A file-name item of line `line` as the run keeps it, at most 31 characters. A name that
// holds a control character is an input error of its line. A longer name is cut; with
// warn given, the cut is reported on the log and the terminal, and it is an input error
// of the line when the cut name is that of a file: the run would read that file instead.
std::string file_name_item(const ParReader& rd, int line, const std::string& word, RunIO* warn);

}  // namespace rmc

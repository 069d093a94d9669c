// List-directed ("free-format") reads and writes.
//
// A read statement takes its items in order, separated by blanks or commas, across
// lines (blank lines skipped) until all items are satisfied; the rest of the last line
// is dropped. A quoted text is one item; "/" ends the read leaving the remaining items
// unchanged; "," directly after "," (or at the start) leaves an item unchanged; r*v
// repeats are not used by the suite. Reals accept E and D exponents, "nan" and "inf";
// an integer item with a decimal point is an input error; logicals T, F, .true., .false.
// A text item is read up to the next blank or comma (or whole when quoted); a quote left
// open to the end of the input is an input error.
#pragma once
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace common {

enum class FreeStatus { ok, end_of_file, error };

using FreeItem = std::variant<int*, long long*, float*, double*, std::string*, bool*>;

// Where the items of one read stood in its text: each item's characters (quotes included;
// empty for an item left unchanged) and the end of the last item read.
struct FreeSpan {
  std::size_t begin = 0, end = 0;
};
struct FreeTrace {
  std::vector<FreeSpan> items;
  std::size_t end = 0;
  // The item that did not read (a word where a number stands, a quote left open), or npos.
  std::size_t failed = static_cast<std::size_t>(-1);
  bool open_quote = false;  // it failed for a quote left open to the end
};

// One read statement on a stream, records taken one line at a time from it. taken, when
// given, receives the number of items read: a read that ends the stream after its first
// item met a record cut short.
FreeStatus free_read(std::istream& in, const std::vector<FreeItem>& items, std::size_t* taken = nullptr);
// One read statement on one record (an internal read of a text): too few items is end_of_file.
FreeStatus free_read(std::string_view record, const std::vector<FreeItem>& items, FreeTrace* trace = nullptr);

// An answer typed at a prompt: "2,6" read as a list gives 2 and 6, so a real item joined
// by a comma to digits alone is taken for a number with a decimal comma, or for two that
// lost their blank ("0.75,5"), and asked again (decimal_comma_refusal). The text of the
// first such pair ("2,6"), or empty; "1,2,3", "0.5,0.25" and "2, 6" are lists of answers.
std::string decimal_comma(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace);
// The files' rule: a comma with a digit directly on each side, among the items read or
// joining the last of them to what follows, is a decimal comma, whatever the items' kinds
// and whatever follows the digits ("1,5", "-0,225181E-02", "1,2,3"); a list keeps a blank
// after its commas ("1, 5"). The token that holds the first such comma, as written, or
// empty. A comma inside a quoted text is none.
std::string decimal_comma_token(std::string_view text, const FreeTrace& trace);
// The screen line that refuses an answer with a decimal comma (its pair as decimal_comma
// gives it) and asks for it again.
std::string decimal_comma_refusal(const std::string& pair);
// Whether a list item reads as a number (digits in it, "nan" and "inf" are words here).
bool is_number_item(std::string_view item);
// How many items of a line read as numbers.
std::size_t count_numbers(std::string_view line);
// The next item of a text left after a read (the separator before it passed over), as
// written, the text moved past it; false when no item is left.
bool next_free_item(std::string_view& rest, std::string_view& item);

// The suite's one rule for the numbers of a file: a decimal comma (decimal_comma_token)
// and a value that is no finite number (nan, inf, or beyond the range of its item, 1e999)
// are refused, and so is a number with a slash glued to it ("8981/5" would read as 8981
// and end the read). Why the items of one read break it, naming the token as written
// ("decimal comma: 0,247", "not a finite number: 1e999", "not a number: 8981/5"), or empty.
std::string number_fault(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace);
// Why a read failed, naming the token: its decimal comma, else the item that did not read
// ("not a number: 8981.5abc", "not a whole number: 1.5" at an integer, "not T or F: x",
// "a quote left open: 'cu.chi"); empty when the read did not fail on an item.
std::string read_fault(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace);
// The items of a line after those read, which the program does not use, held to the rule
// as far as they look like numbers ("nan", "3,5", "-1.5abc", a minus sign that is no
// ASCII one), up to a word or a sign that begins a comment: why they break it, or empty.
std::string unused_items_fault(std::string_view rest);
// Why a row of a file is refused that holds fewer numbers than it must: "only 3 of 5
// numbers".
std::string short_row_fault(std::size_t found, std::size_t expected);
// Its part on values that are no finite number alone, for a reader with a comma rule of
// its own.
std::string finite_fault(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace);
// The same for a real taken from fixed columns, where a comma is no separator: a comma
// in the field, or a value read that is not finite.
std::string field_fault(std::string_view field, double value);
// Why a fixed-column field did not read as a number: a comma in it ("decimal comma:
// 12,5"), else "not a number: 12.5abc" ("not a whole number: 1.5" for an integer field).
std::string unread_field(std::string_view field, bool whole = false);

// The records of a file, read one after another in free format, each a line of its own
// (blank lines passed over); the rest of a record's line is not read. A line with fewer
// numbers than the record's items is short: reading on into the next line would take
// that row's numbers for this one's, and so is one whose read ends before its items (a
// slash, an empty place between two commas). A record with a token where a number
// stands that does not read as one (a word, a comment line), or whose numbers break the
// number rule, is an error, and so is one whose items after those read (which the
// program does not use) break it as far as they look like numbers, up to a word that
// begins a comment; fault() says why, for a short one too (short_row_fault).
enum class RecordStatus { ok, end, error, short_record };
class FreeRecords {
 public:
  // first_line: the number of the text's first line in its file.
  explicit FreeRecords(std::string text, int first_line = 1);
  RecordStatus read(const std::vector<FreeItem>& items);
  // The same, but a line that holds at least the first least numbers reads: the items
  // after them stay as they were (a row whose last columns may be left out). Short is
  // then fewer than least ("only 4 of 5 numbers").
  RecordStatus read_at_least(const std::vector<FreeItem>& items, std::size_t least);
  template <class... T>
  RecordStatus read_items(T&... items) {
    return read(std::vector<FreeItem>{&items...});
  }
  // The line in the file on which the record read last begins.
  int line() const { return first_line_ + static_cast<int>(first_); }
  // Whether every line has been read (a short record was then the file's last line).
  bool exhausted() const { return next_ == lines_.size(); }
  // The number of the text's last line in its file.
  int last_line() const { return first_line_ + static_cast<int>(lines_.size()) - 1; }
  // Why the record read last broke the number rule; empty when it did not.
  const std::string& fault() const { return fault_; }
  // Whether the record read last failed on a token that does not read at all (a word, a
  // text line), rather than breaking the rule with a number: a reader that looks for
  // where its table begins takes such a line for a header.
  bool unreadable() const { return unreadable_; }

 private:
  std::string_view line_at(std::size_t k) const {
    return std::string_view(text_).substr(lines_[k].first, lines_[k].second);
  }
  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> lines_;  // offset and length in text_
  std::size_t next_ = 0, first_ = 0;
  int first_line_;
  std::string fault_;
  bool unreadable_ = false;
};

// The read statements of a file's text in turn, as on a stream: each begins on a fresh
// line (blank lines passed over) and runs on over the next lines until its items are
// read; the rest of its last line is not read. A read that fails on a token, or whose
// numbers break the number rule, is an error; fault() says why.
class FreeReads {
 public:
  // first_line: the number of the text's first line in its file.
  explicit FreeReads(std::string_view text, int first_line = 1);
  FreeStatus read(const std::vector<FreeItem>& items);
  template <class... T>
  FreeStatus read_items(T&... items) {
    return read(std::vector<FreeItem>{&items...});
  }
  // One read on one line (blank lines passed over), for a file whose rows must each hold
  // their numbers: a line with fewer numbers than the number items among the first least
  // items is an error, fault() short_row_fault ("only 2 of 3 numbers"), and the next line
  // is left unread; the items after the first least may be left out and then stay as they
  // were. A line that holds the numbers but not a text item among the first least is an
  // error too, with fault() empty. The end of the text is end_of_file.
  FreeStatus read_row(const std::vector<FreeItem>& items, std::size_t least = static_cast<std::size_t>(-1));
  template <class... T>
  FreeStatus read_row_items(T&... items) {
    return read_row(std::vector<FreeItem>{&items...});
  }
  // The next line whole, as text, for a file whose lines and reads take turns; false at
  // the end of the text.
  bool text_line(std::string& line);
  // Whether only blank lines are left.
  bool at_end() const;
  // The line in the file on which the read last made begins (its first line not blank).
  int line() const { return first_line_ + static_cast<int>(first_); }
  const std::string& fault() const { return fault_; }

 private:
  // Past blank lines to the line a read begins on, its fault cleared; false at the end.
  bool start_read();
  std::vector<std::string> lines_;
  std::size_t next_ = 0, first_ = 0;
  int first_line_;
  std::string fault_;
};

template <class... T>
FreeStatus free_read_items(std::istream& in, T&... items) {
  return free_read(in, std::vector<FreeItem>{&items...});
}
template <class... T>
FreeStatus free_read_text(std::string_view record, T&... items) {
  return free_read(record, std::vector<FreeItem>{&items...});
}

// Free-format output: one leading blank, then the items; texts as they stand,
// integers as I12, reals as G15.6.
class FreeLine {
 public:
  FreeLine& operator<<(std::string_view s) {
    text_ += s;
    return *this;
  }
  FreeLine& operator<<(const char* s) {
    text_ += s;
    return *this;
  }
  FreeLine& operator<<(const std::string& s) {
    text_ += s;
    return *this;
  }
  FreeLine& operator<<(int v);
  FreeLine& operator<<(long long v);
  FreeLine& operator<<(float v);
  FreeLine& operator<<(double v);
  // The whole line without its end: " " followed by the items.
  std::string str() const { return " " + text_; }

 private:
  std::string text_;
};

}  // namespace common

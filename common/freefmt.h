// List-directed ("free-format") reads and writes: the read statements of answers typed
// at a prompt (free_read), and the one decision on the rows and fields of files
// (read_row, read_fixed_row, read_field) that every reader of a file calls.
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
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/format.h"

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

// The one decision on the numbers of every file the suite reads: a row read from one
// line (read_row) and a number read from fixed columns (read_field). Both return a typed
// fault: what is wrong, the token as written and where it stands; a reader words its
// message from it and decides nothing again.
//
// A row's items stand apart by blanks or a comma (with blanks around it); a comma where an
// item should start leaves that item unchanged, and so does a "/", which ends the row; a
// quoted text is one item. A control character or a no-break space outside a quoted text
// is a blank. Of the row's items, the first `needs` must stand on the line (a row short of
// them is refused: it never reads on into the next line); each item there, and each value
// up to `holds` that the line may hold though it is not read (as far as it begins like a
// number: a word there begins the comment), is the number it is as written or refused: a
// comma with a digit directly on each side is a decimal comma, whatever follows it ("1,5",
// "-0,2E-02", "1,2,3"); nan, inf and values beyond their item's range are no finite
// number; any other token that does not read whole (a letter, a slash or a non-ASCII sign
// glued to it, a hexadecimal form, a quoted text) is no number. After the values a line may hold, the rest is a
// comment, whatever it begins with; more_numbers says that it begins with a number (a value beyond those of the
// line; "2atoms" is a word), which a parameter file warns of.
// A row of a table may hold any number of columns (kAnyColumns): the values after those
// read are held to the rule as far as they begin like numbers, and the rest is a comment.
// blank_field: a field of a row in fixed columns left blank among fields that hold numbers,
// which a read by blanks would fill with the numbers after it. blank_inside: a field whose
// characters would read as one number only with the blanks between them dropped ("1 5").
enum class Fault {
  none,
  decimal_comma,
  not_finite,
  not_number,
  not_whole,
  not_logical,
  open_quote,
  short_row,
  blank_field,
  underflow,     // a real that reads as 0 though its mantissa is not 0 ("1e-400")
  whole_range,   // digits beyond the range of the whole number read there ("2147483648")
  out_of_range,  // a number that reads but lies outside what its item may be
  past_field,    // a number in fixed columns that runs on past its field's edge
  blank_inside   // a fixed field that reads only with its inner blanks dropped ("1 5")
};

struct TokenFault {
  Fault kind = Fault::none;
  std::string token;                  // as written, blanks inside a fixed field kept
  std::size_t column = 0;             // 1-based column of the token in its line; 0 when not known
  std::size_t found = 0, wanted = 0;  // a short row: the items it holds of those it needs
  bool items = false;                 // a short row counted items (texts among them), not numbers
  std::size_t last_column = 0;        // a blank field or a number past its field: the field's last column
  std::string range;                  // out of range: what the item is and its range ("number of spectra below 0")
  explicit operator bool() const { return kind != Fault::none; }
  // A token that does not read at all (a word, a quote), rather than a number that breaks
  // the rule or a row short of its numbers.
  bool unreadable() const;
  // "decimal comma: 1,5", "not a finite number: nan", "not a number: 1.5abc", "not a whole
  // number: 1.5", "not T or F: x", "a quote left open: 'cu.chi", "only 3 of 5 numbers", "a
  // blank field in columns 39-51", "underflows to 0: 1e-400", "whole number out of range:
  // 2147483648", "number of spectra below 0: -1", "runs past columns 36-38: 290",
  // "a blank inside a number: 0.24 1131E-01".
  std::string text() const;
};

inline constexpr std::size_t kAnyColumns = static_cast<std::size_t>(-1);

struct RowRead {
  TokenFault fault;
  std::size_t present = 0;    // the items read (the rest left as they were)
  bool ended = false;         // a "/" ended the row
  bool more_numbers = false;  // the comment after the values the line may hold begins with a number
  bool ok() const { return !fault; }
};

// One row on one line. needs is at most the items' count, holds at least it (or
// kAnyColumns). Nothing is stored unless the whole row reads. blanks_only: a format whose
// items stand apart by blanks alone (the rows the suite writes in columns), where a comma
// or a slash is part of its token.
RowRead read_row(std::string_view line, const std::vector<FreeItem>& items, std::size_t needs = kAnyColumns,
                 std::size_t holds = 0, bool blanks_only = false);
// The number that begins a record whose next item is a word ("reff= 2.548 s02= ...", a
// version "3.9 X64"): a number straight after it is the same number broken by a blank
// ("2 548"), refused as blank_inside quoting both. v is left as it was unless it reads.
RowRead read_leading_number(std::string_view text, float& v);
// Whether a text begins with a number: a sign (an ASCII one or U+2212), then a digit or a
// point and a digit, or nan, inf, infinity.
bool begins_with_number(std::string_view text);
// The fault of a row that holds found of the wanted numbers (items, when texts are among
// them): "only 3 of 5 numbers".
TokenFault short_row(std::size_t found, std::size_t wanted, bool items = false);
// A row read in 8 bytes from a file of 4-byte reals (FEFF's tables, which the model keeps
// in 4 bytes): the fault of its first 8-byte item that no 4-byte real holds, beyond their
// range (not finite) or below their least ("underflows to 0: 1e-320"), as a 4-byte item is
// refused.
TokenFault four_byte_row(std::string_view line, const std::vector<FreeItem>& items);
// Whether a real read as v from token underflowed: v is 0 though the token's mantissa
// holds a digit other than 0, below the smallest value its type holds ("1e-400", or
// "1e-320" read in 4 bytes), which would be taken for a 0 written.
bool underflowed(std::string_view token, double v);
// A value that reads but lies outside its item's range: range says what it is and where
// its range ends ("number of spectra below 0"), token is the number as written.
TokenFault out_of_range(std::string range, std::string token);
// Item k (from 0) of a row that read, as written on its line: the token a range check
// quotes. items and blanks_only as the line was read; empty when the row holds no item k.
std::string row_token(std::string_view line, const std::vector<FreeItem>& items, std::size_t k,
                      bool blanks_only = false);
// Where that item stands on its line: empty (begin == end) for an item left as it was by a
// comma, begin npos when the row holds no item k.
FreeSpan row_span(std::string_view line, const std::vector<FreeItem>& items, std::size_t k, bool blanks_only = false);
// The first decimal comma of a text (a comma with a digit directly on each side), the
// token as written being the run of it, commas and all; no fault when there is none.
TokenFault find_decimal_comma(std::string_view text);
// Whether a line holds nothing but blanks, control characters and no-break spaces.
bool blank_line(std::string_view line);
// The number in a fixed-column field: blanks in it ignored, an all-blank field is 0, E and D
// exponents, and decimals implied decimals for digits without a point (an Fw.d field; 0 for
// the suite's own files). A comma in the field is a decimal comma; a value that is not
// finite or does not read is refused; v is left as it was on a fault. column: where the
// field begins in its line, for the fault.
TokenFault read_field(std::string_view field, float& v, std::size_t column = 0, int decimals = 0);
TokenFault read_field(std::string_view field, double& v, std::size_t column = 0, int decimals = 0);
TokenFault read_field(std::string_view field, int& v, std::size_t column = 0);
// How a fixed field takes blanks between the characters of its number: dropped, as the
// fixed-column reads of the formats do ("1 2" in an I6 field is 12), or refused, for the
// files a person edits, where "1 5" is two numbers or a slip and is never joined.
enum class FieldBlanks { dropped, refused };
// One row of fixed columns: item k the number written at layout[k] (row_fields gives each
// field its text), read by read_field; a comma in any field is refused first. The fields
// from `from` up to `needs` must not be blank (a number lost): else the row is short,
// counting the fields before needs that hold a number. With FieldBlanks::refused a field
// that reads only with its inner blanks dropped is refused (blank_inside, the token with
// its blanks). Nothing is stored unless the whole row reads. Past the blank after the
// last field a comment; more_numbers says that it begins with a number.
RowRead read_fixed_row(std::string_view line, std::span<const FieldAt> layout, const std::vector<FreeItem>& items,
                       std::size_t needs, std::size_t from = 0, FieldBlanks blanks = FieldBlanks::dropped);
// One number in the columns first..first+width-1 (1-based) of a line, read by read_field.
// A fault quotes the token as the line holds it, whole where it runs on across the field's
// edge ("29abc", not "29a"), as read_fixed_row's fields keep their tokens. Fields written
// edge to edge (a Fortran header's) may abut, so a number that fits is read as it stands.
// With FieldBlanks::refused a number with a blank inside ("2 548") is refused (blank_inside).
TokenFault read_column(std::string_view line, std::size_t first, std::size_t width, float& v, int decimals = 0,
                       FieldBlanks blanks = FieldBlanks::dropped);
TokenFault read_column(std::string_view line, std::size_t first, std::size_t width, int& v,
                       FieldBlanks blanks = FieldBlanks::dropped);
// A number in a field that stands apart from its neighbours by blanks: one that runs
// on across the field's edge ("290" or "29abc" where the field ends after "29") is refused
// as it stands, naming the token whole, never read as the part that fits.
TokenFault read_column_whole(std::string_view line, std::size_t first, std::size_t width, int& v,
                             FieldBlanks blanks = FieldBlanks::dropped);
TokenFault read_column_whole(std::string_view line, std::size_t first, std::size_t width, float& v, int decimals = 0,
                             FieldBlanks blanks = FieldBlanks::dropped);
// A number field of a record a person may edit ("kmin=   2.500     kmax="): the columns
// first..first+width-1 its writer fills, and the room the number may take: the `lead`
// blank columns of the layout before them (the blank after its label's "="), and no more.
// touches: the layout's next text follows the field without a blank ("kmax=  -0.1400E+02
// hanning"), so a number that fills the field touches it. may_be_blank: the layout leaves
// the room blank where its value is none (a free row's limits), and a blank room is 0;
// every other room is one its writer always fills.
struct FieldRoom {
  std::size_t first = 0, width = 0, lead = 0;
  bool touches = false;
  bool may_be_blank = false;
  std::size_t room_first() const { return first - lead; }
  std::size_t room_last() const { return first + width - 1; }
};
// The number in its room, read whole by read_field. A blank room (a line that ends
// before it too) is refused as a blank field naming the room's columns, or read as 0
// where the room may be blank. A blank or a comma inside, a token that is no number (nan,
// an overflow, a letter glued) are refused naming the token; so is a number that runs on
// out of its room over what would go on with it (digits, a point, a sign, an exponent
// letter), into its label or into the text after it ("0.350000E+01" where the room ends
// at "E+0"), and digits that stand right past a room that ends in a blank ("8. 5" where
// the room ends after "8. "), named whole and never read as the part that fits. A word
// glued to a number that ends in its room is part of its token ("29abc"), unless the
// layout's next text touches the field. v is left as it was on a fault.
[[nodiscard]] TokenFault read_room(std::string_view line, const FieldRoom& room, float& v);
[[nodiscard]] TokenFault read_room(std::string_view line, const FieldRoom& room, int& v);
// The line as the readers see it, offsets kept: a control character (a tab, a NUL) or a
// no-break space outside a quoted text is a blank.
std::string blank_out(std::string_view line);

// The warning of a parameter file for a line that goes on with numbers after the values it
// holds: "WARNING: more items than read in line: N of FILE".
std::string more_items_warning(std::string_view file, int line);

// An answer typed at a prompt: "2,6" read as a list gives 2 and 6, so a real item joined
// by a comma to digits alone is taken for a number with a decimal comma, or for two that
// lost their blank ("0.75,5"), and asked again (decimal_comma_refusal). The text of the
// first such pair ("2,6"), or empty; "1,2,3", "0.5,0.25" and "2, 6" are lists of answers.
std::string decimal_comma(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace);
// The screen line that refuses an answer with a decimal comma (its pair as decimal_comma
// gives it) and asks for it again.
std::string decimal_comma_refusal(const std::string& pair);

// The rows of a file's text, one line each (blank lines passed over), each read by
// read_row. A row short of its needed items is short_record (it never takes the next
// line's numbers); one with a token refused is error; fault() says why.
enum class RecordStatus { ok, end, error, short_record };
class FreeRecords {
 public:
  // first_line: the number of the text's first line in its file.
  explicit FreeRecords(std::string text, int first_line = 1);
  // needs and holds as read_row takes them: by default every item is needed and the row
  // may hold any number of columns.
  RecordStatus read(const std::vector<FreeItem>& items, std::size_t needs = kAnyColumns,
                    std::size_t holds = kAnyColumns);
  // A row whose items after the first least may be left out (and then stay as they were).
  RecordStatus read_at_least(const std::vector<FreeItem>& items, std::size_t least) { return read(items, least); }
  template <class... T>
  RecordStatus read_items(T&... items) {
    return read(std::vector<FreeItem>{&items...});
  }
  // The line in the file on which the record read last begins.
  int line() const { return first_line_ + static_cast<int>(first_); }
  // That line's text.
  std::string line_text() const { return lines_.empty() ? std::string() : std::string(line_at(first_)); }
  // Whether every line has been read (a short record was then the file's last line).
  bool exhausted() const { return next_ == lines_.size(); }
  // The number of the text's last line in its file.
  int last_line() const { return first_line_ + static_cast<int>(lines_.size()) - 1; }
  // The row read last, and why it was refused (empty when it read).
  const RowRead& last() const { return last_; }
  const TokenFault& token_fault() const { return last_.fault; }
  const std::string& fault() const { return fault_; }
  // Whether the record read last failed on a token that does not read at all (a word, a
  // text line): a reader that looks for where its table begins takes such a line for a
  // header.
  bool unreadable() const { return last_.fault.unreadable(); }

 private:
  std::string_view line_at(std::size_t k) const {
    return std::string_view(text_).substr(lines_[k].first, lines_[k].second);
  }
  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> lines_;  // offset and length in text_
  std::size_t next_ = 0, first_ = 0;
  int first_line_;
  RowRead last_;
  std::string fault_;
};

// The read statements of a file's text in turn, as on a stream: each begins on a fresh
// line (blank lines passed over) and runs on over the next lines until its items are
// read; the rest of its last line is a comment. A read with a token refused is an error;
// fault() says why.
class FreeReads {
 public:
  // first_line: the number of the text's first line in its file.
  explicit FreeReads(std::string_view text, int first_line = 1);
  FreeStatus read(const std::vector<FreeItem>& items);
  template <class... T>
  FreeStatus read_items(T&... items) {
    return read(std::vector<FreeItem>{&items...});
  }
  // One row on one line (blank lines passed over) by read_row, for a file whose rows must
  // each hold their numbers: the first least items needed, up to holds values held. A row
  // refused or short is an error, the next line left unread; more_numbers() tells of a
  // comment that begins with a number. The end of the text is end_of_file.
  FreeStatus read_row(const std::vector<FreeItem>& items, std::size_t least = kAnyColumns, std::size_t holds = 0);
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
  // That line's text.
  std::string line_text() const { return first_ < lines_.size() ? lines_[first_] : std::string(); }
  const std::string& fault() const { return fault_; }
  const TokenFault& token_fault() const { return last_.fault; }
  bool more_numbers() const { return last_.more_numbers; }

 private:
  // Past blank lines to the line a read begins on, its fault cleared; false at the end.
  bool start_read();
  std::vector<std::string> lines_;
  std::size_t next_ = 0, first_ = 0;
  int first_line_;
  RowRead last_;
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

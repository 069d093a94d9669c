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
#include <variant>
#include <vector>

namespace common {

enum class FreeStatus { ok, end_of_file, error };

using FreeItem = std::variant<int*, long long*, float*, double*, std::string*, bool*>;

// One read statement on a stream, records taken one line at a time from it. taken, when
// given, receives the number of items read: a read that ends the stream after its first
// item met a record cut short.
FreeStatus free_read(std::istream& in, const std::vector<FreeItem>& items, std::size_t* taken = nullptr);
// One read statement on one record (an internal read of a text): too few items is end_of_file.
FreeStatus free_read(std::string_view record, const std::vector<FreeItem>& items);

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
  FreeLine& operator<<(std::string_view s) { text_ += s; return *this; }
  FreeLine& operator<<(const char* s) { text_ += s; return *this; }
  FreeLine& operator<<(const std::string& s) { text_ += s; return *this; }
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

#include "common/freefmt.h"

#include <cctype>
#include <functional>
#include <type_traits>
#include <utility>

#include "common/format.h"

namespace common {
namespace {

constexpr int kNoMore = -1;         // no record left
constexpr int kRecordEnd = '\n';

// The characters of one read statement: the records in turn, each followed by a record
// end. A record is fetched only when the one before it has been used up, so a read that
// is satisfied takes nothing after its last line.
class Records {
 public:
  explicit Records(std::function<bool(std::string&)> next) : next_(std::move(next)) {}

  int peek() {
    if (!loaded_) {
      if (!next_(line_)) return kNoMore;
      loaded_ = true;
      pos_ = 0;
    }
    return pos_ < line_.size() ? static_cast<unsigned char>(line_[pos_]) : kRecordEnd;
  }
  int get() {
    int c = peek();
    if (c == kRecordEnd) loaded_ = false;
    else if (c != kNoMore) ++pos_;
    return c;
  }

 private:
  std::function<bool(std::string&)> next_;
  std::string line_;
  std::size_t pos_ = 0;
  bool loaded_ = false;
};

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == kRecordEnd; }
bool ends_item(int c) { return is_blank(c) || c == ',' || c == '/' || c == kNoMore; }

int skip_blanks(Records& in) {
  while (is_blank(in.peek())) in.get();
  return in.peek();
}

struct Item {
  std::string text;
  bool quoted = false;
};

// A quoted text runs to its closing quote (a doubled quote stands for one), across
// record ends; false when the input ends inside it. That is an input error, not the end
// of the data: a stray quote would otherwise swallow every record after it in silence.
bool read_item(Records& in, Item& item) {
  int quote = in.peek();
  if (quote != '\'' && quote != '"') {
    while (!ends_item(in.peek())) item.text += static_cast<char>(in.get());
    return true;
  }
  item.quoted = true;
  in.get();
  for (;;) {
    int c = in.get();
    if (c == kNoMore) return false;
    if (c == kRecordEnd) continue;
    if (c == quote && in.peek() != quote) return true;
    if (c == quote) in.get();
    item.text += static_cast<char>(c);
  }
}

// A logical is T or F, after an optional ".", whatever follows (".true.", "Tuesday").
bool read_logical(const std::string& s, bool& v) {
  std::size_t i = !s.empty() && s[0] == '.' ? 1 : 0;
  int c = i < s.size() ? std::tolower(static_cast<unsigned char>(s[i])) : 0;
  if (c != 't' && c != 'f') return false;
  v = c == 't';
  return true;
}

bool store(const Item& item, const FreeItem& target) {
  if (auto p = std::get_if<std::string*>(&target)) {
    **p = item.text;
    return true;
  }
  if (item.quoted) return false;
  return std::visit(
      [&](auto* v) {
        using T = std::remove_pointer_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>)
          return read_logical(item.text, *v);
        else if constexpr (std::is_floating_point_v<T>)
          return read_real(item.text, 0, *v);
        else if constexpr (std::is_integral_v<T>)
          return read_int(item.text, *v);
        else
          return false;
      },
      target);
}

// Each value is followed by its separator: blanks, or a comma with blanks around it. A
// comma where a value should start is a null value and leaves its item unchanged; a
// slash ends the read.
FreeStatus read_statement(Records& in, const std::vector<FreeItem>& items, std::size_t* taken) {
  std::size_t ignored = 0;
  std::size_t& n = taken ? *taken : ignored;
  for (n = 0; n < items.size(); ++n) {
    int c = skip_blanks(in);
    if (c == kNoMore) return FreeStatus::end_of_file;
    if (c == '/') return FreeStatus::ok;
    if (c == ',') {
      in.get();
      continue;
    }
    Item item;
    if (!read_item(in, item)) return FreeStatus::error;
    if (!store(item, items[n])) return FreeStatus::error;
    if (n + 1 < items.size() && skip_blanks(in) == ',') in.get();
  }
  return FreeStatus::ok;
}

}  // namespace

FreeStatus free_read(std::istream& in, const std::vector<FreeItem>& items, std::size_t* taken) {
  Records records([&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); });
  return read_statement(records, items, taken);
}

FreeStatus free_read(std::string_view record, const std::vector<FreeItem>& items) {
  bool given = false;
  Records records([&](std::string& line) {
    if (given) return false;
    line = record;
    given = true;
    return true;
  });
  return read_statement(records, items, nullptr);
}

FreeLine& FreeLine::operator<<(int v) { return *this << static_cast<long long>(v); }
FreeLine& FreeLine::operator<<(long long v) {
  text_ += fmt_i(v, 12);
  return *this;
}
FreeLine& FreeLine::operator<<(float v) { return *this << static_cast<double>(v); }
FreeLine& FreeLine::operator<<(double v) {
  text_ += fmt_g(v, 15, 6);
  return *this;
}

}  // namespace common

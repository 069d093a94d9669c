#include "common/freefmt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>

#include "common/format.h"
#include "common/text.h"

namespace common {
namespace {

constexpr int kNoMore = -1;  // no record left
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
    if (c == kRecordEnd) {
      loaded_ = false;
      base_ += line_.size() + 1;
    } else if (c != kNoMore) {
      ++pos_;
    }
    return c;
  }
  // Where the next character stands in the records read so far, each ended by a line feed.
  std::size_t offset() const { return loaded_ ? base_ + pos_ : base_; }

 private:
  std::function<bool(std::string&)> next_;
  std::string line_;
  std::size_t pos_ = 0;
  std::size_t base_ = 0;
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
FreeStatus read_statement(Records& in, const std::vector<FreeItem>& items, std::size_t* taken, FreeTrace* trace) {
  if (trace) *trace = FreeTrace{std::vector<FreeSpan>(items.size()), 0};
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
    const std::size_t begin = in.offset();
    const bool whole = read_item(in, item);
    if (trace) {
      trace->items[n] = {begin, in.offset()};
      trace->end = in.offset();
    }
    if (!whole || !store(item, items[n])) {
      if (trace) {
        trace->failed = n;
        trace->open_quote = !whole;
      }
      return FreeStatus::error;
    }
    if (n + 1 < items.size() && skip_blanks(in) == ',') in.get();
  }
  return FreeStatus::ok;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool token_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '/'; }

bool is_real(const FreeItem& item) {
  return std::holds_alternative<float*>(item) || std::holds_alternative<double*>(item);
}

}  // namespace

FreeStatus free_read(std::istream& in, const std::vector<FreeItem>& items, std::size_t* taken) {
  Records records([&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); });
  return read_statement(records, items, taken, nullptr);
}

FreeStatus free_read(std::string_view record, const std::vector<FreeItem>& items, FreeTrace* trace) {
  bool given = false;
  Records records([&](std::string& line) {
    if (given) return false;
    line = record;
    given = true;
    return true;
  });
  return read_statement(records, items, nullptr, trace);
}

std::string decimal_comma(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace) {
  for (std::size_t n = 0; n < items.size() && n < trace.items.size(); ++n) {
    const FreeSpan s = trace.items[n];
    if (!is_real(items[n]) || s.end <= s.begin || s.end + 1 >= text.size() || text[s.end] != ',') continue;
    const std::string_view before = text.substr(s.begin, s.end - s.begin);
    if (!is_digit(before.back())) continue;
    std::size_t e = s.end + 1;
    while (e < text.size() && !token_end(text[e])) ++e;
    const std::string_view after = text.substr(s.end + 1, e - s.end - 1);
    // "1,2,3" is a list.
    if ((e < text.size() && text[e] == ',') || (s.begin > 0 && text[s.begin - 1] == ',')) continue;
    if (!after.empty() && std::all_of(after.begin(), after.end(), is_digit))
      return std::string(before) + "," + std::string(after);
  }
  return {};
}

std::string decimal_comma_token(std::string_view text, const FreeTrace& trace) {
  auto quoted = [&](std::size_t at) {
    for (const FreeSpan& s : trace.items)
      if (s.end > s.begin && at > s.begin && at < s.end && (text[s.begin] == '\'' || text[s.begin] == '"')) return true;
    return false;
  };
  const std::size_t last = std::min(trace.end, text.empty() ? 0 : text.size() - 1);
  for (std::size_t at = 1; at <= last && at + 1 < text.size(); ++at) {
    if (text[at] != ',' || !is_digit(text[at - 1]) || !is_digit(text[at + 1]) || quoted(at)) continue;
    std::size_t begin = at, end = at + 1;
    auto joins = [](char c) { return c == ',' || !token_end(c); };
    while (begin > 0 && joins(text[begin - 1])) --begin;
    while (end < text.size() && joins(text[end])) ++end;
    return std::string(text.substr(begin, end - begin));
  }
  return {};
}

std::string decimal_comma_refusal(const std::string& pair) {
  std::string point = pair;
  const std::size_t comma = pair.rfind(',');
  point[comma] = '.';
  const std::string said = pair + " reads as two numbers, " + pair.substr(0, comma) + " and " + pair.substr(comma + 1);
  // "0.75,5" is no number with a decimal comma: two numbers that lost their blank, or a typo.
  if (pair.find_first_of(".eEdD") < comma)
    return said + ": type it again, with a blank after the comma for two numbers";
  return said + ": type it again with a decimal point, " + point;
}

namespace {

// A decimal comma among the items read, also of a read that failed after them: the
// numbers it shifted are what made it fail.
std::string comma_fault(std::string_view text, const std::vector<FreeItem>&, const FreeTrace& trace) {
  const std::string pair = decimal_comma_token(text, trace);
  return pair.empty() ? pair : "decimal comma: " + pair;
}

}  // namespace

namespace {

bool is_whole(const FreeItem& item) {
  return std::holds_alternative<int*>(item) || std::holds_alternative<long long*>(item);
}

// "not a number: " for a real, the word of the item's kind otherwise.
std::string unread_word(const FreeItem& item) {
  if (is_whole(item)) return "not a whole number: ";
  if (std::holds_alternative<bool*>(item)) return "not T or F: ";
  return "not a number: ";
}

// The token that starts at begin, as written: up to a blank or a comma.
std::string_view token_at(std::string_view text, std::size_t begin) {
  std::size_t end = begin;
  while (end < text.size() && !token_end(text[end])) ++end;
  while (end < text.size() && text[end] == '/') {
    ++end;
    while (end < text.size() && !token_end(text[end])) ++end;
  }
  return text.substr(begin, end - begin);
}

// A number whose item ends at a slash: "8981/5" read as 8981 and the read ended there.
std::string slash_fault(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace) {
  for (std::size_t n = 0; n < items.size() && n < trace.items.size(); ++n) {
    const FreeSpan s = trace.items[n];
    if (s.end <= s.begin || s.end >= text.size() || text[s.end] != '/') continue;
    if (std::holds_alternative<std::string*>(items[n])) continue;
    return unread_word(items[n]) + std::string(token_at(text, s.begin));
  }
  return {};
}

}  // namespace

std::string number_fault(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace) {
  if (std::string comma = comma_fault(text, items, trace); !comma.empty()) return comma;
  if (std::string slash = slash_fault(text, items, trace); !slash.empty()) return slash;
  return finite_fault(text, items, trace);
}

std::string read_fault(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace) {
  if (std::string comma = comma_fault(text, items, trace); !comma.empty()) return comma;
  if (trace.failed >= items.size() || trace.failed >= trace.items.size()) return {};
  const FreeSpan s = trace.items[trace.failed];
  std::string_view token = text.substr(std::min(s.begin, text.size()), s.end - std::min(s.begin, s.end));
  // The quote and the word it opens.
  if (trace.open_quote) return "a quote left open: " + std::string(token.substr(0, token.find_first_of(" \t\r\n", 1)));
  // A quoted text where a number stands: the quotes are part of the token.
  if (!token.empty() && (token[0] == '\'' || token[0] == '"'))
    return unread_word(items[trace.failed]) + std::string(token);
  return unread_word(items[trace.failed]) + std::string(token_at(text, s.begin));
}

std::string finite_fault(std::string_view text, const std::vector<FreeItem>& items, const FreeTrace& trace) {
  for (std::size_t n = 0; n < items.size() && n < trace.items.size(); ++n) {
    const FreeSpan s = trace.items[n];
    if (s.end <= s.begin) continue;  // left unchanged
    const float* f = std::holds_alternative<float*>(items[n]) ? std::get<float*>(items[n]) : nullptr;
    const double* d = std::holds_alternative<double*>(items[n]) ? std::get<double*>(items[n]) : nullptr;
    if ((f && !std::isfinite(*f)) || (d && !std::isfinite(*d)))
      return "not a finite number: " + std::string(text.substr(s.begin, s.end - s.begin));
  }
  return {};
}

namespace {

// A field as written, for a message: without the blanks around it and the split mark.
std::string shown_field(std::string_view field) {
  std::string s = trim(field);
  std::erase(s, kSplitMark);
  return s;
}

}  // namespace

std::string field_fault(std::string_view field, double value) {
  const std::string shown = shown_field(field);
  if (field.find(',') != std::string_view::npos) return "decimal comma: " + shown;
  if (!std::isfinite(value)) return "not a finite number: " + shown;
  return {};
}

std::string unread_field(std::string_view field, bool whole) {
  if (field.find(',') != std::string_view::npos) return field_fault(field, 0.0);
  return (whole ? "not a whole number: " : "not a number: ") + shown_field(field);
}

std::string short_row_fault(std::size_t found, std::size_t expected) {
  return "only " + std::to_string(found) + " of " + std::to_string(expected) + " numbers";
}

bool is_number_item(std::string_view item) {
  if (std::find_if(item.begin(), item.end(), is_digit) == item.end()) return false;
  float v = 0.0f;
  return read_real(item, 0, v);
}

bool next_free_item(std::string_view& rest, std::string_view& item) {
  const std::size_t at = rest.find_first_not_of(" \t\r");
  if (at == std::string_view::npos) return false;
  if (rest[at] == ',') rest.remove_prefix(at + 1);
  std::string word;
  FreeTrace t;
  if (free_read(rest, {&word}, &t) != FreeStatus::ok || t.end == 0) return false;
  item = rest.substr(t.items[0].begin, t.items[0].end - t.items[0].begin);
  rest.remove_prefix(t.end);
  return true;
}

std::size_t count_numbers(std::string_view line) {
  std::string_view rest = line, item;
  std::size_t numbers = 0;
  while (next_free_item(rest, item))
    if (is_number_item(item)) ++numbers;
  return numbers;
}

namespace {

bool is_number(const FreeItem& item) {
  return !std::holds_alternative<std::string*>(item) && !std::holds_alternative<bool*>(item);
}

}  // namespace

FreeRecords::FreeRecords(std::string text, int first_line) : text_(std::move(text)), first_line_(first_line) {
  for (std::size_t at = 0; at < text_.size();) {
    std::size_t end = text_.find('\n', at);
    if (end == std::string::npos) end = text_.size();
    std::size_t n = end - at;
    if (n > 0 && text_[end - 1] == '\r') --n;
    lines_.emplace_back(at, n);
    at = end + 1;
  }
}

std::string unused_items_fault(std::string_view rest) {
  std::string_view left = rest, item;
  std::string why;
  while (why.empty() && next_free_item(left, item)) {
    const unsigned char c = static_cast<unsigned char>(item[0]);
    std::string word(item.substr(0, 3));
    for (char& w : word) w = static_cast<char>(std::tolower(static_cast<unsigned char>(w)));
    const bool special = word == "nan" || word == "inf";
    if ((std::isalpha(c) && !special) ||
        std::string_view("#!*%;'\"/").find(static_cast<char>(c)) != std::string_view::npos) {
      left = std::string_view(item.data(), 0);
      break;
    }
    double v = 0.0;
    FreeTrace trace;
    const std::vector<FreeItem> one{&v};
    const FreeStatus st = free_read(item, one, &trace);
    why = st == FreeStatus::ok ? finite_fault(item, one, trace) : read_fault(item, one, trace);
  }
  // A comma between digits among them, up to the comment, is a decimal comma all the same.
  FreeTrace numbers;
  numbers.end = static_cast<std::size_t>(left.data() - rest.data());
  if (const std::string pair = decimal_comma_token(rest.substr(0, numbers.end), numbers); !pair.empty())
    return "decimal comma: " + pair;
  return why;
}

namespace {

enum class LineRead { ok, error, short_row };

// One read of a file's row on one line, of which the first least items must stand there
// (the rest may be left out and then stay as they were). fault says why it failed: the
// number rule, a token that does not read (unreadable then set), or short_row_fault for a
// row short of its numbers; empty for a text item missing after the numbers.
LineRead read_line(std::string_view rec, const std::vector<FreeItem>& items, std::size_t least, std::string& fault,
                   bool& unreadable) {
  FreeTrace trace;
  const FreeStatus st = free_read(rec, items, &trace);
  unreadable = false;
  if (st == FreeStatus::ok) {
    fault = number_fault(rec, items, trace);
    if (!fault.empty()) return LineRead::error;
    // A slash or an empty place between commas left a number of the row as it was.
    std::size_t wanted = 0, found = 0;
    for (std::size_t n = 0; n < std::min(least, items.size()); ++n) {
      if (!is_number(items[n])) continue;
      ++wanted;
      if (trace.items[n].end > trace.items[n].begin) ++found;
    }
    if (found < wanted) {
      fault = short_row_fault(found, wanted);
      return LineRead::short_row;
    }
    fault = unused_items_fault(rec.substr(std::min(trace.end, rec.size())));
    return fault.empty() ? LineRead::ok : LineRead::error;
  }
  // The numbers a failed read took are held to the rule too: a decimal comma may be what
  // made it fail.
  if (st == FreeStatus::error) {
    fault = comma_fault(rec, items, trace);
    if (fault.empty()) {
      fault = read_fault(rec, items, trace);
      unreadable = !fault.empty();
    }
    return LineRead::error;
  }
  fault = number_fault(rec, items, trace);
  if (!fault.empty()) return LineRead::error;
  const std::size_t numbers = count_numbers(rec);
  const auto wanted = static_cast<std::size_t>(std::count_if(
      items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(least, items.size())), is_number));
  if (numbers < wanted) {
    fault = short_row_fault(numbers, wanted);
    return LineRead::short_row;
  }
  return least < items.size() ? LineRead::ok : LineRead::error;
}

}  // namespace

RecordStatus FreeRecords::read(const std::vector<FreeItem>& items) { return read_at_least(items, items.size()); }

RecordStatus FreeRecords::read_at_least(const std::vector<FreeItem>& items, std::size_t least) {
  auto blank = [](std::string_view l) { return l.find_first_not_of(" \t\r") == std::string_view::npos; };
  while (next_ < lines_.size() && blank(line_at(next_))) ++next_;
  fault_.clear();
  unreadable_ = false;
  if (next_ == lines_.size()) return RecordStatus::end;
  first_ = next_;
  switch (read_line(line_at(next_++), items, least, fault_, unreadable_)) {
    case LineRead::ok:
      return RecordStatus::ok;
    case LineRead::short_row:
      return RecordStatus::short_record;
    default:
      return RecordStatus::error;
  }
}

FreeReads::FreeReads(std::string_view text, int first_line) : first_line_(first_line) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines_.emplace_back(l);
    at = end + 1;
  }
}

namespace {

bool blank_line(const std::string& l) { return l.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

bool FreeReads::start_read() {
  fault_.clear();
  while (next_ < lines_.size() && blank_line(lines_[next_])) ++next_;
  if (next_ == lines_.size()) return false;
  first_ = next_;
  return true;
}

FreeStatus FreeReads::read(const std::vector<FreeItem>& items) {
  if (!start_read()) return FreeStatus::end_of_file;
  std::string rec = lines_[next_++];
  for (;;) {
    FreeTrace trace;
    const FreeStatus st = free_read(rec, items, &trace);
    if (st == FreeStatus::error) {
      fault_ = read_fault(rec, items, trace);
      return st;
    }
    if (st == FreeStatus::ok) {
      fault_ = number_fault(rec, items, trace);
      return fault_.empty() ? st : FreeStatus::error;
    }
    while (next_ < lines_.size() && blank_line(lines_[next_])) ++next_;
    if (next_ == lines_.size()) return FreeStatus::end_of_file;
    rec += ' ';
    rec += lines_[next_++];
  }
}

FreeStatus FreeReads::read_row(const std::vector<FreeItem>& items, std::size_t least) {
  if (!start_read()) return FreeStatus::end_of_file;
  bool unreadable = false;
  const LineRead r = read_line(lines_[next_++], items, std::min(least, items.size()), fault_, unreadable);
  return r == LineRead::ok ? FreeStatus::ok : FreeStatus::error;
}

bool FreeReads::at_end() const {
  for (std::size_t k = next_; k < lines_.size(); ++k)
    if (lines_[k].find_first_not_of(" \t\r") != std::string::npos) return false;
  return true;
}

bool FreeReads::text_line(std::string& line) {
  if (next_ == lines_.size()) return false;
  first_ = next_;
  line = lines_[next_++];
  return true;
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

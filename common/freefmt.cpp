#include "common/freefmt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

#include "common/format.h"
#include "common/signals.h"
#include "common/text.h"

namespace common {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The line as the reads see it, offsets kept: a control character or a no-break space
// (U+00A0 in UTF-8, or a byte 0xA0 alone after an ASCII one) outside a quoted text is a
// blank. A quote opens a text only where an item begins.
void blank_out_into(std::string_view line, std::string& s) {
  s.assign(line);
  // Most lines hold printable ASCII alone.
  if (std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c < '\x7f'; })) return;
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (quote) {
      if (s[i] == quote && i + 1 < s.size() && s[i + 1] == quote)
        ++i;  // a doubled quote stands for one
      else if (s[i] == quote)
        quote = 0;
      continue;
    }
    if ((c == '\'' || c == '"') && (i == 0 || s[i - 1] == ' ' || s[i - 1] == ',')) {
      quote = s[i];
    } else if (is_control(c)) {
      s[i] = ' ';
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) {
      s[i] = s[i + 1] = ' ';
      ++i;
    } else if (c == 0xA0 && (i == 0 || static_cast<unsigned char>(s[i - 1]) < 0x80)) {
      s[i] = ' ';
    }
  }
}

}  // namespace

std::string blank_out(std::string_view line) {
  std::string s;
  blank_out_into(line, s);
  return s;
}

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
      line_ = blank_out(line_);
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

// A sign and digits alone: a whole number as written, whatever its size.
bool whole_digits(std::string_view t) {
  const std::size_t b = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
  return t.size() > b && std::all_of(t.begin() + static_cast<std::ptrdiff_t>(b), t.end(), is_digit);
}

}  // namespace

bool underflowed(std::string_view t, double v) {
  if (v != 0.0) return false;
  const std::string_view m = t.substr(0, t.find_first_of("eEdD"));
  return std::any_of(m.begin(), m.end(), [](char c) { return c >= '1' && c <= '9'; });
}

namespace {

bool token_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '/'; }

bool is_real(const FreeItem& item) {
  return std::holds_alternative<float*>(item) || std::holds_alternative<double*>(item);
}

}  // namespace

// ---- The one decision on a row and on a field ----

namespace {

bool separates(char c) { return c == ' ' || c == ',' || c == '/'; }
bool is_word_item(const FreeItem& item) {
  return std::holds_alternative<std::string*>(item) || std::holds_alternative<bool*>(item);
}

// What a token is read as: an item of the row, or a value the line holds that is not read.
enum class Kind { real, whole, text, logical };
Kind kind_of(const FreeItem* item) {
  if (!item) return Kind::real;
  if (std::holds_alternative<std::string*>(*item)) return Kind::text;
  if (std::holds_alternative<bool*>(*item)) return Kind::logical;
  if (std::holds_alternative<int*>(*item) || std::holds_alternative<long long*>(*item)) return Kind::whole;
  return Kind::real;
}

Fault unread_kind(Kind k) {
  return k == Kind::whole ? Fault::not_whole : k == Kind::logical ? Fault::not_logical : Fault::not_number;
}

// A value read, held until the whole row has read.
struct Value {
  float single = 0.0f;
  double real = 0.0;
  long long whole = 0;
  std::string text;
  bool flag = false;
  bool set = false;
};

TokenFault token_fault(Fault kind, std::string_view token, std::size_t at) {
  TokenFault f;
  f.kind = kind;
  f.token = std::string(token);
  f.column = at + 1;
  return f;
}

// The item that begins at s[at] (not a blank, a comma or a slash): its value, or why it
// is refused; end receives where it ends.
TokenFault read_token(const std::string& s, std::size_t at, const FreeItem* item, Value& v, std::size_t& end,
                      bool blanks_only) {
  const Kind kind = kind_of(item);
  if (blanks_only) {
    // Only blanks end the token: a comma or a slash in it is no separator.
    std::size_t e = at;
    bool stray = false;  // a comma, a slash or a quote in the token
    while (e < s.size() && s[e] != ' ') {
      const char c = s[e];
      if (c == ',' || c == '/' || c == '\'' || c == '"') stray = true;
      ++e;
    }
    if (stray) {
      for (std::size_t c = at + 1; c + 1 < e; ++c)
        if (s[c] == ',' && is_digit(s[c - 1]) && is_digit(s[c + 1]))
          return token_fault(Fault::decimal_comma, std::string_view(s).substr(at, e - at), at);
      return token_fault(unread_kind(kind), std::string_view(s).substr(at, e - at), at);
    }
  }
  if (!blanks_only && (s[at] == '\'' || s[at] == '"')) {
    const char q = s[at];
    std::string text;
    std::size_t i = at + 1;
    for (;; ++i) {
      if (i == s.size()) {
        const std::size_t stop = s.find(' ', at + 1);
        return token_fault(Fault::open_quote, std::string_view(s).substr(at, stop - at), at);
      }
      if (s[i] != q) {
        text += s[i];
      } else if (i + 1 < s.size() && s[i + 1] == q) {
        text += q;
        ++i;
      } else {
        break;
      }
    }
    end = i + 1;
    if (kind != Kind::text) return token_fault(unread_kind(kind), std::string_view(s).substr(at, end - at), at);
    v.text = std::move(text);
    v.set = true;
    return {};
  }
  std::size_t e = at;
  while (e < s.size() && !separates(s[e])) ++e;
  end = e;
  // A comma with a digit directly on each side: the token is the run of it, commas and all.
  if (e + 1 < s.size() && s[e] == ',' && is_digit(s[e - 1]) && is_digit(s[e + 1])) {
    std::size_t to = e;
    while (to < s.size() && (s[to] == ',' || !separates(s[to]))) ++to;
    while (s[to - 1] == ',') --to;
    return token_fault(Fault::decimal_comma, std::string_view(s).substr(at, to - at), at);
  }
  if (kind == Kind::text) {
    v.text = s.substr(at, e - at);
    v.set = true;
    return {};
  }
  // A slash glued to a number would end the row inside it ("8981/5").
  std::size_t to = e;
  while (to < s.size() && s[to] == '/')
    for (++to; to < s.size() && !separates(s[to]);) ++to;
  const std::string_view token = std::string_view(s).substr(at, to - at);
  if (to != e) return token_fault(unread_kind(kind), token, at);
  bool ok = false;
  if (kind == Kind::logical) {
    ok = read_logical(std::string(token), v.flag);
  } else if (kind == Kind::whole) {
    ok = read_int(token, v.whole);
    if (ok && std::holds_alternative<int*>(*item))
      ok = v.whole >= std::numeric_limits<int>::min() && v.whole <= std::numeric_limits<int>::max();
    if (!ok && whole_digits(token)) return token_fault(Fault::whole_range, token, at);
  } else if (item && std::holds_alternative<float*>(*item)) {
    // A 4-byte real is read as one: its nearest value, and its range.
    ok = read_real(token, 0, v.single);
    if (ok && !std::isfinite(v.single)) return token_fault(Fault::not_finite, token, at);
    if (ok && underflowed(token, v.single)) return token_fault(Fault::underflow, token, at);
  } else {
    ok = read_real(token, 0, v.real);
    if (ok && !std::isfinite(v.real)) return token_fault(Fault::not_finite, token, at);
    if (ok && underflowed(token, v.real)) return token_fault(Fault::underflow, token, at);
  }
  // nan or 1e999 where a whole number stands is no finite number either.
  double real = 0.0;
  if (!ok && kind == Kind::whole && read_real(token, 0, real) && !std::isfinite(real))
    return token_fault(Fault::not_finite, token, at);
  if (!ok) return token_fault(unread_kind(kind), token, at);
  v.set = true;
  return {};
}

void store_value(const Value& v, const FreeItem& item) {
  std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>)
          *p = v.text;
        else if constexpr (std::is_same_v<T, bool>)
          *p = v.flag;
        else if constexpr (std::is_same_v<T, float>)
          *p = v.single;
        else if constexpr (std::is_same_v<T, double>)
          *p = v.real;
        else
          *p = static_cast<T>(v.whole);
      },
      item);
}

TokenFault four_byte_fault(double v, std::string_view token) {
  TokenFault f;
  if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max())))
    f.kind = Fault::not_finite;
  else if (v != 0.0 && static_cast<float>(v) == 0.0f)
    f.kind = Fault::underflow;
  else
    return f;
  f.token = std::string(token);
  return f;
}

}  // namespace

TokenFault out_of_range(std::string range, std::string token) {
  TokenFault f;
  f.kind = Fault::out_of_range;
  f.range = std::move(range);
  f.token = std::move(token);
  return f;
}

bool TokenFault::unreadable() const {
  return kind == Fault::not_number || kind == Fault::not_whole || kind == Fault::not_logical ||
         kind == Fault::open_quote;
}

std::string TokenFault::text() const {
  switch (kind) {
    case Fault::none:
      return {};
    case Fault::decimal_comma:
      return "decimal comma: " + token;
    case Fault::not_finite:
      return "not a finite number: " + token;
    case Fault::not_number:
      return "not a number: " + token;
    case Fault::not_whole:
      return "not a whole number: " + token;
    case Fault::not_logical:
      return "not T or F: " + token;
    case Fault::open_quote:
      return "a quote left open: " + token;
    case Fault::blank_field:
      return "a blank field in columns " + std::to_string(column) + "-" + std::to_string(last_column);
    case Fault::underflow:
      return "underflows to 0: " + token;
    case Fault::whole_range:
      return "whole number out of range: " + token;
    case Fault::out_of_range:
      return range + ": " + token;
    case Fault::past_field:
      return "runs past columns " + std::to_string(column) + "-" + std::to_string(last_column) + ": " + token;
    case Fault::blank_inside:
      return "a blank inside a number: " + token;
    case Fault::short_row:
      break;
  }
  return "only " + std::to_string(found) + " of " + std::to_string(wanted) + (items ? " items" : " numbers");
}

TokenFault four_byte_row(std::string_view line, const std::vector<FreeItem>& items) {
  for (std::size_t k = 0; k < items.size(); ++k)
    if (double* const* v = std::get_if<double*>(&items[k]))
      if (TokenFault f = four_byte_fault(**v, row_token(line, items, k))) return f;
  return {};
}

TokenFault short_row(std::size_t found, std::size_t wanted, bool items) {
  TokenFault f;
  f.kind = Fault::short_row;
  f.found = found;
  f.wanted = wanted;
  f.items = items;
  return f;
}

TokenFault find_decimal_comma(std::string_view text) {
  const std::string s = blank_out(text);
  for (std::size_t at = 1; at + 1 < s.size(); ++at) {
    if (s[at] != ',' || !is_digit(s[at - 1]) || !is_digit(s[at + 1])) continue;
    std::size_t begin = at, end = at;
    while (begin > 0 && (s[begin - 1] == ',' || !separates(s[begin - 1]))) --begin;
    while (begin < at && s[begin] == ',') ++begin;
    while (end < s.size() && (s[end] == ',' || !separates(s[end]))) ++end;
    while (s[end - 1] == ',') --end;
    return token_fault(Fault::decimal_comma, text.substr(begin, end - begin), begin);
  }
  return {};
}

bool begins_with_number(std::string_view text) {
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    i = 1;
  else if (text.starts_with("\xe2\x88\x92"))
    i = 3;
  if (i < text.size() && is_digit(text[i])) return true;
  if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) return true;
  std::string word;
  for (; i < text.size() && !separates(text[i]) && text[i] != '\t'; ++i)
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  return word == "nan" || word == "inf" || word == "infinity";
}

namespace {

// Whether a comment begins with a number: a value beyond those a line may hold, which a
// word glued to digits ("2atoms") is not.
bool begins_with_value(std::string_view rest) {
  std::size_t at = 0;
  while (at < rest.size() && separates(rest[at])) ++at;
  std::size_t end = at;
  while (end < rest.size() && !separates(rest[end])) ++end;
  const std::string_view token = rest.substr(at, end - at);
  double v = 0.0;
  return std::any_of(token.begin(), token.end(), is_digit) && read_real(token, 0, v);
}

}  // namespace

namespace {

// The items of a row read from one line into values, without storing them: the row's
// fault, a short one too; positions receives how many places the row took (an item left
// as it was among them).
RowRead scan_row(std::string_view line, const std::vector<FreeItem>& items, std::size_t needs, std::size_t holds,
                 std::vector<Value>& values, std::size_t& positions, bool blanks_only = false,
                 std::vector<FreeSpan>* spans = nullptr) {
  // The rows of a table are many: the line's copy keeps its storage from one to the next.
  thread_local std::string buffer;
  blank_out_into(line, buffer);
  const std::string& s = buffer;
  const std::size_t n = items.size();
  needs = std::min(needs, n);
  const bool any = holds == kAnyColumns;
  if (!any) holds = std::max(holds, n);
  RowRead r;
  values.assign(n, Value{});
  std::size_t at = 0, pos = 0, found = 0;
  bool after_value = false;
  auto skip = [&] {
    while (at < s.size() && s[at] == ' ') ++at;
  };
  for (;;) {
    skip();
    // A comma after an item is its separator, blanks around it or not.
    if (!blanks_only && after_value && at < s.size() && s[at] == ',') {
      ++at;
      skip();
    }
    after_value = false;
    if (at >= s.size()) break;
    if (!any && pos >= holds) {
      r.more_numbers = begins_with_value(std::string_view(s).substr(at));
      break;
    }
    // A value the run does not read is held to the rule as far as it begins like a number.
    if (pos >= n && !begins_with_number(std::string_view(s).substr(at))) break;
    if (!blanks_only && s[at] == '/') {
      r.ended = true;
      break;
    }
    if (!blanks_only && s[at] == ',') {  // an item left as it was
      if (spans && pos < n) (*spans)[pos] = {at, at};
      ++at;
      ++pos;
      continue;
    }
    Value scratch;
    Value& v = pos < n ? values[pos] : scratch;
    std::size_t end = at;
    TokenFault f = read_token(s, at, pos < n ? &items[pos] : nullptr, v, end, blanks_only);
    if (f) {
      // The token a caller quotes, one the terminal took (nan) among them.
      if (spans && pos < n) (*spans)[pos] = {at, at + f.token.size()};
      r.fault = std::move(f);
      r.fault.token = std::string(line.substr(at, r.fault.token.size()));
      positions = pos;
      return r;
    }
    if (pos < needs) ++found;
    if (pos < n) ++r.present;
    if (spans && pos < n) (*spans)[pos] = {at, end};
    ++pos;
    at = end;
    after_value = true;
  }
  positions = pos;
  if (found < needs) {
    r.fault = short_row(found, needs,
                        std::any_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(needs), is_word_item));
    r.more_numbers = false;
  }
  return r;
}

void store_values(const std::vector<Value>& values, const std::vector<FreeItem>& items) {
  for (std::size_t k = 0; k < items.size() && k < values.size(); ++k)
    if (values[k].set) store_value(values[k], items[k]);
}

}  // namespace

FreeSpan row_span(std::string_view line, const std::vector<FreeItem>& items, std::size_t k, bool blanks_only) {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<Value> values;
  std::vector<FreeSpan> spans(items.size(), {none, none});
  std::size_t positions = 0;
  (void)scan_row(line, items, 0, kAnyColumns, values, positions, blanks_only, &spans);
  return k < spans.size() ? spans[k] : FreeSpan{none, none};
}

std::string row_token(std::string_view line, const std::vector<FreeItem>& items, std::size_t k, bool blanks_only) {
  const FreeSpan at = row_span(line, items, k, blanks_only);
  if (at.begin == static_cast<std::size_t>(-1) || at.end <= at.begin) return {};
  return std::string(line.substr(at.begin, at.end - at.begin));
}

RowRead read_leading_number(std::string_view text, float& v) {
  float first = 0.0f, next = 0.0f;
  RowRead r = read_row(text, {&first}, 1, 1);
  if (r.ok() && r.more_numbers) {
    const FreeSpan a = row_span(text, {&first, &next}, 0), b = row_span(text, {&first, &next}, 1);
    r.fault.kind = Fault::blank_inside;
    r.fault.token = std::string(text.substr(a.begin, b.end - a.begin));
    r.fault.column = a.begin + 1;
    r.more_numbers = false;
  }
  if (r.ok()) v = first;
  return r;
}

RowRead read_row(std::string_view line, const std::vector<FreeItem>& items, std::size_t needs, std::size_t holds,
                 bool blanks_only) {
  // The rows of a large file take long to read.
  stop_point();
  thread_local std::vector<Value> values;
  std::size_t positions = 0;
  RowRead r = scan_row(line, items, needs, holds, values, positions, blanks_only);
  if (r.ok()) store_values(values, items);
  return r;
}

namespace {

// A field as written, for a fault: without the blanks around it and the split mark.
std::string shown_field(std::string_view field) {
  std::string s = trim(field);
  std::erase(s, kSplitMark);
  return s;
}

// A field whose number reads only with the blanks between its characters dropped ("1 5"):
// two numbers, or a slip, never one.
TokenFault blank_inside(std::string_view field, std::size_t column) {
  TokenFault f;
  if (trim(blank_out(field)).find(' ') == std::string::npos) return f;
  f.kind = Fault::blank_inside;
  f.token = shown_field(field);
  f.column = column;
  return f;
}

template <class T>
TokenFault field_value(std::string_view field, T& v, std::size_t column, int decimals = 0) {
  auto refuse = [&](Fault kind) {
    TokenFault f;
    f.kind = kind;
    f.token = shown_field(field);
    f.column = column;
    return f;
  };
  if (field.find(',') != std::string_view::npos) return refuse(Fault::decimal_comma);
  T x{};
  if constexpr (std::is_integral_v<T>) {
    if (field.find(kSplitMark) != std::string_view::npos) return refuse(Fault::not_whole);
    if (!read_int(blank_out(field), x))
      return refuse(whole_digits(shown_field(field)) ? Fault::whole_range : Fault::not_whole);
  } else {
    if (field.find(kSplitMark) != std::string_view::npos || !read_real(blank_out(field), decimals, x))
      return refuse(Fault::not_number);
    if (!std::isfinite(x)) return refuse(Fault::not_finite);
    if (underflowed(shown_field(field), static_cast<double>(x))) return refuse(Fault::underflow);
  }
  v = x;
  return {};
}

}  // namespace

TokenFault read_field(std::string_view field, float& v, std::size_t column, int decimals) {
  return field_value(field, v, column, decimals);
}
TokenFault read_field(std::string_view field, double& v, std::size_t column, int decimals) {
  return field_value(field, v, column, decimals);
}
TokenFault read_field(std::string_view field, int& v, std::size_t column) { return field_value(field, v, column); }

namespace {

// A fixed field read as its item's kind, held in v until the whole row has read.
TokenFault field_into(std::string_view field, const FreeItem& item, Value& v, const FieldAt& at) {
  TokenFault f;
  if (std::holds_alternative<float*>(item)) {
    f = read_field(field, v.single, at.first, at.decimals);
  } else if (std::holds_alternative<double*>(item)) {
    f = read_field(field, v.real, at.first, at.decimals);
  } else {
    int x = 0;
    f = read_field(field, x, at.first);
    v.whole = x;
  }
  v.set = !f;
  return f;
}

}  // namespace

namespace {

// The field's columns [b, e) of a line widened to the token that runs on across either
// edge; false when none does.
bool widened(std::string_view line, std::size_t first, std::size_t width, std::size_t& b, std::size_t& e) {
  if (first == 0 || first > line.size()) return false;
  auto blank = [&](std::size_t i) { return line[i] == ' ' || line[i] == '\t'; };
  b = first - 1;
  e = std::min(line.size(), b + width);
  const std::size_t b0 = b, e0 = e;
  while (b > 0 && !blank(b) && !blank(b - 1)) --b;
  while (e < line.size() && e > 0 && !blank(e - 1) && !blank(e)) ++e;
  return b != b0 || e != e0;
}

// A field read in its columns; a fault quotes the token whole where it runs on across an
// edge. whole: the field stands apart from its neighbours by blanks, so a number that runs
// on across its edge is refused as it stands (its token read whole says why: "29abc" is
// no whole number, "290" runs past the field), never read as the part that fits.
template <class T, class... D>
TokenFault column_value(std::string_view line, std::size_t first, std::size_t width, bool whole, FieldBlanks blanks,
                        T& v, D... decimals) {
  T x = v;
  TokenFault fault = read_field(column(line, first, width), x, first, decimals...);
  if (!fault && blanks == FieldBlanks::refused) fault = blank_inside(column(line, first, width), first);
  std::size_t b = 0, e = 0;
  if ((fault && (fault.kind == Fault::short_row || fault.kind == Fault::blank_field)) || (!fault && !whole) ||
      !widened(line, first, width, b, e)) {
    if (!fault) v = x;
    return fault;
  }
  const std::string token = trim(line.substr(b, e - b));
  if (fault) {
    fault.token = token;
    fault.column = b + 1;
    return fault;
  }
  T read{};
  fault = read_field(token, read, b + 1, decimals...);
  if (!fault) {
    fault.kind = Fault::past_field;
    fault.column = first;
    fault.last_column = first + width - 1;
  }
  fault.token = token;
  if (fault.kind != Fault::past_field) fault.column = b + 1;
  return fault;
}

}  // namespace

TokenFault read_column(std::string_view line, std::size_t first, std::size_t width, float& v, int decimals,
                       FieldBlanks blanks) {
  return column_value(line, first, width, false, blanks, v, decimals);
}
TokenFault read_column(std::string_view line, std::size_t first, std::size_t width, int& v, FieldBlanks blanks) {
  return column_value(line, first, width, false, blanks, v);
}
TokenFault read_column_whole(std::string_view line, std::size_t first, std::size_t width, int& v, FieldBlanks blanks) {
  return column_value(line, first, width, true, blanks, v);
}
TokenFault read_column_whole(std::string_view line, std::size_t first, std::size_t width, float& v, int decimals,
                             FieldBlanks blanks) {
  return column_value(line, first, width, true, blanks, v, decimals);
}

namespace {

// What goes on with a number written on: its digits, point, sign and exponent letters.
bool goes_on(char c) { return is_digit(c) || std::string_view(".+-EeDd").find(c) != std::string_view::npos; }

// A room that holds no number: 0 where the layout may leave it blank, else refused.
template <class T>
TokenFault blank_room(const FieldRoom& room, T& v) {
  TokenFault f;
  if (room.may_be_blank) {
    v = T{};
    return f;
  }
  f.kind = Fault::blank_field;
  f.column = room.room_first();
  f.last_column = room.room_last();
  return f;
}

template <class T>
TokenFault room_value(std::string_view line, const FieldRoom& room, T& v) {
  const std::string s = blank_out(line);
  const std::size_t first = room.room_first();
  if (first == 0 || first > s.size()) return blank_room(room, v);
  // [b, e): the room's columns, then widened over what runs on out of it.
  std::size_t b = first - 1, e = std::min(s.size(), room.room_last());
  auto blank = [&](std::size_t i) { return s[i] == ' '; };
  if (!blank(b))
    while (b > 0 && goes_on(s[b - 1])) --b;
  if (e > 0 && !blank(e - 1)) {
    const std::size_t last = e;
    while (e < s.size() && goes_on(s[e])) ++e;
    // A word glued to a number that ends in its room is part of its token ("29abc").
    if (e == last && !room.touches)
      while (e < s.size() && !blank(e)) ++e;
  } else if (e < s.size() && (is_digit(s[e]) || s[e] == '.' || s[e] == '+' || s[e] == '-')) {
    // The layout has a blank or a word past the room, never a number: digits there after
    // a blank ("8. 5") belong to the room's number.
    while (e < s.size() && goes_on(s[e])) ++e;
  }
  const bool widened = b + 1 < first || e > room.room_last();
  const std::string_view field = std::string_view(s).substr(b, e - b);
  const std::size_t lead = field.find_first_not_of(' ');
  if (lead == std::string_view::npos) return blank_room(room, v);
  const std::size_t at = b + lead + 1;
  const std::string token = trim(line.substr(b, e - b));
  T x{};
  TokenFault f;
  if constexpr (std::is_integral_v<T>)
    f = read_field(field, x, at);
  else
    f = read_field(field, x, at, 0);
  if (!f && !widened) f = blank_inside(field, at);
  if (!f && widened) {
    f.kind = Fault::past_field;
    f.column = first;
    f.last_column = room.room_last();
  }
  if (f) {
    f.token = token;
    return f;
  }
  v = x;
  return f;
}

}  // namespace

TokenFault read_room(std::string_view line, const FieldRoom& room, float& v) { return room_value(line, room, v); }
TokenFault read_room(std::string_view line, const FieldRoom& room, int& v) { return room_value(line, room, v); }

RowRead read_fixed_row(std::string_view line, std::span<const FieldAt> layout, const std::vector<FreeItem>& items,
                       std::size_t needs, std::size_t from, FieldBlanks blanks) {
  stop_point();
  const std::string blanked = blank_out(line);
  const std::vector<std::string> fields = row_fields(blanked, layout);
  RowRead r;
  // What stands past the blank after the last field is a comment.
  if (!layout.empty()) {
    const std::size_t past = layout.back().first + layout.back().width;
    std::size_t at = 0;
    while (at < blanked.size()) {
      const std::size_t begin = blanked.find_first_not_of(' ', at);
      if (begin == std::string::npos) break;
      at = std::min(blanked.find(' ', begin), blanked.size());
      if (begin >= past) {
        r.more_numbers = begins_with_value(std::string_view(blanked).substr(begin));
        break;
      }
    }
  }
  const std::size_t n = std::min(items.size(), fields.size());
  needs = std::min(needs, n);
  // A comma shifts the numbers after it ("1,5" for a type): it is refused wherever it stands.
  for (std::size_t k = 0; k < n; ++k)
    if (fields[k].find(',') != std::string::npos) {
      float ignored = 0.0f;
      r.fault = read_field(fields[k], ignored, layout[k].first);
      return r;
    }
  std::vector<Value> values(n);
  TokenFault unfinite;
  std::size_t found = 0;
  bool lost = false;
  for (std::size_t k = 0; k < n; ++k) {
    const bool blank = trim(fields[k]).empty();
    if (k < needs) {
      found += blank ? 0 : 1;
      lost = lost || (blank && k >= from);
    }
    if (blank) continue;
    TokenFault f = field_into(fields[k], items[k], values[k], layout[k]);
    if (!f && blanks == FieldBlanks::refused && (f = blank_inside(fields[k], layout[k].first))) values[k].set = false;
    // A value that is no finite number yields to a token that does not read at all.
    if (f.kind == Fault::not_finite) {
      if (!unfinite) unfinite = std::move(f);
    } else if (f) {
      r.fault = std::move(f);
      return r;
    }
  }
  if (lost) {
    r.fault = short_row(found, needs);
    return r;
  }
  if (unfinite) {
    r.fault = std::move(unfinite);
    return r;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!values[k].set) values[k] = Value{0.0f, 0.0, 0, {}, false, true};
    store_value(values[k], items[k]);
  }
  r.present = n;
  return r;
}

std::string more_items_warning(std::string_view file, int line) {
  return "WARNING: more items than read in line: " + std::to_string(line) + " of " + std::string(file);
}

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

bool blank_line(std::string_view l) {
  for (std::size_t i = 0; i < l.size(); ++i) {
    const auto c = static_cast<unsigned char>(l[i]);
    if (c == ' ' || is_control(c) || (c == 0xA0 && (i == 0 || static_cast<unsigned char>(l[i - 1]) < 0x80))) continue;
    if (c == 0xC2 && i + 1 < l.size() && static_cast<unsigned char>(l[i + 1]) == 0xA0) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

namespace {

RecordStatus record_status(const RowRead& r) {
  if (r.ok()) return RecordStatus::ok;
  return r.fault.kind == Fault::short_row ? RecordStatus::short_record : RecordStatus::error;
}

}  // namespace

FreeRecords::FreeRecords(std::string text, int first_line) : text_(std::move(text)), first_line_(first_line) {
  for (const std::string_view l : text_lines(text_))
    lines_.emplace_back(static_cast<std::size_t>(l.data() - text_.data()), l.size());
}

RecordStatus FreeRecords::read(const std::vector<FreeItem>& items, std::size_t needs, std::size_t holds) {
  while (next_ < lines_.size() && blank_line(line_at(next_))) ++next_;
  last_ = RowRead{};
  fault_.clear();
  if (next_ == lines_.size()) return RecordStatus::end;
  first_ = next_;
  last_ = read_row(line_at(next_++), items, needs, holds);
  fault_ = last_.fault.text();
  return record_status(last_);
}

FreeReads::FreeReads(std::string_view text, int first_line) : first_line_(first_line) {
  for (const std::string_view l : text_lines(text)) lines_.emplace_back(l);
}

bool FreeReads::start_read() {
  last_ = RowRead{};
  fault_.clear();
  while (next_ < lines_.size() && blank_line(lines_[next_])) ++next_;
  if (next_ == lines_.size()) return false;
  first_ = next_;
  return true;
}

FreeStatus FreeReads::read(const std::vector<FreeItem>& items) {
  if (!start_read()) return FreeStatus::end_of_file;
  std::string rec = lines_[next_++];
  std::vector<Value> values;
  for (;;) {
    std::size_t positions = 0;
    last_ = scan_row(rec, items, items.size(), items.size(), values, positions);
    // The line ran out before the items: the read goes on over the next line.
    if (last_.fault.kind == Fault::short_row && !last_.ended && positions < items.size()) {
      while (next_ < lines_.size() && blank_line(lines_[next_])) ++next_;
      if (next_ == lines_.size()) return FreeStatus::end_of_file;
      rec += ' ';
      rec += lines_[next_++];
      continue;
    }
    // A slash or an empty place leaves the items after it as they were.
    if (last_.fault.kind == Fault::short_row) last_.fault = TokenFault{};
    fault_ = last_.fault.text();
    if (!last_.ok()) return FreeStatus::error;
    store_values(values, items);
    return FreeStatus::ok;
  }
}

FreeStatus FreeReads::read_row(const std::vector<FreeItem>& items, std::size_t least, std::size_t holds) {
  if (!start_read()) return FreeStatus::end_of_file;
  last_ = common::read_row(lines_[next_++], items, least, std::max(holds, items.size()));
  fault_ = last_.fault.text();
  return last_.ok() ? FreeStatus::ok : FreeStatus::error;
}

bool FreeReads::at_end() const {
  for (std::size_t k = next_; k < lines_.size(); ++k)
    if (!blank_line(lines_[k])) return false;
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

/*
 * Writes a dialogue's lines and prompts to one stream, reads its answers from another, and words
 * the refusal of an answer. Both readers flush the output before they wait, count every line they
 * take, and throw InputEnded when none is left, which also ends the retry loop of the free-format
 * read.
 */
#include "common/console.h"

#include <type_traits>
#include <variant>
#include <vector>

#include "common/text.h"

namespace common {

void Console::line(std::string_view text) { out_ << ' ' << text << '\n'; }

void Console::prompt(std::string_view text) {
  out_ << text;
  out_.flush();
}

void Console::raw_line(std::string_view text) { out_ << text << '\n'; }

std::string Console::read(std::size_t n) {
  out_.flush();
  std::string s;
  if (!std::getline(in_, s)) throw InputEnded{};
  ++answers_;
  if (!s.empty() && s.back() == '\r') s.pop_back();
  s.resize(n, ' ');
  return s;
}

FreeStatus Console::read_free(const std::vector<FreeItem>& items) {
  out_.flush();
  using Value = std::variant<int, long long, float, double, std::string, bool>;
  std::vector<Value> before;
  // Copies go in item order, so before[i] holds the type items[i] points at; the std::get of the
  // restore below relies on that.
  for (const auto& item : items) std::visit([&](auto* p) { before.emplace_back(*p); }, item);
  for (;;) {
    // The answer lines of one read, taken until the items are read; kept so that a
    // refusal can show the answer.
    std::string record;
    FreeTrace trace;
    FreeStatus st = FreeStatus::end_of_file;
    last_answer_.clear();
    do {
      std::string l;
      if (!std::getline(in_, l)) throw InputEnded{};
      ++answers_;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      // Goes to the loop's test with st still end_of_file, so another line is read; the blank one
      // counts in answers_ only.
      if (l.find_first_not_of(" \t") == std::string::npos) continue;  // nothing to read again
      if (!record.empty()) record += ' ';
      record += l;
      last_answer_ += (last_answer_.empty() ? "" : " ") + trim(l);
      // The joined record is read from its start each time: for two numbers, "1" and then "2" end
      // as "1 2".
      st = free_read(record, items, &trace);
    } while (st == FreeStatus::end_of_file);
    // Any status but ok returns at once, without the items being restored.
    const std::string pair = st == FreeStatus::ok ? decimal_comma(record, items, trace) : std::string();
    if (pair.empty()) return st;
    // "2,6" would go on as 2 (and 6 for the next item): refused, the items as they were.
    line(decimal_comma_refusal(pair));
    out_.flush();
    for (std::size_t i = 0; i < items.size(); ++i)
      std::visit([&](auto* p) { *p = std::get<std::remove_reference_t<decltype(*p)>>(before[i]); }, items[i]);
  }
}

std::string refusal(std::string_view answer, const std::vector<FreeItem>& items, bool finite) {
  bool whole = true, numbers = true;
  for (const FreeItem& it : items) {
    // One real among integers clears whole: two ints give "2 whole numbers", an int and a float "2
    // numbers".
    whole = whole && (std::holds_alternative<int*>(it) || std::holds_alternative<long long*>(it));
    numbers = numbers && !std::holds_alternative<std::string*>(it) && !std::holds_alternative<bool*>(it);
  }
  const bool one = items.size() == 1;
  std::string wanted;
  if (!numbers)
    wanted = one && std::holds_alternative<bool*>(items[0]) ? "T or F" : "a name";
  else
    wanted = (one ? std::string("a") : std::to_string(items.size())) + (finite && !whole ? " finite" : "") +
             (whole ? " whole number" : " number") + (one ? "" : "s");
  return "\"" + std::string(answer) + "\" is not " + wanted;
}

}  // namespace common

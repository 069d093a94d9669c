#include "common/console.h"

#include <variant>

#include "common/text.h"

namespace common {

void Console::line(std::string_view text) {
  out_ << ' ' << text << '\n';
}

void Console::prompt(std::string_view text) {
  out_ << text;
  out_.flush();
}

void Console::raw_line(std::string_view text) { out_ << text << '\n'; }

std::string Console::read(std::size_t n) {
  out_.flush();
  std::string s;
  if (!std::getline(in_, s)) throw InputEnded{};
  if (!s.empty() && s.back() == '\r') s.pop_back();
  s.resize(n, ' ');
  return s;
}

FreeStatus Console::read_free(const std::vector<FreeItem>& items) {
  out_.flush();
  // The lines are kept so that a refusal can show the answer: the statement is read
  // again over all of them at each further line, which gives what one read over the
  // lines in turn gives.
  std::string record;
  last_answer_.clear();
  for (;;) {
    std::string s;
    if (!std::getline(in_, s)) throw InputEnded{};
    if (!s.empty() && s.back() == '\r') s.pop_back();
    record += ' ';
    record += s;
    if (const std::string typed = trim(s); !typed.empty())
      last_answer_ += (last_answer_.empty() ? "" : " ") + typed;
    const FreeStatus st = free_read(std::string_view(record), items);
    if (st != FreeStatus::end_of_file) return st;
  }
}

std::string refusal(std::string_view answer, const std::vector<FreeItem>& items, bool finite) {
  bool whole = true, numbers = true;
  for (const FreeItem& it : items) {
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

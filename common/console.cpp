#include "common/console.h"

#include <type_traits>
#include <variant>
#include <vector>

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
  using Value = std::variant<int, long long, float, double, std::string, bool>;
  std::vector<Value> before;
  for (const auto& item : items) std::visit([&](auto* p) { before.emplace_back(*p); }, item);
  for (;;) {
    // The answer lines of one read, taken until the items are read.
    std::string record;
    FreeTrace trace;
    FreeStatus st = FreeStatus::end_of_file;
    do {
      std::string l;
      if (!std::getline(in_, l)) throw InputEnded{};
      if (l.find_first_not_of(" \t\r") == std::string::npos) continue;  // nothing to read again
      if (!record.empty()) record += ' ';
      record += l;
      st = free_read(record, items, &trace);
    } while (st == FreeStatus::end_of_file);
    const std::string pair = st == FreeStatus::ok ? decimal_comma(record, items, trace) : std::string();
    if (pair.empty()) return st;
    // "2,6" would go on as 2 (and 6 for the next item): refused, the items as they were.
    line(decimal_comma_refusal(pair));
    out_.flush();
    for (std::size_t i = 0; i < items.size(); ++i)
      std::visit([&](auto* p) { *p = std::get<std::remove_reference_t<decltype(*p)>>(before[i]); }, items[i]);
  }
}

}  // namespace common

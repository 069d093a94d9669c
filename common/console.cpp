#include "common/console.h"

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
  FreeStatus st = free_read(in_, items);
  if (st == FreeStatus::end_of_file) throw InputEnded{};
  return st;
}

}  // namespace common

#include "common/text.h"

namespace common {

std::string pad(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}

std::string rjust(std::string_view s, std::size_t n) {
  if (s.size() >= n) return std::string(s.substr(0, n));
  return std::string(n - s.size(), ' ') + std::string(s);
}

std::string rtrim(std::string_view s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

bool same_field(std::string_view a, std::string_view b) { return rtrim(a) == rtrim(b); }

std::string cut_at_blank(std::string_view s, std::size_t max) {
  std::size_t b = s.find(' ');
  std::string r(s.substr(0, b));
  if (r.size() > max) r.resize(max);
  return r;
}

int namlen(std::string_view s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? 0 : static_cast<int>(e + 1);
}

std::string column(std::string_view line, std::size_t first, std::size_t width) {
  std::string r;
  if (first >= 1 && first - 1 < line.size()) r = std::string(line.substr(first - 1, width));
  r.resize(width, ' ');
  return r;
}

void put_columns(std::string& field, std::size_t first, std::string_view text) {
  std::size_t end = first - 1 + text.size();
  if (field.size() < end) field.resize(end, ' ');
  field.replace(first - 1, text.size(), text);
}

bool has_control_character(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 32 || c == '\x7f') return true;
  return false;
}

bool last_row_cut(std::string_view text, std::size_t width) {
  if (text.empty() || text.back() == '\n') return false;
  const std::size_t start = text.rfind('\n');
  const std::size_t begin = start == std::string_view::npos ? 0 : start + 1;
  return text.size() - begin < width;
}

}  // namespace common

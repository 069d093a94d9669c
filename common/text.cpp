/*
 * Cuts, pads, trims and compares texts of fixed width and splits texts into lines. Only the space
 * character counts as a blank, so a tab or a line end is kept as text. text_lines returns views
 * into its argument, which must outlive them, while put_columns and to_line_feeds change theirs in
 * place.
 */
#include "common/text.h"

#include <algorithm>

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
  // substr throws when its start lies past the end, so a column beyond a short line comes out as
  // blanks instead.
  if (first >= 1 && first - 1 < line.size()) r = std::string(line.substr(first - 1, width));
  r.resize(width, ' ');
  return r;
}

// first must be at least 1, since first - 1 is unsigned. Text "xy" at column 4 of "ab" gives end
// 5, and the field becomes "ab xy".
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

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    // At the text's end this moves one past the size and ends the loop, so a final line end adds
    // no empty line.
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

void to_line_feeds(std::string& text) {
  if (text.find('\r') == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  text = std::move(out);
}

bool last_row_cut(std::string_view text, std::size_t width) {
  if (text.empty() || text.back() == '\n') return false;
  const std::size_t start = text.rfind('\n');
  // In "abc\nde" begin is 4, leaving 2 characters: cut for a width of 3, whole for 2.
  const std::size_t begin = start == std::string_view::npos ? 0 : start + 1;
  return text.size() - begin < width;
}

}  // namespace common

#include "rmc/input/parread.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <variant>

namespace rmc {

namespace {

bool has_real(const std::vector<common::FreeItem>& items) {
  for (const auto& it : items)
    if (std::holds_alternative<float*>(it) || std::holds_alternative<double*>(it)) return true;
  return false;
}

// "3,615" read as a list gives 3 and 615: a comma between digits, after a number written
// without a decimal point or an exponent, is taken for a decimal comma.
bool decimal_comma(const std::string& rec) {
  char quote = 0;
  for (std::size_t i = 0; i < rec.size(); ++i) {
    const char c = rec[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    if (c != ',' || i == 0 || i + 1 >= rec.size()) continue;
    if (!std::isdigit(static_cast<unsigned char>(rec[i - 1])) || !std::isdigit(static_cast<unsigned char>(rec[i + 1])))
      continue;
    std::size_t b = i;
    while (b > 0 && rec[b - 1] != ' ' && rec[b - 1] != '\t' && rec[b - 1] != ',') --b;
    if (rec.substr(b, i - b).find_first_of(".eEdD") == std::string::npos) return true;
  }
  return false;
}

}  // namespace

ParReader::ParReader(std::string routine, RunIO* io) : routine_(std::move(routine)), io_(io) {
  std::string content;
  int status = 0;
  if (!read_input("rmc.par", content, status))
    stop(common::FreeLine() << routine_ + ": open file error" << status << " rmc.par");
  missing_ = content.empty() && !input_exists("rmc.par");
  std::istringstream in(content);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines_.push_back(l);
  }
}

std::string ParReader::text(int line) {
  if (next_ >= lines_.size()) fail(line);
  return lines_[next_++];
}

std::string ParReader::statement(int line, const std::vector<common::FreeItem>& items) {
  // A line that ends before its items are read continues on the next physical line.
  std::string rec = text(line);
  for (;;) {
    const common::FreeStatus st = common::free_read(rec, items);
    if (st == common::FreeStatus::ok) break;
    if (st == common::FreeStatus::error) fail(line);
    if (next_ >= lines_.size()) fail(line);
    rec += ' ' + lines_[next_++];
  }
  // A number that is no number (nan, inf) is as unreadable here as a word.
  for (const auto& it : items) {
    if (auto f = std::get_if<float*>(&it); f && !std::isfinite(**f)) fail(line);
    if (auto d = std::get_if<double*>(&it); d && !std::isfinite(**d)) fail(line);
  }
  return rec;
}

std::string ParReader::read(int line, const std::vector<common::FreeItem>& items, std::size_t holds) {
  const std::string rec = statement(line, items);
  if (has_real(items) && decimal_comma(rec)) fail(line, "decimal comma");
  if (!io_) return rec;
  // One item beyond what the line may hold: a warning, the values stand as read.
  std::vector<std::string> beyond(std::max(holds, items.size()) - items.size() + 1, std::string(1, '\0'));
  std::vector<common::FreeItem> more = items;
  for (auto& b : beyond) more.push_back(&b);
  const common::FreeStatus st = common::free_read(rec, more);
  if (st == common::FreeStatus::error || beyond.back() != std::string(1, '\0'))
    put_both(*io_, common::FreeLine() << "WARNING: more items than read in line: " << line << " of rmc.par");
  return rec;
}

int ParReader::peek_int(int line) {
  const std::size_t at = next_;
  int n = 0;
  (void)statement(line, {&n});
  next_ = at;
  return n;
}

void ParReader::fail(int line, const std::string& reason) const {
  // A missing file reads as empty: its first line is no error of the user's file.
  if (missing_) stop(routine_ + ": no such file: rmc.par");
  common::FreeLine l;
  l << routine_ + ": input error in line: " << line;
  if (!reason.empty()) l << " " + reason;
  stop(l);
}

std::string file_name_item(const std::string& word, std::ostream& log) {
  if (word.size() <= 31) return word;
  put(log, common::FreeLine() << "WARNING: file name cut to 31 characters: " << word);
  return word.substr(0, 31);
}

}  // namespace rmc

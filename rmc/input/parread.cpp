#include "rmc/input/parread.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <variant>

#include "common/errno_words.h"
#include "common/text.h"
#include "common/textfile.h"

namespace rmc {

namespace {

// A comment, unless it is numbers alone: values beyond those the run reads.
bool numbers_only(std::string_view rest) {
  bool any = false;
  for (std::string_view item; common::next_free_item(rest, item); any = true)
    if (!common::is_number_item(item)) return false;
  return any;
}

// Why a line holds fewer items than its read takes: "only 1 of 2 numbers", or "items"
// when words are among them.
std::string short_line(std::string_view rec, const std::vector<common::FreeItem>& items) {
  const bool words = std::any_of(items.begin(), items.end(), [](const common::FreeItem& i) {
    return std::holds_alternative<std::string*>(i) || std::holds_alternative<bool*>(i);
  });
  std::size_t found = 0;
  for (std::string_view item; common::next_free_item(rec, item);) ++found;
  if (!words) return common::short_row_fault(found, items.size());
  return "only " + std::to_string(found) + " of " + std::to_string(items.size()) + " items";
}

}  // namespace

ParReader::ParReader(std::string routine, RunIO* io, ParFile file)
    : routine_(std::move(routine)), io_(io), file_(std::move(file)) {
  std::string content;
  int status = 0;
  if (!read_input(file_.name, content, status)) {
    stop(common::FreeLine() << routine_ + ": open file error" << status
                            << " (" + common::errno_words(status) + ") " + file_.name);
  }
  missing_ = content.empty() && !input_exists(file_.name);
  // Written by hand: read, and its last line doubted when it has no line end.
  if (io_ && common::ends_open(content)) put_both(*io_, common::FreeLine() << common::open_end_warning(file_.name));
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

std::string ParReader::statement(int line, const std::vector<common::FreeItem>& items, common::FreeTrace* trace) {
  common::FreeTrace own;
  if (!trace) trace = &own;
  // A numbered line is one physical line: the pre-scans count physical lines, so a line
  // completed from the next one would shift every later line for them.
  if (file_.blank_lines_pass)
    while (next_ < lines_.size() && lines_[next_].find_first_not_of(" \t") == std::string::npos) ++next_;
  const std::string rec = text(line);
  const common::FreeStatus st = common::free_read(rec, items, trace);
  if (st != common::FreeStatus::ok) {
    // "1,5E+00" read as 1 and 5E+00 may fail on the second: the comma is the fault.
    if (const std::string pair = common::decimal_comma_token(rec, *trace); !pair.empty())
      fail(line, "decimal comma: " + pair);
    if (st == common::FreeStatus::error) fail(line, common::read_fault(rec, items, *trace));
    fail(line, short_line(rec, items));
  }
  // A number that is no number (nan, inf, 1e999) is as unreadable here as a word; the
  // token is named. A decimal comma is the caller's to judge (read() looks at the line).
  if (const std::string fault = common::finite_fault(rec, items, *trace); !fault.empty()) fail(line, fault);
  // "6.0/2" read as 6.0, the read ended at its slash.
  if (const std::string fault = common::number_fault(rec, items, *trace);
      !fault.empty() && !fault.starts_with("decimal comma"))
    fail(line, fault);
  return rec;
}

std::string ParReader::read(int line, const std::vector<common::FreeItem>& items, std::size_t holds) {
  common::FreeTrace trace;
  const std::string rec = statement(line, items, &trace);
  // "3,615" on a line of one value: 3, and 615 taken for a comment.
  if (const std::string pair = common::decimal_comma_token(rec, trace); !pair.empty())
    fail(line, "decimal comma: " + pair);
  std::string_view rest = std::string_view(rec).substr(std::min(trace.end, rec.size()));
  // A value the run does not read ("4.7 13,49" outside mode d) is held to the rule all the same.
  if (const std::string fault = common::unused_items_fault(rest); !fault.empty()) fail(line, fault);
  if (!io_) return rec;
  // Past the items that the line may hold, numbers alone are values the run does not read.
  std::string_view item;
  for (std::size_t n = items.size(); n < holds; ++n)
    if (!common::next_free_item(rest, item)) break;
  if (numbers_only(rest))
    put_both(*io_, common::FreeLine() << "WARNING: more items than read in line: " << line << " of " + file_.name);
  return rec;
}

int ParReader::peek_int(int line) {
  const std::size_t at = next_;
  int n = 0;
  (void)statement(line, {&n}, nullptr);
  next_ = at;
  return n;
}

std::string ParReader::rest() const {
  std::string r;
  for (std::size_t k = next_; k < lines_.size(); ++k) r += lines_[k] + '\n';
  return r;
}

void ParReader::fail(int line, const std::string& reason) const {
  const std::string of = " of " + file_.name + (reason.empty() ? "" : ": " + reason);
  if (file_.messages == ParMessages::plain) stop(routine_ + ": input error in line: " + std::to_string(line) + of);
  // A missing file reads as empty: its first line is no error of the user's file.
  if (missing_) stop(routine_ + ": no such file: " + file_.name);
  stop(common::FreeLine() << routine_ + ": input error in line: " << line << of);
}

std::string file_name_item(const ParReader& rd, int line, const std::string& word, RunIO* warn) {
  if (common::has_control_character(word)) rd.fail(line, "control character in file name");
  const common::KeptName kept = common::keep_file_name(word, 31, rd.file(), line);
  if (!warn || kept.warning.empty()) return kept.name;
  put_both(*warn, common::FreeLine() << kept.warning);
  if (!kept.refusal.empty()) rd.fail(line, kept.refusal);
  return kept.name;
}

}  // namespace rmc

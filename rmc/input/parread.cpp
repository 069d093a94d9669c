/*
 * Holds a parameter file in memory as physical lines and hands them out in order as checked
 * values, so that each bad input ends in a stop naming its line. The constructor loads the lines;
 * text() alone takes one, and read() and skip() build on it. read() also keeps the line and its
 * items, which token(), refuse_item() and check() use afterwards: a range check therefore has to
 * come before the next read. The free functions below add rules that span several values, and end
 * through the reader's fail() too.
 */
#include "rmc/input/parread.h"

#include <algorithm>
#include <cmath>

#include "common/errno_words.h"
#include "common/text.h"
#include "common/textfile.h"

namespace rmc {

ParReader::ParReader(std::string routine, RunIO* io, ParFile file)
    : routine_(std::move(routine)), io_(io), file_(std::move(file)) {
  std::string content;
  int status = 0;
  if (!read_input(file_.name, content, status)) {
    stop(common::FreeLine() << routine_ + ": open file error" << status
                            << " (" + common::errno_words(status) + ") " + file_.name);
  }
  // A missing file does not stop the run here: the flag is only noted, and the first request for a
  // line fails with it. An existing but empty file leaves it false and gets its own message.
  missing_ = content.empty() && !input_exists(file_.name);
  // Read as bytes, its NULs would be blanks and its numbers split ("0 . 0 4").
  if (common::wide_text(content))
    stop(routine_ + ": " + file_.name + " is UTF-16 text: save it as plain text (ASCII or UTF-8)");
  // Written by hand: read, and its last line doubted when it has no line end.
  if (io_ && common::ends_open(content)) put_both(*io_, common::FreeLine() << common::open_end_warning(file_.name));
  // The lines are copied into strings of their own, since the views point into content, which ends
  // with the constructor.
  for (const std::string_view l : common::text_lines(content)) lines_.emplace_back(l);
}

std::string ParReader::text(int line) {
  // Set before the end is tested, so that a failure past the end has a number too: in a file of 3
  // lines the fourth request gives 4.
  taken_ = static_cast<int>(next_) + 1;
  if (next_ >= lines_.size())
    fail(line, missing_ ? "no such file" : lines_.empty() ? "the file is empty" : "the file ends before this line");
  return lines_[next_++];
}

void ParReader::refuse_blank_or_comment(int line, const std::string& l) const {
  if (common::blank_line(l)) fail(line, "a blank line");
  if (common::trim(l).starts_with('#')) fail(line, "a comment line: " + common::trim(l));
}

void ParReader::skip(int line) {
  if (file_.blank_lines_pass)
    while (next_ < lines_.size() && common::blank_line(lines_[next_])) ++next_;
  refuse_blank_or_comment(line, text(line));
}

// With zeros = 2, "0 0 0 note" passes silently, while "0 0 2 note" is read as count 0 and warned
// of at k = 2. One warning is enough, so the loop ends there.
int ParReader::count_and_zeros(int line, std::size_t zeros) {
  int count = 0;
  const std::string rec = read(line, {&count}, 1 + zeros);
  // The numbers after the count, up to the first word (a comment): each of the first
  // `zeros` may be a 0; read() has warned already of one beyond them.
  std::vector<double> v(1 + zeros, 0.0);
  std::vector<common::FreeItem> items;
  for (double& x : v) items.push_back(&x);
  for (std::size_t k = 1; k < items.size(); ++k) {
    const std::string t = common::row_token(rec, items, k);
    if (t.empty() || !common::begins_with_number(t)) break;
    int x = 1;
    if (!common::read_row(t, {&x}, 1, 1).ok() || x != 0) {
      warn_more_items(line);
      break;
    }
  }
  last_line_ = rec;
  last_items_ = {&count};
  return count;
}

std::string ParReader::token(std::size_t k) const { return common::row_token(last_line_, last_items_, k); }

void ParReader::refuse_item(int line, std::size_t k, const std::string& reason) const {
  fail(line, common::out_of_range(reason, token(k)).text());
}

void ParReader::check(int line, std::size_t k, const common::InputItem& item, double v, std::string_view of,
                      common::GivenBounds given) const {
  if (const common::TokenFault f = common::check_item(item, v, token(k), of, given)) fail(line, f.text());
}

std::string ParReader::read(int line, const std::vector<common::FreeItem>& items, std::size_t holds) {
  // A numbered line is one physical line: the pre-scans count physical lines, so a line
  // completed from the next one would shift every later line for them.
  if (file_.blank_lines_pass)
    while (next_ < lines_.size() && common::blank_line(lines_[next_])) ++next_;
  const std::string rec = text(line);
  refuse_blank_or_comment(line, rec);
  // The items given are the least the line must hold; holds only raises the number of values
  // accepted without a warning, and its default 0 falls back to the item count.
  const common::RowRead r = common::read_row(rec, items, items.size(), std::max(holds, items.size()));
  last_line_ = rec;
  last_items_ = items;
  if (!r.ok()) fail(line, r.fault.text());
  if (r.more_numbers) warn_more_items(line);
  return rec;
}

// Reads the line in full, then puts next_ back. The log is detached meanwhile, or a line with
// surplus numbers would be warned of here and again at its real read. The line kept for token() is
// afterwards the peeked one.
int ParReader::peek_int(int line) {
  const std::size_t at = next_;
  RunIO* io = io_;
  io_ = nullptr;
  int n = 0;
  (void)read(line, {&n});
  io_ = io;
  next_ = at;
  return n;
}

void ParReader::warn_more_items(int line) const {
  if (io_)
    put_both(*io_, common::FreeLine() << "WARNING: more items than read in line: " << line << " of " + file_.name);
}

std::string ParReader::rest() const {
  std::string r;
  for (std::size_t k = next_; k < lines_.size(); ++k) r += lines_[k] + '\n';
  return r;
}

void ParReader::fail(int line, const std::string& reason) const {
  fail_at(file_.blank_lines_pass && taken_ > 0 ? taken_ : line, reason);
}

void ParReader::fail_at(int line, const std::string& reason) const {
  const std::string of = " of " + file_.name + (reason.empty() ? "" : ": " + reason);
  if (file_.messages == ParMessages::plain) stop(routine_ + ": input error in line: " + std::to_string(line) + of);
  // A missing file reads as empty: its first line is no error of the user's file.
  if (missing_) stop(routine_ + ": no such file: " + file_.name);
  stop(common::FreeLine() << routine_ + ": input error in line: " << line << of);
}

std::string file_name_item(const ParReader& rd, int line, const std::string& word, RunIO* warn) {
  if (common::has_control_character(word)) rd.fail(line, "control character in file name");
  const common::KeptName kept = common::keep_file_name(word, 31, rd.file(), line);
  // Without warn the cut name is returned at once and a refusal goes unexamined; with it, the
  // warning is written before the refusal stops the run.
  if (!warn || kept.warning.empty()) return kept.name;
  put_both(*warn, common::FreeLine() << kept.warning);
  if (!kept.refusal.empty()) rd.fail(line, kept.refusal);
  return kept.name;
}

void check_type_counts(const ParReader& rd, const std::string& line2, const std::vector<common::FreeItem>& items, int p,
                       int nscat, int nabs, const TypeCountItems& which) {
  const std::string phase = "of phase " + std::to_string(p + 1);
  // Item 0 is the phase count, then come two items per phase: phase p = 1 has its types at item 3
  // and its absorbers at item 4.
  const auto at = static_cast<std::size_t>(2 * p + 1);
  auto check = [&](std::size_t k, const common::InputItem& item, int v, common::GivenBounds given = {}) {
    if (const common::TokenFault f = common::check_item(item, v, common::row_token(line2, items, k), phase, given))
      rd.fail(2, f.text());
  };
  check(at, which.types, nscat);
  check(at + 1, which.absorbers, nabs, {NAN, static_cast<double>(nscat)});
}

void check_type_spectrum(const ParReader& rd, int t, int p, int k, int nabs, int v, int nspec,
                         const common::InputItem& item) {
  const auto at = static_cast<std::size_t>(t) + 1;
  const std::string type = "type " + std::to_string(t + 1);
  rd.check(3, at, item, v, "of " + type, {NAN, static_cast<double>(nspec)});
  const std::string absorbers =
      " (line 2: the first " + std::to_string(nabs) + " types of phase " + std::to_string(p + 1) + " absorb)";
  if (v == 0 && k < nabs) rd.refuse_item(3, at, type + " is an absorber" + absorbers + ", with no spectrum");
  if (v != 0 && k >= nabs) rd.refuse_item(3, at, type + " is no absorber" + absorbers + ", its spectrum is 0, not");
}

void check_type_sum(const ParReader& rd, int line, int ntyp, long long sum) {
  // The token shown is item 0, so ntyp has to be the first value of the line read last.
  if (ntyp != sum)
    rd.refuse_item(line, 0, "inconsistent ntyp and nscat: line 2's type counts sum to " + std::to_string(sum));
}

void check_fraction_sum(const ParReader& rd, int line, const common::InputItem& item, const float* v, int n) {
  float sum = 0.0f;
  std::string values;
  for (int k = 0; k < n; ++k) {
    sum += v[k];
    values += (k ? " " : "") + rd.token(static_cast<std::size_t>(k));
  }
  // The values as written stand in for a single token, so the message shows the whole set behind
  // the sum, such as "0 0".
  if (const common::TokenFault f = common::check_item(item, sum, values)) rd.fail(line, f.text());
}

void check_data_columns(const ParReader& rd, int line, int nh, int cx, int cy, int ce, const DataLineItems& which) {
  rd.check(line, 0, which.header, nh);
  rd.check(line, 1, which.x, cx);
  rd.check(line, 2, which.y, cy);
  rd.check(line, 3, which.error, ce);
}

}  // namespace rmc

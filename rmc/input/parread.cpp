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
  missing_ = content.empty() && !input_exists(file_.name);
  // Written by hand: read, and its last line doubted when it has no line end.
  if (io_ && common::ends_open(content)) put_both(*io_, common::FreeLine() << common::open_end_warning(file_.name));
  for (const std::string_view l : common::text_lines(content)) lines_.emplace_back(l);
}

std::string ParReader::text(int line) {
  if (next_ >= lines_.size()) fail(line);
  return lines_[next_++];
}

std::string ParReader::read(int line, const std::vector<common::FreeItem>& items, std::size_t holds) {
  // A numbered line is one physical line: the pre-scans count physical lines, so a line
  // completed from the next one would shift every later line for them.
  if (file_.blank_lines_pass)
    while (next_ < lines_.size() && common::blank_line(lines_[next_])) ++next_;
  const std::string rec = text(line);
  const common::RowRead r = common::read_row(rec, items, items.size(), std::max(holds, items.size()));
  if (!r.ok()) fail(line, r.fault.text());
  if (r.more_numbers) warn_more_items(line);
  return rec;
}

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

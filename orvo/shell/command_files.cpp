/*
 * Tracks the files a running command writes and whether they still wait for their names.
 * CommandFiles installs itself in the context, written() sorts names by the flag HeldSave sets,
 * and commit() or give_back() settles them. Objects must go in reverse order of creation, since
 * each restores the value it found.
 */
#include "orvo/shell/command_files.h"

#include <algorithm>
#include <utility>

namespace orvo {

namespace {

void add(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void add_all(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const auto& n : more) add(names, n);
}

std::string listed(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

}  // namespace

CommandFiles::CommandFiles(Context& ctx, std::string name) : ctx_(ctx), outer_(ctx.files), name_(std::move(name)) {
  ctx_.files = this;
}

CommandFiles::~CommandFiles() {
  ctx_.files = outer_;
  // Left by the end of the input: the outer command names these files too.
  if (!done_ && outer_) {
    add_all(outer_->dropped_, dropped_);
    // Held names reach the outer command as dropped, since a command that ends here never
    // committed its group.
    add_all(outer_->dropped_, held_);
    add_all(outer_->standing_, standing_);
  }
}

bool CommandFiles::commit() {
  done_ = true;
  std::string failed;
  if (const int rc = group_.commit(failed); rc != 0) {
    ctx_.con.line(common::output_error_message(name_, failed, rc));
    // After a failed commit the held names count as dropped, and done_ is cleared so that the
    // destructor still passes them to an outer command.
    add_all(dropped_, held_);
    held_.clear();
    done_ = false;
    return false;
  }
  if (outer_) {
    add_all(outer_->standing_, standing_);
    add_all(outer_->standing_, held_);
  }
  return true;
}

void CommandFiles::give_back(Outcome o) {
  done_ = true;
  std::vector<std::string> gone = dropped_;
  add_all(gone, held_);
  const std::string head = "\"" + name_ + "\" " + outcome_words(o) + ": ";
  if (!gone.empty()) ctx_.con.line(head + "its saves are not written: " + listed(gone));
  if (!standing_.empty()) ctx_.con.line(head + "the files it wrote stand: " + listed(standing_));
}

void CommandFiles::written(const std::string& name) { add(holding_ ? held_ : standing_, name); }

HeldSave::HeldSave(Context& ctx) : files_(ctx.files) {
  if (!files_ || files_->at_once_) return;
  was_holding_ = files_->holding_;
  files_->holding_ = true;
  use_.emplace(files_->group_);
}

HeldSave::~HeldSave() {
  if (use_) files_->holding_ = was_holding_;
}

SavesAtOnce::SavesAtOnce(Context& ctx) : files_(ctx.files) {
  // Keeping the old flag lets a nested object put back true, so only the outermost one clears it.
  if (files_) was_ = std::exchange(files_->at_once_, true);
}

SavesAtOnce::~SavesAtOnce() {
  if (files_) files_->at_once_ = was_;
}

}  // namespace orvo

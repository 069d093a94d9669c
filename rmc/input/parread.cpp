#include "rmc/input/parread.h"

#include <cmath>
#include <variant>

namespace rmc {

ParReader::ParReader(std::string routine) : routine_(std::move(routine)) {
  std::string content;
  int status = 0;
  if (!read_input("rmc.par", content, status)) stop(common::FreeLine() << routine_ + ": open file error" << status);
  in_.str(content);
}

std::string ParReader::text(int line) {
  std::string s;
  if (!std::getline(in_, s)) fail(line);
  return s;
}

void ParReader::read(int line, const std::vector<common::FreeItem>& items) {
  if (common::free_read(in_, items) != common::FreeStatus::ok) fail(line);
  // A number that is no number (nan, inf) is as unreadable here as a word.
  for (const auto& it : items) {
    if (auto f = std::get_if<float*>(&it); f && !std::isfinite(**f)) fail(line);
    if (auto d = std::get_if<double*>(&it); d && !std::isfinite(**d)) fail(line);
  }
}

int ParReader::peek_int(int line) {
  in_.clear();
  auto pos = in_.tellg();
  int n = 0;
  bool ok = common::free_read_items(in_, n) == common::FreeStatus::ok;
  in_.clear();
  in_.seekg(pos);
  if (!ok) fail(line);
  return n;
}

void ParReader::rewind() {
  in_.clear();
  in_.seekg(0);
}

void ParReader::fail(int line) const { stop(common::FreeLine() << routine_ + ": input error in line: " << line); }

std::string file_name_item(const std::string& word, std::ostream& log) {
  if (word.size() <= 31) return word;
  put(log, common::FreeLine() << "WARNING: file name cut to 31 characters: " << word);
  return word.substr(0, 31);
}

}  // namespace rmc

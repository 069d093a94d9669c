#include "common/textfile.h"

#include <cerrno>

namespace common {

TextFile::~TextFile() {
  if (f_) std::fclose(f_);
}

int TextFile::open(const std::string& name, const std::string& status) {
  if (f_) {
    std::fclose(f_);
    f_ = nullptr;
  }
  out_.reset();
  if (status != "old") {
    out_ = std::make_unique<OutputFile>(name);
    if (const int rc = out_->open(status == "new"); rc != 0) {
      out_.reset();
      return rc;
    }
    return 0;
  }
  errno = 0;
  f_ = std::fopen(name.c_str(), "r");
  if (!f_) return errno ? errno : EINVAL;
  return 0;
}

int TextFile::close() {
  if (out_) {
    const int rc = out_->commit();
    out_.reset();
    return rc;
  }
  if (!f_) return EBADF;
  const bool bad = std::ferror(f_);
  errno = 0;
  const int rc = std::fclose(f_);
  f_ = nullptr;
  if (rc != 0) return errno ? errno : EIO;
  return bad ? EIO : 0;
}

bool TextFile::read_line(std::string& line) {
  line.clear();
  ended_ = false;
  if (!f_) return false;
  int c;
  bool any = false;
  while ((c = std::fgetc(f_)) != EOF) {
    any = true;
    if (c == '\n') {
      ended_ = true;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

std::string TextFile::read_rest() {
  std::string text, line;
  while (read_line(line)) {
    text += line;
    text += '\n';
  }
  return text;
}

bool TextFile::write_line(std::string_view line) { return out_ && out_->line(line); }

void TextFile::rewind() {
  if (f_) std::rewind(f_);
}

}  // namespace common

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
  const char* mode = status == "old" ? "r" : status == "new" ? "wx" : "w";
  errno = 0;
  f_ = std::fopen(name.c_str(), mode);
  if (!f_) return errno ? errno : EINVAL;
  failed_ = false;
  return 0;
}

int TextFile::close() {
  if (!f_) return EBADF;
  bool bad = failed_ || std::ferror(f_);
  errno = 0;
  int rc = std::fclose(f_);
  f_ = nullptr;
  if (rc != 0) return errno ? errno : EIO;
  return bad ? EIO : 0;
}

bool TextFile::read_line(std::string& line) {
  line.clear();
  if (!f_) return false;
  int c;
  bool any = false;
  while ((c = std::fgetc(f_)) != EOF) {
    any = true;
    if (c == '\n') break;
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

bool TextFile::write_line(std::string_view line) {
  if (!f_) return false;
  if (std::fwrite(line.data(), 1, line.size(), f_) != line.size() || std::fputc('\n', f_) == EOF) {
    failed_ = true;
    return false;
  }
  return true;
}

void TextFile::rewind() {
  if (f_) std::rewind(f_);
}

}  // namespace common

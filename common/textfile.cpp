/*
 * Reads text files line by line or whole, and passes written lines to an OutputFile that close()
 * commits. Both ways of reading open through open_to_read, which steps over a byte-order mark
 * where asked and tells whether later reads may block; those then run under an InputWait, so that
 * a stop request can end them. Lines holding a NUL are reported through the innermost
 * ReadWarnings, if there is one.
 */
#include "common/textfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "common/signals.h"
#include "common/text.h"

namespace common {

struct ReadWarnings::State {
  std::function<void(const std::string&)> say;
  std::set<std::pair<std::string, int>> told;
};

namespace {

ReadWarnings::State* g_warnings = nullptr;

// A file read twice (a pre-scan, then the reader) is told of once.
void tell_nul(std::string_view name, int line) {
  // The pair enters told only when there is someone to tell; a second entry of the same name and
  // line fails, which keeps it quiet.
  if (!g_warnings || !g_warnings->say || !g_warnings->told.emplace(std::string(name), line).second) return;
  g_warnings->say(nul_warning(name, line));
}

// The lines of a text read whole that hold a NUL.
void tell_nul_lines(std::string_view name, std::string_view text) {
  // Two-byte text can hold NULs in every line, so it is left out instead of being told of line by
  // line.
  if (text.find('\0') == std::string_view::npos || wide_text(text)) return;
  int n = 0;
  for (std::string_view l : text_lines(text))
    if (++n, l.find('\0') != std::string_view::npos) tell_nul(name, n);
}

// Editors on other systems put the UTF-8 byte-order mark before the first line.
void skip_byte_order_mark(std::FILE* f) {
  unsigned char b[3];
  const std::size_t n = std::fread(b, 1, 3, f);
  if (n == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return;
  std::rewind(f);
}

// Open for reading; a directory opens as a stream on this system but holds no text. waits:
// whether a read may wait without end (no file: a FIFO, a device); skip_mark: a file's
// byte-order mark is stepped over.
int open_to_read(const std::string& name, std::FILE*& f, bool& waits, bool skip_mark = true) {
  {
    // A FIFO's open waits for a writer.
    const InputWait wait;
    for (;;) {
      // Asked before each try: a stop that ended the open throws here, while EINTR from another
      // signal leads to a new try.
      InputWait::check();
      errno = 0;
      f = std::fopen(name.c_str(), "r");
      if (f) break;
      if (errno != EINTR) return errno ? errno : EINVAL;
    }
  }
  struct stat st;
  const bool known = fstat(fileno(f), &st) == 0;
  waits = !known || !S_ISREG(st.st_mode);
  if (known && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    f = nullptr;
    return EISDIR;
  }
  // Only a file can be read again from its start.
  if (skip_mark && known && S_ISREG(st.st_mode)) skip_byte_order_mark(f);
  return 0;
}

// A read ended by a stop request fails with EINTR: the run stops, else it goes on.
bool interrupted(std::FILE* f) {
  if (!std::ferror(f) || errno != EINTR) return false;
  // Without this the error mark would stay and make a later good read count as failed.
  std::clearerr(f);
  InputWait::check();
  return true;
}

}  // namespace

TextFile::~TextFile() {
  if (f_) std::fclose(f_);
}

int TextFile::open(const std::string& name, const std::string& status, const FileId* asked, Links links) {
  if (f_) {
    std::fclose(f_);
    f_ = nullptr;
  }
  out_.reset();
  open_end_ = false;
  wide_ = false;
  lines_ = 0;
  name_.clear();
  in_the_way_.clear();
  if (status != "old") {
    out_ = std::make_unique<OutputFile>(name, std::string(), links);
    if (const int rc = asked ? out_->open(*asked) : out_->open(status == "new"); rc != 0) {
      in_the_way_ = out_->in_the_way();
      out_.reset();
      return rc;
    }
    return 0;
  }
  name_ = name;
  return open_to_read(name, f_, waits_);
}

int TextFile::close() {
  if (out_) {
    const int rc = out_->commit();
    in_the_way_ = out_->in_the_way();
    out_.reset();
    return rc;
  }
  if (!f_) return EBADF;
  // Asked before fclose, after which the stream may not be used; an earlier read error would
  // otherwise be lost.
  const bool bad = std::ferror(f_);
  errno = 0;
  const int rc = std::fclose(f_);
  f_ = nullptr;
  if (rc != 0) return errno ? errno : EIO;
  return bad ? EIO : 0;
}

bool TextFile::read_line(std::string& line) {
  stop_point();
  line.clear();
  ended_ = false;
  if (!f_) return false;
  int c;
  bool any = false, nul = false;
  std::optional<InputWait> wait;
  if (waits_) wait.emplace();
  // The end of the input and a failed read both give EOF. Only when interrupted() returns true
  // does the loop go on, and the continue then skips the EOF itself.
  while ((c = std::fgetc(f_)) != EOF || interrupted(f_)) {
    if (c == EOF) continue;
    any = true;
    if (c == '\n') {
      ended_ = true;
      break;
    }
    // A carriage return ends a line too, with the line feed after it when there is one.
    if (c == '\r') {
      ended_ = true;
      // Looks one character ahead: a line feed belongs to this line end, anything else goes back
      // as the start of the next line.
      if ((c = std::fgetc(f_)) != '\n' && c != EOF) std::ungetc(c, f_);
      break;
    }
    nul = nul || c == 0;
    line.push_back(static_cast<char>(c));
  }
  // The line is still returned, and the flag stays set until the next open or rewind.
  if (any && !ended_) open_end_ = true;
  if (any) ++lines_;
  if (lines_ == 1 && any) wide_ = wide_text(line);
  if (nul && !wide_) tell_nul(name_, lines_);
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
  if (!f_) return;
  open_end_ = false;
  lines_ = 0;
  std::rewind(f_);
  struct stat st;
  if (fstat(fileno(f_), &st) == 0 && S_ISREG(st.st_mode)) skip_byte_order_mark(f_);
}

bool ends_open(std::string_view text) { return !text.empty() && text.back() != '\n' && text.back() != '\r'; }

std::string open_end_warning(std::string_view name) {
  return "WARNING: " + std::string(name) +
         ": the last line has no line end: if the file was cut, its last row is wrong";
}

bool wide_text(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
  const std::string_view head = text.substr(0, 256);
  // A quarter of the first 256 bytes is enough: 61 00 62 00 has two NULs in four bytes, and 4 * 2
  // >= 4. A single NUL in a line of 80 is not, as 4 < 80.
  return head.size() >= 2 && 4 * std::count(head.begin(), head.end(), '\0') >= static_cast<long>(head.size());
}

// before_ takes the outer state before the body replaces it, so scopes nest and must end in
// reverse order.
ReadWarnings::ReadWarnings(std::function<void(const std::string&)> say)
    : state_(std::make_unique<State>(State{std::move(say), {}})), before_(g_warnings) {
  g_warnings = state_.get();
}

// Speaks through the outer scope's function but starts with an empty told set, so a line told of
// there can be told of again.
ReadWarnings::ReadWarnings() : ReadWarnings(g_warnings ? g_warnings->say : nullptr) {}

ReadWarnings::~ReadWarnings() { g_warnings = before_; }

std::string nul_warning(std::string_view name, int line) {
  return "WARNING: " + std::string(name) + ", line " + std::to_string(line) +
         ": a NUL in the line, read as a blank: if it stands for a line end, two lines are read as one";
}

int read_text_file(const std::string& name, std::string& content) {
  const int rc = read_file_bytes(name, content);
  if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
  to_line_feeds(content);
  return rc;
}

int read_file_bytes(const std::string& name, std::string& content) {
  content.clear();
  std::FILE* f = nullptr;
  bool waits = false;
  if (int rc = open_to_read(name, f, waits, false)) return rc;
  // Closes the stream on every way out, also when stop_point() or interrupted() throws.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closed(f, std::fclose);
  std::optional<InputWait> wait;
  if (waits) wait.emplace();
  char buf[65536];
  for (;;) {
    stop_point();
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    content.append(buf, n);
    // The bytes got before the interruption are already appended, so the next read goes on after
    // them.
    if (n < sizeof buf && interrupted(f)) continue;
    if (n == 0) break;
  }
  if (std::ferror(f)) return errno ? errno : EIO;
  tell_nul_lines(name, content);
  return 0;
}

KeptName keep_file_name(const std::string& name, std::size_t width, std::string_view file, int line) {
  if (name.size() <= width) return {name, {}, {}};
  // With a width of 8, "longname.dat" is kept as "longname". The cut itself gives only a warning;
  // the refusal is filled when something exists under the cut name.
  KeptName k{name.substr(0, width), {}, {}};
  const std::string chars = std::to_string(width) + " characters";
  k.warning =
      "WARNING: " + std::string(file) + ", line " + std::to_string(line) + ": file name cut to " + chars + ": " + name;
  struct stat st;
  if (::stat(k.name.c_str(), &st) == 0)
    k.refusal = "file name longer than " + chars + ": " + k.name + " would be read in its place";
  return k;
}

}  // namespace common

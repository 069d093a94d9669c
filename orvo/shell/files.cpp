#include "orvo/shell/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <vector>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/shell/command_files.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"

namespace orvo {

using common::same_field;

std::string file_name(std::string_view field) {
  const std::size_t first = field.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : common::cut_at_blank(field.substr(first));
}

std::string name_field(std::string_view name) {
  std::string s(name);
  if (s.size() < STEM_LEN) s.resize(STEM_LEN, ' ');
  return s;
}

bool fits_written(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? name.size() : name.size() - slash - 1;
  return base <= MAX_WRITTEN_NAME;
}

std::string naming(std::string_view message, std::string_view name) {
  std::string m(message);
  if (m.empty() || m.back() != ' ') m += ' ';
  return m + common::trim(name);
}

bool file_exists(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

bool no_file_at(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int open_input(TextFile& f, const std::string& name) { return no_file_at(name) ? ENXIO : f.open(name, "old"); }

std::string own_file(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0) return name;
  std::vector<char> exe(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) return name;
  const std::string self(exe.data(), static_cast<std::size_t>(n));
  const std::size_t bin = self.rfind('/');
  if (bin == std::string::npos) return name;
  const std::size_t top = self.rfind('/', bin == 0 ? 0 : bin - 1);
  if (top == std::string::npos) return name;
  const std::string installed = self.substr(0, top) + "/share/orvo/" + name;
  return ::stat(installed.c_str(), &st) == 0 ? installed : name;
}

int fildia(Context& ctx, std::string& name, char mode, bool* typed_here) {
  auto& con = ctx.con;
  bool ask = mode != 'w';
  if (typed_here) *typed_here = false;
  for (;;) {
    if (ask) {
      con.line("filename (at most 252 characters): ");
      // A name is taken whole or asked again: a part of it may name another file.
      const std::string typed = common::trim(con.read(STEM_LEN));
      if (typed.empty()) {
        con.line("FILDIA ERROR: no file name given");
        continue;
      }
      if (typed.find(' ') != std::string::npos) {
        con.line("FILDIA ERROR: a file name cannot hold a blank: " + typed);
        continue;
      }
      if (typed.size() > MAX_NAME_LEN) {
        con.line("FILDIA ERROR: a file name has at most 252 characters");
        continue;
      }
      name = typed;
      if (typed_here) *typed_here = true;
    }
    name = name_field(file_name(name));
    con.line();
    con.line("is " + common::rtrim(name));
    con.raw_line(" the correct filname ? [y] ");
    std::string answer = con.read(STEM_LEN);
    if (dia(ctx, answer)) {
      con.line("FILDIA exit");
      return 1;
    }
    if (!same_field(answer, "n")) return 0;
    ask = true;
  }
}

namespace {

// The first lines of a file, at most `count`; none of anything that is not a file, which
// is never opened (a FIFO would hold the open, a device is no one's output), nor of a link.
std::vector<std::string> first_lines(const std::string& name, std::size_t count) {
  std::vector<std::string> lines;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return lines;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string text;
    char buf[8192];
    // A line of a data file is at most a few hundred characters: the head is in this.
    while (text.size() < 64 * 1024) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t at = 0;
    while (lines.size() < count && at < text.size()) {
      std::size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  ::close(fd);
  return lines;
}

// timdat's stamp at position at of a line: "hh:mm:ss mm/dd/yy", each field two columns
// with a blank for a leading zero.
bool stamp_at(std::string_view line, std::size_t at) {
  if (line.size() < at + 17) return false;
  auto field = [&](std::size_t i) {
    const char a = line[at + i], b = line[at + i + 1];
    return (a == ' ' || (a >= '0' && a <= '9')) && b >= '0' && b <= '9';
  };
  return field(0) && line[at + 2] == ':' && field(3) && line[at + 5] == ':' && field(6) && line[at + 8] == ' ' &&
         field(9) && line[at + 11] == '/' && field(12) && line[at + 14] == '/' && field(15);
}

std::string kind_words(Output kind) {
  switch (kind) {
    case Output::data:
      return "data file";
    case Output::results:
      return "results file";
    case Output::log_book:
      return "log book";
    case Output::edge_table:
      return "edge-fit table";
    case Output::any:
      break;
  }
  return "file";
}

}  // namespace

bool own_output(const std::string& name, Output kind) {
  constexpr auto head = static_cast<std::size_t>(NHIST + 3);
  const std::vector<std::string> l = first_lines(name, head);
  if (l.empty()) return false;
  const bool stamped = l[0].compare(0, 2, "# ") == 0 && stamp_at(l[0], 2);
  switch (kind) {
    case Output::data:
      return stamped && l.size() == head && l[head - 1].compare(0, 1, "#") != 0;
    case Output::edge_table:
      return stamped && l.size() == head && l[head - 1].compare(0, 1, "#") == 0;
    case Output::results:
      return l.size() >= 5 && l[0] == std::string(93, '-') && l[4].compare(0, 8, "fit of: ") == 0;
    case Output::log_book:
      return l.size() >= 2 && stamp_at(l[0], 32) && common::rtrim(l[1]).empty();
    case Output::any:
      break;
  }
  return true;
}

bool holds_data_header(const std::string& name) {
  const std::vector<std::string> l = first_lines(name, 1);
  return !l.empty() && l[0].compare(0, 2, "# ") == 0;
}

int filinq(Context& ctx, std::string& name, char mode, bool& exists, common::FileId* asked, Output kind, bool named) {
  auto& con = ctx.con;
  for (;;) {
    std::string n = file_name(name);
    const common::FileId found = n.empty() ? common::FileId{} : common::link_id(n);
    exists = found.exists;
    if (asked) *asked = found;
    if (mode != 'd' || !exists) return 0;
    con.line("file: " + n);
    // The set would stand for the whole file: it is replaced only when the user says so,
    // and so is a file that is not orvo's own of that kind under a name orvo proposed.
    const bool in_part = read_only_in_part(ctx, n);
    std::string question = "exists already, overwrite it ? [y]";
    if (found.link)
      question = "exists already as a link, replace the link by a file ? [n]";
    else if (in_part)
      question = "exists already and only part of it was read, overwrite it ? [n]";
    else if (!named && kind != Output::any && !own_output(n, kind))
      question = "exists already and is no orvo " + kind_words(kind) + ", overwrite it ? [n]";
    const bool careful = question.ends_with("[n]");
    con.line(question);
    std::string answer = con.read(STEM_LEN);
    // An escape word is a refusal: typing "end" must never overwrite a file.
    if (dia(ctx, answer)) {
      con.line("FILINQ exit");
      return 1;
    }
    // Every answer that begins with n, in either case and after blanks, is a no.
    const std::size_t first = answer.find_first_not_of(' ');
    if (careful ? same_field(answer, "y")
                : first == std::string::npos || (answer[first] != 'n' && answer[first] != 'N'))
      return 0;
    con.line("make new file ? [y]");
    answer = con.read(STEM_LEN);
    if (same_field(answer, "n") || dia(ctx, answer)) {
      con.line("FILINQ exit");
      return 1;
    }
    if (fildia(ctx, name, 'r') != 0) {
      con.line("FILINQ exit");
      return 1;
    }
    named = true;
  }
}

int filopn(Context& ctx, TextFile& f, const std::string& name, std::string& status, const common::FileId* asked) {
  if (!status.empty()) {
    switch (status[0]) {
      case 'o':
        status = "old";
        break;
      case 'u':
        status = "unknown";
        break;
      case 'n':
        status = "new";
        break;
      default:
        break;
    }
  }
  status = common::pad(common::rtrim(status), 7);
  // The name is opened whole: one that a blank or a cut would turn into another is refused.
  const std::string whole = common::trim(name);
  const bool reading = common::same_field(status, "old");
  std::string refusal;
  if (whole.find(' ') != std::string::npos)
    refusal = "a file name cannot hold a blank: ";
  else if (reading && whole.size() > MAX_NAME_LEN)
    refusal = "a file name has at most 252 characters: ";
  else if (!reading && !fits_written(whole))
    refusal = "a file name has at most 250 characters: ";
  if (!refusal.empty()) {
    ctx.con.line("FILOPN could not open file: " + refusal + whole);
    return 1;
  }
  auto changed = [&] {
    ctx.con.line("FILOPN: " + whole + " was made or changed after the question: it is left as it is");
    return 1;
  };
  auto link_refused = [&] {
    ctx.con.line("FILOPN could not open file: " + whole + " is a link: it is left as it is");
    return 1;
  };
  // Nothing is written through a link: one the user chose to replace goes first, and the
  // file is made new in its place.
  const common::FileId none;
  const common::FileId* expected = asked;
  if (!reading) {
    const common::FileId now = common::link_id(whole);
    if (now.link && !(asked && *asked == now)) {
      return asked ? changed() : link_refused();
    }
    if (now.link) {
      if (::unlink(whole.c_str()) != 0 && errno != ENOENT) {
        const int e = errno;
        ctx.con.free_line(common::FreeLine()
                          << "FILOPN could not open file: " << e << " (" + common::errno_words(e) + ") " + whole);
        return 1;
      }
      expected = &none;
    }
  }
  int err = reading && no_file_at(whole)
                ? ENXIO
                : f.open(whole, common::rtrim(status), reading ? nullptr : expected, common::Links::refuse);
  // A temporary left at the name (a killed orvo's, or another's) is named, not taken for
  // the file changed: every later save of the name would fail so.
  if (err == EEXIST && !reading && !f.in_the_way().empty()) {
    ctx.con.line(common::in_the_way_message("FILOPN", f.in_the_way(), whole));
    return 1;
  }
  if ((err == EEXIST || err == ELOOP) && asked && !reading) return changed();
  if (err == ELOOP && !reading) return link_refused();
  if (err) {
    ctx.con.free_line(common::FreeLine() << "FILOPN could not open file: " << err
                                         << " (" + common::errno_words(err) + ") " + file_name(name));
    return 1;
  }
  return 0;
}

int filcls(Context& ctx, TextFile& f, std::string& status) {
  if (!status.empty() && status[0] == 'k') status = common::pad("keep", 7);
  const std::string written = f.written_name();
  int err = f.close();
  // Only a write that replaces what it found, or makes a new file, fails so at its close.
  if (err == EEXIST && !written.empty() && !f.in_the_way().empty()) {
    ctx.con.line(common::in_the_way_message("FILCLS error", f.in_the_way(), written, true));
    return 1;
  }
  if (err == EEXIST && !written.empty()) {
    ctx.con.line("FILCLS error: " + written + " was made or changed meanwhile: it is left as it is");
    return 1;
  }
  if (err) {
    ctx.con.free_line(common::FreeLine() << "FILCLS error: could not close file: " << err
                                         << " (" + common::errno_words(err) + ")");
    return 1;
  }
  if (!written.empty() && ctx.files) ctx.files->written(written);
  return 0;
}

DataName split_data_name(const std::string& name) {
  const std::string n = file_name(name);
  const std::string type = n.size() > 3 ? n.substr(n.size() - 3) : n;
  if (n.size() >= 4 && n[n.size() - 4] == '.') return {n.substr(0, n.size() - 4), type};
  return {n, type};
}

void read_taken(Context& ctx, const std::string& name, bool whole) {
  const common::FileId id = common::file_id(file_name(name));
  if (!id.exists) return;
  auto& marks = ctx.read_in_part;
  // A file read again is what that read made of it.
  std::erase_if(marks, [&](const common::FileId& m) { return m.dev == id.dev && m.ino == id.ino; });
  if (!whole) marks.push_back(id);
}

bool read_only_in_part(const Context& ctx, const std::string& name) {
  const common::FileId id = common::file_id(file_name(name));
  if (!id.exists) return false;
  for (const common::FileId& m : ctx.read_in_part)
    if (m == id) return true;
  return false;
}

std::string current_directory() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return {};
  return buf;
}

bool change_directory(const std::string& dir) { return !dir.empty() && ::chdir(dir.c_str()) == 0; }

void gtpath(Context& ctx) {
  ctx.paths.data_directory = current_directory();
  ctx.con.line("current directory: " + ctx.paths.data_directory);
  ctx.con.line();
}

Outcome stpath(Context& ctx) {
  auto& con = ctx.con;
  con.line("new directory (for data analysis): ");
  con.line();
  std::string answer = common::rtrim(con.read(STEM_LEN));
  // An escape word leaves: it names no directory to go to.
  if (dia(ctx, answer)) {
    con.line("STPATH: exit");
    return Outcome::left;
  }
  // The typed name goes to chdir as it stands, never through a shell.
  if (change_directory(answer)) {
    // Kept absolute, so that a return from the home directory finds it again.
    ctx.paths.data_directory = current_directory();
    con.line();
    con.line("changed to new directory: " + ctx.paths.data_directory);
    con.line();
  } else {
    con.line("directory not changed");
    con.line();
  }
  return Outcome::taken;
}

void timdat(Context& ctx, std::string& time, std::string& date) { kernels::timdat(ctx.clock(), time, date); }

HomeVisit::HomeVisit(Context& ctx) : ctx_(ctx) { change_directory(ctx.paths.home_directory); }

HomeVisit::~HomeVisit() { change_directory(ctx_.paths.data_directory); }

}  // namespace orvo

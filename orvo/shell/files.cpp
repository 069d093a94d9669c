#include "orvo/shell/files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"

namespace orvo {

using common::same_field;

std::string file_name(std::string_view field) {
  const std::size_t first = field.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : common::cut_at_blank(field.substr(first));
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

int fildia(Context& ctx, std::string& name, char mode) {
  auto& con = ctx.con;
  bool ask = mode != 'w';
  for (;;) {
    if (ask) {
      con.line("filename (at most 252 characters): ");
      // A name is taken whole or asked again: a part of it may name another file.
      const std::string typed = common::trim(con.read(STEM_LEN));
      if (typed.find(' ') != std::string::npos) {
        con.line("FILDIA ERROR: a file name cannot hold a blank: " + typed);
        continue;
      }
      if (typed.size() > MAX_NAME_LEN) {
        con.line("FILDIA ERROR: a file name has at most 252 characters");
        continue;
      }
      name = typed;
    }
    name = common::pad(file_name(name), STEM_LEN);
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

int filinq(Context& ctx, std::string& name, char mode, bool& exists, common::FileId* asked) {
  auto& con = ctx.con;
  for (;;) {
    std::string n = file_name(name);
    const common::FileId found = n.empty() ? common::FileId{} : common::file_id(n);
    exists = found.exists;
    if (asked) *asked = found;
    if (mode != 'd' || !exists) return 0;
    con.line("file: " + n);
    // The set would stand for the whole file: it is replaced only when the user says so.
    const bool in_part = read_only_in_part(ctx, n);
    con.line(in_part ? "exists already and only part of it was read, overwrite it ? [n]"
                     : "exists already, overwrite it ? [y]");
    std::string answer = con.read(STEM_LEN);
    // An escape word is a refusal: typing "end" must never overwrite a file.
    if (dia(ctx, answer)) {
      con.line("FILINQ exit");
      return 1;
    }
    // Every answer that begins with n, in either case and after blanks, is a no.
    const std::size_t first = answer.find_first_not_of(' ');
    if (in_part ? same_field(answer, "y")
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
  int err = f.open(whole, common::rtrim(status), reading ? nullptr : asked);
  if (err == EEXIST && asked && !reading) {
    ctx.con.line("FILOPN: " + whole + " was made or changed after the question: it is left as it is");
    return 1;
  }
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
  if (err == EEXIST && !written.empty()) {
    ctx.con.line("FILCLS error: " + written + " was made or changed meanwhile: it is left as it is");
    return 1;
  }
  if (err) {
    ctx.con.free_line(common::FreeLine() << "FILCLS error: could not close file: " << err
                                         << " (" + common::errno_words(err) + ")");
    return 1;
  }
  return 0;
}

DataName split_data_name(const std::string& name) {
  const std::string n = file_name(name);
  const std::string type = n.size() > 3 ? n.substr(n.size() - 3) : n;
  if (n.size() >= 4 && n[n.size() - 4] == '.') return {n.substr(0, n.size() - 4), type};
  return {n, type};
}

void read_refused(Context& ctx) { ctx.last_read = Context::LastRead::refused; }

void read_given_up(Context& ctx) { ctx.last_read = Context::LastRead::none; }

void read_taken(Context& ctx, const std::string& name, bool whole) {
  ctx.last_read = Context::LastRead::taken;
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

void stpath(Context& ctx) {
  auto& con = ctx.con;
  con.line("new directory (for data analysis): ");
  con.line();
  std::string answer = common::rtrim(con.read(STEM_LEN));
  // An escape word leaves: it names no directory to go to.
  if (dia(ctx, answer)) {
    con.line("STPATH: exit");
    return;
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
}

void timdat(Context& ctx, std::string& time, std::string& date) { kernels::timdat(ctx.clock(), time, date); }

HomeVisit::HomeVisit(Context& ctx) : ctx_(ctx) { change_directory(ctx.paths.home_directory); }

HomeVisit::~HomeVisit() { change_directory(ctx_.paths.data_directory); }

}  // namespace orvo

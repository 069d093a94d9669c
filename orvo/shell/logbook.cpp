#include "orvo/shell/logbook.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"

namespace orvo {

using common::pad;

namespace {

// Whether a name stands for the log book: the same file as an earlier book of that name
// (a link or another path to it), or the same place when the book is new. The book is
// written beside its name until it is closed.
bool names_book(const std::string& name, const std::string& book) {
  struct stat sa, sb;
  if (::stat(name.c_str(), &sa) == 0 && ::stat(book.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A link to a book not yet written leads nowhere yet: it is followed by hand.
  auto place = [](std::filesystem::path p) {
    std::error_code ec;
    for (int i = 0; i < 40 && std::filesystem::is_symlink(p, ec); ++i) {
      const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
      if (ec) break;
      p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
  };
  const std::filesystem::path a = place(name), b = place(book);
  return !a.empty() && a == b;
}

// The chosen data file's stored name and ".ses" (sample.chi gives sample.ses); where
// that is the data file itself or another data file, the data file's whole name and
// ".ses", and ".ses" again while that is a data file too (a data file begins "# ", a
// log book with its own name).
std::string log_name(const std::string& data_name) {
  const std::string n = file_name(data_name);
  std::string book = split_data_name(n).stem + ".ses";
  if (!names_book(n, book) && !holds_data_header(book)) return book;
  book = n + ".ses";
  while (holds_data_header(book) && fits_written(book + ".ses")) book += ".ses";
  return book;
}

}  // namespace

Outcome session(Context& ctx) {
  auto& con = ctx.con;
  std::string time, date;
  timdat(ctx, time, date);
  con.line("make a logbook of your session");
  con.line();
  con.line("1. open the last saved data file of your analysis:");

  std::string name(STEM_LEN, ' ');
  if (fildia(ctx, name, 'r') != 0) {
    con.line("SESSION: exit");
    return Outcome::left;
  }
  std::vector<std::string> header;  // file lines 2 to 22
  {
    TextFile data;
    std::string status = "old";
    if (filopn(ctx, data, name, status) != 0) {
      con.line(naming("SESSION: open/close file error", name));
      return Outcome::refused;
    }
    std::string line;
    bool complete = data.read_line(line);
    while (complete && header.size() < 21) {
      complete = data.read_line(line);
      if (complete) header.push_back(pad(line, 80));
    }
    std::string st = "keep";
    if (filcls(ctx, data, st) != 0) {
      con.line(naming("SESSION: open/close file error", name));
      return Outcome::refused;
    }
    if (!complete) {
      con.line("SESSION ERROR: end of file in the header of " + file_name(name));
      con.line("SESSION: exit");
      return Outcome::refused;
    }
  }

  std::string book = log_name(name);
  bool exists = false, typed = false;
  common::FileId asked;
  // A name too long to be written is refused and another asked for.
  for (char mode = 'w';; mode = 'r') {
    if (fildia(ctx, book, mode, &typed) != 0) {
      con.line("SESSION: exit");
      return Outcome::left;
    }
    if (fits_written(file_name(book))) break;
    con.line("SESSION ERROR: a file name has at most 250 characters: " + file_name(book));
  }
  if (filinq(ctx, book, 'd', exists, &asked, Output::log_book, typed) != 0) {
    con.line("SESSION: exit");
    return Outcome::left;
  }
  book = file_name(book);
  TextFile log;
  std::string status = "unknown";
  if (filopn(ctx, log, book, status, &asked) != 0) {
    con.line("SESSION: exit");
    return Outcome::left;
  }
  log.write_line(pad(book, 31) + " " + time + " " + date);
  log.write_line(" ");
  for (const auto& h : header) log.write_line(h);

  auto close_log = [&](Outcome done) {
    std::string st = "keep";
    if (filcls(ctx, log, st) == 0) return done;
    con.line(naming("SESSION: open/close file error", book));
    return Outcome::failed;
  };
  for (;;) {
    con.line("include (more) result files [y] ?");
    std::string answer = con.read(80);
    if (dia(ctx, answer)) {
      con.line("SESSION: exit");
      return close_log(Outcome::left);
    }
    if (common::same_field(answer, "n")) return close_log(Outcome::taken);
    std::string inc(STEM_LEN, ' ');
    if (fildia(ctx, inc, 'r') != 0) {
      con.line("SESSION: exit");
      return close_log(Outcome::left);
    }
    // The log book cannot include itself; "./x.ses", a full path or a link name it as
    // well as its own name does.
    if (names_book(file_name(inc), book)) {
      con.line("SESSION ERROR: the log book cannot include itself");
      continue;
    }
    TextFile f;
    std::string st = "old";
    if (filopn(ctx, f, inc, st) != 0) continue;
    con.line(pad(file_name(inc), STEM_LEN) + " included in logbook!");
    log.write_line(" ");
    log.write_line(" ");
    log.write_line(" " + std::string(90, '*'));
    log.write_line(" ");
    std::string line;
    while (f.read_line(line)) log.write_line(pad(line, 80));
    st = "keep";
    // A file read whole: its close fails only with its own message.
    (void)filcls(ctx, f, st);
  }
}

}  // namespace orvo

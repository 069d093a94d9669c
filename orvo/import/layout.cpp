// The personal format: lines 6 to 8 of "orvo.pref", shown, changed and written back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/format.h"
#include "common/text.h"
#include "common/textfile.h"
#include "orvo/import/rules.h"
#include "orvo/shell/console_services.h"

namespace orvo::imp {

using common::FreeLine;
using common::same_field;

namespace {

const char* const PREF_FILE = "orvo.pref";

// Line 8 holds the letter of column j at position 2j-1: the layout 50(A1,1X). What
// follows the letters of the columns is a comment.
void letters_from(const std::string& text, Layout& layout) {
  layout.letters.fill(' ');
  for (int j = 0; j < layout.column_count; ++j) layout.letters[j] = common::column(text, 2 * j + 1, 1)[0];
}

bool counts_valid(int header_lines, int column_count) {
  return header_lines >= 0 && column_count >= 1 && column_count <= MAX_LETTERS;
}

void show_layout(Context& ctx, const Layout& layout) {
  auto field = [](const char* label) { return common::pad(label, 33); };
  ctx.con.free_line(FreeLine() << field("number of comment or title lines:") << layout.header_lines);
  ctx.con.free_line(FreeLine() << field("title in line:") << layout.title_line);
  ctx.con.free_line(FreeLine() << field("number of data columns:") << layout.column_count);
  ctx.con.free_line(FreeLine() << field("column identifiers:")
                               << std::string(layout.letters.begin(), layout.letters.end()));
}

// The layout takes column j's letter from position 2j-1: letters typed together
// ("ertd") or fewer or more than the columns would import the wrong columns.
bool letters_fit(const std::string& answer, int column_count) {
  const std::string a = common::rtrim(answer);
  if (a.size() > static_cast<std::size_t>(2 * column_count)) return false;
  for (int j = 0; j < column_count; ++j) {
    const std::size_t at = 2 * static_cast<std::size_t>(j);
    if (at >= a.size() || a[at] == ' ') return false;
    if (at + 1 < a.size() && a[at + 1] != ' ') return false;
  }
  return true;
}

// 1 when left at one of its answers.
int define_layout(Context& ctx, Layout& layout, bool multi) {
  auto& con = ctx.con;
  int header_lines = 0, title_line = 0, column_count = 0;
  for (;;) {
    if (ask_values(ctx, plain("number of file header (comment &title) lines ?"), true, {&header_lines})) return 1;
    if (header_lines >= 0) break;
    con.line("the number of header lines cannot be negative");
  }
  if (ask_values(ctx, plain("title in line ?"), true, {&title_line})) return 1;
  for (;;) {
    if (ask_values(ctx, plain("number of data columns ?"), true, {&column_count})) return 1;
    if (counts_valid(0, column_count)) break;
    con.free_line(FreeLine() << "the number of data columns must be 1 to " << MAX_LETTERS);
  }
  con.line("identify columns by letters:");
  con.line();
  con.line("(e)nergy (eV) or any abcissa, (r)eference (I0),");
  con.line("(k)nergy (keV)");
  con.line("(t)ransmission (I1), (f)luorescence (I1),");
  con.line(multi ? "(s)ingle channel, mutiple summed, fluorescence (I1),"
                 : "(s)ingle channel, multiple summed (f)luorescence (I1),");
  con.line("(c)alibration standard, (a)bsolute error");
  con.line("(x)afs (e.g. ln(I0/I1 or any ordinate), (d)ummy:");
  con.line();
  con.line("e,r,t,c,a and x can only be used once !");
  std::string answer;
  for (;;) {
    answer = con.read(256);
    if (dia(ctx, answer)) return 1;
    if (letters_fit(answer, column_count)) break;
    con.line("WARNING: " + std::to_string(column_count) +
             " letters expected, one for each column, each followed by one blank (as \"e r t d\"): got \"" +
             common::rtrim(answer) + "\"");
    con.line("identify columns by letters:");
  }
  layout.header_lines = header_lines;
  layout.title_line = title_line;
  layout.column_count = column_count;
  layout.letters.fill(' ');
  for (int j = 0; j < column_count; ++j) layout.letters[j] = common::column(answer, 2 * j + 1, 1)[0];
  return 0;
}

// Why the counts of one line do not read (empty when they do): a count is a whole
// number, and a line short of its counts is not completed from the next. A line that
// goes on with a number after them is warned of.
std::string counts_fault(Context& ctx, const std::string& line, int number,
                         const std::vector<common::FreeItem>& items) {
  const common::RowRead r = common::read_row(line, items);
  if (r.more_numbers) ctx.con.line(common::more_items_warning(PREF_FILE, number));
  return r.fault.text();
}

// Why line 8 gives fewer letters than columns, or letters not each followed by one
// blank (the layout 50(A1,1X) would then take the wrong ones); empty when it gives them.
std::string letters_fault(const std::string& text, int column_count) {
  const std::string a = common::rtrim(text);
  for (int j = 0; j < column_count; ++j) {
    const std::size_t at = 2 * static_cast<std::size_t>(j);
    if (at >= a.size()) return "only " + std::to_string(j) + " of " + std::to_string(column_count) + " column letters";
    if (a[at] == ' ' || (at + 1 < a.size() && a[at + 1] != ' '))
      return std::to_string(column_count) +
             " letters expected, one for each column, each followed by one blank (as \"e r t d\"): got \"" + a + "\"";
  }
  return {};
}

}  // namespace

bool read_layout(Context& ctx, Layout& layout) {
  TextFile f;
  std::string status = "old";
  if (filopn(ctx, f, PREF_FILE, status) != 0) return false;
  std::string why;
  int at = 0;          // the line that is wrong
  bool ended = false;  // the file ends before line 8
  std::string line;
  int header_lines = 0, title_line = 0, column_count = 0;
  for (int i = 1; i <= 8 && why.empty(); ++i) {
    if (!f.read_line(line)) {
      why = "ends before line " + std::to_string(i);
      ended = true;
      break;
    }
    at = i;
    if (i == 6) {
      why = counts_fault(ctx, line, i, {&header_lines, &title_line});
      if (why.empty() && header_lines < 0) why = "the number of header lines cannot be negative";
    } else if (i == 7) {
      why = counts_fault(ctx, line, i, {&column_count});
      if (why.empty() && !counts_valid(0, column_count))
        why = "the number of data columns must be 1 to " + std::to_string(MAX_LETTERS);
    } else if (i == 8) {
      why = letters_fault(line, column_count);
    }
  }
  // Hand-edited as it may be, a last line without its end is read, and doubted.
  for (std::string rest; f.read_line(rest);) {
  }
  if (f.ends_open()) ctx.con.line(common::open_end_warning(PREF_FILE));
  if (why.empty()) {
    layout.header_lines = header_lines;
    layout.title_line = title_line;
    layout.column_count = column_count;
    letters_from(line, layout);
  } else {
    const std::string where =
        ended ? std::string(PREF_FILE) + " " : std::string(PREF_FILE) + ", line " + std::to_string(at) + ": ";
    ctx.con.line("WARNING: " + where + why + ", the format is asked for");
  }
  std::string keep = "keep";
  filcls(ctx, f, keep);
  return why.empty();
}

// Lines 1 to 5 stay byte for byte, whatever ends them; the new file replaces the old one
// only when whole.
bool write_layout(Context& ctx, const Layout& layout) {
  std::string text;
  const bool read = common::read_file_bytes(PREF_FILE, text) == 0;
  std::size_t end = 0;
  int lines = 0;
  while (lines < 5 && end < text.size()) {
    const std::size_t nl = text.find_first_of("\r\n", end);
    end = nl == std::string::npos ? text.size() : nl + (text.compare(nl, 2, "\r\n") == 0 ? 2 : 1);
    ++lines;
  }
  if (!read || lines < 5) {
    ctx.con.line("WARNING: orvo.pref has no fit settings (lines 1 to 5): format not saved");
    return false;
  }
  std::string head = text.substr(0, end);
  if (head.back() != '\n' && head.back() != '\r') head += '\n';
  std::string letters;
  for (int j = 0; j < layout.column_count; ++j) letters += std::string(1, layout.letters[j]) + " ";
  head += (FreeLine() << layout.header_lines << layout.title_line).str() + "\n";
  head += (FreeLine() << layout.column_count).str() + "\n";
  head += letters + "\n";

  std::string tmp = std::string(PREF_FILE) + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  bool ok = fd >= 0;
  if (ok) {
    struct stat st;
    if (::stat(PREF_FILE, &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    const char* p = head.data();
    std::size_t left = head.size();
    while (ok && left > 0) {
      ssize_t w = ::write(fd, p, left);
      ok = w > 0;
      if (ok) {
        p += w;
        left -= static_cast<std::size_t>(w);
      }
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), PREF_FILE) == 0;
    if (!ok) std::remove(tmp.c_str());
  }
  if (!ok) ctx.con.line("WARNING: orvo.pref could not be rewritten: format not saved");
  return ok;
}

int layout_dialogue(Context& ctx, Layout& layout, const char* exit_message, bool multi) {
  auto& con = ctx.con;
  con.line("read user defined format from orvo.pref file");
  con.line();
  layout = Layout{};
  bool define;
  {
    HomeVisit home(ctx);
    define = !read_layout(ctx, layout);
  }
  for (;;) {
    if (define && define_layout(ctx, layout, multi)) {
      con.line(exit_message);
      return 1;
    }
    show_layout(ctx, layout);
    con.line("change (my)format settings in orvo.pref ? [n]");
    std::string answer = con.read(80);
    if (dia(ctx, answer)) {
      con.line(exit_message);
      return 1;
    }
    define = same_field(answer, "y");
    if (!define) break;
  }
  HomeVisit home(ctx);
  write_layout(ctx, layout);
  return 0;
}

}  // namespace orvo::imp

// The personal format: lines 6 to 8 of "orvo.pref", shown, changed and written back.
#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/text.h"
#include "common/textfile.h"
#include "orvo/import/rules.h"
#include "orvo/shell/console_services.h"

namespace orvo::imp {

using common::FreeLine;
using common::same_field;

namespace {

const char* const PREF_FILE = "orvo.pref";

// Line 8 holds the letter of column j at position 2j-1: the layout 50(A1,1X), a tab or a
// NUL there a blank. What follows the letters of the columns is a comment.
void letters_from(const std::string& text, Layout& layout) {
  layout.letters.fill(' ');
  const std::string blanked = common::blank_out(text);
  for (int j = 0; j < layout.column_count; ++j) layout.letters[j] = common::column(blanked, 2 * j + 1, 1)[0];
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
    answer = common::blank_out(answer);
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
  const std::string a = common::rtrim(common::blank_out(text));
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
  // Read whole by now: a close that fails is said and costs the layout nothing.
  std::string keep = "keep";
  (void)filcls(ctx, f, keep);
  return why.empty();
}

namespace {

// A file's lines with the ends they have (a line feed, CR LF, a CR alone, none at the end).
struct Line {
  std::string text, end;
};
std::vector<Line> lines_of(const std::string& bytes) {
  std::vector<Line> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t nl = bytes.find_first_of("\r\n", at);
    if (nl == std::string::npos) {
      lines.push_back({bytes.substr(at), ""});
      break;
    }
    const std::size_t width = bytes.compare(nl, 2, "\r\n") == 0 ? 2 : 1;
    lines.push_back({bytes.substr(at, nl - at), bytes.substr(nl, width)});
    at = nl + width;
  }
  return lines;
}

// Where the values of line 6, 7 or 8 end, so that what follows them, a comment, stays
// when they are rewritten; npos when the line does not read (8: by the column count its
// line 7 gives, count).
std::size_t values_end(const std::string& text, int number, int count) {
  int a = 0, b = 0;
  const std::vector<common::FreeItem> items =
      number == 6 ? std::vector<common::FreeItem>{&a, &b} : std::vector<common::FreeItem>{&a};
  if (number == 8) {
    if (count < 1 || !letters_fault(text, count).empty()) return std::string::npos;
    return std::min(text.size(), 2 * static_cast<std::size_t>(count));
  }
  if (!common::read_row(text, items).ok()) return std::string::npos;
  return common::row_span(text, items, items.size() - 1).end;
}

// Whether line 6, 7 or 8 of the file already says what the layout holds: it then stays
// as written, comment and all.
bool says(const std::string& text, int number, const Layout& layout) {
  int a = 0, b = 0;
  if (number == 6) return common::read_row(text, {&a, &b}).ok() && a == layout.header_lines && b == layout.title_line;
  if (number == 7) return common::read_row(text, {&a}).ok() && a == layout.column_count;
  if (!letters_fault(text, layout.column_count).empty()) return false;
  Layout read = layout;
  letters_from(text, read);
  return read.letters == layout.letters;
}

}  // namespace

// Lines 1 to 5 and those after 8 stay byte for byte, and so does a line of 6 to 8 that
// the layout does not change. The new file replaces the one read, whole, or nothing.
bool write_layout(Context& ctx, const Layout& layout) {
  auto& con = ctx.con;
  if (common::link_id(PREF_FILE).link) {
    con.line("WARNING: orvo.pref is a link, it is left as it is: format not saved");
    return false;
  }
  if (no_file_at(PREF_FILE)) {
    con.line("WARNING: orvo.pref is not a regular file, it is left as it is: format not saved");
    return false;
  }
  std::string bytes;
  const common::FileId found = common::file_id(PREF_FILE);
  if (const int rc = common::read_file_bytes(PREF_FILE, bytes); rc != 0) {
    con.line("WARNING: orvo.pref could not be read: " + std::to_string(rc) + " (" + common::errno_words(rc) +
             "): format not saved");
    return false;
  }
  std::vector<Line> lines = lines_of(bytes);
  if (lines.size() < 5) {
    con.line("WARNING: orvo.pref has no fit settings (lines 1 to 5): format not saved");
    return false;
  }
  std::string letters;
  for (int j = 0; j < layout.column_count; ++j) letters += std::string(1, layout.letters[j]) + " ";
  const std::string wanted[3] = {(FreeLine() << layout.header_lines << layout.title_line).str(),
                                 (FreeLine() << layout.column_count).str(), letters};
  if (lines.size() < 8 && lines.back().end.empty()) lines.back().end = "\n";
  // The column count the file's line 8 was written for.
  int count = 0;
  if (lines.size() >= 7 && !common::read_row(lines[6].text, {&count}).ok()) count = 0;
  for (int n = 6; n <= 8; ++n) {
    const std::size_t k = static_cast<std::size_t>(n - 1);
    if (k >= lines.size()) lines.push_back({wanted[n - 6], "\n"});
    if (says(lines[k].text, n, layout)) continue;
    const std::size_t end = values_end(lines[k].text, n, count);
    lines[k].text = wanted[n - 6] + (end == std::string::npos ? "" : lines[k].text.substr(end));
    if (lines[k].end.empty()) lines[k].end = "\n";
  }
  common::OutputFile out(PREF_FILE, "", common::Links::refuse);
  int rc = out.open(found);
  for (const Line& l : lines)
    if (rc == 0) out.write(l.text + l.end);
  if (rc == 0) rc = out.commit();
  if (rc == EEXIST)
    con.line("WARNING: orvo.pref was made or changed meanwhile, it is left as it is: format not saved");
  else if (rc == ELOOP)
    con.line("WARNING: orvo.pref is a link, it is left as it is: format not saved");
  else if (rc != 0)
    con.free_line(FreeLine() << "WARNING: orvo.pref could not be rewritten:" << rc
                             << " (" + common::errno_words(rc) + "): format not saved");
  return rc == 0;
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
  // Written back only when defined here: a layout read and kept leaves the file alone.
  bool defined = false;
  for (;;) {
    if (define && define_layout(ctx, layout, multi)) {
      con.line(exit_message);
      return 1;
    }
    defined = defined || define;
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
  if (defined) {
    HomeVisit home(ctx);
    write_layout(ctx, layout);
  }
  return 0;
}

}  // namespace orvo::imp

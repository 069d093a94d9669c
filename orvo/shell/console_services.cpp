/*
 * Recognises the words that leave a dialogue, ends commands with a message and an outcome, pauses,
 * browses the help and runs shell lines. The parts call each other: dia() opens the help browser,
 * which asks its own questions until "end" and pauses between pages through fpause().
 */
#include "orvo/shell/console_services.h"

#include <cerrno>

#include "common/errno_words.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/shell/files.h"

namespace orvo {

using common::pad;
using common::same_field;

int dia(Context& ctx, std::string_view answer) {
  std::string a = pad(answer, 80);
  const bool help_first = same_field(a, "he") || same_field(a, "help");
  if (!help_first && !same_field(a, "end") && !same_field(a, "exit") && !same_field(a, "quit")) return 0;
  if (help_first) help(ctx);
  return 1;
}

Outcome refuse(Context& ctx, std::string_view message) {
  ctx.con.line(message);
  return Outcome::refused;
}

Outcome fail(Context& ctx, std::string_view message) {
  ctx.con.line(message);
  return Outcome::failed;
}

void fpause(Context& ctx, std::string_view text) {
  std::string t = pad(text, 80);
  std::size_t p = t.find('!');
  // The "!" is cut off with what follows it, so "graphics!" is shown as "pause graphics "; without
  // one, only trailing blanks go.
  std::string shown = p == std::string::npos ? common::rtrim(t) + " " : t.substr(0, p) + " ";
  ctx.con.line();
  ctx.con.prompt("pause " + shown);
  ctx.con.read(80);
}

namespace {

// A help line starts the wanted section when its first two characters, as a field,
// equal the key.
bool section_head(const std::string& line, const std::string& key) {
  return same_field(pad(line, 80).substr(0, 2), key);
}

bool section_end(const std::string& line) { return line.compare(0, 2, "**") == 0; }

void show_section(Context& ctx, TextFile& f, const std::string& key) {
  std::string line;
  for (;;) {
    // A key without a section shows nothing, and the browser simply asks again.
    if (!f.read_line(line)) return;
    if (section_head(line, key)) break;
  }
  ctx.con.line();
  int count = 1;
  for (;;) {
    ctx.con.line(pad(line, 80));
    if (!f.read_line(line) || section_end(line)) return;
    // A page is 21 lines, the head included. The next line has already been read here, so a
    // section of exactly 21 lines ends without a pause; the reset to 0 becomes 1 below for that
    // next line.
    if (count == 21) {
      ctx.con.line();
      fpause(ctx, "press return for more!");
      ctx.con.line();
      count = 0;
    }
    ++count;
  }
}

}  // namespace

void help(Context& ctx) {
  HomeVisit home(ctx);
  TextFile f;
  if (int err = open_input(f, own_file("orvo.help"))) {
    ctx.con.free_line(common::FreeLine() << "HELP: error opening orvo.help:" << err
                                         << " (" + common::errno_words(err) + ")");
    return;
  }
  std::string key = pad("ke", 80);
  for (;;) {
    // Keys longer than two characters can never match a two-character head.
    if (common::rtrim(key).size() <= 2) show_section(ctx, f, key);
    // Each search runs forward from the current position, so without this a section above the last
    // one shown would not be found.
    f.rewind();
    ctx.con.line();
    ctx.con.prompt("ORVO HELP: (ke)ywords, (end) > ");
    key = ctx.con.read(80);
    if (same_field(key, "end")) break;
  }
  if (int err = f.close())
    ctx.con.free_line(common::FreeLine() << "HELP: error opening orvo.help:" << err
                                         << " (" + common::errno_words(err) + ")");
}

void shell(Context& ctx, std::string_view line) {
  // Padding first keeps the substring in range even for an empty line; "!ls" gives "ls".
  std::string cmd = common::rtrim(pad(line, 80).substr(1, 79));
  ctx.run_shell(cmd);
  ctx.con.line();
  fpause(ctx, "press return to proceed!");
}

}  // namespace orvo

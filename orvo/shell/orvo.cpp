#include "orvo/shell/orvo.h"

#include <unistd.h>

#include <algorithm>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/text.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"
#include "orvo/shell/logbook.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::pad;
using common::same_field;

void reset(DataSet& ds, UndoBuffer& ub) {
  ds.set_labels("x", "y", "u", "v");
  ds.set_label(5, "error(absolute)");
  ub.set_label(5, "error(absolute)");
  ds.blank_history();
  ds.clear_columns();
  DataSet::fill(ub.err, 1.0f);
  ds.ncol = 5;
  ds.set_type("ini");
}

namespace {

const char* const PREF_FILE = "orvo.pref";

// Lines 1 to 5 in file order; line 3 is the convergence criterion, line 4 the step.
void write_default_preferences(Context& ctx) {
  TextFile f;
  // Made new: one that another run made meanwhile is its own. A link that leads to no
  // file is replaced by the file, never written through.
  if (common::link_id(PREF_FILE).link) ::unlink(PREF_FILE);
  std::string status = "new";
  if (filopn(ctx, f, PREF_FILE, status) != 0) {
    ctx.con.line("WARNING: orvo.pref could not be created, default values used");
    return;
  }
  FitCon d;
  f.write_line(" " + common::g13(d.error_mode));
  f.write_line(" " + common::fmt_i(d.max_iterations, 6));
  f.write_line(" " + common::g13(d.convergence_criterion));
  f.write_line(" " + common::g13(d.finite_difference));
  f.write_line(" " + common::fmt_i(d.confidence_limit, 6));
  f.write_line(" " + common::fmt_i(1, 6) + " " + common::fmt_i(1, 6));
  f.write_line(" " + common::fmt_i(2, 6));
  f.write_line("e x ");
  std::string st = "keep";
  if (filcls(ctx, f, st) != 0) ctx.con.line("WARNING: orvo.pref could not be created, default values used");
}

// The value of lines 1 to 5 is the line's first token; what follows it past a blank is a
// comment, and where that begins with a number ("20 100 cycles") a number more, warned of
// and no part of the value ("1 5" is 1).
std::string_view first_value(std::string_view line, bool& more) {
  constexpr std::string_view blanks = " \t";
  const std::size_t at = line.find_first_not_of(blanks);
  const std::size_t end = at == std::string_view::npos ? at : line.find_first_of(blanks, at);
  more = end != std::string_view::npos && common::read_row(line.substr(end), {}, 0, 0).more_numbers;
  return end == std::string_view::npos ? line : line.substr(0, end);
}

}  // namespace

void read_preferences(Context& ctx) {
  auto& con = ctx.con;
  con.line();
  con.line("open preferences file \"orvo.pref\"");
  ctx.fitcon = FitCon{};
  if (!file_exists(PREF_FILE)) {
    con.line("no preferences file found, setting to default values");
    con.line(std::string("new preference file created: ") + PREF_FILE);
    con.line();
    write_default_preferences(ctx);
    return;
  }
  TextFile f;
  std::string status = "old";
  if (filopn(ctx, f, PREF_FILE, status) != 0) {
    con.line("WARNING: orvo.pref could not be read, default values used");
    return;
  }
  FitCon& fc = ctx.fitcon;
  const FitCon d;
  // A value that breaks the number rule is named with the line: the file is the user's
  // to mend.
  auto bad = [&](int n) {
    con.line("WARNING: line " + std::to_string(n) + " of orvo.pref unreadable, default value used");
  };
  auto refused = [&](int n, const std::string& why) {
    con.line("WARNING: orvo.pref, line " + std::to_string(n) + ": " + why + ", default value used");
  };
  std::string line;
  // Each value stands in its field; one that runs on past it ("20abc") is read as written.
  // A word after it begins a comment.
  static constexpr common::FieldAt whole_field[] = {{2, 6}}, real_field[] = {{2, 13}};
  constexpr auto refused_blanks = common::FieldBlanks::refused;
  for (int n = 1; n <= 5; ++n) {
    const bool got = f.read_line(line);
    const bool whole = n == 2 || n == 5;
    int count = 0;
    float v = 0.0f;
    bool more = false;
    const std::string_view value = first_value(line, more);
    const common::RowRead r = got ? whole ? common::read_fixed_row(value, whole_field, {&count}, 0, 0, refused_blanks)
                                          : common::read_fixed_row(value, real_field, {&v}, 0, 0, refused_blanks)
                                  : common::RowRead{};
    if (!got) bad(n);
    if (!r.ok()) refused(n, r.fault.text());
    if (got && more) con.line(common::more_items_warning(PREF_FILE, n));
    const bool ok = got && r.ok();
    if (whole) {
      (n == 2 ? fc.max_iterations : fc.confidence_limit) =
          ok ? count : (n == 2 ? d.max_iterations : d.confidence_limit);
      continue;
    }
    float& field_value = n == 1 ? fc.error_mode : n == 3 ? fc.convergence_criterion : fc.finite_difference;
    const float& def = n == 1 ? d.error_mode : n == 3 ? d.convergence_criterion : d.finite_difference;
    // A derivative step of 0 would reach every fit.
    const bool usable = ok && (n != 4 || v != 0.0f);
    if (ok && !usable) con.line("WARNING: line " + std::to_string(n) + " of orvo.pref not usable, default value used");
    field_value = usable ? v : def;
  }
  con.line();
  std::string st = "keep";
  // The values are read: a close that fails says so itself.
  (void)filcls(ctx, f, st);
}

void write_menu(common::Console& con) {
  static const char* const menu[] = {
      "",
      nullptr,  // the version field
      "",
      "ORVO keywords are: ",
      "",
      "(in)put,                   (de)glitching ",
      "(pr)e edge background,     (e0)fit",
      "(bi)n average,             (su)btract data set",
      "(av)erage,                 (ba)ckground subtraction",
      "(no)rmalized xanes",
      "(mc)master correction,     (sm)ooth by rebinning",
      "(ff) forward fft,          (bf) backward fft",
      "",
      "(st)andard EXAFS fit,      (ge)neral EXAFS fit",
      "(an)alytical,              (nu)merical distribution fit",
      "(cu)mulant expansion,      (di)stribution reconstructed",
      "(me)an free path analysis",
      "",
      "(wr)ite data,              (re)ad data,  (gr)aph",
      "(ini)itialize,             (un)do previous operations",
      "(lo)g book,          unix shell commands start with ! ",
      "                           set (pa)th",
      "",
      "(he)lp                     (end)",
      "",
  };
  for (const char* m : menu) con.line(m ? m : version_line());
}

int prompt_cut(const DataSet& ds) {
  std::size_t b = ds.stem.find(' ');
  if (b == std::string::npos) return MAX_NAME_LEN;  // a name without a blank: plain prompt
  return static_cast<int>(std::min<std::size_t>(b, MAX_NAME_LEN));
}

std::string prompt_text(const DataSet& ds, int cut) {
  if (same_field(ds.data_type, "ini") || cut > 99) return "orvo> ";
  return "orvo(" + ds.stem.substr(0, cut) + "." + pad(ds.data_type, 3) + ")> ";
}

}  // namespace orvo

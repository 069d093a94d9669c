#include "orvo/shell/orvo.h"

#include <functional>
#include <optional>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "orvo/exafs/exafs.h"
#include "orvo/import/import.h"
#include "orvo/reduce/reduce.h"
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
  std::string status = "unknown";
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
  filcls(ctx, f, st);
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
  auto bad = [&](int n) {
    con.line("WARNING: line " + std::to_string(n) + " of orvo.pref unreadable, default value used");
  };
  std::string line;
  for (int n = 1; n <= 5; ++n) {
    bool got = f.read_line(line);
    bool ok = got;
    if (n == 2 || n == 5) {
      int v = 0;
      ok = ok && common::read_int(common::column(line, 2, 6), v);
      (n == 2 ? fc.max_iterations : fc.confidence_limit) = ok ? v : (n == 2 ? d.max_iterations : d.confidence_limit);
    } else {
      float v = 0.0f;
      ok = ok && common::read_real(common::column(line, 2, 13), 6, v);
      float& field = n == 1 ? fc.error_mode : n == 3 ? fc.convergence_criterion : fc.finite_difference;
      const float& def = n == 1 ? d.error_mode : n == 3 ? d.convergence_criterion : d.finite_difference;
      // NaN, an infinity (v - v is then not 0) or a derivative step of 0 would reach
      // every fit.
      const bool usable = ok && v - v == 0.0f && (n != 4 || v != 0.0f);
      if (ok && !usable)
        con.line("WARNING: line " + std::to_string(n) + " of orvo.pref not usable, default value used");
      field = usable ? v : def;
    }
    if (!ok) bad(n);
  }
  con.line();
  std::string st = "keep";
  filcls(ctx, f, st);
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

namespace {

enum Cleared { NONE = 0, CLEAR_U = 1, CLEAR_V = 2 };

struct Command {
  const char* keyword;
  bool copy;
  std::function<void(Context&, MainState&)> call;
  int cleared = NONE;
  std::optional<std::array<const char*, 4>> labels{};
  const char* type = nullptr;  // nullptr: as the routine left it
};

void blank_history(MainState& m) { m.ds.blank_history(); }

const std::array<const char*, 4> RESIDUAL = {"k*A", "chi(data)-chi(fit)", "r/A",
                                             "|ft{chi(data)-chi(fit)}|"};
const std::array<const char*, 4> ENERGY_AVG = {"E/eV", "ln(I0/I)(averaged)", "0", "0"};

const std::vector<Command>& commands() {
  using L = std::array<const char*, 4>;
  static const std::vector<Command> table = {
      {"pa", false, [](Context& c, MainState&) { gtpath(c); stpath(c); }},
      {"in", false,
       [](Context& c, MainState& m) {
         blank_history(m);
         m.ds.clear_columns();
         m.ds.set_type("raw");
         dinput(c, m.ds);
       }},
      {"de", true, [](Context& c, MainState& m) { dgltch(c, m.ds); }, CLEAR_U | CLEAR_V,
       L{"E/eV", "ln(I0/I)", "", ""}, "dgl"},
      {"pr", true, [](Context& c, MainState& m) { predge(c, m.ds); }, CLEAR_U | CLEAR_V,
       L{"E/eV", "ln(I0/I)", "0", "0"}, "pre"},
      {"e0", true, [](Context& c, MainState& m) { e0fit(c, m.ds); }, NONE,
       L{"E/eV", "ln(I0/I)", "edge fit (normalized)", "derivative"}, "xan"},
      {"sm", true, [](Context& c, MainState& m) { ksmth(c, m.ds); }, CLEAR_U | CLEAR_V,
       L{"k*A", "chi(averaged)", "0", "0"}, "ksm"},
      {"av", true, [](Context& c, MainState& m) { averag(c, m.ds); }, CLEAR_U | CLEAR_V,
       ENERGY_AVG, "avg"},
      {"su", true, [](Context& c, MainState& m) { differ(c, m.ds); }, CLEAR_U | CLEAR_V,
       L{"x", "difference", "0", "0"}, "dff"},
      {"bi", true, [](Context& c, MainState& m) { binavg(c, m.ds); }, CLEAR_U | CLEAR_V,
       ENERGY_AVG, "bav"},
      {"ba", true, [](Context& c, MainState& m) { backgr(c, m.ds); }, CLEAR_V,
       L{"k*A", "chi", "background", "0"}, "chi"},
      {"no", true, [](Context& c, MainState& m) { norxan(c, m.ds); }, NONE,
       L{"E/eV", "mue", "k*A", "chi"}, "nxa"},
      {"mc", true, [](Context& c, MainState& m) { mcmstr(c, m.ds); }, NONE,
       L{"k*\x81", "chi(McMastercorrected)", "chi", "McMaster"}, "mcm"},
      {"ff", true,
       [](Context& c, MainState& m) {
         fft(c, m.ds, 'n');
         DataSet::fill(m.ds.err, 1.0f);
         m.ds.set_type(m.ds.history(13)[18] == 'y' ? "opt" : "rsp");
       },
       NONE, L{"r/A", "magnitude", "imaginary", "real_part"}},
      {"bf", true, [](Context& c, MainState& m) { bft(c, m.ds); }, NONE,
       L{"k*A", "imaginary_part", "magnitude", "phase"}, "ksp"},
      {"st", true, [](Context& c, MainState& m) { exafit(c, m.ds); }, NONE, RESIDUAL, "exr"},
      {"ge", true, [](Context& c, MainState& m) { genfit(c, m.ds); }, NONE, RESIDUAL},
      {"me", true,
       [](Context& c, MainState& m) {
         blank_history(m);
         mfpfit(c, m.ds);
       },
       CLEAR_V, L{"k*A", "mfp/A(feff)", "mfp/A(Redezo)", "0"}, "mfp"},
      {"nu", true, [](Context& c, MainState& m) { nudfit(c, m.ds); }, NONE, RESIDUAL, "nur"},
      {"an", true, [](Context& c, MainState& m) { andfit(c, m.ds); }, NONE, RESIDUAL},
      {"cu", true, [](Context& c, MainState& m) { cumfit(c, m.ds); }, NONE,
       L{"k2*A2", "phase(data-reference)*k", "ln(amplitude-ratio)", "chi(data)"}, "cum"},
      {"di", true, [](Context& c, MainState& m) { splice(c, m.ds); }, CLEAR_V,
       L{"r/A", "r-distribution(reconstructed)", "integral_distribution", "0"}, "dis"},
      {"un", false, [](Context&, MainState& m) { undo(m.ds, m.undo_buffer); }},
      {"gr", false,
       [](Context& c, MainState& m) {
         kgraph(c, m.ds);
         fpause(c, "graphics!");
       }},
      {"wr", false, [](Context& c, MainState& m) { wridat(c, m.ds); }},
      {"re", false,
       [](Context& c, MainState& m) {
         blank_history(m);
         readat(c, m.ds);
       }},
      {"lo", false, [](Context& c, MainState&) { session(c); }},
      {"he", false, [](Context& c, MainState&) { help(c); }},
  };
  return table;
}

void dispatch(Context& ctx, MainState& m) {
  if (m.command[0] == '!') {
    shell(ctx, m.command);
    return;
  }
  for (const Command& c : commands()) {
    if (!same_field(m.command, c.keyword)) continue;
    if (c.copy) unbuf(m.ds, m.undo_buffer);
    c.call(ctx, m);
    if (c.labels)
      m.ds.set_labels((*c.labels)[0], (*c.labels)[1], (*c.labels)[2], (*c.labels)[3]);
    if (c.cleared & CLEAR_U) DataSet::fill(m.ds.u, 0.0f);
    if (c.cleared & CLEAR_V) DataSet::fill(m.ds.v, 0.0f);
    if (c.type) m.ds.set_type(c.type);
    return;
  }
}

void banner(common::Console& con) {
  con.line("orvo:");
  con.line();
  con.line("program to analyze xafs data");
  con.line();
  con.line(version_line());
  con.line();
  con.line("by the orvo developers");
  con.line();
  con.line("on:       unix (Mac OS X 10.14) ");
  con.line();
  con.line("output for graphics: to gnuplot");
  con.line();
  con.line(" additionally open file \"gorvo\" with a graphics program");
  con.line("          e.g. gnuplot");
  con.line();
  con.line();
}

// Reset, preferences, directories and the closing words: start-up from its third
// step on, and all of "ini".
void start_session(Context& ctx, MainState& m) {
  reset(m.ds, m.undo_buffer);
  read_preferences(ctx);
  gtpath(ctx);
  ctx.paths.home_directory = ctx.paths.data_directory;
  stpath(ctx);
  auto& con = ctx.con;
  con.line(" you may change the default settings for");
  con.line();
  con.line(" the parameters for the fitting routines and");
  con.line(" your personal import format");
  con.line();
  con.line(" by editing the preferences file \"orvo.pref\" in: ");
  con.line(ctx.paths.home_directory);
  con.line();
  con.line();
}

int loop(Context& ctx, MainState& m) {
  m.ds.set_stem("");
  m.ds.set_title("");
  m.ds.hist[0] = version_line();
  banner(ctx.con);
  start_session(ctx, m);
  for (;;) {
    dispatch(ctx, m);
    m.cut = prompt_cut(m.ds);
    write_menu(ctx.con);
    ctx.con.prompt(prompt_text(m.ds, m.cut));
    m.command = ctx.con.read(80);
    if (same_field(m.command, "end")) return 0;
    m.ds.hist[0] = version_line();
    if (same_field(m.command, "ini")) start_session(ctx, m);
  }
}

}  // namespace

int run_orvo(Context& ctx) {
  MainState m;
  try {
    return loop(ctx, m);
  } catch (const common::InputEnded&) {
    // The end of input ends orvo as "end" does.
    ctx.con.line();
    ctx.con.flush();
    return 0;
  } catch (const common::RunStop& stop) {
    ctx.con.line(stop.message);
    ctx.con.flush();
    return 1;
  }
}

}  // namespace orvo

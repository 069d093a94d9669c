/*
 * Runs the interactive session: a line is read at the prompt, looked up in a table of keywords and
 * carried out on the one OrvoState that the routines share. Before a routine starts, run_command
 * takes a mark of that state and of some context fields. A routine that ends as taken has its
 * files committed, and dispatch then applies the labels, cleared columns and type of its table
 * row. With another outcome the mark is restored and the files are given back, so a command works
 * as a whole or leaves the marked state as it was.
 */
#include "orvo/program/program.h"

#include <functional>
#include <optional>
#include <vector>

#include "common/program.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/history.h"
#include "orvo/exafs/exafs.h"
#include "orvo/import/import.h"
#include "orvo/reduce/reduce.h"
#include "orvo/shell/command_files.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/logbook.h"
#include "orvo/shell/orvo.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::same_field;

namespace {

// Bits, so that a table row can join them: CLEAR_U | CLEAR_V is 3.
enum Cleared { NONE = 0, CLEAR_U = 1, CLEAR_V = 2 };

// One table row: how a command is called, and what dispatch does to the data set after it was
// taken. Without labels or type the routine's own stay.
struct Command {
  const char* keyword;
  // True makes run_command call unbuf on the undo buffer before the routine.
  bool copy;
  CommandCall call;
  int cleared = NONE;
  std::optional<std::array<const char*, 4>> labels{};
  const char* type = nullptr;  // nullptr: as the routine left it
};

void blank_history(OrvoState& m) { m.ds.blank_history(); }

const std::array<const char*, 4> RESIDUAL = {"k*A", "chi(data)-chi(fit)", "r/A", "|ft{chi(data)-chi(fit)}|"};
const std::array<const char*, 4> ENERGY_AVG = {"E/eV", "ln(I0/I)(averaged)", "0", "0"};

Outcome start_session(Context& ctx, OrvoState& m);

const std::vector<Command>& commands() {
  using L = std::array<const char*, 4>;
  // Built once, at the first call, and then shared; pointers to its rows stay valid for the whole
  // run.
  static const std::vector<Command> table = {
      {"pa", false,
       [](Context& c, OrvoState&) {
         gtpath(c);
         return stpath(c);
       }},
      {"in", false,
       [](Context& c, OrvoState& m) {
         blank_history(m);
         m.ds.clear_columns();
         // Set before the reader runs and not through the row's type, which dispatch would apply
         // afterwards over whatever the reader chose.
         m.ds.set_type("raw");
         return dinput(c, m.import, m.ds);
       }},
      {"de", true, [](Context& c, OrvoState& m) { return dgltch(c, m.ds); }, CLEAR_U | CLEAR_V,
       L{"E/eV", "ln(I0/I)", "", ""}, "dgl"},
      {"pr", true, [](Context& c, OrvoState& m) { return predge(c, m.fit, m.ds); }, CLEAR_U | CLEAR_V,
       L{"E/eV", "ln(I0/I)", "0", "0"}, "pre"},
      {"e0", true, [](Context& c, OrvoState& m) { return e0fit(c, m.fit, m.ds); }, NONE,
       L{"E/eV", "ln(I0/I)", "edge fit (normalized)", "derivative"}, "xan"},
      {"sm", true, [](Context& c, OrvoState& m) { return ksmth(c, m.ds); }, CLEAR_U | CLEAR_V,
       L{"k*A", "chi(averaged)", "0", "0"}, "ksm"},
      {"av", true, [](Context& c, OrvoState& m) { return averag(c, m.ds); }, CLEAR_U | CLEAR_V, ENERGY_AVG, "avg"},
      {"su", true, [](Context& c, OrvoState& m) { return differ(c, m.ds); }, CLEAR_U | CLEAR_V,
       L{"x", "difference", "0", "0"}, "dff"},
      {"bi", true, [](Context& c, OrvoState& m) { return binavg(c, m.ds); }, CLEAR_U | CLEAR_V, ENERGY_AVG, "bav"},
      {"ba", true, [](Context& c, OrvoState& m) { return backgr(c, m.fit, m.forward, m.ds); }, CLEAR_V,
       L{"k*A", "chi", "background", "0"}, "chi"},
      {"no", true, [](Context& c, OrvoState& m) { return norxan(c, m.ds); }, NONE, L{"E/eV", "mue", "k*A", "chi"},
       "nxa"},
      {"mc", true, [](Context& c, OrvoState& m) { return mcmstr(c, m.ds); }, NONE,
       L{"k*\x81", "chi(McMastercorrected)", "chi", "McMaster"}, "mcm"},
      {"ff", true,
       [](Context& c, OrvoState& m) {
         // The type depends on the phase entry in the history as it stands after the transform, so
         // it is chosen here and the row names none. When the transform is not taken, errors and
         // type stay untouched.
         const Outcome done = fft(c, m.forward, m.ds, 'n');
         if (done != Outcome::taken) return done;
         DataSet::fill(m.ds.err, 1.0f);
         m.ds.set_type(phase_corrected(m.ds.history(slot::fft_phase)) ? "opt" : "rsp");
         return done;
       },
       NONE, L{"r/A", "magnitude", "imaginary", "real_part"}},
      {"bf", true, [](Context& c, OrvoState& m) { return bft(c, m.back, m.ds); }, NONE,
       L{"k*A", "imaginary_part", "magnitude", "phase"}, "ksp"},
      {"st", true, [](Context& c, OrvoState& m) { return exafit(c, m.fit, m.forward, m.ds); }, NONE, RESIDUAL, "exr"},
      {"ge", true, [](Context& c, OrvoState& m) { return genfit(c, m.fit, m.forward, m.ds); }, NONE, RESIDUAL},
      {"me", true,
       [](Context& c, OrvoState& m) {
         // The history is blanked before the fit is known to succeed; run_command brings it back
         // if the fit is not taken.
         blank_history(m);
         return mfpfit(c, m.fit, m.ds);
       },
       CLEAR_V, L{"k*A", "mfp/A(feff)", "mfp/A(Redezo)", "0"}, "mfp"},
      {"nu", true, [](Context& c, OrvoState& m) { return nudfit(c, m.fit, m.forward, m.ds); }, NONE, RESIDUAL, "nur"},
      {"an", true, [](Context& c, OrvoState& m) { return andfit(c, m.fit, m.forward, m.ds); }, NONE, RESIDUAL},
      {"cu", true, [](Context& c, OrvoState& m) { return cumfit(c, m.fit, m.ds); }, NONE,
       L{"k2*A2", "phase(data-reference)*k", "ln(amplitude-ratio)", "chi(data)"}, "cum"},
      {"di", true, [](Context& c, OrvoState& m) { return splice(c, m.splice, m.ds); }, CLEAR_V,
       L{"r/A", "r-distribution(reconstructed)", "integral_distribution", "0"}, "dis"},
      {"un", false,
       [](Context&, OrvoState& m) {
         // The row has copy false, so unbuf does not touch the buffer before undo uses it.
         undo(m.ds, m.undo_buffer);
         return Outcome::taken;
       }},
      {"gr", false,
       [](Context& c, OrvoState& m) {
         kgraph(c, m.ds);
         fpause(c, "graphics!");
         return Outcome::taken;
       }},
      {"wr", false, [](Context& c, OrvoState& m) { return wridat(c, m.ds); }},
      // A file read replaces history lines 2 to 20; a refused read leaves the set whole.
      {"re", false, [](Context& c, OrvoState& m) { return readat(c, m.ds); }},
      {"lo", false, [](Context& c, OrvoState&) { return session(c); }},
      {"he", false,
       [](Context& c, OrvoState&) {
         help(c);
         return Outcome::taken;
       }},
      {"ini", false, [](Context& c, OrvoState& m) { return start_session(c, m); }},
  };
  return table;
}

const Command* find_command(const std::string& line) {
  // Kept out of the table because it is recognised by its first character, not by a keyword; the
  // routine gets the whole line.
  static const Command shell_line{"!", false, [](Context& c, OrvoState& m) {
                                    shell(c, m.command);
                                    return Outcome::taken;
                                  }};
  // An empty line is no problem: index 0 of an empty string reads as the null character.
  if (line[0] == '!') return &shell_line;
  // The first matching row wins, so order counts if two keywords could match the same line.
  for (const Command& c : commands())
    if (same_field(line, c.keyword)) return &c;
  return nullptr;
}

// One command line. False when the input ended inside the command.
bool dispatch(Context& ctx, OrvoState& m, CommandMark& mark) {
  const Command* c = find_command(m.command);
  // An unknown command is passed over without a message, and the loop prompts again.
  if (!c) return true;
  Outcome outcome = Outcome::failed;
  try {
    outcome = run_command(ctx, m, mark, c->copy, c->call);
  } catch (const common::InputEnded&) {
    // run_command has already restored the state and printed its message; false makes the loop end
    // with status 1.
    return false;
  }
  // The state is back at the mark, so the row's labels, clearing and type must not be applied to
  // it.
  if (outcome != Outcome::taken) return true;
  if (c->labels) m.ds.set_labels((*c->labels)[0], (*c->labels)[1], (*c->labels)[2], (*c->labels)[3]);
  // For "ba" cleared is 2: 2 & 1 is 0, which keeps the background in u, and 2 & 2 clears v.
  if (c->cleared & CLEAR_U) DataSet::fill(m.ds.u, 0.0f);
  if (c->cleared & CLEAR_V) DataSet::fill(m.ds.v, 0.0f);
  if (c->type) m.ds.set_type(c->type);
  return true;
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
// Left at the directory's question: "ini" is left (the directory stays, as at Enter).
Outcome start_session(Context& ctx, OrvoState& m) {
  reset(m.ds, m.undo_buffer);
  read_preferences(ctx);
  gtpath(ctx);
  // Copied before stpath puts its question, so the home directory is the one that gtpath set,
  // whatever is chosen next.
  ctx.paths.home_directory = ctx.paths.data_directory;
  const Outcome path = stpath(ctx);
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
  // Returned only now, so the closing words appear even when the question was left. Under "ini" an
  // outcome other than taken also makes run_command undo the reset and the new home directory.
  return path;
}

// A pass carries out the line in m.command, then prompts for the next one, so the first pass works
// on the command that m starts with.
int loop(Context& ctx, OrvoState& m) {
  m.ds.set_stem("");
  m.ds.set_title("");
  m.ds.hist[0] = version_line();
  banner(ctx.con);
  // At the start there is nothing to give back.
  (void)start_session(ctx, m);
  CommandMark mark;
  for (;;) {
    if (!dispatch(ctx, m, mark)) return 1;
    // Worked out after the command, which may have changed the data set that the prompt describes.
    m.cut = prompt_cut(m.ds);
    write_menu(ctx.con);
    ctx.con.prompt(prompt_text(m.ds, m.cut));
    m.command = ctx.con.read(80);
    // Tested before dispatch, so "end" never reaches the table.
    if (same_field(m.command, "end")) return 0;
    m.ds.hist[0] = version_line();
  }
}

}  // namespace

// Copies the whole OrvoState, undo buffer included, but just these four context values. Another
// context field that a command changes is not undone by the mark; one added here must be added to
// restore as well.
void CommandMark::take(const Context& ctx, const OrvoState& m) {
  state_ = m;
  fitcon_ = ctx.fitcon;
  version_ = ctx.readat_version;
  version_known_ = ctx.readat_version_known;
  home_ = ctx.paths.home_directory;
}

void CommandMark::restore(Context& ctx, OrvoState& m) const {
  m = state_;
  ctx.fitcon = fitcon_;
  ctx.readat_version = version_;
  ctx.readat_version_known = version_known_;
  ctx.paths.home_directory = home_;
}

Outcome run_command(Context& ctx, OrvoState& m, CommandMark& mark, bool copy, const CommandCall& call) {
  // Copied first, because the routine may change m.command and the name is still needed for the
  // message.
  const std::string name = common::rtrim(m.command);
  // Once a command: a later command that reads the file again takes its joined rows
  // again.
  const common::ReadWarnings warnings;
  // Must come before unbuf, or a command that is not taken would leave the undo buffer changed.
  mark.take(ctx, m);
  CommandFiles files(ctx, name);
  Outcome outcome = Outcome::failed;
  try {
    if (copy) unbuf(m.ds, m.undo_buffer);
    outcome = call(ctx, m);
  } catch (const common::InputEnded&) {
    // The state is restored and the files given back before the exception goes on, as for a
    // command that is left.
    mark.restore(ctx, m);
    // A script whose answers ran out is told from one that ended.
    ctx.con.line("input ended inside \"" + name + "\": the command is left, and orvo stops");
    files.give_back(Outcome::left);
    throw;
  }
  // Files are committed for a taken command only. If that fails, the outcome turns into failed,
  // and the next step undoes the changes in memory too.
  if (outcome == Outcome::taken && !files.commit()) outcome = Outcome::failed;
  if (outcome != Outcome::taken) {
    mark.restore(ctx, m);
    files.give_back(outcome);
  }
  return outcome;
}

int run_orvo(Context& ctx) {
  OrvoState m;
  // The end of input at the prompt (or in the start-up) ends orvo as "end" does.
  common::ProgramFrame frame;
  // Applies to input that ends outside a command, where the exception passes through loop; inside
  // a command dispatch catches it and loop returns 1.
  frame.input_ended_status = 0;
  frame.program = "orvo";
  return common::run_program(ctx.con, frame, [&] { return loop(ctx, m); });
}

}  // namespace orvo

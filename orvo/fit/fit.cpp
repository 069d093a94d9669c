// The fit dialogue: entry, the "orvo/fit> " command loop, range, simulation, settings,
// saving and writing, and the return of the selection to the caller.
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/fit/engine.h"
#include "orvo/shell/command_files.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;
using common::pad;
using common::same_field;

namespace {

// The order must match the five columns that write_data and plot_fit hand over: x, y, model,
// residual and the weight in use, which is the absolute error.
const std::array<std::string, 5> FIT_LABELS = {"x", "data", "model", "residual", "error(absolute)"};

// Runs before fit changes anything, so a refused problem leaves the session and the caller's
// arrays as they were. Negative counts are clamped to 0 only for the cast to size_t, where they
// would turn into huge sizes; the raw count is tested as well. The table needs ld values per point
// even if ncol is smaller: 100 points with ld 3 and ncol 2 need 300 values.
void check_problem(const FitProblem& pb) {
  const FitPoints& pt = pb.points;
  const auto n = static_cast<std::size_t>(std::max(pt.npts, 0));
  if (pt.npts < 0 || pt.npts > FIT_MAX_POINTS || pt.x.size() < n || pt.y.size() < n || pt.model.size() < n ||
      pt.err.size() < n)
    throw std::invalid_argument("fit: point count beyond the arrays or the capacity");
  const FitParameterTable& v = pb.parameters;
  const auto m = static_cast<std::size_t>(std::max(v.np, 0));
  if (v.np < 1 || v.np > FIT_MAX_PARAMETERS || v.names.size() < m || v.p.size() < m || v.perr.size() < m)
    throw std::invalid_argument("fit: parameter count beyond the arrays or the capacity");
  const FitTable& t = pb.table;
  if (t.ld < 1 || t.ld > FIT_MAX_TABLE || t.ncol < 0 || t.ncol > t.ld ||
      (t.ncol > 0 && t.values.size() < n * static_cast<std::size_t>(t.ld)))
    throw std::invalid_argument("fit: table dimensions beyond the table or the capacity");
  if (!std::visit([](const auto& f) { return static_cast<bool>(f); }, pb.model))
    throw std::invalid_argument("fit: no model");
}

// The weights are absolute errors that residuals get divided by, not reciprocals. Mode 0 gives
// every point 1, mode 1 its own error, and any other number is itself the error, so 0.5 gives each
// point 0.5. saved_errors is ordered like the points handed in and weights like the selection;
// selected_index leads from one to the other.
void set_weights(Dialogue& d) {
  FitSession& s = d.s;
  const float mode = d.ctx.fitcon.error_mode;
  for (int k = 0; k < s.selected_count; ++k) {
    if (mode == 0.0f)
      s.weights[k] = 1.0f;
    else if (mode == 1.0f)
      s.weights[k] = s.saved_errors[s.selected_index[k]];
    else
      s.weights[k] = mode;
  }
}

// The entries hidden for a linear model are those that execute accepts only when lm is true, so
// the two conditions have to change together.
void write_menu(Dialogue& d) {
  auto& con = d.ctx.con;
  const bool lm = !d.s.linear;
  con.line();
  con.line("(na)me fit results,  select data (ra)nge");
  con.line("(sa)ve parameters,   (re)ad old results");
  con.line();
  con.line("(va)riable/fix,      (ch)ange parameter values");
  if (lm) con.line("co(rr)elate or       (co)nfine parameters");
  con.line();
  con.line("(si)mulate,          (fi)t data");
  con.line("(gr)aphics,          (wr)ite data ");
  con.line();
  con.line("set (er)rror mode,   re(ini)tialize");
  if (lm) con.line("(set) fit control parameters");
  con.line();
  con.line("unix shell commands start with ! ");
  con.line("set (pa)th ");
  con.line();
  con.line("(he)lp,              (end) of fit");
  con.line();
}

// The current parameter set into the results file, without fit statistics.
Outcome save(Dialogue& d) {
  // With 20 independent points and 3 free parameters this gives 20 - 3 - 1 = 16.
  const int dof = d.pt.nind - d.par.free_count - 1;
  d.s.result_made = true;
  // The report holds only a pointer to this matrix, so the array has to stay alive until
  // write_results is done.
  static const std::array<float, LM_LD * LM_LD> no_correlation{};
  FitReport r = make_report(d, d.s.linear ? SVD_METHOD : LM_METHOD);
  r.dof = dof;
  r.corr = no_correlation.data();
  r.n = d.entry.npts;
  r.nind = d.pt.nind;
  r.xmin = d.entry.xmin;
  r.xmax = d.entry.xmax;
  return write_results(d, r, "", true);
}

// The selected points with model and residual as a column data file "<results>.fit".
Outcome write_data(Dialogue& d) {
  FitSession& s = d.s;
  // It stands with the report it belongs to, whatever the fitting command does after.
  const SavesAtOnce at_once(d.ctx);
  // write_columns works on a copy of the name, so the session takes over a changed name only after
  // the file was written.
  std::string stem = s.results_name;
  const Outcome written =
      write_columns(d.ctx, s.selected_count,
                    {s.selected_x.data(), s.selected_y.data(), d.pt.model.data(), s.residuals.data(), s.weights.data()},
                    FIT_LABELS, d.title, d.pb.hist, "fit", stem);
  // A name typed at the confirmation is the results name from now on, once written.
  if (written == Outcome::taken) s.results_name = pad(stem, STEM_LEN);
  return written;
}

// The independent count has to come back first, because fitini derives points_per_independent from
// it. With 100 points and 20 independent ones the ratio is 5; after a range of 50 points nind is
// 10, and without this step the ratio would become 100 / 10 = 10.
void reinitialise(Dialogue& d) {
  d.pt.nind = d.s.entry_nind;
  fitini(d, 'r');
  d.ctx.fitcon.error_mode = d.s.saved_error_mode;
}

// Turns one command into an Outcome, on which run_subcommand decides whether the changes stay. The
// codes for correlating, confining and the control parameters also need lm; in a linear fit they
// fall through to the last branch like an unknown command. An empty answer does so too, since
// cmd[0] of an empty const string is the null character.
Outcome execute(Dialogue& d, const std::string& cmd) {
  Context& ctx = d.ctx;
  const bool lm = !d.s.linear;
  auto is = [&](const char* k) { return same_field(cmd, k); };
  if (cmd[0] == '!') {
    shell(ctx, cmd);
  } else if (is("na")) {
    return namfit(d);
  } else if (is("ra")) {
    return range(d);
  } else if (is("re")) {
    return resrea(d);
  } else if (is("ch")) {
    return parval(d);
  } else if (is("va")) {
    return parfix(d);
  } else if (is("rr") && lm) {
    return parcor(d);
  } else if (is("co") && lm) {
    return parcon(d);
  } else if (is("si")) {
    return d.s.linear ? simull(d) : simuln(d);
  } else if (is("fi")) {
    return lm ? fitn(d) : fitl(d);
  } else if (is("wr")) {
    return write_data(d);
  } else if (is("gr")) {
    plot_fit(d);
  } else if (is("set") && lm) {
    return fitctr(ctx);
  } else if (is("er")) {
    return fiterr(ctx);
  } else if (is("ini")) {
    reinitialise(d);
  } else if (is("sa")) {
    return save(d);
  } else if (is("he")) {
    help(ctx);
  } else if (is("pa")) {
    gtpath(ctx);
    return stpath(ctx);
  } else {
    // Anything else, "exit" and "quit" included, only shows the menu again.
    return Outcome::no_result;
  }
  // Reached by the branches that return no outcome of their own. It has to be taken, above all for
  // "ini": with another outcome the Mark would undo the reinitialisation.
  return Outcome::taken;
}

// What a sub-command may change, put back whole when it ends without its result (left,
// refused, failed): the engine's records, the fit settings, and the caller's values,
// errors, model, independent points and stored name. Taken over again for each
// sub-command, so that no copy allocates.
class Mark {
 public:
  // Copies the full length of the caller's spans, not just the selection. The engine's record
  // includes the session, so the selected points, weights, residuals and results name are covered
  // by the one assignment.
  void take(const Dialogue& d) {
    fs_ = d.fs;
    fitcon_ = d.ctx.fitcon;
    p_.assign(d.values.p.begin(), d.values.p.end());
    perr_.assign(d.values.perr.begin(), d.values.perr.end());
    model_.assign(d.pt.model.begin(), d.pt.model.end());
    nind_ = d.pt.nind;
    stem_ = d.pb.stem;
  }
  // Assigns into the existing objects and copies into the caller's arrays instead of replacing
  // them, so the references and spans held by the dialogue stay valid. It needs a take on the same
  // problem beforehand, because the copied lengths come from there.
  void restore(Dialogue& d) const {
    d.fs = fs_;
    d.ctx.fitcon = fitcon_;
    std::copy(p_.begin(), p_.end(), d.values.p.begin());
    std::copy(perr_.begin(), perr_.end(), d.values.perr.begin());
    std::copy(model_.begin(), model_.end(), d.pt.model.begin());
    d.pt.nind = nind_;
    d.pb.stem = stem_;
  }

 private:
  FitState fs_;
  FitCon fitcon_;
  std::vector<float> p_, perr_, model_;
  int nind_ = 0;
  std::string stem_;
};

// A sub-command that ends without its result changes nothing; the dialogue goes on.
void run_subcommand(Dialogue& d, const std::string& cmd, Mark& mark) {
  // The copy must be made before the command runs, since sub-commands write straight into the live
  // records. A user who leaves range after typing new limits has already overwritten the
  // selection, and only the restore brings the old one back.
  mark.take(d);
  if (execute(d, cmd) != Outcome::taken) mark.restore(d);
}

// Packs the selection to the front of the caller's arrays: if points 5 to 7 were selected, they
// land in positions 0 to 2. The errors come from saved_errors and not from weights, so an error
// mode chosen in the dialogue does not leak into the data. Of the fit settings only the error mode
// returns to its entry value; the control parameters keep what the user set.
void finish(Dialogue& d) {
  FitSession& s = d.s;
  d.pt.xmin = s.selected_xmin;
  d.pt.xmax = s.selected_xmax;
  for (int k = 0; k < s.selected_count; ++k) {
    d.pt.err[k] = s.saved_errors[s.selected_index[k]];
    d.pt.x[k] = s.selected_x[k];
    d.pt.y[k] = s.selected_y[k];
  }
  d.pt.npts = s.selected_count;
  d.ctx.fitcon.error_mode = s.saved_error_mode;
}

}  // namespace

void FitProblem::set_source(const DataSet& ds) {
  stem = ds.stem;
  title = ds.title;
  hist = ds.hist;
}

std::string fit_results_file(const FitState& fs) { return file_name(fs.session.results_name); }

// After the checks, the entry steps build on each other: errors are cleaned, the parameter count
// is set, fitini selects all points, and the cleaned errors are saved. Then the loop runs until
// "end", and finish hands the selection back. The work happens in fs and in the caller's arrays,
// not in private copies.
Outcome fit(Context& ctx, FitState& fs, FitProblem& problem) {
  check_problem(problem);
  FitSession& s = fs.session;
  FitParameters& par = fs.parameters;
  FitPoints& pt = problem.points;
  Dialogue d{ctx,
             fs,
             s,
             par,
             problem,
             pt,
             problem.parameters,
             pt,
             pad(problem.name, FIT_NAME_LEN),
             pad(problem.title, TITLE_LEN)};

  // fs outlives a dialogue, so the flags of the previous one have to be cleared here; fit_made
  // decides the return value.
  s.linear = problem.linear();
  s.result_made = false;
  s.fit_made = false;
  s.results_agreed = {};
  s.version_copy = pad(problem.hist[0], HIST_LEN);
  // Errors are divisors in chi-square, so a zero would make it infinite. This has to come before
  // fitini and the copy into saved_errors, which both take over the values.
  for (int i = 0; i < pt.npts; ++i)
    if (std::fabs(pt.err[i]) < 1.0e-30f) pt.err[i] = 1.0f;
  // fitini reads par.np for its reset and its parameter loop, so the count has to be set before
  // the call.
  par.np = problem.parameters.np;
  // range overwrites pt.nind with a rescaled count, and reinitialise needs the original.
  s.entry_nind = pt.nind;
  fitini(d, 'i');
  name_results(d);
  s.saved_error_mode = ctx.fitcon.error_mode;
  // From here on this copy is the source of the points' own errors, both for error mode 1 and for
  // finish, which needs it because it overwrites pt.err while reading.
  for (int i = 0; i < pt.npts; ++i) s.saved_errors[i] = pt.err[i];

  bool first = true;
  std::string cmd;
  Mark mark;
  // A command read at the end of one pass runs in the next, after the weights were renewed. So
  // when "er" is followed by "fi", the new mode is stored in one pass and turned into weights at
  // the top of the next, just before the fit. The first pass has no command yet and only shows the
  // menu.
  for (;;) {
    set_weights(d);
    if (!first) run_subcommand(d, cmd, mark);
    first = false;
    write_menu(d);
    ctx.con.prompt("orvo/fit> ");
    cmd = ctx.con.read(80);
    // Tested here and not in execute, so "end" leaves the loop without taking a mark or running
    // anything.
    if (same_field(cmd, "end")) break;
  }
  finish(d);
  return s.fit_made ? Outcome::taken : Outcome::no_result;
}

// Selects all points and resets the parameter records. Mode 'i' stores the caller's values as
// start values; any other mode copies the stored ones back to the caller. For the second case
// par.reset must leave start_value alone, as it runs first.
void fitini(Dialogue& d, char mode) {
  FitSession& s = d.s;
  FitParameters& par = d.par;
  par.reset(par.np);
  s.selected_xmin = d.pt.xmin;
  s.selected_xmax = d.pt.xmax;
  s.selected_count = d.pt.npts;
  for (int i = 0; i < par.np; ++i) {
    if (mode == 'i')
      par.start_value[i] = d.values.p[i];
    else
      d.values.p[i] = par.start_value[i];
  }
  for (int i = 0; i < d.pt.npts; ++i) {
    s.selected_x[i] = d.pt.x[i];
    s.selected_y[i] = d.pt.y[i];
    // Provisional: the main loop calls set_weights before the next command and replaces these
    // according to the error mode.
    s.weights[i] = d.pt.err[i];
    s.selected_index[i] = i;
    d.select_row(i, i);
  }
  // No independent points counts as one, so that the rescaling stays finite.
  s.points_per_independent = static_cast<float>(d.pt.npts) / static_cast<float>(d.pt.nind > 0 ? d.pt.nind : 1);
}

void name_results(Dialogue& d) {
  // The stored name whole: a cut one (of a name with a directory part) names another file.
  d.s.results_name = name_field(common::cut_at_blank(d.pb.stem) + "." + d.fitname.substr(0, 3) + ".res");
}

// Each pass rebuilds the results name from the current stem and asks about it, so a newly typed
// name is shown for confirmation before it counts. Any answer but "n" or leaving accepts it. On
// leaving, the caller's Mark puts back both the stem and the results name.
Outcome namfit(Dialogue& d) {
  auto& con = d.ctx.con;
  for (;;) {
    name_results(d);
    const std::string base = common::cut_at_blank(d.pb.stem);
    con.line();
    con.free_line(FreeLine() << "save results in file: " << base << " ? [y]");
    const std::string answer = con.read(80);
    if (dia(d.ctx, answer)) {
      con.line("NAMFIT: exit");
      return Outcome::left;
    }
    if (!same_field(answer, "n")) return Outcome::taken;
    for (;;) {
      con.line("filename: ");
      d.pb.stem = con.read(STEM_LEN);
      // A blank stem would leave a file name made of the code and ".res" alone, so the question
      // repeats until something is typed.
      if (!common::trim(d.pb.stem).empty()) break;
      con.line("NAMFIT ERROR: no file name given");
    }
  }
}

// Each pass selects afresh from the full set in d.pt, not from the previous selection, so a range
// that was narrowed can be widened again. The session is overwritten before the user confirms;
// leaving relies on run_subcommand to undo that.
Outcome range(Dialogue& d) {
  FitSession& s = d.s;
  auto& con = d.ctx.con;
  for (;;) {
    con.free_line(FreeLine() << "present x range: " << s.selected_xmin << s.selected_xmax);
    // Taken from the first and last point, which bound the data when x is in ascending order. The
    // selection below tests every point and needs no order.
    const float first = d.pt.npts > 0 ? d.pt.x[0] : 0.0f;
    const float last = d.pt.npts > 0 ? d.pt.x[d.pt.npts - 1] : 0.0f;
    con.free_line(FreeLine() << "maximum x range: " << first << last);
    con.line();
    float xlo = 0.0f, xhi = 0.0f;
    ask_numbers(d.ctx, " select new range: xmin,xmax: ", xlo, xhi);
    con.line();

    s.selected_count = 0;
    // Starting values outside ordinary data, so that the first selected point replaces both. If
    // nothing is selected they remain and are shown as they are; the empty selection can be
    // accepted, and no_points then stops a simulation.
    s.selected_xmin = 1.0e35f;
    s.selected_xmax = -1.0e35f;
    for (int i = 0; i < d.pt.npts; ++i) {
      // Both limits are inclusive. Written as a negation so that a NaN in x fails the comparison
      // and the point is skipped; limits in reverse order select nothing.
      if (!(xlo <= d.pt.x[i] && d.pt.x[i] <= xhi)) continue;
      const int k = s.selected_count++;
      s.selected_x[k] = d.pt.x[i];
      s.selected_y[k] = d.pt.y[i];
      // The points' own errors serve the plot below; the main loop applies the error mode
      // afterwards.
      s.weights[k] = d.pt.err[i];
      s.selected_index[k] = i;
      d.select_row(k, i);
      s.selected_xmax = std::max(s.selected_xmax, d.pt.x[i]);
      s.selected_xmin = std::min(s.selected_xmin, d.pt.x[i]);
    }
    const float count = static_cast<float>(s.selected_count);
    // Keeps the share of independent points. With 200 points and 50 independent ones the ratio is
    // 4, so 90 selected points give 22.5, which lround takes to 23.
    d.pt.nind = s.points_per_independent > 0.0f ? static_cast<int>(std::lround(count / s.points_per_independent))
                                                : s.selected_count;

    con.free_line(FreeLine() << "no. of selected data:    " << s.selected_count);
    con.free_line(FreeLine() << "no. of independent data: " << d.pt.nind);
    con.line();
    con.free_line(FreeLine() << "for x ranging from:      " << s.selected_xmin << " to " << s.selected_xmax);
    con.line();
    con.line("graphics ? [n]");
    std::string answer = con.read(80);
    if (dia(d.ctx, answer)) {
      con.line("RANGE: exit");
      return Outcome::left;
    }
    if (same_field(answer, "y")) {
      // The model and residuals still belong to the previous selection, so y fills their two
      // columns and their labels stay empty.
      const float* sy = s.selected_y.data();
      kgraph(d.ctx, s.selected_count, s.selected_x.data(), sy, sy, sy, s.weights.data(),
             {"x", "data", "", "", "error(absolute)"}, d.pb.view);
      fpause(d.ctx, "graphics!");
    }
    con.line();
    con.line("data range correct ? [y]");
    answer = con.read(80);
    if (dia(d.ctx, answer)) {
      con.line("RANGE: exit");
      return Outcome::left;
    }
    if (!same_field(answer, "n")) return Outcome::taken;
  }
}

// The simulations call this first because show_simulation divides by the number of selected
// points.
bool no_points(Dialogue& d) {
  if (d.s.selected_count > 0) return false;
  d.ctx.con.line("no data selected");
  return true;
}

// Returns 1 to go on, 0 when the user declines and -1 when the user leaves. Going on with too few
// degrees of freedom needs an explicit "y" and sets the caller's dof to 1, so that dividing by it
// stays possible, as svdfit does.
int dof_question(Dialogue& d, int& dof, const char* exit_message) {
  if (dof >= 1) return 1;
  auto& con = d.ctx.con;
  con.free_line(FreeLine() << "degrees of freedom (dof): " << dof << " lower or equal 0 !");
  con.line("reduce number of free parameters or extend fit range !");
  con.line();
  con.line("do you want to proceed anyway (dof=1) [n] ?");
  const std::string answer = con.read(80);
  if (dia(d.ctx, answer)) {
    con.line(exit_message);
    return -1;
  }
  if (!same_field(answer, "y")) return 0;
  dof = 1;
  return 1;
}

void plot_fit(Dialogue& d) {
  FitSession& s = d.s;
  kgraph(d.ctx, s.selected_count, s.selected_x.data(), s.selected_y.data(), d.pt.model.data(), s.residuals.data(),
         s.weights.data(), FIT_LABELS, d.pb.view);
  fpause(d.ctx, "graphics!");
}

// Gives the summed magnitudes of the residuals as a percentage of those of the data: residuals 1
// and -1 on data 10 and 30 give 100 * 2 / 40 = 5. If all data are zero, it prints the message and
// returns the plain residual sum, which is not a percentage. The residuals must be up to date
// before the call.
float r_factor(Dialogue& d, const char* norm_message) {
  float sum_res = 0.0f, sum_y = 0.0f;
  for (int i = 0; i < d.s.selected_count; ++i) {
    sum_res += std::fabs(d.s.residuals[i]);
    sum_y += std::fabs(d.s.selected_y[i]);
  }
  if (sum_y == 0.0f) {
    d.ctx.con.line(norm_message);
    return sum_res;
  }
  return 100.0f * sum_res / sum_y;
}

namespace {

// Residuals, chi and R of a simulation, shown beside the plot.
void show_simulation(Dialogue& d, const char* norm_message) {
  FitSession& s = d.s;
  const int n = s.selected_count;
  float chisq = 0.0f;
  for (int i = 0; i < n; ++i) {
    // Filled here because r_factor and plot_fit below read them from the session.
    s.residuals[i] = s.selected_y[i] - d.pt.model[i];
    chisq += s.residuals[i] * s.residuals[i] / (s.weights[i] * s.weights[i]);
  }
  // Divides by the number of points, not by degrees of freedom. Residuals 2 and 2 with weights 1
  // give sqrt(8 / 2) = 2.
  const float chi = std::sqrt(chisq / static_cast<float>(n));
  const float r = r_factor(d, norm_message);
  plot_fit(d);
  auto& con = d.ctx.con;
  con.line();
  con.free_line(FreeLine() << "chi=  " << chi);
  con.free_line(FreeLine() << "R[%]= " << r);
  con.line();
}

}  // namespace

Outcome simuln(Dialogue& d) {
  FitSession& s = d.s;
  if (no_points(d)) return Outcome::refused;
  // The caller's own parameter array is handed over, so values that the model normalises stay
  // changed after the simulation.
  d.run_model(s.selected_count, d.values.p.data(), s.selected_x.data(), d.pt.model.data());
  show_simulation(d, "SIMULN error: R norm = 0");
  return Outcome::taken;
}

Outcome simull(Dialogue& d) {
  FitSession& s = d.s;
  if (no_points(d)) return Outcome::refused;
  // FIT_BASIS_ROOM is 32 and check_problem allows at most 30 parameters, so each basis value has a
  // place.
  std::array<float, FIT_BASIS_ROOM> afunc{};
  for (int i = 0; i < s.selected_count; ++i) {
    d.basis_fn()(d.np(), afunc.data(), d.pb.constants.data(), s.selected_x[i]);
    float sum = 0.0f;
    // With p = {2, 3} and basis values {1, 4} the model is 2 * 1 + 3 * 4 = 14.
    for (int j = 0; j < d.np(); ++j) sum += afunc[j] * d.values.p[j];
    d.pt.model[i] = sum;
  }
  show_simulation(d, "SIMULL error: R norm = 0");
  return Outcome::taken;
}

namespace {

// One value of the settings dialogues: shown, then kept or asked for again. 1 when the
// user left.
template <class T>
int edit_setting(Context& ctx, T& value, const std::function<void()>& show, const std::string& question) {
  // A new value is shown again before it can be accepted, because show reads the setting itself.
  // The setting is changed in place, so leaving after a change relies on the caller's Mark to
  // restore it.
  auto& con = ctx.con;
  for (;;) {
    show();
    const std::string answer = con.read(80);
    if (dia(ctx, answer)) return 1;
    if (!same_field(answer, "n")) return 0;
    ask_finite(ctx, " " + question, value);
  }
}

}  // namespace

Outcome fitctr(Context& ctx) {
  auto& con = ctx.con;
  FitCon& f = ctx.fitcon;
  // Prints the exit line and turns the result into a condition, so each question can return at
  // once. Leaving at a later question also undoes the earlier answers, since run_subcommand
  // restores the fit settings as a whole.
  auto left = [&](int result) {
    if (result) con.line("FITCON: exit");
    return result != 0;
  };
  con.line();
  con.line("set control parameters Levenberg-Marquardt fit routine");
  con.line();
  if (left(edit_setting(
          ctx, f.max_iterations,
          [&] {
            con.free_line(FreeLine() << "maximum number of iterations: " << f.max_iterations);
            con.free_line(FreeLine() << " correct [y] ?");
          },
          "number of iterations ?")))
    return Outcome::left;
  con.line();
  if (left(edit_setting(
          ctx, f.convergence_criterion,
          [&] {
            con.free_line(FreeLine() << "criterion for fit convergence: ");
            con.free_line(FreeLine() << " relative change in chi-square < " << f.convergence_criterion);
            con.free_line(FreeLine() << " correct [y] ?");
          },
          "convergence below ?")))
    return Outcome::left;
  con.line();
  if (left(edit_setting(
          ctx, f.confidence_limit,
          [&] {
            con.free_line(FreeLine() << "confidence limit for error estimation of parameters");
            con.free_line(FreeLine() << " (in integral units of the standard deviation sigma)");
            con.free_line(FreeLine() << f.confidence_limit << " [sigma]   correct [y] ?");
          },
          "confidence limit (< 3) ?")))
    return Outcome::left;
  // Applied after the user has confirmed the value: 5 is accepted by the question and then becomes
  // 2.
  if (f.confidence_limit > 3) {
    con.line("confidence limit set to 2 sigma");
    f.confidence_limit = 2;
  }
  con.line();
  // A step of 0 displaces nothing: every derivative would be 0/0.
  for (;;) {
    if (left(edit_setting(
            ctx, f.finite_difference,
            [&] {
              con.free_line(FreeLine() << "relative finite difference of parameters ");
              con.free_line(FreeLine() << " for numerical derivative: " << f.finite_difference << " correct [y] ?");
            },
            "finite difference ?")))
      return Outcome::left;
    if (f.finite_difference != 0.0f) return Outcome::taken;
    con.line("FITCON ERROR: a finite difference of 0 gives no derivative");
  }
}

// Stores only the mode. The weights follow when the main loop next calls set_weights, before
// another command runs.
Outcome fiterr(Context& ctx) {
  auto& con = ctx.con;
  con.line();
  con.line("set error mode for fit routines");
  con.line();
  if (edit_setting(
          ctx, ctx.fitcon.error_mode,
          [&] {
            con.free_line(FreeLine() << "error mode:  0.0: no error, 1.0: estimate from raw-data,");
            con.free_line(FreeLine() << "x.y: use x.y as absolute error  " << ctx.fitcon.error_mode
                                     << " correct ? [y]");
          },
          "error mode ?")) {
    con.line("FITERR: exit");
    return Outcome::left;
  }
  return Outcome::taken;
}

}  // namespace orvo

// "e0": the edge fit. A sum of line shapes fitted around the steepest rise gives E0 and
// the edge step; the spectrum is left relative to E0 and divided by the step.
#include <array>
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "orvo/fit/fit.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/reduce/edge.h"
#include "orvo/reduce/reduce.h"
#include "orvo/reduce/steps.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"

namespace orvo {

using common::FreeLine;
using common::g13;
using common::same_field;

namespace {

// Row of the largest value; a later equal value wins.
int last_maximum(const float* v, int n) {
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (v[i] >= v[best]) best = i;
  return best;
}

// The letters typed for n shapes ("(10(a1,1x))": letter i in column 2i-1), refused
// until they name known shapes of at most 30 parameters. 1 when the user left.
int ask_letters(Context& ctx, std::string& letters) {
  auto& con = ctx.con;
  for (;;) {
    const int n = ask_integer(ctx, "number of lineshape functions ?");
    if (n < 1) {
      con.line("at least one lineshape function is needed !");
      continue;
    }
    con.line("identify lineshapes by letter: ");
    con.line("first function defines e0 and step !");
    con.line();
    const std::string line = con.read(80);
    letters.clear();
    bool known = true;
    for (int i = 0; i < n && known; ++i) {
      // i counts from 0 here, so shapes 0, 1 and 2 are read from columns 1, 3 and 5: "e l g" gives
      // e, l and g, and the characters between are ignored.
      const char c = common::column(line, 2 * static_cast<std::size_t>(i) + 1, 1)[0];
      known = line_shape_count(c) > 0;
      letters += c;
    }
    if (!known) {
      con.line("no such line shape function available !");
      continue;
    }
    int np = 0;
    for (char c : letters) np += line_shape_count(c);
    if (np > FIT_MAX_PARAMETERS) {
      con.free_line(FreeLine() << "number of parameters " << np << " too large (< " << FIT_MAX_PARAMETERS << ")");
      continue;
    }
    std::string echo = "is " + common::fmt_i(n, 2);
    for (char c : letters) echo += std::string(" ") + c;
    con.raw_line(echo);
    con.line("correct [y] ?");
    const std::string answer = con.read(80);
    if (dia(ctx, answer)) return 1;
    if (!same_field(answer, "n")) return 0;
  }
}

// The three arrays run in parallel and only their first np entries count; the rest stay empty or
// 0. ask_letters refuses selections above FIT_MAX_PARAMETERS, which keeps the filling in
// start_parameters within bounds.
struct EdgeParameters {
  int np = 0;
  std::array<std::string, FIT_MAX_PARAMETERS> names;
  std::array<float, FIT_MAX_PARAMETERS> p{}, perr{};
};

// Names and start values from the selection (energies x, absorbances y, m points).
EdgeParameters start_parameters(const std::string& letters, const float* x, const float* y, int m) {
  std::vector<float> d(m);
  deriv(x, y, m, d.data());
  // The net rise over the window serves as the step, and what the highest point has above it as
  // the peak height: y from 0.1 to 1.1 with a top of 1.5 gives s0 = 1.0 and peak = 0.5.
  const float s0 = y[m - 1] - y[0];
  const float ed = x[last_maximum(d.data(), m)];
  const int top = last_maximum(y, m);
  const float ey = x[top], peak = y[top] - s0;

  EdgeParameters e;
  auto add = [&](const std::string& name, float value) {
    e.names[e.np] = common::pad(name, FIT_NAME_LEN);
    e.p[e.np++] = value;
  };
  // The number of entries added for a letter has to agree with line_shape_count, by which e0fit
  // and e0dcn step from shape to shape. For "ev" the error function takes entries 0 to 2 and the
  // pseudo-Voigt 3 to 6. Except for the polynomial, each shape begins with position, width and
  // height, in that order.
  for (char c : letters) {
    const std::string n = line_shape_name(c);
    if (c == 'p') {
      for (int k = 0; k < 5; ++k) add("p" + std::to_string(k) + "(" + n + ") ", 0.0f);
      continue;
    }
    const bool peak_shape = c == 'l' || c == 'g' || c == 'v';
    add("position(" + n + ")/ev ", peak_shape ? ey : ed);
    add("width(" + n + ")/ev ", 5.0f);
    add("height(" + n + ") ", peak_shape ? peak : s0);
    if (c == 'v') add("lfraction(" + n + ") ", 0.5f);
    if (c == 's') add("afraction(" + n + ") ", 0.5f);
    if (c == 'b') {
      add("bshape(" + n + ") ", 1.0f);
      add("boffset(" + n + ") ", 0.0f);
    }
  }
  return e;
}

// Multiplies y and its error by the scale (the error by its magnitude).
void normalise(DataSet& ds, float scale) {
  for (int i = 0; i < ds.npts; ++i) {
    ds.y[i] *= scale;
    ds.err[i] *= std::fabs(scale);
  }
}

}  // namespace

// Selects a window around the steepest rise, fits the chosen shapes there, and takes E0 and the
// step from the first shape's parameters. It then writes the deconvolution table, and only after
// that scales the data and moves them to energies relative to E0. On the way ds.u and ds.v are
// working columns: u takes the fitted model, v first the selected absorbances, then the curve to
// subtract, and at the end the derivative.
Outcome e0fit(Context& ctx, FitState& fs, DataSet& ds) {
  auto& con = ctx.con;
  const int npts = ds.npts;
  auto left = [&] {
    con.line("EOFIT: exit");
    return Outcome::left;
  };
  // The search for the steepest rise and the window around it rely on a derivative over ascending
  // energies, so other data are refused before a column is changed.
  if (npts < 3 || !ascending(ds.x.data(), npts)) {
    const Outcome refused = refuse(ctx, "EOFIT ERROR: at least 3 data with ascending energies needed");
    con.line("EOFIT: exit");
    return refused;
  }
  initd(ds.u.data(), npts, 0.0f);
  initd(ds.v.data(), npts, 0.0f);
  con.line();
  con.line("fit xanes region to find E0 and step height");
  con.line();

  float ec = 0.0f;
  for (;;) {
    ec = 0.0f;
    con.line("calibrate energy scale of data [n] ?");
    std::string answer = con.read(80);
    if (dia(ctx, answer)) return left();
    if (!same_field(answer, "y")) break;
    const char* prompt = "calibration constant Ec/eV ( E(cal)=E(old)+Ec ): ";
    con.line(prompt);
    read_reals(ctx, prompt, {&ec});
    con.free_line(FreeLine() << "Ec= " << ec << " correct [y] ?");
    answer = con.read(80);
    if (dia(ctx, answer)) return left();
    if (same_field(answer, "n")) continue;
    // Shifted before the derivative and the window are made, so Emin, Emax and the fitted E0 are
    // all on the calibrated scale. The constant is also kept for the history record.
    for (int i = 0; i < npts; ++i) ds.x[i] += ec;
    break;
  }

  con.line();
  con.line("possible lineshape functions:");
  con.line("(a)rctangian, (l)orenztian, (g)aussian");
  con.line("(e)rrorfunction or pseudo(v)oigt");
  con.line("(s)tep function (b)reit-wigner-fano ");
  con.line("(p)olynomial ");
  con.line();
  std::string letters = "e";
  con.line("use a single errorfunction ? [y]");
  const std::string single = con.read(80);
  if (dia(ctx, single)) return left();
  if (same_field(single, "n") && ask_letters(ctx, letters) != 0) return left();
  std::string fitname = common::pad("000", FIT_NAME_LEN);
  // Replaces as many characters as it writes, so the padded length is kept: "e" gives "e00" and
  // "el" gives "el0". The same name goes to the fit and to the later calls of e0fun.
  fitname.replace(0, letters.size(), letters);

  // The default window: 100 eV on either side of the steepest rise.
  std::vector<float> d(npts);
  deriv(ds.x.data(), ds.y.data(), npts, d.data());
  const float centre = ds.x[last_maximum(d.data(), npts)];
  float emin = centre - 100.0f, emax = centre + 100.0f;
  std::vector<float> sx(NDIM, 0.0f), serr(NDIM, 1.0f);
  int m = 0;
  for (;;) {
    con.free_line(FreeLine() << "are Emin= " << emin << " and Emax= " << emax << " correct [y] ?");
    const std::string answer = con.read(80);
    if (dia(ctx, answer)) return left();
    if (same_field(answer, "n")) {
      con.line("select Emin, Emax: ");
      read_reals(ctx, "select Emin, Emax: ", {&emin, &emax});
      continue;
    }
    // Each accepted window is collected afresh and packed to the front of sx, serr and ds.v, so
    // row m of the three belongs together while ds.x and ds.y stay whole. Both window ends are
    // included.
    m = 0;
    for (int i = 0; i < npts; ++i) {
      if (emin <= ds.x[i] && ds.x[i] <= emax) {
        sx[m] = ds.x[i];
        serr[m] = ds.err[i];
        ds.v[m] = ds.y[i];
        ++m;
      }
    }
    con.free_line(FreeLine() << "there are " << m << " data selected ");
    con.free_line(FreeLine() << "between E= " << emin << " and E= " << emax);
    // The start values need a derivative and a rise over the window.
    if (m >= 3) break;
    con.line("EOFIT ERROR: at least 3 data needed in the fit range !");
  }

  EdgeParameters e = start_parameters(letters, sx.data(), ds.v.data(), m);
  const int np = e.np;
  const std::array<float, 32> constants{};
  FitProblem pb;
  pb.points = {.npts = m, .nind = m, .xmin = emin, .xmax = emax, .x = sx, .y = ds.v, .model = ds.u, .err = serr};
  pb.parameters = {.np = np, .names = e.names, .p = e.p, .perr = e.perr};
  // One constant, all of them 0, for each parameter. The parameter limit in ask_letters keeps np
  // within the 32 held here.
  pb.constants = std::span<const float>(constants).first(static_cast<std::size_t>(np));
  pb.name = fitname;
  pb.model = fit_model_fn(e0fun);
  pb.set_source(ds);
  pb.view = fit_view("E/eV", ds.lab[1]);
  pb.view.u = "edge fit";
  // Without a fit the start values, E0 at the steepest rise, are the edge.
  (void)fit(ctx, fs, pb);
  // The name that pb carries after the fit becomes the name of the set, and e0dcn starts from it
  // for the table.
  ds.stem = pb.stem;
  // A reference, so a step typed in below and heights set to 0 later reach each following
  // evaluation of the model; e0 is a copy and stays as fitted.
  auto& p = e.p;
  const float e0 = p[0];
  con.free_line(FreeLine() << "e0/eV= " << e0);
  // An edge at 0 eV or below is none of energies in eV: its record would not read back.
  if (!(e0 > 0.0f)) {
    con.free_line(FreeLine() << "EOFIT ERROR: E0 0 or below:" << e0 << "eV: the edge fit needs energies in eV");
    return Outcome::failed;
  }
  con.line();
  for (;;) {
    con.free_line(FreeLine() << "step height " << p[2] << " correct [y] ?");
    const std::string answer = con.read(80);
    if (dia(ctx, answer)) return left();
    // A step of 0 is refused whatever the answer, because the scale is its reciprocal: a step of
    // 0.8 gives 1.25, and 0 would give no finite value. A typed step replaces the first shape's
    // height in the model as well.
    if (same_field(answer, "n") || p[2] == 0.0f) {
      if (!same_field(answer, "n")) con.line("EOFIT ERROR: a step height of 0 cannot normalise the data");
      con.line("step height: ");
      read_reals(ctx, "step height: ", {&p[2]});
      continue;
    }
    break;
  }
  const float scale = 1.0f / p[2];
  // The three records are set before e0dcn is called, because it writes the whole history into the
  // head of its table.
  ds.set_history(slot::edge_fit_e0, edge_fit_e0_record(e0, p[2], fitname));
  ds.set_history(slot::edge_fit_width, edge_fit_width_record(p[1]));
  ds.set_history(slot::edge_fit_shape, edge_fit_shape_record(letters[0] == 's' ? p[3] : 0.0f, ec));

  con.line("output deconvolution results");
  con.line();
  // The engine's report of this fit is the file the intensities belong to.
  const std::string results = fs.session.result_made ? fit_results_file(fs) : std::string();
  // The table is the edge fit's output: without it the command has no result.
  if (const Outcome table =
          e0dcn(ctx, results, std::span<float>(p.data(), np), std::span<const float>(e.perr.data(), np), scale, letters,
                ds.stem, ds.title, ds.hist);
      table != Outcome::taken) {
    // Ends before y is scaled or E0 is taken off the energies, so the data are not left half
    // normalised; a shift by Ec made earlier remains.
    con.line("EOFIT: exit");
    return table;
  }

  con.line("data calibration and normalization");
  // The model expects energies on the scale it was fitted on, so this call has to come before E0
  // is subtracted from ds.x. It covers all rows, where the fit saw only the window, and u is then
  // scaled like the data.
  e0fun(npts, np, np, 1, 0, nullptr, constants.data(), p.data(), ds.x.data(), ds.u.data(), fitname);
  for (int i = 0; i < npts; ++i) ds.u[i] *= scale;
  con.line();
  con.line("use (data - e0fit) for background subtraction) ? [n]");
  const std::string answer = con.read(80);
  if (dia(ctx, answer)) return left();
  if (!same_field(answer, "y")) {
    for (int i = 0; i < npts; ++i) ds.x[i] -= e0;
    normalise(ds, scale);
  } else {
    con.free_line(FreeLine() << "function " << 1 << " " << letters.substr(0, 1) << " subtracted !");
    // The first shape defines the edge and is subtracted without a question, so pos starts at the
    // second one: for "ev" that is 3.
    int pos = line_shape_count(letters[0]);
    for (std::size_t j = 1; j < letters.size(); ++j) {
      con.free_line(FreeLine() << "subtract function " << static_cast<int>(j) + 1 << " " << letters.substr(j, 1)
                               << " ? [y]");
      const std::string subtract = con.read(80);
      if (dia(ctx, subtract)) return left();
      if (same_field(subtract, "n")) p[pos + 2] = 0.0f;
      pos += line_shape_count(letters[j]);
    }
    // Goes into ds.v with the heights as they now stand. ds.u was filled before the questions and
    // still shows the whole fit in the final plot.
    e0fun(npts, np, np, 1, 0, nullptr, constants.data(), p.data(), ds.x.data(), ds.v.data(), fitname);
    for (int i = 0; i < npts; ++i) ds.y[i] -= ds.v[i];
    normalise(ds, scale);
    // The file is written from a copy whose u and v are 0, so ds keeps the model for the plot. At
    // this point the energies are still absolute, as the column label says; E0 comes off after the
    // save.
    DataSet out = ds;
    initd(out.u.data(), npts, 0.0f);
    initd(out.v.data(), npts, 0.0f);
    // Only leaving ends the command here; after any other outcome the data go on to the last
    // shift.
    if (save_columns(ctx, ds, out, {"E/eV(calibrated)", "(data-fit)(normalized)", "", "", "error(absolute)"}, "dmx") ==
        Outcome::left)
      return left();
    for (int i = 0; i < npts; ++i) {
      ds.x[i] -= e0;
      // Subtracting the edge leaves the data around 0, and adding 1 puts the normalised step back
      // under them: a remainder of 0.05 becomes 1.05.
      ds.y[i] += 1.0f;
    }
  }
  // Taken last, so the derivative is that of the normalised data; v is free again by now.
  deriv(ds.x.data(), ds.y.data(), npts, ds.v.data());
  // The energies are E - E0 by now, whatever the label says.
  plot_and_pause(ctx, npts, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(),
                 {"E/eV(calibrated)", "ln(I0/I)(normalized)", "edge fit (normalized)", "derivative", "error(absolute)"},
                 {.x = "E - E0 (eV)"});
  return Outcome::taken;
}

}  // namespace orvo

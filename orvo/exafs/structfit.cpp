/*
 * Fits k-weighted chi(k) against amplitude and phase tables interpolated from reference sets. A
 * StructFit carries the state between steps: the selected points in sk, sy and se, the parameters
 * in p, the constants in con, the table and the reference last read. The order is fixed because
 * each step uses what earlier ones left: weight the data, select points, fill the table from the
 * references, run the engine, store fit and residual in the data set, transform the residual,
 * append the results. run_shell_fit returns at the first outcome other than taken.
 */
#include "orvo/exafs/structfit.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/numeric.h"
#include "orvo/exafs/cumulant.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;
using common::pad;

// Context, states and data set are held by reference and must outlive this object. The table has
// table_ld values for each of NDIM points.
StructFit::StructFit(Context& c, FitState& s, FftState& t, DataSet& d, std::string_view cmd, int table_ld)
    : ctx(c),
      fs(s),
      ft(t),
      ds(d),
      command(cmd),
      sk(NDIM, 0.0f),
      sy(NDIM, 0.0f),
      se(NDIM, 1.0f),
      ld(table_ld),
      table(static_cast<std::size_t>(NDIM) * table_ld, 0.0f) {
  for (auto& n : names) n = pad("", FIT_NAME_LEN);
}

void StructFit::exit_line() { ctx.con.line(command + ": exit"); }

Outcome StructFit::leave() {
  exit_line();
  return Outcome::left;
}

void StructFit::error(std::string_view text) { ctx.con.line(command + " ERROR: " + std::string(text)); }

Outcome StructFit::refuse(std::string_view text) { return orvo::refuse(ctx, command + " ERROR: " + std::string(text)); }

Outcome StructFit::fail(std::string_view text) { return orvo::fail(ctx, command + " ERROR: " + std::string(text)); }

Outcome StructFit::no_fit(std::string_view text) {
  ctx.con.line(command + ": no fit made: " + std::string(text));
  return Outcome::no_result;
}

// False means the exit line is already written, so callers return Outcome::left themselves; going
// through leave would print it twice. yes reports a match with letter, so where a caller passes n,
// a true yes means the user declined.
bool StructFit::ask(const FreeLine& question, std::string_view letter, bool& yes) {
  ctx.con.free_line(question);
  std::string a;
  if (!read_answer(ctx, a)) {
    exit_line();
    return false;
  }
  yes = is_answer(a, letter);
  return true;
}

void StructFit::add_parameter(std::string_view prefix, int shell, std::string_view closing, float start) {
  std::string name(prefix);
  // One character, a digit for shells 1 to 9 only: prefix N with shell 2 gives N2.
  if (shell > 0) name += static_cast<char>('0' + shell);
  name += closing;
  // np has to be below FIT_MAX_PARAMETERS on entry, the size of these arrays.
  names[np] = pad(name, FIT_NAME_LEN);
  p[np] = con[np] = start;
  ++np;
}

Outcome start_fit(StructFit& f, bool blank_lines) {
  auto& con = f.ctx.con;
  DataSet& ds = f.ds;
  // The default range and the independent points need a first and a last row inside.
  if (ds.npts < 3 || ds.ndim < NDIM) return f.refuse("fewer than 3 data to fit");
  std::fill(f.sk.begin(), f.sk.end(), 0.0f);
  std::fill(f.sy.begin(), f.sy.end(), 0.0f);
  std::fill(f.se.begin(), f.se.end(), 1.0f);
  DataSet::fill(ds.u, 0.0f);
  DataSet::fill(ds.v, 0.0f);
  f.stem = ds.stem;

  bool yes = false;
  if (!common::same_field(ds.data_type, "ksp")) {
    if (blank_lines) con.line();
    con.line("WARNING: data not of type ksp !");
    if (!f.ask(FreeLine() << "are these the data to fit [y] ?", "n", yes)) return Outcome::left;
    // yes is true for the answer n. Declined data end the command with x, y and err as they were,
    // but u and v already cleared.
    if (yes) {
      con.line("input new data set");
      return Outcome::no_result;
    }
  }

  f.power = 3.0f;
  for (;;) {
    if (blank_lines) con.line();
    if (!f.ask(FreeLine() << "power of k: " << f.power << " [y] ?", "n", yes)) return Outcome::left;
    if (!yes) break;
    if (!read_numbers(f.ctx, "power of k for fit: ", f.power)) return f.leave();
  }

  if (f.power != 0.0f) {
    for (int i = 0; i < ds.npts; ++i) {
      // A row at k = 0 stays unweighted: a negative power would give infinity there and a positive
      // one would wipe the value out. fill_table and residual_transform skip k = 0 in the same
      // way, so data, model and residual agree. At k = 2 with power 3 the factor is 8, and y = 0.1
      // with err = 0.01 become 0.8 and 0.08.
      if (ds.x[i] == 0.0f) continue;
      const float w = std::pow(ds.x[i], f.power);
      ds.y[i] = ds.y[i] * w;
      ds.err[i] = ds.err[i] * w;
    }
  }
  const std::string weighted = k_weighted(f.power, "chi(k)");
  kgraph(f.ctx, ds.npts, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(),
         {"k*A\x81", "chi", " ", " ", "error(absolute)"}, {.y = weighted, .left = weighted});
  fpause(f.ctx, "graphics!");
  // Second and last but one row; with exactly 3 rows both are the middle one.
  f.kmin = ds.x[1];
  f.kmax = ds.x[ds.npts - 2];
  return Outcome::taken;
}

Outcome select_points(StructFit& f) {
  auto& con = f.ctx.con;
  const DataSet& ds = f.ds;
  for (;;) {
    bool change = false;
    if (!f.ask(FreeLine() << "kmin= " << f.kmin << " and kmax= " << f.kmax << " correct [y] ?", "n", change))
      return Outcome::left;
    if (change) {
      if (!read_numbers(f.ctx, "kmin and kmax for fit: ", f.kmin, f.kmax)) return f.leave();
      continue;
    }
    // The selection is rebuilt on each pass, both ends included, while ds stays whole, so a later
    // pass can widen the range again.
    f.nsel = 0;
    for (int i = 0; i < ds.npts; ++i) {
      // The negated test also leaves out a k that is not a number.
      if (!(f.kmin <= ds.x[i] && ds.x[i] <= f.kmax)) continue;
      f.sk[f.nsel] = ds.x[i];
      f.sy[f.nsel] = ds.y[i];
      f.se[f.nsel] = ds.err[i];
      ++f.nsel;
    }
    con.free_line(FreeLine() << "there are " << f.nsel << " data selected ");
    if (f.nsel >= 2) break;
    f.error("fewer than two data between kmin and kmax");
  }

  float rmin = 0.0f, rmax = 0.0f;
  const RecordRead window = read_back_window(pad(ds.history(slot::bft_window), HIST_LEN), rmin, rmax);
  if (window.fault) return f.refuse("history line 15 gives no r window: " + window.fault.text());
  const float dk = f.sk[f.nsel - 1] - f.sk[0];
  float dr = rmax - rmin;
  if (window.absent) dr = 5.0f;
  // The number of independent points is 2 dk dr / pi, cut to a whole number before doubling, so it
  // comes out even: dk = 12 and dr = 2 give 7.64, then 7, then 14.
  f.nind = 2 * static_cast<int>(std::trunc(dk * dr / 3.1415927f));
  con.free_line(FreeLine() << "number of independend data: " << f.nind);
  con.line("number of free parameters should be smaller !");
  if (window.absent)
    con.line("WARNING: history line 15 holds no r window of a back transform: Rmax - Rmin = 5.0 A taken");
  return Outcome::taken;
}

Outcome ask_shell_count(StructFit& f, const std::string& first_line, std::string_view prompt, int max_shells) {
  auto& con = f.ctx.con;
  for (;;) {
    con.raw_line(first_line);
    // Set anew each round, so a reply that leaves n alone counts as too low.
    int n = 0;
    if (!read_numbers(f.ctx, prompt, n)) return f.leave();
    if (n > max_shells) {
      con.line("number of shells too high!");
    } else if (n < 1) {
      con.line("number of shells too low!");
    } else {
      f.nsh = n;
      return Outcome::taken;
    }
  }
}

// Covers all NDIM rows, not just the selected ones. columns must not exceed ld, or the writes
// would run into the next row.
void clear_table(StructFit& f, int columns) {
  for (int m = 0; m < NDIM; ++m)
    for (int j = 0; j < columns; ++j) f.table[static_cast<std::size_t>(m) * f.ld + j] = 0.0f;
}

// f.ref is overwritten by each read, so a shell's table values and constants have to be taken
// before the next call. A narrowed range still returns taken: the caller has to test narrowed
// before filling the table, because some selected points then lie outside the reference.
Outcome read_reference_set(StructFit& f, int shell, std::string_view header, bool& narrowed, bool blank_after_read) {
  auto& con = f.ctx.con;
  DataSet& ds = f.ds;
  DataSet& ref = f.ref;
  const std::string head = shell > 0 ? std::string(header) + common::fmt_i(shell, 12) : std::string(header);
  if (read_reference(f.ctx, ref, head, false, f.command + " ERROR: no reference data read", blank_after_read) !=
      Outcome::taken)
    return f.leave();
  // The reference's chi and errors stand in the scratch columns until the fit.
  const int rows = std::min(ds.ndim, ref.ndim);
  std::copy(ref.y.begin(), ref.y.begin() + rows, ds.v.begin());
  std::copy(ref.err.begin(), ref.err.begin() + rows, ds.u.begin());
  ds.set_type(ref.data_type);
  const std::size_t slot = shell > 0 ? static_cast<std::size_t>(shell - 1) : 0;
  if (f.ref_names.size() <= slot) f.ref_names.resize(slot + 1);
  f.ref_names[slot] = ref.stem;

  const float first = ref.x[0], last = ref.x[ref.npts - 1];
  if (f.sk[f.nsel - 1] > last || first > f.sk[0]) {
    con.line(std::string("adjust k range of data to fit to k range of ") + " reference data !");
    // The overlap of both ranges: a selection of 2 to 14 with a reference of 3 to 12 gives 3 to
    // 12. Without overlap kmin ends above kmax, and select_points then finds no data and asks
    // again.
    f.kmin = std::max(f.sk[0], first);
    f.kmax = std::min(f.sk[f.nsel - 1], last);
    narrowed = true;
    return Outcome::taken;
  }
  narrowed = false;
  return Outcome::taken;
}

// The amplitude gets the same weighting as the data, the phase none. first_column + 1 must lie
// inside the row; shell 2 fills values 2 and 3.
void fill_table(StructFit& f, int first_column) {
  const DataSet& ref = f.ref;
  for (int m = 0; m < f.nsel; ++m) {
    const float k = f.sk[m];
    float mag = approx(ref.x.data(), ref.u.data(), ref.npts, k);
    if (f.power != 0.0f && k != 0.0f) mag = mag * std::pow(k, f.power);
    float* row = f.table.data() + static_cast<std::size_t>(m) * f.ld;
    row[first_column] = mag;
    row[first_column + 1] = approx(ref.x.data(), ref.v.data(), ref.npts, k);
  }
}

bool feff_constants(StructFit& f, FeffRecord& rec) {
  const RecordRead r = read_feff_record(f.ref.history(slot::import_record), rec);
  // An absent record is passed over silently, while one with a fault is reported. rec may hold
  // values even when false is returned, so it counts only on true.
  if (r.absent) return false;
  if (r.fault) {
    f.ctx.con.line("WARNING: the reference's FEFF record in history line 3: " + r.fault.text() + ": type N, R and s2");
    return false;
  }
  // The model divides by both.
  if (rec.n == 0.0f || rec.r == 0.0f) {
    f.ctx.con.line(std::string("WARNING: the reference's FEFF record gives ") + (rec.n == 0.0f ? "N" : "R") +
                   " 0: type N, R and s2");
    return false;
  }
  return true;
}

Outcome reference_constants(StructFit& f, int shell, int n_at) {
  auto& con = f.ctx.con;
  con.free_line(FreeLine() << "input reference parameter for shell " << shell << " : ");
  con.line();
  std::array<float, 3> value{};
  FeffRecord rec;
  if (feff_constants(f, rec)) {
    value = {rec.n, rec.r, rec.sig2};
    for (int i = 0; i < 3; ++i) con.free_line(FreeLine() << f.names[n_at + i] << " = " << value[i]);
  } else {
    for (int i = 0; i < 3; ++i) {
      const std::string& name = f.names[n_at + i];
      for (;;) {
        // Each try starts from the constant stored in con, not from the number typed on the try
        // before; con stays unchanged until all three values are accepted.
        value[i] = f.con[n_at + i];
        if (!read_numbers(f.ctx, name + " = ", value[i])) return f.leave();
        if (i < 2 && value[i] == 0.0f) {
          f.error("N and R of a reference must not be 0");
          continue;
        }
        bool again = false;
        if (!f.ask(FreeLine() << name << " = " << value[i] << " change [n] ?", "y", again)) return Outcome::left;
        if (!again) break;
      }
    }
  }
  // The values become both constants of the model and start values of the fit.
  for (int i = 0; i < 3; ++i) f.con[n_at + i] = f.p[n_at + i] = value[i];
  return Outcome::taken;
}

Outcome run_engine(StructFit& f, const fit_callback& model, const std::string& fitname, int ncon, int ncol,
                   std::string_view without_fit) {
  DataSet& ds = f.ds;
  // The engine gets this column for the model; until now it held the errors of the reference last
  // read.
  DataSet::fill(ds.u, 0.0f);
  FitProblem pb;
  pb.points = {
      .npts = f.nsel, .nind = f.nind, .xmin = f.kmin, .xmax = f.kmax, .x = f.sk, .y = f.sy, .model = ds.u, .err = f.se};
  pb.parameters = {.np = f.np,
                   .names = std::span<const std::string>(f.names.data(), static_cast<std::size_t>(f.np)),
                   .p = f.p,
                   .perr = f.perr};
  pb.constants = std::span<const float>(f.con.data(), static_cast<std::size_t>(ncon));
  pb.table = {.ld = f.ld, .ncol = ncol, .values = f.table};
  pb.name = pad(fitname, FIT_NAME_LEN);
  pb.model = model;
  pb.set_source(ds);
  pb.stem = f.stem;
  pb.view = {.x = plot_name("k*A"), .left = k_weighted(f.power, "chi(k)")};
  const Outcome made = fit(f.ctx, f.fs, pb);
  // The dialogue may have changed the range and the name, so they are taken back whatever the
  // outcome; store_fit relies on the new nsel.
  f.nsel = pb.points.npts;
  f.nind = pb.points.nind;
  f.kmin = pb.points.xmin;
  f.kmax = pb.points.xmax;
  f.stem = pb.stem;
  // Any other outcome, left included, becomes no_result.
  return made == Outcome::taken ? made : f.no_fit(without_fit);
}

Outcome save_columns(StructFit& f, int rows, const std::array<const float*, 5>& columns,
                     const std::array<std::string, 5>& labels, std::string_view type) {
  const Outcome saved = write_columns(f.ctx, rows, columns, labels, f.ds.title, f.ds.hist, std::string(type), f.stem);
  if (saved == Outcome::left) return f.leave();
  // The set is named by the file written, as the results block that follows is.
  if (saved == Outcome::taken) f.ds.set_stem(f.stem);
  return Outcome::taken;
}

Outcome store_fit(StructFit& f, std::string_view type) {
  DataSet& ds = f.ds;
  ds.set_stem(f.stem);
  // ds shrinks to the selected rows. ds.u still has to hold the engine's model here, so nothing
  // between run_engine and this loop may overwrite it. Data 0.80 and fit 0.75 give a residual of
  // 0.05.
  ds.npts = f.nsel;
  for (int i = 0; i < ds.npts; ++i) {
    ds.x[i] = f.sk[i];
    ds.y[i] = f.sy[i];
    ds.v[i] = ds.y[i] - ds.u[i];
    ds.err[i] = f.se[i];
  }
  // From here on the points are in ds; later steps must not read sk, sy or se.
  std::fill(f.sk.begin(), f.sk.end(), 0.0f);
  std::fill(f.sy.begin(), f.sy.end(), 0.0f);
  std::fill(f.se.begin(), f.se.end(), 0.0f);
  const std::string weighted = k_weighted(f.power, "chi(k)");
  kgraph(f.ctx, ds.npts, ds.x.data(), ds.v.data(), ds.y.data(), ds.u.data(), ds.err.data(),
         {"k*A\x81", "residual_chi(data-fit)", "chi(data)", "chi(fit)", "error(absolute)"},
         {.y = "residual, data - fit", .u = "data", .left = weighted});
  fpause(f.ctx, "graphics!");
  ds.set_type(std::string(type));
  bool no = false;
  if (!f.ask(FreeLine() << "save fit, data and (data - fit) [y] ?", "n", no)) return Outcome::left;
  if (no) return Outcome::taken;
  return save_columns(f, ds.npts, {ds.x.data(), ds.u.data(), ds.y.data(), ds.v.data(), ds.err.data()},
                      {"k*A\x81", "chi(fit)", "chi(data)", "residual_chi(data-fit)", "error(absolute)"}, type);
}

Outcome residual_transform(StructFit& f, std::string_view type) {
  auto& con = f.ctx.con;
  DataSet& ds = f.ds;
  bool no = false;
  if (!f.ask(FreeLine() << "calculate fft of residuals [y] ?", "n", no)) return Outcome::left;
  if (no) return Outcome::taken;
  con.line("power weighting from residual removed");
  const int n = ds.npts;
  // u becomes the k axis handed to the transform, and y keeps a copy of the unweighted residual.
  // At k = 2 with power 3, a residual of 0.8 goes back to 0.1.
  for (int i = 0; i < n; ++i) {
    const float k = ds.x[i];
    ds.u[i] = k;
    if (k != 0.0f) {
      const float w = std::pow(k, f.power);
      ds.v[i] = ds.v[i] / w;
      ds.err[i] = ds.err[i] / w;
    }
    ds.y[i] = ds.v[i];
  }
  con.line("fourier transform of difference between data and fit");
  std::vector<float> imaginary(NDIM, 0.0f), real(NDIM, 0.0f);
  int nr = n;
  const Outcome transformed =
      fft_run(f.ctx, f.ft, nr, ds.u.data(), ds.v.data(), imaginary.data(), real.data(), ds.hist, ds.data_type, 'r');
  // Left at one of its questions, as at any question of the command.
  if (transformed == Outcome::left) return f.leave();
  if (transformed != Outcome::taken) {
    // No transform: the residual stays over k, in v as in y.
    for (int i = 0; i < n; ++i) {
      // fft_run was given u and v to work in, so both are set again from x and y.
      ds.u[i] = ds.x[i];
      ds.v[i] = ds.y[i];
    }
    return Outcome::taken;
  }
  // When the transform has more rows than the residual, the extra rows of x and y repeat the last
  // value instead of showing older data.
  for (int i = n; i < nr; ++i) {
    ds.x[i] = ds.x[n - 1];
    ds.y[i] = ds.y[n - 1];
  }
  ds.npts = nr;
  ds.set_type(std::string(type));
  return Outcome::taken;
}

void append_results(StructFit& f, const std::vector<std::string>& lines) {
  // The block follows the fit's report, under the name the engine wrote it (the user may
  // have given another there).
  const std::string name = fit_results_file(f.fs);
  // The fit's report stands in the file; none is created here.
  if (!file_exists(name))
    f.error(naming("file not found", name));
  else if (!append_lines(f.ctx, name, lines))
    f.error(naming("results not added to", name));
}

std::vector<std::string> results_head(const StructFit& f) {
  return {(FreeLine() << "power of k used in fit: " << f.power).str(), " ",
          (FreeLine() << "parameter of references used as constants in fit:").str(), " "};
}

std::vector<std::string> reference_block(const StructFit& f, const std::function<int(int)>& n_at) {
  std::vector<std::string> lines = results_head(f);
  for (int i = 1; i <= f.nsh; ++i) {
    lines.push_back(
        (FreeLine() << "shell number " << i << " reference data set: " << pad(f.ref_names[i - 1], STEM_LEN)).str());
    lines.push_back(" ");
    // con is listed rather than p, because p was handed to the engine as the fit's parameters.
    for (int j = n_at(i); j < n_at(i) + 3; ++j) lines.push_back(result_line(f.names[j], f.con[j], 0.0f, false));
    lines.push_back(" ");
  }
  return lines;
}

Outcome run_shell_fit(StructFit& f, ShellFit& sf) {
  if (const Outcome o = start_fit(f); o != Outcome::taken) return o;
  // A reference that narrows the k range starts the round again: range, shell count, parameters
  // and references are all taken anew, because table rows already filled belong to the old
  // selection.
  for (bool restart = true; restart;) {
    restart = false;
    if (const Outcome o = select_points(f); o != Outcome::taken) return o;
    const std::string line = (FreeLine() << sf.shell_line << sf.recommended(f)).str();
    if (const Outcome o = ask_shell_count(f, line, sf.shell_prompt, sf.max_shells); o != Outcome::taken) return o;
    // add_parameter appends at np, so a repeated round has to begin at 0.
    f.np = 0;
    // Has to come before the references: reference_constants prompts with these names and starts
    // from these constants.
    sf.parameters(f, f.nsh);
    clear_table(f, 2 * f.nsh);
    f.ref_names.assign(static_cast<std::size_t>(f.nsh), "");
    for (int i = 1; i <= f.nsh; ++i) {
      const Outcome read = read_reference_set(f, i, "input reference data (.ksp) for shell ", restart);
      if (read != Outcome::taken) return read;
      if (restart) break;
      fill_table(f, 2 * (i - 1));
      if (const Outcome o = reference_constants(f, i, sf.n_at(i)); o != Outcome::taken) return o;
    }
  }
  if (sf.after_references)
    if (const Outcome o = sf.after_references(f); o != Outcome::taken) return o;
  if (const Outcome o = run_engine(f, sf.model, sf.fitname, f.np, 2 * f.nsh); o != Outcome::taken) return o;
  if (sf.after_fit)
    if (const Outcome o = sf.after_fit(f); o != Outcome::taken) return o;
  if (const Outcome o = store_fit(f, sf.fit_type); o != Outcome::taken) return o;
  if (const Outcome o = residual_transform(f, sf.residual_type); o != Outcome::taken) return o;
  // A user who leaves at an earlier question ends the command before this block is added.
  append_results(f, reference_block(f, sf.n_at));
  return Outcome::taken;
}

}  // namespace orvo

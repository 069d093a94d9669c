// Personal-format files of a list merged onto one grid relative to the absorption edge:
// pre-edge and XANES steps in energy, EXAFS steps in wave number.
#include <algorithm>
#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "kernels/numeric.h"
#include "orvo/import/import.h"
#include "orvo/import/rules.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;
using common::same_field;
using namespace imp;

namespace {

// Energies are in eV and wave numbers in 1/A: 100 eV above the edge gives k = 0.512315 * 10 =
// 5.12.
constexpr float K_FACTOR = 0.512315f;  // k = K_FACTOR sqrt(E - E0)

// Each limit is a distance from the edge, counted positive: the two starts lie below it, the two
// ends above. With e0 = 9000 the defaults put the limits at 8800, 8950, 9100 and 10000 eV.
struct Regions {
  float spectrum_start = 200.0f, xanes_start = 50.0f, xanes_end = 100.0f, exafs_end = 1000.0f;
  float pre_edge_step = 5.0f, xanes_step = 0.5f, exafs_k_step = 0.025f;
};

// The grid into x: its point count, or 0 when it needs more than cap points or does not
// rise from point to point (a step of zero or less, or limits in the wrong order).
int build_grid(float e0, const Regions& g, float* x, int cap) {
  // Every point is derived from the one before, and the region in which that point lies chooses
  // the step. At e0 = 9000 the defaults give 30 pre-edge points, 300 XANES points and about 445
  // EXAFS points, well within 2048.
  x[0] = e0 - g.spectrum_start;
  if (!std::isfinite(x[0])) return 0;
  for (int n = 1;; ++n) {
    float p = x[n - 1], step;
    if (p < e0 - g.xanes_start) {
      step = g.pre_edge_step;
    } else if (p < e0 + g.xanes_end) {
      step = g.xanes_step;
    } else if (p <= e0 + g.exafs_end) {
      float k = K_FACTOR * std::sqrt(p - e0);
      // An equal step in k is turned into its energy width, which grows with k: 0.025 1/A is about
      // 0.98 eV at 100 eV above the edge and 3.1 eV at 1000 eV.
      step = ((k + g.exafs_k_step) * (k + g.exafs_k_step) - k * k) / (K_FACTOR * K_FACTOR);
    } else {
      // The last point, x[n-1], lies beyond the EXAFS end. It gives the bin before it an upper
      // neighbour and has no bin itself.
      return n;
    }
    // This must come before the write, as x holds cap values. A grid of exactly cap points still
    // passes, because its end is found above.
    if (n == cap) return 0;
    x[n] = p + step;
    // Besides bad steps this catches a NaN from the square root, which a negative XANES end can
    // cause, and a step too small to change a float: near 9000 eV neighbouring floats are about
    // 0.001 apart.
    if (!std::isfinite(x[n]) || !(x[n] > p)) return 0;
  }
}

// The bins of grid points 2 to n-1 reach half-way to their neighbours.
struct Bins {
  std::vector<float> lo, hi;  // of grid point b (0-based), for b = 1 .. n-2
  void build(const float* x, int n) {
    lo.assign(n, 0.0f);
    hi.assign(n, 0.0f);
    for (int b = 1; b < n - 1; ++b) {
      // For points 100, 105 and 105.5 the middle bin runs from 102.5 to 105.25, so bins are
      // lopsided where the step changes.
      lo[b] = x[b] - 0.5f * (x[b] - x[b - 1]);
      hi[b] = x[b] + 0.5f * (x[b + 1] - x[b]);
    }
  }
  // Calls add(b) for every bin that holds e. The bounds rise with b, so the bins that do
  // form one run from the first whose upper end lies above e.
  template <class F>
  void each_holding(float e, int n, F add) const {
    // With fewer than three points no point has two neighbours, and the search range below would
    // be empty or reversed.
    if (n < 3) return;
    // Entries 0 and n-1 hold placeholder zeros and stay out of the search, which needs rising
    // values. An energy equal to an upper end goes on to the next bin.
    auto first = std::upper_bound(hi.begin() + 1, hi.begin() + (n - 1), e);
    // Neighbouring bins meet at a midpoint computed from either side, so rounding may let them
    // overlap a little; hence a run of bins and not a single one.
    for (int b = static_cast<int>(first - hi.begin()); b < n - 1 && e >= lo[b]; ++b)
      if (hi[b] > e) add(b);
  }
};

// A yes/no confirmation: 1 for "n", 0 for any other answer, -1 when left.
int confirm(Context& ctx, const std::string& question) {
  ctx.con.raw_line(question);
  std::string answer = ctx.con.read(80);
  if (dia(ctx, answer)) return -1;
  return same_field(answer, "n") ? 1 : 0;
}

// The edge energy, the regions and the steps, until they give a grid of at most 2048
// points. 1 when left.
int ask_grid(Context& ctx, float& e0, Regions& g, std::vector<float>& x, int& n) {
  auto& con = ctx.con;
  con.line("select EXAFS spectrum by ");
  if (ask_values(ctx, plain("energy of absorption edge (eV): "), true, {&e0}) != 0) return 1;
  for (int r; (r = confirm(ctx, (FreeLine() << "edge " << e0 << " (eV) correct ? [y]").str())) != 0;) {
    if (r < 0) return 1;
    if (ask_values(ctx, plain("energy of absorption edge (eV): "), true, {&e0}) != 0) return 1;
  }
  for (;;) {
    for (;;) {
      con.line("energy intervals relative to egde");
      con.free_line(FreeLine() << " spectrum starts at: " << g.spectrum_start << " eV");
      con.free_line(FreeLine() << " XANES starts at:    " << g.xanes_start << " eV");
      con.free_line(FreeLine() << " XANES ends at:      " << g.xanes_end << " eV");
      con.free_line(FreeLine() << " EXAFS ends at       " << g.exafs_end << " eV");
      int r = confirm(ctx, plain("correct ? [y]"));
      if (r < 0) return 1;
      if (r == 0) break;
      con.line("energy intervals relative to egde");
      if (ask_values(ctx, plain(" spectrum starts at:"), true, {&g.spectrum_start}) ||
          ask_values(ctx, plain(" XANES starts at:"), true, {&g.xanes_start}) ||
          ask_values(ctx, plain(" XANES ends at: "), true, {&g.xanes_end}) ||
          ask_values(ctx, plain(" EXAFS ends at: "), true, {&g.exafs_end}))
        return 1;
    }
    for (;;) {
      con.line();
      con.line("rebinning intervals for");
      con.free_line(FreeLine() << " PRE-EDGE " << g.pre_edge_step << " eV");
      con.free_line(FreeLine() << " XANES    " << g.xanes_step << " eV");
      con.free_line(FreeLine() << " EXAFS    " << g.exafs_k_step << " 1/A");
      int r = confirm(ctx, plain("correct ? [y]"));
      if (r < 0) return 1;
      if (r == 0) break;
      con.line("rebinning interval for");
      if (ask_values(ctx, plain("PRE-EDGE: "), true, {&g.pre_edge_step}) ||
          ask_values(ctx, plain("XANES: "), true, {&g.xanes_step}) ||
          ask_values(ctx, plain("EXAFS: "), true, {&g.exafs_k_step}))
        return 1;
    }
    con.line("generate bins");
    con.line();
    // A result of 0 leads back to the regions and steps, which keep the values entered so far; the
    // edge energy is not asked again.
    n = build_grid(e0, g, x.data(), NDIM);
    if (n > 0) return 0;
    con.line("number of bins too high");
    con.line();
  }
}

}  // namespace

// Layout and grid are settled before a file is opened. Every row of the listed files is then added
// to the sums of its bin, the sums become means with empty bins squeezed out, and derivative,
// edge, records and saved columns are made from the result.
Outcome sereme(Context& ctx, MergeState& st, DataSet& ds) {
  auto& con = ctx.con;
  const char* const exit_message = "SEREME: exit";
  con.line();
  con.line("input of mutiple data in user defined format");
  con.line("select xafs range, rebin data and merge data sets");
  con.line();
  clear_set(ds);
  if (layout_dialogue(ctx, st.layout, exit_message, true) != 0) return Outcome::left;
  const Layout& layout = st.layout;
  Regions g;
  float e0 = 0.0f;
  std::vector<float> grid(NDIM, 0.0f);
  int n = 0;
  if (ask_grid(ctx, e0, g, grid, n) != 0) {
    con.line(exit_message);
    return Outcome::left;
  }
  // From here ds.x is the grid, and index b means the same point in ds, in bins and in
  // st.bin_count until the empty bins are removed.
  std::copy(grid.begin(), grid.begin() + n, ds.x.begin());
  ds.npts = n;
  Bins bins;
  bins.build(ds.x.data(), n);

  TextFile list;
  if (const Outcome o = open_list(ctx, "open file with list (column) of filenames to average", st.list_name, list,
                                  exit_message, "SEREME: open/close file error");
      o != Outcome::taken)
    return o;
  con.line("No correction for energy shifts !");
  con.line();
  int count = 0;
  // st outlives a single merge, so counts and sums left by an earlier one must be zeroed before
  // rows are added.
  for (int i = 0; i < n; ++i) {
    st.bin_count[i] = 0;
    ds.y[i] = ds.u[i] = ds.err[i] = st.calerr[i] = 0.0f;
  }

  // Set anew for each file and still needed after the loop. With an empty list no bin is filled,
  // and the routine returns before m is read.
  Mode m;
  const int ncol = layout.column_count;
  for (int got; (got = next_name(ctx, list, ds, "SEREME", st.list_name)) != 0;) {
    if (got < 0) return Outcome::refused;
    ++count;
    DataText f;
    if (f.open(ctx, ds.stem) != 0) {
      con.line(naming("SEREME: open/close file error", ds.stem));
      return Outcome::refused;
    }
    show_file(ctx, count, ds);
    con.free_line(FreeLine() << "number of comment or title lines:" << layout.header_lines);
    if (!read_header(ctx, f, layout, ds, "SEREME")) return Outcome::refused;
    show_letters(ctx, layout);
    m = mode_rule(layout.letters.data(), ncol, Letters::personal);
    show_mode(ctx, m);
    RowReader rows(f);
    float raw[MAX_LETTERS];
    RowStatus status = RowStatus::end;
    while ((status = rows.next(raw, ncol)) == RowStatus::row) {
      Point p;
      apply_letters(layout.letters.data(), ncol, raw, p, Letters::personal);
      convert_point(p, m);
      // Rows below the first bin or above the last call nothing and are dropped.
      bins.each_holding(p.x, n, [&](int b) {
        // The count is of rows, not files: a file with more rows in a bin weighs more in its mean.
        ++st.bin_count[b];
        ds.y[b] += p.y;
        ds.u[b] += p.u;
        ds.err[b] += p.err * p.err;
        st.calerr[b] += p.calerr * p.calerr;
      });
    }
    // A bad row ends the reading of its file, but the rows before it are already in the sums and
    // the merge goes on.
    if (status == RowStatus::bad) rows.warn_refused(ctx);
    con.free_line(FreeLine() << "number of rebinned data is: " << n);
    if (f.close(ctx) != 0) {
      con.line(naming("SEREME: open/close file error", f.name()));
      return Outcome::refused;
    }
  }
  std::string keep = "keep";
  if (filcls(ctx, list, keep) != 0) {
    con.line(naming("SEREME: open/close file error", st.list_name));
    return Outcome::refused;
  }

  con.line("normalize average and remove excess bins");
  con.line();
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    // The first and last grid points have no bin, so they drop out here too. Since kept never
    // exceeds i, moving entries down in place overwrites nothing still to be read: counts 0, 2, 0,
    // 3, 0 leave points 1 and 3 at places 0 and 1.
    if (st.bin_count[i] <= 0) continue;
    const float f = 1.0f / static_cast<float>(st.bin_count[i]);
    // The energy stays that of the grid point; it is not the mean of the rows' energies.
    ds.x[kept] = ds.x[i];
    ds.y[kept] = f * ds.y[i];
    ds.u[kept] = f * ds.u[i];
    // Error of a mean from the sum of squares: two rows with errors 0.03 and 0.04 give
    // sqrt(0.0025) / 2 = 0.025.
    ds.err[kept] = f * std::sqrt(ds.err[i]);
    st.calerr[kept] = f * std::sqrt(st.calerr[i]);
    ++kept;
  }
  if (kept == 0) {
    con.line("SEREME: no data");
    clear_set(ds);
    return Outcome::refused;
  }
  // st.bin_count is not squeezed, so its indices no longer match the rows of ds.
  ds.npts = n = kept;
  deriv(ds.x.data(), ds.y.data(), n, ds.v.data());
  Edge edge = edge_block(ctx, ds.x.data(), ds.y.data(), ds.v.data(), n, false);
  // ds.v held the derivative of the data for the edge search; now it takes that of the
  // calibration, the one recorded and saved. The edge must therefore be found first.
  deriv(ds.x.data(), ds.u.data(), n, ds.v.data());
  average_records(ctx, ds, m, n, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(), "sereme", "sereme",
                  count, edge);
  int save = ask_save(ctx, exit_message);
  if (save < 0) return Outcome::left;
  // A save that failed keeps the merge.
  if (save > 0 && save_columns(ctx, ds, n, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(), ds.lab,
                               "srm", m.calibrated() ? 5 : 3, exit_message, m.calibrated()) == Outcome::left)
    return Outcome::left;
  con.line("save calibration data");
  con.line();
  // Reached whatever the answer to the save question was. Here the calibration and its derivative
  // come before the data, with the calibration's own error last.
  if (m.calibrated() &&
      write_companion(ctx, ds, n, ds.x.data(), ds.u.data(), ds.v.data(), ds.y.data(), st.calerr.data(),
                      {"E/eV", "calibration", "dc/dE", "data", "error(absolute)"}) == Outcome::left)
    return Outcome::left;
  return Outcome::taken;
}

}  // namespace orvo

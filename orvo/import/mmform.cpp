// Personal-format files of a list, aligned at their edges and averaged on the first.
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
using namespace imp;

namespace {

// Row limit of one file: read_file() stops filling the columns here, and mmform() starts its
// search for the shortest file one above it.
constexpr int ROWS = MM_ROWS;
using AverageState = MmAverageState;

// One file of the list read and converted into the file columns. n its rows; refused
// when the import ends (message written).
Outcome read_file(Context& ctx, AverageState& st, DataSet& ds, int count, Mode& m, int& n) {
  auto& con = ctx.con;
  const Layout& layout = st.layout;
  Columns& w = st.file;
  DataText f;
  if (f.open(ctx, ds.stem) != 0) {
    con.line(naming("MMFORM: open/close file error", ds.stem));
    return Outcome::refused;
  }
  show_file(ctx, count, ds);
  con.free_line(FreeLine() << "number of comment or title lines:" << layout.header_lines);
  if (!read_header(ctx, f, layout, ds, "MMFORM")) return Outcome::refused;
  show_letters(ctx, layout);
  // Every file starts from clean columns: nothing of the file before reaches this one.
  w.clear();
  std::fill(st.file_calerr.begin(), st.file_calerr.end(), 1.0f);
  RowReader rows(f);
  float raw[MAX_LETTERS];
  const int ncol = layout.column_count;
  RowStatus status = RowStatus::end;
  // Reading ends at the first row that is not a good one, or when the columns are full. In the
  // second case status is still RowStatus::row, so only the warning about rows beyond the limit
  // can follow. A bad row ends the file but keeps the rows before it; only a file with no rows at
  // all is refused.
  for (n = 0; n < ROWS && (status = rows.next(raw, ncol)) == RowStatus::row; ++n) {
    Point p{w.x[n], w.y[n], 0.0f, w.v[n], w.err[n]};
    apply_letters(layout.letters.data(), ncol, raw, p, Letters::personal);
    w.x[n] = p.x;
    w.y[n] = p.y;
    w.u[n] = p.u;
    w.v[n] = p.v;
    w.err[n] = p.err;
  }
  if (status == RowStatus::bad) rows.warn_refused(ctx);
  if (n == ROWS) rows.warn_beyond(ctx, ncol, ROWS);
  con.free_line(FreeLine() << "number of data is: " << n);
  if (f.close(ctx) != 0) {
    con.line(naming("MMFORM: open/close file error", f.name()));
    return Outcome::refused;
  }
  if (n == 0) {
    con.line("MMFORM: no data");
    return Outcome::refused;
  }
  // The merge adds each file onto the rising energies of the first: a falling scan
  // would meet none of them and the average come out halved.
  if (w.order_rising(n)) con.line("WARNING: energies not rising in " + common::rtrim(ds.stem) + ": rows sorted");
  // Every file is read with the same layout, so the rule comes out the same each time, and the
  // caller can use the last m for the whole average.
  m = mode_rule(layout.letters.data(), ncol, Letters::personal);
  show_mode(ctx, m);
  for (int i = 0; i < n; ++i) {
    // The calibration errors are still 1 in each row here, so a sort of the rows just before had
    // no need to move them along.
    Point p{w.x[i], w.y[i], w.u[i], w.v[i], w.err[i], st.file_calerr[i]};
    convert_point(p, m);
    w.y[i] = p.y;
    w.u[i] = p.u;
    w.v[i] = p.v;
    w.err[i] = p.err;
    st.file_calerr[i] = p.calerr;
  }
  return Outcome::taken;
}

void square(float* a, int n) {
  for (int i = 0; i < n; ++i) a[i] *= a[i];
}

}  // namespace

// Each file is read, differentiated, aligned at its edge and added to a running sum on the first
// file's energies; the sum is then divided by the number of files. The set is cleared before the
// first question, so leaving or a refusal does not bring back its former data.
Outcome mmform(Context& ctx, MmAverageState& st, DataSet& ds) {
  auto& con = ctx.con;
  Columns &w = st.file, &avg = st.average;
  con.line();
  con.line("input of mutiple data in user defined format:");
  con.line();
  clear_set(ds);
  avg.clear();
  std::fill(st.calerr.begin(), st.calerr.end(), 1.0f);
  if (layout_dialogue(ctx, st.layout, "MMFORM: exit", true) != 0) return Outcome::left;
  TextFile list;
  if (const Outcome o = open_list(ctx, "open file with column of filenames to average", st.list_name, list,
                                  "MMFORM: exit", "MMFORM: open/close file error");
      o != Outcome::taken)
    return o;
  Alignment alignment;
  if (ask_alignment(ctx, alignment, "MMFORM: exit") != 0) return Outcome::left;

  // No file can have more than ROWS rows, so the first one read always replaces this start value.
  int count = 0, first_rows = 0, shortest = ROWS + 1;
  Mode m;
  Edge edge;
  for (int got; (got = next_name(ctx, list, ds, "MMFORM", st.list_name)) != 0;) {
    if (got < 0) return Outcome::refused;
    ++count;
    int n = 0;
    if (const Outcome o = read_file(ctx, st, ds, count, m, n); o != Outcome::taken) return o;
    shortest = std::min(shortest, n);
    noise_estimate(ctx, w.y.data(), n);
    deriv(w.x.data(), w.y.data(), n, w.v.data());
    // The first file becomes the sum itself, and its energies stay the grid that later files are
    // merged onto.
    if (count == 1) {
      first_rows = n;
      std::copy(w.x.begin(), w.x.begin() + n, avg.x.begin());
      std::copy(w.y.begin(), w.y.begin() + n, avg.y.begin());
      std::copy(w.u.begin(), w.u.begin() + n, avg.u.begin());
      std::copy(w.v.begin(), w.v.begin() + n, avg.v.begin());
      for (int i = 0; i < n; ++i) {
        // Errors are summed as squares and the root is taken after the last file. Errors 3 and 4
        // of two files give 9 + 16 = 25, root 5, and 2.5 after division by 2.
        avg.err[i] = w.err[i] * w.err[i];
        st.calerr[i] = st.file_calerr[i] * st.file_calerr[i];
      }
    }
    edge = edge_block(ctx, w.x.data(), w.y.data(), w.v.data(), n, true);
    // Has to come before the merge, which places the file's rows by the energies in w.x.
    align(ctx, alignment, edge, count == 1, w.x.data(), n);
    if (count > 1) {
      con.line("merging of data");
      con.line();
      // The sum already holds squares, so this file's errors must be squared before they are
      // added. Overwriting them does no harm, as the next file starts from cleared columns.
      square(w.err.data(), n);
      square(st.file_calerr.data(), n);
      const float* xs = avg.x.data();
      merge(xs, avg.y.data(), first_rows, w.x.data(), w.y.data(), n);
      merge(xs, avg.u.data(), first_rows, w.x.data(), w.u.data(), n);
      merge(xs, avg.v.data(), first_rows, w.x.data(), w.v.data(), n);
      merge(xs, avg.err.data(), first_rows, w.x.data(), w.err.data(), n);
      merge(xs, st.calerr.data(), first_rows, w.x.data(), st.file_calerr.data(), n);
    }
  }
  std::string keep = "keep";
  if (filcls(ctx, list, keep) != 0) {
    con.line(naming("MMFORM: open/close file error", st.list_name));
    return Outcome::refused;
  }
  // The average ends one row before the length of the shortest file: 500, 480 and 510 rows give
  // 479. A shortest file of one row gives 0 and is refused below.
  int npts = count > 0 ? shortest - 1 : 0;
  if (npts <= 0) {
    con.line("MMFORM: no data");
    return Outcome::refused;
  }
  con.line("normalize average");
  const float f = 1.0f / static_cast<float>(count);
  for (int i = 0; i < npts; ++i) {
    avg.y[i] *= f;
    avg.u[i] *= f;
    avg.v[i] *= f;
    avg.err[i] = f * std::sqrt(avg.err[i]);
    st.calerr[i] = f * std::sqrt(st.calerr[i]);
  }
  // Taken anew from the averaged u, replacing the v summed over the files.
  deriv(avg.x.data(), avg.u.data(), npts, avg.v.data());

  average_records(ctx, ds, m, npts, avg.x.data(), avg.y.data(), avg.u.data(), avg.v.data(), avg.err.data(), "mmform",
                  "myform", count, edge);
  if (npts > ds.ndim) {
    if (splida(ctx, ds, npts, avg, m.mode, m.cal, "mym") != 0) {
      con.line("MMFORM: exit");
      return Outcome::left;
    }
  } else {
    int save = ask_save(ctx, "MMFORM: exit");
    if (save < 0) return Outcome::left;
    // A save that failed keeps the average.
    if (save > 0 &&
        save_columns(ctx, ds, npts, avg.x.data(), avg.y.data(), avg.u.data(), avg.v.data(), avg.err.data(), ds.lab,
                     "mym", m.calibrated() ? 5 : 3, "MMFORM: exit", m.calibrated()) == Outcome::left)
      return Outcome::left;
  }
  con.line("save calibration data (first 2048 data)");
  con.line();
  // Only a calibrated mode has this second data set; its five columns match the five labels in
  // order. Leaving the dialogue ends the import, while other outcomes go on to load the average.
  if (m.calibrated()) {
    if (write_companion(ctx, ds, npts, avg.x.data(), avg.u.data(), avg.v.data(), st.zero.data(), st.calerr.data(),
                        {"E/eV", "calibration", "dc/dE", "z", "error(absolute)"}) == Outcome::left)
      return Outcome::left;
    ds.set_labels("E/eV", "calibration", "dc/dE", "z");
  }
  load_columns(ds, avg, npts);
  return Outcome::taken;
}

}  // namespace orvo

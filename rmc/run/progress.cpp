/*
 * Keeps the progress table of a run as one growing text, writes the boxes and pair distributions
 * at intervals, and puts the closing report on the log. create_progress must come first: it starts
 * the text in Cycles::progress and zeroes the counters. Each periodic_output then appends a row to
 * that text and rewrites the whole table from it, so the file on disk is never read back. The
 * terms of the run supply the R columns and their labels, and final_results asks them for their
 * closing sections in a fixed order.
 */
#include "rmc/run/progress.h"

#include <cerrno>
#include <cmath>

#include "common/format.h"
#include "common/outfile.h"
#include "common/text.h"
#include "rmc/calc/pdf.h"
#include "rmc/input/coofile.h"
#include "rmc/input/outputs.h"
#include "rmc/run/pdfsetup.h"

namespace rmc {

using common::FreeLine;

namespace {

std::string table_name(InputMode inmode) {
  return inmode == InputMode::snapshot ? outputs::snapshot_progress : outputs::progress;
}

// The table is written whole at every output, all its rows, and takes its name with the
// other outputs of the group: never opened in place, so that a link or a second name put
// at its name during the run gives way to it. A table that cannot be opened ends the run
// as its open error, one that cannot be written as an output error naming it.
void write_table(const std::string& name, const std::string& text) {
  common::OutputFile t(name, "ploven");
  // ploven catches this error by its own type: it prints the message and returns status 1, where
  // other exceptions become a RunStop.
  if (const int rc = t.open(); rc != 0)
    throw ProgressTableError{name, rc,
                             t.in_the_way().empty() ? common::open_error_message("ploven", name, rc)
                                                    : common::in_the_way_message("ploven", t.in_the_way(), name)};
  t.write(text);
  t.commit_or_stop();
}

// Both counts become float before the division, since an integer division would cut a ratio below
// 1 to 0.
float quotient(std::int64_t a, std::int64_t b) { return static_cast<float>(a) / static_cast<float>(b); }

// The order here must match the column names of progress_header: ratio, toocr, one value per R
// label, srmsd, cog.
std::vector<float> row_values(float ratio, float toocr, const std::vector<float>& r_values, float srmsd, float cog) {
  std::vector<float> v{ratio, toocr};
  v.insert(v.end(), r_values.begin(), r_values.end());
  v.push_back(srmsd);
  v.push_back(cog);
  return v;
}

}  // namespace

std::string progress_header(const std::vector<std::string>& r_labels) {
  std::string h = "# icyc ratio toocr ";
  for (const std::string& l : r_labels) h += l + " ";
  h += "srmsd cog";
  // Without labels the header has 28 characters. Eight labels "Rdiff" bring it to 76, padded to
  // 80; a ninth makes 82, and the width then follows the text.
  return common::pad(h, std::max<std::size_t>(80, h.size()));
}

std::string progress_row(int icyc, const std::vector<float>& values) {
  std::string row = common::fmt_i(icyc, 6) + " ";
  for (float v : values) row += " " + common::g13(v);
  return row;
}

// Needs at least one counted visit, as nvisit divides both ratios. With ntoo 5, nvisit 200 and
// dispsum 3 the row shows 0.025 too close and a mean step of 0.015.
std::vector<float> progress_values(const Cycles& c, const std::vector<float>& r_values, float cog) {
  return row_values(c.ratio, quotient(c.ntoo, c.nvisit), r_values, c.dispsum / static_cast<float>(c.nvisit), cog);
}

void create_progress(Run& r, RunIO& io) {
  const float cog = r.structure.cog_sum();
  std::string& text = r.cyc.progress;
  text = progress_header(r.terms.r_labels()) + "\n";
  // No cycle has been counted yet, so row 0 gets fixed values, ratio 1 and the others 0, instead
  // of going through progress_values and its division by nvisit.
  if (r.inmode != InputMode::snapshot)
    text += progress_row(0, row_values(1.0f, 0.0f, r.terms.r_values(), 0.0f, cog)) + "\n";
  write_table(table_name(r.inmode), text);
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "START RMC CYCLES");
  put(io.log, FreeLine());
  put(io.term, FreeLine());
  put(io.term, FreeLine() << "START RMC CYCLES");
  r.cyc.nvisit = r.cyc.ntry = r.cyc.nacc = r.cyc.ntoo = 0;
  r.cyc.dispsum = 0.0f;
}

void log_box_cell(RunIO& io, const std::string& file, const Cell& cell) {
  const CellEdges& e = cell.edges();
  put(io.log, FreeLine() << "cell of the box in " + file + " (a, b, c, alpha, beta, gamma, cells along a, b, c):" << e.a
                         << e.b << e.c << e.alpha << e.beta << e.gamma << cell.na() << cell.nb() << cell.nc());
}

void write_phase(const Phase& ph, RunIO& io, const std::string& name, bool cell_on_log) {
  const int n = ph.natom();
  // Sized by the coordinate column; only the first natom rows are filled, and n tells the writer
  // how many count.
  CartesianRows cart(static_cast<int>(ph.x().size()));
  for (int i = 0; i < n; ++i) ph.cell().to_cartesian(ph.x()[i], ph.y()[i], ph.z()[i], cart.x[i], cart.y[i], cart.z[i]);
  // write_configuration only reads the rows.
  write_configuration(io, n,
                      cart.rows(const_cast<int*>(ph.typ().data()), const_cast<float*>(ph.rms().data()),
                                const_cast<float*>(ph.tmove().data())),
                      name);
  if (cell_on_log) log_box_cell(io, name, ph.cell());
}

void periodic_output(Run& r, RunIO& io) {
  // In snapshot mode the cycle number goes into the suffix, giving the outputs names of their own;
  // otherwise the suffix is empty and each output replaces the one before.
  const std::string suffix = r.inmode == InputMode::snapshot ? common::rtrim(snapshot_suffix(r.cyc.icyc)) : "";
  const float cog = r.structure.cog_sum();
  for (int p = 0; p < r.nphas; ++p)
    write_phase(r.structure.phase(p), io, numbered_name(outputs::coo, p + 1) + suffix, r.terms.refines_cells());
  r.pairs.write_table(r.structure.types, outputs::pdf + suffix);
  r.terms.write(io, suffix);
  r.cyc.progress += progress_row(r.cyc.icyc, progress_values(r.cyc, r.terms.r_values(), cog)) + "\n";
  write_table(table_name(r.inmode), r.cyc.progress);
  // Cleared only after the row above has used the sum for its mean step. The visit and too-close
  // counts are left alone here.
  r.cyc.dispsum = 0.0f;
}

void parameter_results(std::ostream& log, const char* title, const char* head, int nsets, int npar,
                       const Arr<float>& para, const Arr<float>& perr) {
  put(log, FreeLine());
  put(log, FreeLine() << title);
  put(log, FreeLine() << head);
  for (int s = 0; s < nsets; ++s)
    for (int j = 0; j < npar; ++j)
      log << common::fmt_i(s + 1, 2) << ' ' << common::fmt_i(j + 1, 3) << ' ' << common::g13(para(j, s)) << " +/- "
          << common::fmt_g(perr(j, s), 8, 1) << '\n';
}

void final_chisq_lines(std::ostream& log, const char* head, float chisq, const std::vector<float>& r) {
  put(log, FreeLine());
  put(log, FreeLine() << head);
  put(log, FreeLine() << "final chi-squared " << chisq);
  FreeLine rl = FreeLine() << "final R [%]: ";
  for (float v : r) rl << v;
  put(log, rl);
}

void final_results(Run& r, RunIO& io) {
  std::ostream& log = io.log;
  // The order of these calls is the order of the sections on the log. A term passes over a section
  // it has nothing for, as RietveldTerm does with the spectra results.
  r.terms.close(Closing::set_results, io);
  put(log, FreeLine());
  r.terms.close(Closing::spectra_results, io);
  r.terms.close(Closing::fit_files, io);
  r.terms.close(Closing::refinement_file, io);
  put(log, FreeLine());
  put(log, FreeLine() << "Total chi-squared ");
  // A refinement alone has no chi-square of the cycles: its own follows.
  if (r.ncyc == 0) {
    put(log, FreeLine() << "minimum: none: no RMC cycles");
    put(log, FreeLine() << "final:   none: no RMC cycles");
  } else {
    put(log, FreeLine() << "minimum: " << r.cyc.chisqmin);
    put(log, FreeLine() << "final:   " << r.cyc.chisq);
  }
  r.terms.close(Closing::chi_squares, io);
  put(log, FreeLine());
  put(log, FreeLine() << "STOP AFTER " << r.cyc.icyc << " RMC CYCLES");
  put(io.term, FreeLine());
  put(io.term, FreeLine() << "STOP AFTER " << r.cyc.icyc << " RMC CYCLES");
}

}  // namespace rmc

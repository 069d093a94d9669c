// HASYLAB beamline A1 files: encoder angles of a Si(111) monochromator.
#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "kernels/history.h"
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

// Turns rows of encoder angles and detector readings into photon energy, absorbance, calibration
// and error columns. The text is passed over twice: once to find the title, the angle offset and
// the end of the header, then again from the start to skip the header and read the rows. The raw
// readings are first stored in the set's own columns and converted there in place, so the order of
// the conversions matters. The outcome tells the caller whether to keep the set.
constexpr int A1_COLUMNS = 13;
constexpr float PI = 3.14159265f;

bool starts_with(const std::string& line, const char* head) {
  return line.compare(0, std::char_traits<char>::length(head), head) == 0;
}

}  // namespace

Outcome hasa1(Context& ctx, A1State& st, DataSet& ds) {
  auto& con = ctx.con;
  con.line();
  con.line("input of data from HASYLAB beamline A1:");
  con.line(" converting Heidenhain encoded angles to energy");
  con.line(" assuming a Si(111) monochromator");
  con.line();
  // Comes before any reading because the rows are appended at ds.npts. dispatch hands in a copy of
  // the set, so a refusal after this loses nothing.
  clear_set(ds);
  con.line();
  con.line("open file containing data:");
  con.line();
  DataText f;
  if (const Outcome o = open_named(ctx, ds, f, "HASA1"); o != Outcome::taken) return o;
  con.line("input from " + ds.stem);
  con.line();

  // The header ends with the first line after the " Col" lines.
  int header_lines = 0, columns = 0;
  bool offset_given = false;
  for (std::string line;;) {
    if (!f.next_line(line)) {
      con.line("HASA1 ERROR: no \" Col\" lines followed by data in this file");
      (void)f.close(ctx);
      return Outcome::refused;
    }
    line = common::pad(line, 80);
    ++header_lines;
    if (header_lines == 6) ds.set_title(line);
    float offset = 0.0f;
    const bool offset_line = starts_with(line, " HHE1_OFF =");
    // Every energy of the file hangs on the offset: one that breaks the number rule is
    // never replaced by the offset of another file.
    if (offset_line) {
      if (const common::TokenFault why = common::read_column(line, 12, 13, offset, 6)) {
        con.line("HASA1 ERROR: " + f.name() + ", line " + std::to_string(header_lines) + ": " + why.text());
        (void)f.close(ctx);
        return Outcome::refused;
      }
    }
    if (offset_line) {
      // Kept in st beyond this file: a later file without such a line is converted with this
      // offset.
      st.encoder_offset = offset;
      offset_given = true;
      con.line();
      con.free_line(FreeLine() << "heidenhain offset = " << st.encoder_offset);
    }
    if (starts_with(line, " Col"))
      ++columns;
    else if (columns > 0)
      break;
  }
  if (!offset_given)
    con.free_line(FreeLine() << "WARNING: no HHE1_OFF line: heidenhain offset = " << st.encoder_offset
                             << " taken over");
  con.free_line(FreeLine() << "number of header lines: " << header_lines);
  con.free_line(FreeLine() << "number of data columns: " << columns);
  f.rewind();
  for (std::string skip; header_lines > 0 && f.next_line(skip);) --header_lines;

  RowReader rows(f);
  float raw[A1_COLUMNS];
  RowStatus status = RowStatus::end;
  // The room left is tested before a row is fetched, so a full set stops the loop without
  // consuming another row.
  while (ds.npts < ds.ndim && (status = rows.next(raw, A1_COLUMNS)) == RowStatus::row) {
    int i = ds.npts++;
    float angle = (st.encoder_offset - raw[5]) * PI / 180.0f;
    // An angle of 30 degrees has the sine 0.5 and gives 1239.842 / 0.31356, about 3954 eV.
    ds.x[i] = 1239.842f / (0.62712f * std::sin(angle));
    ds.y[i] = raw[10];
    ds.u[i] = raw[11];
    ds.v[i] = raw[12];
  }
  if (status == RowStatus::bad) rows.warn_refused(ctx);
  if (ds.npts == ds.ndim) rows.warn_beyond(ctx, A1_COLUMNS, ds.ndim);
  const int n = ds.npts;
  con.free_line(FreeLine() << "number of data is: " << n);
  con.line();
  if (f.close(ctx) != 0) {
    con.line(naming("HASA1: open/close file error", f.name()));
    return Outcome::refused;
  }
  if (n == 0) {
    con.line("HASA1: no data");
    return Outcome::refused;
  }
  for (int i = 0; i < n; ++i) {
    // An angle of zero makes the divisor above zero and the energy infinite; one such row refuses
    // the whole file.
    if (!std::isfinite(ds.x[i])) {
      con.free_line(FreeLine() << "HASA1 ERROR: the encoder reading of row " << i + 1 << " gives no energy");
      clear_set(ds);
      return Outcome::refused;
    }
  }
  if (title_dialogue(ctx, ds, "HASA1: exit") != 0) return Outcome::left;
  const float fl = INTENSITY_FLOOR;
  for (int i = 0; i < n; ++i) {
    // The order within a row counts: v, the error and y all need the raw u, so u is replaced last.
    ds.v[i] = log_ratio(ds.u[i], ds.v[i]);
    // Readings of 10000 and 2500 give sqrt(0.0001 + 0.0004), about 0.022. Where either reading is
    // not above the floor, err keeps its value.
    if (std::fabs(ds.y[i]) > fl && std::fabs(ds.u[i]) > fl)
      ds.err[i] = finite_or(std::sqrt(std::fabs(1.0f / ds.y[i]) + std::fabs(1.0f / ds.u[i])), ds.err[i]);
    ds.y[i] = log_ratio(ds.y[i], ds.u[i]);
    ds.u[i] = ds.v[i];
  }
  // Until here v only duplicates the calibration in u; now it takes the derivative, which the edge
  // search below works on.
  deriv(ds.x.data(), ds.u.data(), n, ds.v.data());
  calibration_edge(ctx, ds.x.data(), ds.v.data(), n);
  ds.set_labels("E/eV", "ln(I0/It)", "calibration(e)", "dc/de");
  ds.set_label(5, "error(absolute)");
  kgraph(ctx, ds);
  fpause(ctx, "graphics!");
  float average = average_error(ctx, ds.err.data(), n);
  ds.set_history(slot::import_record, import_error_record("input: hasa1; average absolute error: ", average));
  const int save = ask_save(ctx, "HASA1: exit");
  if (save < 0) return Outcome::left;
  // A save that failed keeps the import.
  if (save > 0 && save_columns(ctx, ds, n, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(), ds.lab,
                               "ha1", 5, "HASA1: exit") == Outcome::left)
    return Outcome::left;
  return Outcome::taken;
}

}  // namespace orvo

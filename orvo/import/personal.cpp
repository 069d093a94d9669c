// Column files of one spectrum: the personal format of "orvo.pref" and the general
// format described by dialogue.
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
using common::same_field;
using namespace imp;

namespace {

// Takes rows until the set is full, the file ends or a row cannot be used; the rows before that
// point are kept. The layout may name at most MAX_LETTERS columns, since raw has no more places.
void read_rows(Context& ctx, DataText& f, DataSet& ds, const Layout& layout, Letters kind) {
  RowReader rows(f);
  float raw[MAX_LETTERS];
  const int ncol = layout.column_count;
  ds.npts = 0;
  // A set with no room never calls next, so status needs a value that raises no warning.
  RowStatus status = RowStatus::end;
  // Room is tested before the read, so a full set leaves the next row untouched for warn_beyond to
  // find.
  while (ds.npts < ds.ndim && (status = rows.next(raw, ncol)) == RowStatus::row) {
    int i = ds.npts;
    // The personal format starts every row's signal at 0: its f and s columns add.
    Point p{ds.x[i], ds.y[i], kind == Letters::personal ? 0.0f : ds.u[i], ds.v[i], ds.err[i]};
    // With the personal letters e, r, f, f the numbers 7000, 2, 3, 4 give x 7000, y 2 and u 3 + 4
    // = 7. A column without a letter keeps the value the set already had.
    apply_letters(layout.letters.data(), ncol, raw, p, kind);
    ds.x[i] = p.x;
    ds.y[i] = p.y;
    ds.u[i] = p.u;
    ds.v[i] = p.v;
    ds.err[i] = p.err;
    // The count rises only once the row is stored, so a refused row is never included.
    ds.npts = i + 1;
  }
  if (status == RowStatus::bad) rows.warn_refused(ctx);
  if (ds.npts == ds.ndim) rows.warn_beyond(ctx, ncol, ds.ndim);
  ctx.con.free_line(FreeLine() << "number of data is: " << ds.npts);
}

// Closing after the rows, and the end of a file without rows: refused, or taken.
Outcome close_rows(Context& ctx, DataText& f, DataSet& ds, const char* who) {
  // The close comes before the test for rows, so a file without data is closed as well. A failing
  // close refuses the import even when rows were read.
  if (f.close(ctx) != 0) {
    ctx.con.line(naming(std::string(who) + ": open/close file error", f.name()));
    return Outcome::refused;
  }
  if (ds.npts == 0) {
    ctx.con.line(std::string(who) + ": no data");
    return Outcome::refused;
  }
  return Outcome::taken;
}

Outcome open_data(Context& ctx, DataSet& ds, DataText& f, const char* who) {
  const Outcome opened = open_named(ctx, ds, f, who);
  if (opened == Outcome::taken) ctx.con.line("input from " + ds.stem);
  return opened;
}

// A file read for the header's sake only: its close says what went wrong.
void close_read(Context& ctx, DataText& f) { (void)f.close(ctx); }

}  // namespace

namespace imp {

// Works in place on the rows 0 to npts - 1 that read_rows left in the set. calerr and zero need at
// least that many entries; calerr is updated row by row, and both go into the companion file.
Outcome finish_single(Context& ctx, DataSet& ds, const Layout& layout, Letters kind, std::vector<float>& calerr,
                      const std::vector<float>& zero) {
  const bool personal = kind == Letters::personal;
  const std::string who = personal ? "myform" : "generl";
  const char* exit_message = personal ? "MYFORM: exit" : "GENERL: exit";
  const int n = ds.npts;
  const Mode m = mode_rule(layout.letters.data(), layout.column_count, kind);
  if (personal) show_mode(ctx, m);
  for (int i = 0; i < n; ++i) {
    Point p{ds.x[i], ds.y[i], ds.u[i], ds.v[i], ds.err[i], calerr[i]};
    convert_point(p, m);
    // x is not copied back because convert_point leaves it alone.
    ds.y[i] = p.y;
    ds.u[i] = p.u;
    ds.v[i] = p.v;
    ds.err[i] = p.err;
    calerr[i] = p.calerr;
  }
  CalEdge edge;
  if (m.calibrated()) {
    // After a transmission or fluorescence conversion u holds the calibration's log ratio. Its
    // slope goes into v, where calibration_edge, the plot and the saved columns find it.
    deriv(ds.x.data(), ds.u.data(), n, ds.v.data());
    edge = calibration_edge(ctx, ds.x.data(), ds.v.data(), n);
  }
  label_rule(ds, layout.letters.data(), layout.column_count, m, kind);
  kgraph(ctx, ds);
  fpause(ctx, "graphics!");
  // Taken after the conversion, so the mean covers the errors convert_point computed and not just
  // those read from the file.
  float average = average_error(ctx, ds.err.data(), n);
  ds.set_history(slot::import_record, import_error_record("input: " + who + "; average absolute error: ", average));
  if (m.calibrated())
    ds.set_history(slot::calibration,
                   calibration_record("input: " + who + "; e0 of cal.: max(dc/de)= ", edge.max_slope, edge.zero_slope));
  const int save = ask_save(ctx, exit_message);
  // Declining to save still ends as taken: the converted spectrum stays in the set. Only a
  // negative answer passes on that the user left.
  if (save <= 0) return save < 0 ? Outcome::left : Outcome::taken;
  // Only the personal format gets a type from its mode: t gives "tra", f gives "flu", and a blank
  // mode gives "dat" as in the general format.
  std::string type = !personal ? "dat" : m.mode == 'f' ? "flu" : m.mode == 't' ? "tra" : "dat";
  const Outcome saved = save_columns(ctx, ds, n, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(),
                                     ds.lab, type, m.calibrated() ? 5 : 3, exit_message, m.calibrated());
  // A failed write does not end the import as left, because the result is still in the set.
  if (saved == Outcome::left) return saved;
  if (!m.calibrated()) return Outcome::taken;
  const std::array<std::string, 5> labels = {"E/eV", "calibration", "dc/dE", "z", "error"};
  // The companion pairs the energies with u as the calibration, v as its slope, a filler column
  // and calerr, in the order of the labels above.
  if (write_companion(ctx, ds, n, ds.x.data(), ds.u.data(), ds.v.data(), zero.data(), calerr.data(), labels) ==
      Outcome::left)
    return Outcome::left;
  for (int i = 0; i < 5; ++i) ds.set_label(i + 1, labels[i]);
  return Outcome::taken;
}

}  // namespace imp

// The layout is settled before the file is opened, since it says how many header lines to skip and
// what each column means. Header, rows, close and title dialogue follow, and finish_single does
// the rest.
Outcome myform(Context& ctx, SingleImportState& st, DataSet& ds) {
  auto& con = ctx.con;
  con.line();
  con.line("input of data in user defined format:");
  con.line();
  clear_set(ds);
  st.start(ds.ndim);
  if (layout_dialogue(ctx, st.layout, "MYFORM: exit", false) != 0) return Outcome::left;
  const Layout& layout = st.layout;
  DataText f;
  if (const Outcome o = open_data(ctx, ds, f, "MYFORM"); o != Outcome::taken) return o;
  con.free_line(FreeLine() << "number of comment or title lines:" << layout.header_lines);
  if (!read_header(ctx, f, layout, ds, "MYFORM")) {
    // close_rows is not reached on this path, so the file has to be closed here.
    close_read(ctx, f);
    return Outcome::refused;
  }
  show_letters(ctx, layout);
  read_rows(ctx, f, ds, layout, Letters::personal);
  if (const Outcome o = close_rows(ctx, f, ds, "MYFORM"); o != Outcome::taken) return o;
  if (title_dialogue(ctx, ds, "MYFORM: exit") != 0) return Outcome::left;
  return finish_single(ctx, ds, layout, Letters::personal, st.calerr, st.zero);
}

// Goes through the header twice. The first pass shows each line and lets the user class it; after
// the column dialogue the file is rewound and the same number of lines is skipped before the rows
// are read.
Outcome generl(Context& ctx, SingleImportState& st, DataSet& ds) {
  auto& con = ctx.con;
  con.line();
  con.line("input of data in a general format:");
  con.line();
  clear_set(ds);
  st.start(ds.ndim);
  Layout& layout = st.layout;
  // Drops the letters and counts of an earlier import held in the same state.
  layout = Layout{};
  DataText f;
  if (const Outcome o = open_data(ctx, ds, f, "GENERL"); o != Outcome::taken) return o;
  // For use only while the file is open. The title loop near the end runs after close_rows and so
  // writes its exit message itself.
  auto leave = [&] {
    con.line("GENERL: exit");
    close_read(ctx, f);
    return Outcome::left;
  };

  // Header: every line up to the one marked as data is a title or a comment.
  bool titled = false;
  int header_count = 0;
  for (std::string line;;) {
    if (!f.next_line(line)) {
      con.line("GENERL ERROR: end of file before a data line");
      close_read(ctx, f);
      return Outcome::refused;
    }
    con.line("is the following (t)itle (c)omment or (d)ata [c] ?");
    con.line(common::pad(line, 80));
    std::string answer = con.read(80);
    if (dia(ctx, answer)) return leave();
    // The break comes before the count, so the data line is not part of the header: d on the
    // fourth line gives a header_count of 3.
    if (same_field(answer, "d")) break;
    ++header_count;
    if (same_field(answer, "t")) {
      // A later line marked t replaces the title again; titled only suppresses the title question
      // after the rows.
      titled = true;
      con.line("do you want to change the title [n] ?");
      std::string change = con.read(80);
      if (dia(ctx, change)) return leave();
      if (same_field(change, "y")) {
        con.line("title (80 characters maximum):");
        ds.set_title(con.read(80));
      } else {
        ds.set_title(line);
      }
    }
  }

  for (;;) {
    int count = 0;
    if (ask_values(ctx, plain("number of data columns ( <10):"), true, {&count}) != 0) return leave();
    if (count < 1 || count > 10) {
      con.line("the number of data columns must be 1 to 10");
      continue;
    }
    con.line();
    con.line("identify columns by letters:");
    con.line();
    con.line("(e)nergy (eV) or any abcissa, (r)eference (I0),");
    con.line("(k)nergy (keV)");
    con.line("(t)ransmission (I1), (f)luorescence (I1),");
    con.line("(c)alibration standard, (a)bsolute error");
    con.line("(x)afs (e.g. ln(I0/I1 or any ordinate), (d)ummy:");
    con.line();
    con.line("e,r,t,f,c,a and x can only be used once !");
    std::string answer = con.read(80);
    if (dia(ctx, answer)) return leave();
    // A second round may name fewer columns, and letters left from the first would still show in
    // the echo.
    layout.letters.fill(' ');
    // Letters stand at positions 1, 3, 5 and so on, with one separator between them: in "e r t"
    // the third letter is j = 2, position 5.
    for (int j = 0; j < count; ++j) layout.letters[j] = common::column(answer, 2 * j + 1, 1)[0];
    layout.column_count = count;
    std::string echo = "is " + common::fmt_i(count, 2);
    for (int j = 0; j < 10; ++j) echo += std::string(" ") + layout.letters[j];
    con.line();
    con.raw_line(echo);
    con.line(" correct [y] ?");
    std::string ok = con.read(80);
    if (dia(ctx, ok)) return leave();
    if (!same_field(ok, "n")) break;
  }

  f.rewind();
  con.free_line(FreeLine() << "number of comment or title lines:" << header_count);
  layout.header_lines = header_count;
  // read_header counts lines from 1, so 0 matches none and the title chosen in the dialogue
  // survives the second pass.
  layout.title_line = 0;
  if (!read_header(ctx, f, layout, ds, "GENERL")) {
    close_read(ctx, f);
    return Outcome::refused;
  }
  read_rows(ctx, f, ds, layout, Letters::general);
  if (const Outcome o = close_rows(ctx, f, ds, "GENERL"); o != Outcome::taken) return o;
  while (!titled) {
    con.line("title (80 characters maximum):");
    ds.set_title(con.read(80));
    con.line(ds.title);
    con.line("do you want to change the title [n] ?");
    std::string answer = con.read(80);
    if (dia(ctx, answer)) {
      con.line("GENERL: exit");
      return Outcome::left;
    }
    // Anything but y accepts the title just shown; y goes round again for a new one.
    titled = !same_field(answer, "y");
  }
  return finish_single(ctx, ds, layout, Letters::general, st.calerr, st.zero);
}

}  // namespace orvo

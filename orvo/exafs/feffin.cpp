#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/history.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/feff.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::column;
using common::FreeLine;

namespace {

bool comment_line(const std::string& line) { return column(line, 1, 1) == "#" || column(line, 2, 1) == "#"; }

struct Header {
  int comments = 1;        // the title line and the lines read up to the column titles
  bool first_row = false;  // the line after the "#" lines held data, now in row
  float row[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int line = 0;       // the line of the first row
  std::string fault;  // why the first row breaks the number rule
};

// Skips the header in the form the first line chose; false when the file ends in it.
bool skip_header(TextFile& f, bool hash_form, Header& h) {
  std::string line;
  if (hash_form) {
    for (;;) {
      if (!f.read_line(line)) return false;
      if (!comment_line(line)) break;
      ++h.comments;
    }
    // The line after the "#" block is the column titles, unless it reads as data: a row
    // of numbers short of four is a data row cut, not titles, and so is one that holds
    // numbers beside a token that does not read ("1.00abc").
    const std::vector<common::FreeItem> items{&h.row[0], &h.row[1], &h.row[2], &h.row[3]};
    common::FreeRecords one(line, f.line_number());
    h.first_row = one.read(items) == common::RecordStatus::ok || !one.unreadable() || begins_with_number(line);
    h.fault = one.fault();
    h.line = f.line_number();
    if (!h.first_row) ++h.comments;
    return true;
  }
  do {
    if (!f.read_line(line)) return false;
    ++h.comments;
  } while (column(line, 1, 4) != " - -");
  return f.read_line(line);
}

}  // namespace

Outcome feffin(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  auto leave = [&] {
    con.line("FEFFIN: exit");
    return Outcome::left;
  };
  con.line();
  con.line("input of feff5.x output (chi.dat):");
  con.line();
  TextFile f;
  FeffOpen opened = open_feff_file(ctx, ds, f);
  if (opened == FeffOpen::left) return leave();
  if (opened == FeffOpen::failed) {
    con.line(naming("FEFFIN: error: file open/close", ds.stem));
    return Outcome::refused;
  }
  std::string first, a;
  bool read_first = f.read_line(first);
  std::string title = common::pad(first, TITLE_LEN);
  if (read_first && !confirm_title(ctx, title)) return leave();
  Header h;
  if (!read_first || !skip_header(f, comment_line(first), h)) {
    con.line("FEFFIN: error: the file ends inside its header");
    return Outcome::refused;
  }
  ds.set_title(title);
  con.free_line(FreeLine() << "number of comment lines: " << h.comments);

  int count = 0;
  auto put = [&](const float* r) {
    ds.x[count] = r[0];
    ds.y[count] = r[1];
    ds.u[count] = r[2];
    ds.v[count] = r[3];
    ++count;
  };
  // A decimal comma, a NaN or an infinity would run through every chi(k) made from the
  // set: such a row ends the data before it.
  bool ended = false;
  if (h.first_row && !h.fault.empty()) {
    end_data_before(ctx, ds, file_name(ds.stem) + ", line " + std::to_string(h.line) + ": " + h.fault);
    ended = true;
  } else if (h.first_row) {
    put(h.row);
  }
  common::FreeRecords in = rest_of_file(f);
  float r[4];
  const std::vector<common::FreeItem> items{&r[0], &r[1], &r[2], &r[3]};
  while (!ended) {
    const RowRead rr = next_row(in, items);
    if (rr == RowRead::end) break;
    if (rr == RowRead::refused) {
      end_data_before(ctx, ds, refused_row(ds, in));
      break;
    }
    if (count == ds.ndim) {
      con.line("WARNING: " + std::to_string(ds.ndim) + " rows read; the rows after them are not used");
      read_taken(ctx, ds.stem, false);
      break;
    }
    put(r);
  }
  ds.npts = count;
  warn_open_end(ctx, ds, f);
  con.free_line(FreeLine() << "number of data: " << count);
  std::string status = "keep";
  if (filcls(ctx, f, status) != 0) {
    con.line(naming("FEFFIN: error: file open/close", ds.stem));
    return Outcome::refused;
  }
  if (count == 0) {
    con.line("FEFFIN: error: no data");
    con.line("FEFFIN: exit");
    return Outcome::refused;
  }

  float s = 1.0f;
  for (;;) {
    con.free_line(FreeLine() << "additional amplitude reduction factor: " << s << " correct [y] ?");
    if (!read_answer(ctx, a)) return leave();
    if (!is_answer(a, "n")) break;
    if (!read_numbers(ctx, "constant amplitude reduction factor: ", s)) return leave();
  }
  for (int i = 0; i < count; ++i) {
    ds.y[i] *= s;
    ds.u[i] *= s;
  }
  if (show_and_save(ctx, ds, feffin_record(s), "fef") == Outcome::left) return leave();
  return Outcome::taken;
}

}  // namespace orvo

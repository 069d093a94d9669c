#include "orvo/shell/datafile.h"

#include <cmath>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/files.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;
using common::pad;

std::string label_line(const DataSet& ds) {
  std::string s = " ";
  for (const auto& l : ds.lab) s += pad(l, 13) + " ";
  return s;
}

std::string data_row(float x, float y, float u, float v, float err) {
  std::string s = " ";
  for (float a : {x, y, u, v, err}) s += common::g13(a) + " ";
  return s;
}

namespace {

// The version is the number after the first ":" of line 3.
bool read_version(const std::string& line3, float& version) {
  std::size_t colon = line3.find(':');
  if (colon == std::string::npos) return false;
  float v = 0.0f;
  if (common::free_read_text(std::string_view(line3).substr(colon + 1), v) != common::FreeStatus::ok ||
      !std::isfinite(v))
    return false;
  version = v;
  return true;
}

enum class RowRead { row, end, bad };

RowRead read_row(TextFile& f, float vals[5]) {
  std::string line;
  if (!f.read_line(line)) return RowRead::end;
  static const int first[5] = {2, 16, 30, 44, 58};
  for (int c = 0; c < 5; ++c)
    if (!common::read_real(common::column(line, first[c], 13), 6, vals[c])) return RowRead::bad;
  return RowRead::row;
}

}  // namespace

int readat(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  ds.clear_columns();

  std::string name = ds.stem;
  if (fildia(ctx, name, 'r') != 0) {
    con.line("READAT: exit");
    return 1;
  }
  TextFile f;
  std::string status = "old";
  if (filopn(ctx, f, name, status) != 0) {
    con.line("READAT ERROR: open/close file error");
    return 1;
  }
  std::string fname = file_name(name);
  // A name too short for "." and a type keeps what it has as the type.
  if (fname.size() > 4) {
    ds.set_type(fname.substr(fname.size() - 3));
    ds.set_stem(fname.substr(0, fname.size() - 4));
  } else {
    ds.set_type(fname.size() > 3 ? fname.substr(fname.size() - 3) : fname);
    ds.set_stem("");
  }
  con.line("data are of type " + ds.data_type);
  con.line();

  auto header_end = [&] {
    con.line("READAT ERROR: end of file");
    std::string st = "keep";
    filcls(ctx, f, st);
  };
  std::string line;
  if (!f.read_line(line)) return header_end(), 1;
  if (!f.read_line(line)) return header_end(), 1;
  ds.set_title(pad(line, 82).substr(2));
  con.line(ds.title);
  con.line();
  if (!f.read_line(line)) return header_end(), 1;
  std::string line3 = pad(line, 82).substr(2);
  float version = ctx.readat_version;
  bool known = read_version(line3, version);
  if (!known) con.line("READAT error: reading orvo version information");

  std::string hist_lines[NHIST - 1];
  for (auto& h : hist_lines) {
    if (!f.read_line(line)) return header_end(), 1;
    h = line;
  }
  // Files with a blank version line (written by lorvane) carry "# " history lines:
  // read them in the current layout whatever version came before.
  bool current = known ? version >= 1.5f : hist_lines[0].compare(0, 2, "# ") == 0 || version >= 1.5f;
  if (known) {
    ctx.readat_version = version;
    ctx.readat_version_known = true;
  }
  for (int i = 0; i < NHIST - 1; ++i)
    ds.set_history(i + 2, current ? pad(hist_lines[i], 82).substr(2) : hist_lines[i]);

  if (!f.read_line(line)) return header_end(), 1;
  static const int first[5] = {2, 16, 30, 44, 58};
  for (int c = 0; c < 5; ++c) ds.set_label(c + 1, common::column(line, first[c], 13));

  ds.npts = 0;
  float vals[5];
  while (ds.npts < ds.ndim) {
    RowRead r = read_row(f, vals);
    if (r == RowRead::end) break;
    if (r == RowRead::bad) {
      con.line("READAT ERROR: wrong file format");
      std::string st = "keep";
      filcls(ctx, f, st);
      return 1;
    }
    int i = ds.npts++;
    ds.x[i] = vals[0];
    ds.y[i] = vals[1];
    ds.u[i] = vals[2];
    ds.v[i] = vals[3];
    ds.err[i] = vals[4];
  }
  con.free_line(FreeLine() << "number of data: " << ds.npts);
  std::string st = "keep";
  if (filcls(ctx, f, st) != 0) {
    con.line("READAT ERROR: open/close file error");
    return 1;
  }
  con.line("graphics ? [n] ");
  std::string answer = con.read(80);
  if (dia(ctx, answer)) {
    con.line("READAT: exit");
    return 0;
  }
  if (common::same_field(answer, "y")) {
    kgraph(ctx, ds);
    fpause(ctx, "graphics!");
  }
  return 0;
}

int wridat(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  std::string time, date;
  timdat(ctx, time, date);
  std::string name = ds.stem;
  if (fildia(ctx, name, 'w') != 0) {
    con.line("WRIDAT exit");
    return 1;
  }
  std::string stem = common::cut_at_blank(name);
  if (stem.size() >= MAX_NAME_LEN) stem.resize(MAX_NAME_LEN - 1);
  ds.set_stem(stem);
  std::string fname = pad(stem + "." + ds.data_type, STEM_LEN);
  bool exists = false;
  if (filinq(ctx, fname, 'd', exists) != 0) {
    con.line("WRIDAT exit");
    return 1;
  }
  fname = file_name(fname);
  con.line("open: " + fname);
  TextFile f;
  std::string status = "unknown";
  if (filopn(ctx, f, fname, status) != 0) {
    con.line("WRIDAT open/close file error");
    con.line("WRIDAT exit");
    return 1;
  }
  bool ok = f.write_line("# " + time + " " + date + " " + pad(fname, STEM_LEN));
  ok = f.write_line("# " + pad(ds.title, TITLE_LEN)) && ok;
  for (const auto& h : ds.hist) ok = f.write_line("# " + pad(h, HIST_LEN)) && ok;
  ds.ncol = 5;
  con.free_line(FreeLine() << "writing " << ds.ncol << " columns and " << ds.npts << " rows");
  ok = f.write_line(label_line(ds)) && ok;
  for (int i = 0; i < ds.npts && ok; ++i)
    ok = f.write_line(data_row(ds.x[i], ds.y[i], ds.u[i], ds.v[i], ds.err[i]));
  std::string st = "keep";
  if (!ok) {
    con.line("WRIDAT write error");
    f.close();
    con.line("WRIDAT open/close file error");
    con.line("WRIDAT exit");
    return 1;
  }
  if (filcls(ctx, f, st) != 0) {
    con.line("WRIDAT open/close file error");
    con.line("WRIDAT exit");
    return 1;
  }
  return 0;
}

}  // namespace orvo

#include "orvo/shell/datafile.h"

#include <algorithm>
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
using common::TextFile;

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

constexpr int FIRST_COLUMN[5] = {2, 16, 30, 44, 58};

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
  for (int c = 0; c < 5; ++c)
    if (!common::read_real(common::column(line, FIRST_COLUMN[c], 13), 6, vals[c])) return RowRead::bad;
  return RowRead::row;
}

}  // namespace

DataFileRead read_data_file(TextFile& f, DataSet& ds, DataFileVersion& version) {
  DataFileRead r;
  ds.clear_columns();
  auto header_end = [&r] {
    r.status = 1;
    r.message = "READAT ERROR: end of file";
    return r;
  };
  std::string line;
  if (!f.read_line(line)) return header_end();
  if (!f.read_line(line)) return header_end();
  ds.set_title(pad(line, 82).substr(2));
  r.title_read = true;
  if (!f.read_line(line)) return header_end();
  float v = version.version;
  const bool known = read_version(pad(line, 82).substr(2), v);
  if (!known) r.warnings.push_back("READAT error: reading orvo version information");

  std::string hist_lines[NHIST - 1];
  for (auto& h : hist_lines)
    if (!f.read_line(h)) return header_end();
  // Files with a blank version line (written by lorvane) carry "# " history lines:
  // read them in the current layout whatever version came before.
  const bool current = known ? v >= 1.5f : hist_lines[0].compare(0, 2, "# ") == 0 || v >= 1.5f;
  if (known) version = {v, true};
  for (int i = 0; i < NHIST - 1; ++i)
    ds.set_history(i + 2, current ? pad(hist_lines[i], 82).substr(2) : hist_lines[i]);

  if (!f.read_line(line)) return header_end();
  for (int c = 0; c < 5; ++c) ds.set_label(c + 1, common::column(line, FIRST_COLUMN[c], 13));

  ds.npts = 0;
  float vals[5];
  for (;;) {
    if (ds.npts == ds.ndim) {
      std::string more;
      if (f.read_line(more))
        r.warnings.push_back("WARNING: more than " + std::to_string(ds.ndim) +
                             " rows in the file: only the first " + std::to_string(ds.ndim) + " read");
      break;
    }
    RowRead row = read_row(f, vals);
    if (row == RowRead::end) break;
    if (row == RowRead::bad) {
      r.status = 1;
      r.message = "READAT ERROR: wrong file format";
      break;
    }
    int i = ds.npts++;
    ds.x[i] = vals[0];
    ds.y[i] = vals[1];
    ds.u[i] = vals[2];
    ds.v[i] = vals[3];
    ds.err[i] = vals[4];
  }
  return r;
}

DataFileRead read_data_file(const std::string& name, DataSet& ds, DataFileVersion& version) {
  TextFile f;
  DataFileRead r;
  if ((r.open_errno = f.open(name, "old")) != 0) {
    r.status = 1;
    r.message = "READAT ERROR: open/close file error";
    return r;
  }
  r = read_data_file(f, ds, version);
  if (f.close() != 0 && r.status == 0) {
    r.status = 1;
    r.message = "READAT ERROR: open/close file error";
  }
  return r;
}

int readat(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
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
  // Read into a copy: a file that turns out not to be one leaves the set as it was.
  DataSet in = ds;
  std::string fname = file_name(name);
  // A name too short for "." and a type keeps what it has as the type.
  if (fname.size() > 4) {
    in.set_type(fname.substr(fname.size() - 3));
    in.set_stem(fname.substr(0, fname.size() - 4));
  } else {
    in.set_type(fname.size() > 3 ? fname.substr(fname.size() - 3) : fname);
    in.set_stem("");
  }
  con.line("data are of type " + in.data_type);
  con.line();

  DataFileVersion version{ctx.readat_version, ctx.readat_version_known};
  const DataFileRead r = read_data_file(f, in, version);
  ctx.readat_version = version.version;
  ctx.readat_version_known = version.known;
  if (r.title_read) {
    con.line(in.title);
    con.line();
  }
  for (const auto& w : r.warnings) con.line(w);
  if (r.status != 0) {
    con.line(r.message);
    std::string st = "keep";
    filcls(ctx, f, st);
    // Bad rows end the reading; the rows before them stay.
    if (r.message == "READAT ERROR: wrong file format") ds = std::move(in);
    return 1;
  }
  ds = std::move(in);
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

DataFileWrite write_data_file(TextFile& f, const DataSet& ds, const std::string& name,
                              const std::string& time, const std::string& date) {
  bool ok = f.write_line("# " + time + " " + date + " " + pad(name, STEM_LEN));
  ok = f.write_line("# " + pad(ds.title, TITLE_LEN)) && ok;
  for (const auto& h : ds.hist) ok = f.write_line("# " + pad(h, HIST_LEN)) && ok;
  ok = f.write_line(label_line(ds)) && ok;
  for (int i = 0; i < ds.npts && ok; ++i)
    ok = f.write_line(data_row(ds.x[i], ds.y[i], ds.u[i], ds.v[i], ds.err[i]));
  return {ok ? 0 : 1, 0};
}

DataFileWrite write_data_file(const std::string& name, const DataSet& ds, const std::string& time,
                              const std::string& date) {
  TextFile f;
  DataFileWrite w;
  if ((w.open_errno = f.open(name, "unknown")) != 0) {
    w.status = 1;
    return w;
  }
  w = write_data_file(f, ds, name, time, date);
  if (f.close() != 0) w.status = 1;
  return w;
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
  ds.ncol = 5;
  const DataFileWrite w = write_data_file(f, ds, fname, time, date);
  con.free_line(FreeLine() << "writing " << ds.ncol << " columns and " << ds.npts << " rows");
  if (w.status != 0) {
    con.line("WRIDAT write error");
    f.close();
    con.line("WRIDAT open/close file error");
    con.line("WRIDAT exit");
    return 1;
  }
  std::string st = "keep";
  if (filcls(ctx, f, st) != 0) {
    con.line("WRIDAT open/close file error");
    con.line("WRIDAT exit");
    return 1;
  }
  return 0;
}

int write_columns(Context& ctx, int n, const std::array<const float*, 5>& columns,
                  const std::array<std::string, 5>& labels, const std::string& title,
                  const std::array<std::string, NHIST>& hist, const std::string& type, std::string& stem,
                  int* ncol) {
  n = std::max(n, 0);
  DataSet out(std::max(n, 1));
  std::vector<float>* target[5] = {&out.x, &out.y, &out.u, &out.v, &out.err};
  for (int c = 0; c < 5; ++c) std::copy(columns[c], columns[c] + n, target[c]->begin());
  out.npts = n;
  for (int i = 0; i < 5; ++i) out.set_label(i + 1, labels[i]);
  out.set_title(title);
  for (int h = 0; h < NHIST; ++h) out.hist[h] = pad(hist[h], HIST_LEN);
  out.set_stem(stem);
  out.set_type(type);
  out.ncol = ncol ? *ncol : 5;
  const int rc = wridat(ctx, out);
  stem = out.stem;
  if (ncol) *ncol = out.ncol;
  return rc;
}

int write_columns(Context& ctx, const DataSet& ds, const std::array<std::string, 5>& labels,
                  const std::string& title, const std::string& type, std::string& stem) {
  return write_columns(ctx, ds.npts, {ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data()},
                       labels, title, ds.hist, type, stem);
}

}  // namespace orvo

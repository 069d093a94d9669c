#include "orvo/shell/datafile.h"

#include <algorithm>
#include <cmath>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/shell/command_files.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/files.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;
using common::pad;
using common::TextFile;

namespace {

// Whether the rows taken are the whole of the file after its header: one for each line,
// and no line holding more than the five fields.
bool all_rows_taken(TextFile& f, int rows) {
  constexpr int header = NHIST + 3;
  constexpr std::size_t fields_end = 70;
  f.rewind();
  std::string line;
  int lines = 0;
  while (f.read_line(line)) {
    if (f.line_number() <= header) continue;
    ++lines;
    if (line.find_first_not_of(" \t", fields_end) != std::string::npos) return false;
  }
  return lines == rows;
}

}  // namespace

Outcome readat(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  std::string name = ds.stem;
  if (fildia(ctx, name, 'r') != 0) {
    con.line("READAT: exit");
    return Outcome::left;
  }
  TextFile f;
  std::string status = "old";
  if (filopn(ctx, f, name, status) != 0) {
    con.line(naming("READAT ERROR: open/close file error", name));
    return Outcome::refused;
  }
  // Read into a copy: the set takes the file only once it was read whole and closed.
  DataSet in = ds;
  const std::string fname = file_name(name);
  const DataName parts = split_data_name(fname);
  in.set_type(parts.type);
  in.set_stem(parts.stem);
  con.line("data are of type " + in.data_type);
  con.line();

  DataFileVersion version{ctx.readat_version, ctx.readat_version_known};
  const DataFileRead r = read_data_file(f, in, version, fname);
  if (r.title_read) {
    con.line(in.title);
    con.line();
  }
  for (const auto& w : r.warnings) con.line(w);
  if (r.status != 0) {
    con.line(r.message);
    std::string st = "keep";
    if (filcls(ctx, f, st) != 0) con.line(naming("READAT ERROR: open/close file error", name));
    return Outcome::refused;
  }
  const bool whole = all_rows_taken(f, in.npts);
  con.free_line(FreeLine() << "number of data: " << in.npts);
  std::string st = "keep";
  if (filcls(ctx, f, st) != 0) {
    con.line(naming("READAT ERROR: open/close file error", name));
    return Outcome::refused;
  }
  con.line("graphics ? [n] ");
  std::string answer = con.read(80);
  if (dia(ctx, answer)) {
    con.line("READAT: exit");
    return Outcome::left;
  }
  // A refused file lends its version to no later file without one.
  ctx.readat_version = version.version;
  ctx.readat_version_known = version.known;
  read_taken(ctx, fname, whole);
  ds = std::move(in);
  if (common::same_field(answer, "y")) {
    kgraph(ctx, ds);
    fpause(ctx, "graphics!");
  }
  return Outcome::taken;
}

namespace {

// Why a stem cannot give the file of the type (and the sibling, a further file named by
// the stem and that ending): "" when it can.
std::string stem_refusal(const std::string& stem, const std::string& type, std::string_view sibling) {
  if (stem.empty()) return "WRIDAT ERROR: no file name given";
  for (const std::string& name : {stem + "." + type, sibling.empty() ? std::string() : stem + std::string(sibling)})
    if (!fits_written(name)) return "WRIDAT ERROR: a file name has at most 250 characters: " + name;
  return "";
}

}  // namespace

bool holds_data(const DataSet& ds) {
  for (int i = 0; i < ds.npts; ++i)
    if (ds.x[i] != 0.0f || ds.y[i] != 0.0f || ds.u[i] != 0.0f || ds.v[i] != 0.0f) return true;
  return false;
}

Outcome wridat(Context& ctx, DataSet& ds, std::string_view sibling) {
  auto& con = ctx.con;
  // Its file would replace a good one with nothing.
  if (!holds_data(ds)) {
    con.line(ds.npts > 0 ? "WRIDAT ERROR: the data set holds no data (its rows are all 0), nothing written"
                         : "WRIDAT ERROR: the data set holds no data (0 rows), nothing written");
    con.line("WRIDAT exit");
    return Outcome::refused;
  }
  std::string time, date;
  timdat(ctx, time, date);
  std::string name = ds.stem;
  // The stored name is proposed whole; without one, or with one too long for the file
  // with its type, a name is asked for.
  char mode = file_name(name).empty() ? 'r' : 'w';
  std::string stem;
  for (;;) {
    if (fildia(ctx, name, mode) != 0) {
      con.line("WRIDAT exit");
      return Outcome::left;
    }
    stem = file_name(name);
    const std::string refusal = stem_refusal(stem, common::rtrim(ds.data_type), sibling);
    if (refusal.empty()) break;
    con.line(refusal);
    mode = 'r';
  }
  std::string fname = pad(stem + "." + ds.data_type, STEM_LEN);
  // The set is written under its new name, which it keeps only once the file is whole.
  DataSet out = ds;
  out.set_stem(stem);
  out.ncol = 5;
  auto failed = [&] {
    con.line(naming("WRIDAT open/close file error", fname));
    con.line("WRIDAT exit");
    return Outcome::failed;
  };
  // Inside a command the file waits until the command is taken.
  const HeldSave held(ctx);
  // A file made or changed by another between the question and the write is asked
  // about again.
  for (;;) {
    bool exists = false;
    common::FileId asked;
    if (filinq(ctx, fname, 'd', exists, &asked, Output::data) != 0) {
      con.line("WRIDAT exit");
      return Outcome::left;
    }
    fname = file_name(fname);
    auto changed = [&] { return common::link_id(fname) != asked; };
    con.line("open: " + fname);
    TextFile f;
    std::string status = "unknown";
    if (filopn(ctx, f, fname, status, &asked) != 0) {
      if (changed()) continue;
      return failed();
    }
    const DataFileWrite w = write_data_file(f, out, fname, time, date);
    con.free_line(FreeLine() << "writing " << out.ncol << " columns and " << out.npts << " rows");
    if (w.status != 0) {
      con.line("WRIDAT write error");
      // The part written is dropped with the file: what it replaces stays.
      (void)f.close();
      return failed();
    }
    std::string st = "keep";
    if (filcls(ctx, f, st) != 0) {
      if (changed()) continue;
      return failed();
    }
    ds.set_stem(out.stem);
    ds.ncol = out.ncol;
    return Outcome::taken;
  }
}

Outcome write_columns(Context& ctx, int n, const std::array<const float*, 5>& columns,
                      const std::array<std::string, 5>& labels, const std::string& title,
                      const std::array<std::string, NHIST>& hist, const std::string& type, std::string& stem, int* ncol,
                      std::string_view sibling) {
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
  const Outcome written = wridat(ctx, out, sibling);
  stem = out.stem;
  if (ncol) *ncol = out.ncol;
  return written;
}

Outcome write_columns(Context& ctx, const DataSet& ds, const std::array<std::string, 5>& labels,
                      const std::string& title, const std::string& type, std::string& stem) {
  return write_columns(ctx, ds.npts, {ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data()}, labels, title,
                       ds.hist, type, stem);
}

}  // namespace orvo

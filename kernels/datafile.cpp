#include "kernels/datafile.h"

#include <algorithm>
#include <cmath>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/history.h"

namespace kernels {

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
constexpr common::FieldAt ROW_LAYOUT[5] = {{2, 13}, {16, 13}, {30, 13}, {44, 13}, {58, 13}};

// The version is the number after the first ":" of line 3. A number that breaks the rule
// ("3 9", "3.9x", "nan") is refused (broken); a line without one (blank, or a word after
// the ":") gives none, and why says so.
bool read_version(const std::string& line3, float& version, common::TokenFault& broken, std::string& why) {
  const std::size_t colon = line3.find(':');
  const std::string_view rest =
      colon == std::string::npos ? std::string_view() : std::string_view(line3).substr(colon + 1);
  const common::RowRead r = common::read_leading_number(rest, version);
  if (r.ok()) return true;
  if (common::begins_with_number(r.fault.token)) {
    broken = r.fault;
    return false;
  }
  if (common::blank_line(line3))
    why = "a blank line";
  else if (colon == std::string::npos)
    why = "no \":\" before the version";
  else if (r.fault.kind == common::Fault::short_row)
    why = "no number after the \":\"";
  else
    why = r.fault.text();
  return false;
}

enum class RowRead { row, end, refused, not_finite, open_end };

// A row is five numbers: a field left blank, also by a line that ends early, is a number
// lost (the suite writes every field), so such a row is refused with the others.
RowRead read_row(TextFile& f, float vals[5], std::string& fault) {
  std::string line;
  if (!f.read_line(line)) return RowRead::end;
  if (!f.line_ended()) return RowRead::open_end;
  // A blank line would read as a row of zeros.
  if (common::blank_line(line)) {
    fault = "a blank line";
    return RowRead::refused;
  }
  // A person may edit the rows: "0.24 1131E-01" is refused, not read as 0.241131E-01.
  const common::RowRead r = common::read_fixed_row(line, ROW_LAYOUT, {&vals[0], &vals[1], &vals[2], &vals[3], &vals[4]},
                                                   5, 0, common::FieldBlanks::refused);
  fault = r.fault.text();
  if (r.ok()) return RowRead::row;
  return r.fault.kind == common::Fault::not_finite ? RowRead::not_finite : RowRead::refused;
}

}  // namespace

DataFileRead read_data_file(TextFile& f, DataSet& ds, DataFileVersion& version, const std::string& name) {
  DataFileRead r;
  ds.clear_columns();
  auto header_end = [&r] {
    r.status = 1;
    r.message = "READAT ERROR: end of file";
    return r;
  };
  // A refusal named by its line (and the file when known).
  auto refused = [&](const std::string& head, std::size_t line_no, const std::string& why) {
    r.status = 1;
    r.message = head + (name.empty() ? "" : name + ", ") + "line " + std::to_string(line_no) + ": " + why;
    return r;
  };
  const std::string wrong_format = "READAT ERROR: wrong file format: ";
  std::string line;
  if (!f.read_line(line)) return header_end();
  if (!f.read_line(line)) return header_end();
  ds.set_title(pad(line, 82).substr(2));
  r.title_read = true;
  if (!f.read_line(line)) return header_end();
  float v = version.version;
  common::TokenFault broken;
  std::string no_version;
  const bool known = read_version(pad(line, 82).substr(2), v, broken, no_version);
  if (broken) return refused(wrong_format, 3, broken.text());
  if (!known)
    r.warnings.push_back("READAT error: reading orvo version information: " + (name.empty() ? "" : name + ", ") +
                         "line 3: " + no_version);

  std::string hist_lines[NHIST - 1];
  for (auto& h : hist_lines)
    if (!f.read_line(h)) return header_end();
  // Files with a blank version line (written by lorvane) carry "# " history lines:
  // read them in the current layout whatever version came before.
  const bool current = known ? v >= 1.5f : hist_lines[0].compare(0, 2, "# ") == 0 || v >= 1.5f;
  if (known) version = {v, true};
  for (int i = 0; i < NHIST - 1; ++i) ds.set_history(i + 2, current ? pad(hist_lines[i], 82).substr(2) : hist_lines[i]);
  // A record's number edited by hand is refused as a row's is: "reff= 2 548" is no 2548.
  if (const HistoryFault h = history_fault(ds.hist); h.slot != 0)
    return refused(wrong_format, static_cast<std::size_t>(h.slot + 2), h.fault.text());

  if (!f.read_line(line)) return header_end();
  for (int c = 0; c < 5; ++c) ds.set_label(c + 1, common::column(line, FIRST_COLUMN[c], 13));
  r.header_read = true;

  ds.npts = 0;
  float vals[5];
  // The row that ends the rows.
  auto refuse = [&](const std::string& head, const std::string& why) {
    (void)refused(head, static_cast<std::size_t>(f.line_number()), why);
  };
  for (;;) {
    if (ds.npts == ds.ndim) {
      std::string more;
      if (f.read_line(more))
        r.warnings.push_back("WARNING: more than " + std::to_string(ds.ndim) + " rows in the file: only the first " +
                             std::to_string(ds.ndim) + " read");
      break;
    }
    std::string fault;
    RowRead row = read_row(f, vals, fault);
    if (row == RowRead::end) break;
    if (row == RowRead::refused) {
      refuse(wrong_format, fault);
      break;
    }
    if (row == RowRead::open_end) {
      refuse("READAT ERROR: ", std::string(common::kOpenEndRefusal));
      break;
    }
    // NaN or infinity would go on into fits and files: such a row is passed over.
    if (row == RowRead::not_finite) {
      r.warnings.push_back("WARNING: " + (name.empty() ? "" : name + ", ") + "line " + std::to_string(f.line_number()) +
                           ": " + fault + ": row skipped");
      continue;
    }
    int i = ds.npts++;
    ds.x[i] = vals[0];
    ds.y[i] = vals[1];
    ds.u[i] = vals[2];
    ds.v[i] = vals[3];
    ds.err[i] = vals[4];
  }
  if (r.status == 0 && f.ends_open()) refuse("READAT ERROR: ", std::string(common::kOpenEndRefusal));
  return r;
}

DataFileRead read_data_file(const std::string& name, DataSet& ds, DataFileVersion& version) {
  TextFile f;
  DataFileRead r;
  if ((r.open_errno = f.open(name, "old")) != 0) {
    r.status = 1;
    r.message = "READAT ERROR: open/close file error " + name;
    return r;
  }
  r = read_data_file(f, ds, version, name);
  if (f.close() != 0 && r.status == 0) {
    r.status = 1;
    r.message = "READAT ERROR: open/close file error " + name;
  }
  return r;
}

DataFileWrite write_data_file(TextFile& f, const DataSet& ds, const std::string& name, const std::string& time,
                              const std::string& date) {
  bool ok = f.write_line("# " + time + " " + date + " " + pad(name, STEM_LEN));
  ok = f.write_line("# " + pad(ds.title, TITLE_LEN)) && ok;
  for (const auto& h : ds.hist) ok = f.write_line("# " + pad(h, HIST_LEN)) && ok;
  ok = f.write_line(label_line(ds)) && ok;
  for (int i = 0; i < ds.npts && ok; ++i) ok = f.write_line(data_row(ds.x[i], ds.y[i], ds.u[i], ds.v[i], ds.err[i]));
  return {ok ? 0 : 1, 0, {}};
}

DataFileWrite write_data_file(const std::string& name, const DataSet& ds, const std::string& time,
                              const std::string& date) {
  TextFile f;
  DataFileWrite w;
  if ((w.open_errno = f.open(name, "unknown")) != 0) {
    w.status = 1;
    w.in_the_way = f.in_the_way();
    return w;
  }
  w = write_data_file(f, ds, name, time, date);
  if (f.close() != 0) w.status = 1;
  w.in_the_way = f.in_the_way();
  return w;
}

}  // namespace kernels

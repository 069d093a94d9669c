#include "rmc/input/coofile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/input_items.h"
#include "common/outfile.h"
#include "common/text.h"
#include "common/textfile.h"
#include "rmc/input/outputs.h"

namespace rmc {

using common::FreeLine;

int configuration_lines(RunIO& io, const std::string& name) {
  std::string content;
  int status = 0;
  if (!read_input(name, content, status))
    stop(FreeLine() << "SIZECO: open file error" << status << " (" + common::errno_words(status) + ") " + name);
  (void)io;
  return static_cast<int>(common::text_lines(content).size());
}

int read_configuration(RunIO& io, int matom, int tmin, int tmax, const AtomRows& a, const std::string& name) {
  std::string content;
  int status = 0;
  if (!read_input(name, content, status))
    stop(FreeLine() << "INCOO: open file error" << status << " (" + common::errno_words(status) + ") " + name);
  // A row is 79 columns: a last one that stops short of them without its line end was cut.
  if (common::last_row_cut(content, 79))
    stop(FreeLine() << "INCOO: input error in line: "
                    << static_cast<int>(std::count(content.begin(), content.end(), '\n')) + 1
                    << " of " + name + ": the row is cut");
  const std::vector<std::string_view> lines = common::text_lines(content);
  int n = 0;
  for (const std::string_view l : lines) {
    if (n >= matom)
      stop(FreeLine() << "INCOO: error: too many atoms " << static_cast<int>(lines.size()) << " > " << matom);
    CooRow row;
    // A type indexes every per-type table: a blank line (type 0) is no atom of the run.
    const common::RowRead r = read_coo_row(l, row);
    if (common::blank_line(l) || !r.ok())
      stop(FreeLine() << "INCOO: input error in line: " << n + 1
                      << " of " + name + ": " + (common::blank_line(l) ? "a blank line" : r.fault.text()));
    // A number after the seven values may be an atom run on from the next line.
    if (r.more_numbers) put_both(io, FreeLine() << common::more_items_warning(name, n + 1));
    if (const common::TokenFault f =
            coo_type_fault(l, row, common::items::coo_type, {static_cast<double>(tmin), static_cast<double>(tmax)}))
      stop(FreeLine() << "INCOO: input error in line: " << n + 1 << " of " + name + ": " + f.text());
    a.typ[n] = row.type;
    a.x[n] = row.x;
    a.y[n] = row.y;
    a.z[n] = row.z;
    a.rms[n] = row.rms;
    a.tmove[n] = row.flag;
    ++n;
  }
  // A box is written whole, every line ended: one that ends inside a line was cut.
  if (common::ends_open(content))
    stop(FreeLine() << "INCOO: input error in line: " << n
                    << " of " + name + ": " + std::string(common::kOpenEndRefusal));
  put(io.log, FreeLine() << "incoo: number of atoms" << n);
  put(io.log, FreeLine());
  return n;
}

namespace {

// The writer's seven fields, "(i6,1x,i2,5(1x,g13.6))".
constexpr std::array<common::FieldAt, 7> kCooLayout{{{1, 6}, {8, 2}, {11, 13}, {25, 13}, {39, 13}, {53, 13}, {67, 13}}};

// A row short of its seven values whose values stand one to a field of the writer's
// columns, a field left blank among them: read by blanks, the values after it would move
// one place (z taken from the displacement's column). The first such field, or none.
common::TokenFault blank_coo_field(std::string_view line) {
  const std::vector<std::string> fields = common::row_fields(line, kCooLayout);
  std::size_t tokens = 0, last = 0, held = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    ++tokens;
    while (i < line.size() && line[i] != ' ') ++i;
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k].empty()) continue;
    // Two values in one field, or one split across two: a row typed by hand.
    if (fields[k].find_first_of(std::string(" ") + common::kSplitMark) != std::string::npos) return {};
    ++held;
    last = k;
  }
  // Words beyond the fields, or values the fields do not hold one each.
  if (held != tokens) return {};
  for (std::size_t k = 0; k < last; ++k)
    if (fields[k].empty()) {
      common::TokenFault f;
      f.kind = common::Fault::blank_field;
      f.column = kCooLayout[k].first;
      f.last_column = kCooLayout[k].first + kCooLayout[k].width - 1;
      return f;
    }
  return {};
}

}  // namespace

common::RowRead read_coo_row(std::string_view line, CooRow& row) {
  const CooRow before = row;
  common::RowRead r =
      common::read_row(line, {&row.index, &row.type, &row.x, &row.y, &row.z, &row.rms, &row.flag}, 5, 7, true);
  // A blank field is the first fault of its row: the fault found by blanks (the type read
  // from x's column) would hide it.
  if ((!r.ok() || r.present < 7) && line.find_first_of(",\t") == std::string_view::npos)
    if (common::TokenFault f = blank_coo_field(line)) {
      row = before;
      r.fault = f;
    }
  // The displacement is a sum of move lengths.
  if (r.ok())
    if (common::TokenFault f = common::check_item(
            common::items::coo_displacement, row.rms,
            common::row_token(line, {&row.index, &row.type, &row.x, &row.y, &row.z, &row.rms, &row.flag}, 5, true))) {
      r.fault = f;
      row = before;
    }
  return r;
}

CooRows::CooRows(std::string text, bool open_end)
    : text_(std::move(text)), lines_(common::text_lines(text_)), open_end_(open_end) {}

bool CooRows::next(CooRow& row) {
  if (!error_.empty()) return false;
  while (at_ < lines_.size() && common::blank_line(lines_[at_])) ++at_;
  if (at_ == lines_.size()) return false;
  const std::string_view l = lines_[at_++];
  row = CooRow{};
  // The suite ends every line: a last one without its end was cut, its row with it.
  if (at_ == lines_.size() && open_end_) {
    error_ = "line " + std::to_string(at_) + ": " + std::string(common::kOpenEndRefusal);
    return false;
  }
  const common::RowRead r = read_coo_row(l, row);
  if (!r.ok()) error_ = "line " + std::to_string(at_) + ": " + r.fault.text();
  return r.ok();
}

bool CooRows::next(CooRow& row, const common::InputItem& type, common::GivenBounds given) {
  if (!next(row)) return false;
  const common::TokenFault f = coo_type_fault(lines_[at_ - 1], row, type, given);
  if (f) error_ = "line " + std::to_string(at_) + ": " + f.text();
  return !f;
}

common::TokenFault coo_type_fault(std::string_view line, const CooRow& row, const common::InputItem& type,
                                  common::GivenBounds given) {
  int index = 0, typ = 0;
  return common::check_item(type, row.type, common::row_token(line, {&index, &typ}, 1, true), {}, given);
}

std::string coo_row(int index, int typ, float x, float y, float z, float rms, float tmove) {
  std::string r = common::fmt_i(index, 6) + " " + common::fmt_i(typ, 2);
  for (float v : {x, y, z, rms, tmove}) r += " " + common::g13(v);
  return r;
}

void write_configuration(RunIO& io, int n, const AtomRows& a, const std::string& name) {
  (void)io;
  common::OutputFile f(name, "outcoo");
  f.open_or_stop();
  for (int i = 0; i < n && f.line(coo_row(i + 1, a.typ[i], a.x[i], a.y[i], a.z[i], a.rms[i], a.tmove[i])); ++i) {
  }
  f.commit_or_stop();
}

IndexedRows read_indexed_rows(std::string text, int max_index,
                              const std::function<void(int index, IndexedAtom&)>& on_row) {
  IndexedRows r;
  r.slots.resize(1);
  CooRows rows(std::move(text));
  int natom = 0;
  for (CooRow row; rows.next(row);) {
    if (row.index < 1 || row.index > max_index) {
      r.skipped.push_back(rows.line());
      continue;
    }
    IndexedAtom a{true, row.type, row.x, row.y, row.z};
    if (on_row) on_row(row.index, a);
    if (static_cast<int>(r.slots.size()) <= row.index) r.slots.resize(static_cast<std::size_t>(row.index) + 1);
    r.slots[static_cast<std::size_t>(row.index)] = a;
    natom = std::max(natom, row.index);
  }
  r.error = rows.error();
  r.slots.resize(static_cast<std::size_t>(natom) + 1);
  return r;
}

std::string skipped_row_warning(const std::string& name, int row) {
  return "WARNING: " + name + ", line " + std::to_string(row) + ": its index is outside 1 to " +
         std::to_string(kMaxConfigAtoms) + ": row skipped";
}

std::string coo_limit_error(std::size_t count, const std::string& name) {
  if (count < static_cast<std::size_t>(kMaxConfigAtoms)) return "";
  return "more than " + std::to_string(kMaxConfigAtoms) + " atoms in " + name;
}

std::string snapshot_suffix(int cycle) {
  std::string digits = std::to_string(cycle);
  return common::pad(outputs::snapshot_mark + digits, std::max<std::size_t>(5, digits.size() + 2));
}

}  // namespace rmc

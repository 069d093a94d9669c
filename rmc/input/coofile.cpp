#include "rmc/input/coofile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/outfile.h"
#include "common/text.h"
#include "common/textfile.h"

namespace rmc {

using common::FreeLine;

int configuration_lines(RunIO& io, const std::string& name) {
  std::string content;
  int status = 0;
  if (!read_input(name, content, status))
    stop(FreeLine() << "SIZECO: open file error" << status << " (" + common::errno_words(status) + ") " + name);
  (void)io;
  std::istringstream in(content);
  int n = 0;
  for (std::string l; std::getline(in, l);) ++n;
  return n;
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
  std::istringstream in(content);
  int n = 0;
  for (std::string l; std::getline(in, l);) {
    if (n >= matom) {
      int total = n + 1;
      while (std::getline(in, l)) ++total;
      stop(FreeLine() << "INCOO: error: too many atoms " << total << " > " << matom);
    }
    int typ = 0;
    float v[5];
    std::string fault;
    bool ok = coo_fields(l, nullptr, typ, v, 5, &fault);
    // A type indexes every per-type table: a blank line (type 0) is no atom of the run.
    if (ok && common::trim(l).empty()) fault = "a blank line";
    if (ok && fault.empty()) fault = coo_short_row(l);
    if (!fault.empty()) stop(FreeLine() << "INCOO: input error in line: " << n + 1 << " of " + name + ": " + fault);
    if (typ < tmin || typ > tmax) stop(FreeLine() << "INCOO: input error in line: " << n + 1 << " of " + name);
    a.typ[n] = typ;
    a.x[n] = v[0];
    a.y[n] = v[1];
    a.z[n] = v[2];
    a.rms[n] = v[3];
    a.tmove[n] = v[4];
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

bool coo_fields(std::string_view line, int* index, int& typ, float* v, int n, std::string* fault) {
  static constexpr common::FieldAt layout[] = {{1, 6}, {8, 2}, {11, 13}, {25, 13}, {39, 13}, {53, 13}, {67, 13}};
  const std::vector<std::string> f = common::row_fields(line, layout);
  auto refuse = [&](const std::string& why) {
    if (fault) *fault = why;
    return false;
  };
  // A comma in a field shifts the numbers after it ("1,5" for a type): each field holds
  // its word as written. Every field is held to the number rule, also the ones a reader
  // does not use (the index, or the displacement and the move flag): a row that breaks it
  // is no row of a configuration.
  for (const std::string& field : f)
    if (field.find(',') != std::string::npos) return refuse(common::field_fault(field, 0.0));
  int number = 0;
  if (!common::read_int(f[0], number)) return refuse(common::unread_field(f[0], true));
  if (index) *index = number;
  if (!common::read_int(f[1], typ)) return refuse(common::unread_field(f[1], true));
  for (int k = 0; k < 5; ++k) {
    float value = 0.0f;
    if (!common::read_number(f[2 + k], value)) return refuse(common::unread_field(f[2 + k]));
    if (const std::string why = common::field_fault(f[2 + k], value); !why.empty()) return refuse(why);
    if (k < n) v[k] = value;
  }
  return true;
}

std::string coo_short_row(std::string_view line) {
  static constexpr common::FieldAt layout[] = {{1, 6}, {8, 2}, {11, 13}, {25, 13}, {39, 13}};
  const std::vector<std::string> f = common::row_fields(line, layout);
  int found = 0;
  bool whole = true;
  for (int k = 0; k < 5; ++k) {
    const bool blank = common::trim(f[k]).empty();
    found += blank ? 0 : 1;
    whole = whole && (k == 0 || !blank);
  }
  return whole ? std::string() : common::short_row_fault(static_cast<std::size_t>(found), 5);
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

IndexedRows read_indexed_rows(std::istream& in, int max_index,
                              const std::function<void(int index, IndexedAtom&)>& on_row) {
  IndexedRows r;
  r.slots.resize(1);
  std::string line;
  int row = 0, natom = 0;
  while (std::getline(in, line)) {
    ++row;
    // The last line ends without its line end before z ends (column 51): it was cut while
    // it was written. Past z it may hold the whole row, but the file was cut all the same.
    if (in.eof()) {
      r.error = line.size() < 51 ? "row " + std::to_string(row) + " is cut"
                                 : "line " + std::to_string(row) + ": " + std::string(common::kOpenEndRefusal);
      break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (common::trim(line).empty()) continue;
    int index = 0;
    IndexedAtom a;
    float v[3];
    std::string fault;
    if (!coo_fields(line, &index, a.type, v, 3, &fault)) {
      r.error = "line " + std::to_string(row) + ": " + fault;
      break;
    }
    a.x = v[0];
    a.y = v[1];
    a.z = v[2];
    if (index < 1 || index > max_index) {
      r.skipped.push_back(row);
      continue;
    }
    if (const std::string why = coo_short_row(line); !why.empty()) {
      r.error = "line " + std::to_string(row) + ": " + why;
      break;
    }
    a.filled = true;
    if (on_row) on_row(index, a);
    if (static_cast<int>(r.slots.size()) <= index) r.slots.resize(static_cast<std::size_t>(index) + 1);
    r.slots[static_cast<std::size_t>(index)] = a;
    natom = std::max(natom, index);
  }

  r.slots.resize(static_cast<std::size_t>(natom) + 1);
  return r;
}

std::string skipped_row_warning(const std::string& name, int row) {
  return "WARNING: " + name + ", line " + std::to_string(row) + ": its index is outside 1 to " +
         std::to_string(kMaxConfigAtoms) + ": row skipped";
}

bool read_free_coo_row(common::FreeRecords& in, const std::vector<common::FreeItem>& items, const std::string& name,
                       std::size_t rows_before, std::string& error) {
  error.clear();
  // The displacement and the move flag after the numbers asked for are held to the rule
  // too, though they may be left out.
  float rms = 0.0f, flag = 0.0f;
  std::vector<common::FreeItem> all = items;
  if (all.size() == 5) all.insert(all.end(), {&rms, &flag});
  const common::RecordStatus st = in.read_at_least(all, items.size());
  if (st == common::RecordStatus::end) return false;
  if (!in.fault().empty())
    error = "input error in " + name + ": line " + std::to_string(in.line()) + ": " + in.fault();
  else if (st == common::RecordStatus::error)
    error = "input error in " + name + ": row " + std::to_string(rows_before + 1) + " is not numbers";
  return true;
}

std::string coo_open_end_error(bool open_end, const common::FreeRecords& in, const std::string& name) {
  if (!open_end) return "";
  return "input error in " + name + ": line " + std::to_string(in.last_line()) + ": " +
         std::string(common::kOpenEndRefusal);
}

std::string coo_limit_error(std::size_t count, const std::string& name) {
  if (count < static_cast<std::size_t>(kMaxConfigAtoms)) return "";
  return "more than " + std::to_string(kMaxConfigAtoms) + " atoms in " + name;
}

std::string snapshot_suffix(int cycle) {
  std::string digits = std::to_string(cycle);
  return common::pad(".p" + digits, std::max<std::size_t>(5, digits.size() + 2));
}

}  // namespace rmc

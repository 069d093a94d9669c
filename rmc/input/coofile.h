// Configuration files (coordinate rows): one atom per line, Cartesian Angstrom, written in
// fixed columns "(i6,1x,i2,5(1x,g13.6))": index, type, x, y, z, rms, move flag, and read
// by one rule in PLOVEN and every tool alike.
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/freefmt.h"
#include "common/items.h"
#include "common/textfile.h"
#include "rmc/input/geometry.h"
#include "rmc/input/runio.h"

namespace rmc {

// The most atoms a tool reads from a configuration, and the highest index it stores.
inline constexpr int kMaxConfigAtoms = 100000;

// One phase's atoms as they pass to and from the files; arrays of matom entries.
struct AtomRows {
  int* typ;
  float* x;
  float* y;
  float* z;
  float* rms;
  float* tmove;
};

// Cartesian positions (A) of one phase's atoms, the columns of a configuration file that
// a phase does not keep (it keeps box units): work rows of matom entries.
struct CartesianRows {
  explicit CartesianRows(int matom) : x(static_cast<std::size_t>(std::max(matom, 0))), y(x.size()), z(x.size()) {}
  std::vector<float> x, y, z;
  Xyz<float> xyz() { return {x.data(), y.data(), z.data()}; }
  AtomRows rows(int* typ, float* rms, float* tmove) { return {typ, x.data(), y.data(), z.data(), rms, tmove}; }
};

// Number of lines of a configuration file, a blank one too; a missing file counts 0.
int configuration_lines(RunIO& io, const std::string& name);
// Reads every line into positions 0, 1, ...; returns the atom count. Types are checked
// against tmin..tmax, the phase's own types, as they are read.
int read_configuration(RunIO& io, int matom, int tmin, int tmax, const AtomRows& a, const std::string& name);
// Writes atoms 0..n-1 with the running index 1..n, replacing the file whole; an open or
// write failure stops the run naming the file, which then stays as it was.
void write_configuration(RunIO& io, int n, const AtomRows& a, const std::string& name);
// One row as write_configuration writes it (79 characters).
std::string coo_row(int index, int typ, float x, float y, float z, float rms, float tmove);
// One row of a configuration as every reader takes it: its values stand apart by blanks
// (the writer's columns, or a row typed by hand), the index, the type, x, y and z, each
// needed, then the displacement and the move flag, 0 when left out. Every value is the
// number written or the row is refused, also the ones a reader does not use; a comma or a
// slash is part of its token, never a separator ("1, 5" for a type would shift the numbers
// after it). After the seven values a comment.
struct CooRow {
  int index = 0, type = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f, rms = 0.0f, flag = 0.0f;
};
common::RowRead read_coo_row(std::string_view line, CooRow& row);
// The fault of a row read into row, its line as written, whose type lies outside type's
// range: the type quoted as written.
common::TokenFault coo_type_fault(std::string_view line, const CooRow& row, const common::InputItem& type,
                                  common::GivenBounds given = {});

// The rows of a configuration's text as the tools read them, blank lines passed over.
// next() is false at the end of the rows, and on a row refused, or on a last line without
// its line end (the suite writes every line whole): error() then says why, "line 12: only
// 4 of 5 numbers", "line 32: the last line has no line end: the file is cut".
class CooRows {
 public:
  explicit CooRows(std::string text) : CooRows(text, common::ends_open(text)) {}
  // open_end: the file's last line had no line end (for a text that ends every line, as
  // TextFile::read_rest gives it).
  CooRows(std::string text, bool open_end);
  bool next(CooRow& row);
  // As next, and a row whose type lies outside type's range (its bounds given) is refused
  // too: "line 3: atom type above 99 (the type field has two columns): 100".
  bool next(CooRow& row, const common::InputItem& type, common::GivenBounds given = {});
  const std::string& error() const { return error_; }
  // The line of the row read last.
  int line() const { return static_cast<int>(at_); }

 private:
  std::string text_;
  std::vector<std::string_view> lines_;
  bool open_end_;
  std::size_t at_ = 0;
  std::string error_;
};

// Rows stored by the index each row carries (not by their position).
struct IndexedAtom {
  bool filled = false;  // a slot no row names holds no atom
  int type = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct IndexedRows {
  std::vector<IndexedAtom> slots;  // slots[1..natom]; natom is the highest index stored
  std::vector<int> skipped;        // 1-based rows whose index lies outside 1..max_index
  std::string error;               // empty, or why the reading stopped (CooRows' words)
  int natom() const { return static_cast<int>(slots.size()) - 1; }
};

// The rows of a configuration by CooRows; on_row, when given, sees each stored atom in
// file order before it goes to its slot.
IndexedRows read_indexed_rows(std::string text, int max_index,
                              const std::function<void(int index, IndexedAtom&)>& on_row = {});

// The warning for a row read_indexed_rows skipped: "WARNING: NAME, line ROW: its index is
// outside 1 to 100000: row skipped".
std::string skipped_row_warning(const std::string& name, int row);

// "more than 100000 atoms in NAME" once count atoms are held and another row comes; else
// empty.
std::string coo_limit_error(std::size_t count, const std::string& name);

// Snapshot ending ".p" and the cycle number's digits (blank-padded to 5 characters
// up to cycle 999; longer numbers keep all their digits).
std::string snapshot_suffix(int cycle);

}  // namespace rmc

// Configuration files (coordinate rows): one atom per line, Cartesian Angstrom, written in
// fixed columns "(i6,1x,i2,5(1x,g13.6))": index, type, x, y, z, rms, move flag. Two
// grammars read them: by those fixed columns (PLOVEN; the tools that store rows by their
// index), and in free format, the numbers in the same order (the tools that take rows in
// file order).
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/freefmt.h"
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
// The fields of one row as the numbers written in them (a missing rms or flag is 0): the
// index when asked for, the type, and the first n of x, y, z, rms, flag; false when a
// field, whether asked for or not, breaks the number rule (a comma in it, a value that is
// not finite, a token that does not read), and fault, when given, receives why.
bool coo_fields(std::string_view line, int* index, int& typ, float* v, int n = 5, std::string* fault = nullptr);
// Why a row that holds an atom is refused when it lacks its type, x, y or z (it would read
// them as 0): "only 4 of 5 numbers", the index counted; empty for a whole row.
std::string coo_short_row(std::string_view line);
// Rows stored by the index each row carries (not by their position), by fixed columns:
// index, type, x, y, z; the rms and flag columns not read.
struct IndexedAtom {
  bool filled = false;  // a slot no row names holds no atom
  int type = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct IndexedRows {
  std::vector<IndexedAtom> slots;  // slots[1..natom]; natom is the highest index stored
  std::vector<int> skipped;        // 1-based rows whose index lies outside 1..max_index
  std::string error;               // empty, or why the reading stopped
  int natom() const { return static_cast<int>(slots.size()) - 1; }
};

// Blank rows are passed over. on_row, when given, sees each stored atom in file order
// before it goes to its slot. A row whose fields are not numbers, whose numbers break
// the number rule (a decimal comma in any field read, the integers' too), or a stored row
// that leaves a field up to z blank ends the reading with error set ("row N is not numbers", "line
// N: decimal comma: 0,25", "line N: only 4 of 5 numbers", ...); so does a last line
// without its line end, as a file the suite writes never has.
IndexedRows read_indexed_rows(std::istream& in, int max_index,
                              const std::function<void(int index, IndexedAtom&)>& on_row = {});

// The warning for a row read_indexed_rows skipped: "WARNING: NAME, line ROW: its index is
// outside 1 to 100000: row skipped".
std::string skipped_row_warning(const std::string& name, int row);

// The free-format grammar: one row's first items.size() numbers, in the order written;
// after five of them the displacement and the move flag, when there, must read as numbers
// too. False at the end of the file. error, else empty, says why the row is refused (name: the
// file; rows_before: the rows read before it): "input error in NAME: row R is not
// numbers" or, for a row short of its numbers or numbers that break the number rule,
// "input error in NAME: line L: " and why.
bool read_free_coo_row(common::FreeRecords& in, const std::vector<common::FreeItem>& items, const std::string& name,
                       std::size_t rows_before, std::string& error);
// "input error in NAME: line L: the last line has no line end: the file is cut" for a
// configuration read in free format whose text ended inside its last line (open_end): the
// suite writes every line whole. Else empty.
std::string coo_open_end_error(bool open_end, const common::FreeRecords& in, const std::string& name);
// "more than 100000 atoms in NAME" once count atoms are held and another row comes; else
// empty.
std::string coo_limit_error(std::size_t count, const std::string& name);

// Snapshot ending ".p" and the cycle number's digits (blank-padded to 5 characters
// up to cycle 999; longer numbers keep all their digits).
std::string snapshot_suffix(int cycle);

}  // namespace rmc

// Configuration files (coordinate rows): one atom per line, in fixed columns
// "(i6,1x,i2,5(1x,g13.6))", Cartesian Angstrom.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "rmc/input/geometry.h"
#include "rmc/input/runio.h"

namespace rmc {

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
int sizeco(RunIO& io, const std::string& name);
// Reads every line into positions 0, 1, ...; returns the atom count. Types are checked
// against tmin..tmax, the phase's own types, as they are read.
int incoo(RunIO& io, int matom, int tmin, int tmax, const AtomRows& a, const std::string& name);
// Writes atoms 0..n-1 with the running index 1..n, replacing the file whole; an open or
// write failure stops the run naming the file, which then stays as it was.
void outcoo(RunIO& io, int n, const AtomRows& a, const std::string& name);
// One row as outcoo writes it (79 characters).
std::string coo_row(int index, int typ, float x, float y, float z, float rms, float tmove);
// The fields of one row as the numbers written in them (a missing field is 0): the index
// when asked for, the type, and the first n of x, y, z, rms, flag; false when one of them
// is not a number.
bool coo_fields(std::string_view line, int* index, int& typ, float* v, int n = 5);
// Snapshot ending ".p" and the cycle number's digits (blank-padded to 5 characters
// up to cycle 999; longer numbers keep all their digits).
std::string filend(int cycle);

}  // namespace rmc

// Experimental data sets: measured spectra and scattering or diffraction data, read by
// column number from free-format files with a given number of header lines.
#pragma once
#include <string>
#include <vector>

#include "rmc/input/parfile.h"
#include "rmc/input/runio.h"

namespace rmc {

// Number of data lines after the nh header lines; the file must exist and hold data,
// at most limit lines of it.
int dsize(RunIO& io, const std::string& name, int nh, int limit = kMaxDataPoints);

// Reads up to capacity points of columns cx, cy and ce (0: no error column, errors 1.0)
// into x, y, e; returns the number read. More rows than the capacity stop the run; so
// does a row that does not read as numbers, naming its line. With lines given, it
// receives the file's line number of every point (where the point's row starts).
int indat(RunIO& io, int capacity, const std::string& name, int nh, int cx, int cy, int ce, float* x, float* y,
          float* e, std::vector<int>* lines = nullptr);

// Prepares one spectrum in place: energy-origin shift (points below the new origin
// dropped, n may shrink), k weighting, errors by the error mode and the chi-square
// factor resq.
void xasdat(RunIO& io, int& n, float* k, float* chi, float* err, float& resq, float kpow, float errmod,
            float e0shft);

// Errors of one scattering set by its error mode (negative: counting statistics).
void scadat(RunIO& io, int n, float errmod, const float* q, const float* intensity, float* err);

// Elements [0, rows) x [0, cols) of a column-major array with leading dimension ld.
void initd2(int ld, int rows, int cols, float* a, float value);

}  // namespace rmc

// Experimental data sets: measured spectra and scattering or diffraction data, read by
// column number from free-format files with a given number of header lines.
#pragma once
#include <string>
#include <vector>

#include "common/items.h"
#include "rmc/input/datasets.h"
#include "rmc/input/parfile.h"
#include "rmc/input/runio.h"

namespace rmc {

// Number of data lines of the file after its nh header lines; the file must exist and
// hold data, at most limit lines of it. Its columns and the line that names it, when
// given, say in a stop what the file should hold.
int data_lines(RunIO& io, const DataFile& file, int limit = kMaxDataPoints);

// Reads up to capacity points of the file's columns of x, y and error (none: errors 1.0)
// into x, y, e; returns the number read. More rows than the capacity stop the run; so
// does a row that does not read as numbers, naming its line. With lines given, it
// receives the file's line number of every point (where the point's row starts).
int read_data_set(RunIO& io, const DataFile& file, int capacity, float* x, float* y, float* e,
                  std::vector<int>* lines = nullptr);

// The k weighting of the spectra, applied here alone: the data carry k^kpow chi(k); the
// kernels sum to k chi(k), so the model takes k^(kpow - 1), also for k power 0.
struct KWeight {
  float kpow = 0.0f;
  // k^kpow; 1 for k power 0 and at k = 0.
  float data(float k) const;
  // k^(kpow - 1); 1 at k = 0.
  float model(float k) const;
  // Whether both weights of k, worked out in 8 bytes, lie within limit.
  bool within(double k, double limit) const;
};

// The two ways of preparing a measured spectrum: PLOVEN's by default; the spectrum
// simulation (voskira) drops each point at or below the shifted origin and leaves RESQ
// as it holds it in error mode 0.
struct SpectrumRules {
  enum class ShiftDrop {
    up_to_last_below_origin,  // every point up to the last one below the new origin
    each_at_or_below_origin,  // each point at or below it, wherever it lies
  };
  ShiftDrop shift_drop = ShiftDrop::up_to_last_below_origin;
  // Error mode 0 (unit errors): RESQ from the unit errors, or left alone.
  bool unit_errors_set_scale = true;
};

// Prepares spectrum sp in place from its NDAT points as read: energy-origin shift (points
// dropped as the rules say, NDAT may shrink), the k weights of data and model, errors by
// the error mode and the chi-square scale RESQ.
void prepare_spectrum(RunIO& io, Spectrum& sp, const KWeight& kw, const SpectrumRules& rules = {});

// The chi-square scale RESQ of a spectrum over its NDAT points as they stand: 1 / sum e^2
// for a negative error mode, else 1 / sum (y e)^2.
float chisq_scale(const Spectrum& sp);
// Why spectrum sp's RESQ is no finite number, empty when it is: "its data are all 0", or
// its error mode named where it is written, as too small for its data.
std::string chisq_scale_fault(const Spectrum& sp, const common::InputItem& error_mode, int s);

// Errors of one scattering set by its error mode (negative: counting statistics).
void scattering_errors(RunIO& io, int n, float errmod, const float* q, const float* intensity, float* err);

// Elements [0, rows) x [0, cols) of a column-major array with leading dimension ld.
void clear_block(int ld, int rows, int cols, float* a, float value);

}  // namespace rmc

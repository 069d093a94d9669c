// Bragg reflections of a P1 cell: enumeration from the cell metric, the sort by angle,
// P1 structure factors with position corrections, Lorentz-polarisation and the merge of
// reflections at one angle.
#pragma once
#include <ostream>
#include <span>
#include <vector>

#include "common/array.h"
#include "rmc/calc/formfactors.h"
#include "rmc/input/cell.h"
#include "rmc/input/constants.h"

namespace rmc {

// The reflection storage of one phase and source line.
inline constexpr int kMaxReflections = 500000;
inline constexpr int kMaxSites = 100;

// Reflection arrays, grown up to kMaxReflections entries as reflections are found. The
// positions, their q and the spacings are 8-byte reals: a line's position moves with the
// cell by less than a 4-byte real resolves at a sharp line's precision, and the
// chi-square would climb the cell in steps.
struct Reflections {
  std::vector<double> tth, q, d;
  std::vector<float> intensity;
  std::vector<int> h, k, l;
  common::Array<float> amp;  // kMaxTypes x reflections: form factors at each one's own q, 2 pi / d
};

// A cell with positive finite lengths and finite angles (degrees) whose volume is at
// least kFlatCell of a b c; thinner cells count as flat.
inline constexpr double kFlatCell = 1e-4;
bool cell_is_sound(float a, float b, float c, float alpha, float beta, float gamma);

// Index sort by heapsort: values[index[0]-1] <= values[index[1]-1] <= ...; the positions
// in index are 1-based. n < 2 leaves index = 1..n. The values are not moved.
void index_sort(int capacity, int n, std::span<const float> values, std::span<int> index);
void index_sort(int capacity, int n, std::span<const double> values, std::span<int> index);

// Sorts tth, d, h, k, l of the first n reflections together by ascending tth.
void sort_reflections(int capacity, int n, Reflections& r);

// A cell: lengths a, b, c (A) and angles alpha, beta, gamma (degrees).
using CellAxes = CellEdges;

// The volume (A^3) of the cell as the reflection list computes it; 0 for a flat cell.
float cell_volume(const CellAxes& cell);

// The source line lambda (A) and probe ('x', 'n' or 'e'), the 2theta window lower ..
// upper (degrees), and the instrument's position corrections: zero offset, sample
// displacement and transparency (degrees 2theta).
struct BraggScan {
  float lambda;
  Probe probe;
  float lower, upper;
  float offset = 0.0f, sample = 0.0f, transparency = 0.0f;
};

// Which list it is: first (not 0: log the counts and write the list), phase and set,
// 1-based.
struct ListLabel {
  int first, phase, set;
};

// The sites of one phase: nsit of them with types (1-based), occupancies, fractional
// x, y, z and mean-square displacements umsq.
struct SiteSet {
  int nsit;
  const int* styp;
  const float *occ, *x, *y, *z, *umsq;
};

// Reflections of the cell (lengths in A, angles in degrees) with lower < 2theta < upper
// at lambda, sorted by angle, into r (n of them); v the cell volume, 0 for a flat cell
// (it has no reflections). With first set the volume and counts go to the log and the
// list is written to "latdis.dat.<p>.<s>" (phase and set 1-based). Stops the run on a
// wrong capacity, a wavelength that is not positive and finite, a cell or window that is
// not finite, and a cell with more reflections in the window than the capacity (refused
// before the enumeration when its reciprocal volume shows it).
void list_reflections(std::ostream& log, std::ostream& term, const BraggScan& scan, const CellAxes& cell, int capacity,
                      int& n, Reflections& r, float& v, const ListLabel& label);

// Reflections of one phase and source line with positions corrected (offset, sample
// displacement times cos theta, transparency times sin 2 theta), intensities |F|^2
// (form factors and displacement factors at the reflection's own q = 2 pi / d) times the
// Lorentz-polarisation factor at the corrected position, weak ones dropped and those at
// one angle merged: n reflections in r.tth, r.q (the q of the corrected position),
// r.intensity. Sites: types (1-based), occupancies, fractional x, y, z and mean-square
// displacements (a negative one counts as 0). Coefficient arrays hold ntyp types. Stops
// the run on amplitudes or intensities beyond the 4-byte reals.
void reflection_intensities(std::ostream& log, std::ostream& term, int capacity, int& n, const SiteSet& sites, int ntyp,
                            const FormFactorCoefficients& f, const BraggScan& scan, const CellAxes& cell,
                            Reflections& r, float& v, const ListLabel& label);

}  // namespace rmc

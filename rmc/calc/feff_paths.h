// FEFF single-scattering path files turned into amplitude, phase and inverse
// mean-free-path tables on the spectra's k points and the pair-distribution bins.
//
// Index conventions: 1-D arrays are pointers to element 1 at [0] (types, absorbers and
// spectra counted from 1 as the files count them); the tables are common::Array<float>
// of extents (mpx, mr, mtyp, mtyp) indexed (k point, r bin, scatterer type, absorber
// type), 0-based; VEC is (mpx, spectrum capacity). Stops throw common::RunStop, whose
// message the program frame writes to the terminal and the run log.
#pragma once
#include <ostream>
#include <string>

#include "common/array.h"

namespace rmc {

// Largest k count of a spectrum the readers hold, and largest FEFF k table.
inline constexpr int max_feff_points = 2048;
inline constexpr int max_feff_rows = 100;

// Linear interpolation in the ascending 8-byte table xa(1..n), n >= 2; the end
// intervals extrapolate. Two equal abscissae around x stop the run.
double terp(const double* xa, const double* ya, int n, double x);
// ph moved by whole turns to lie closest to ref; "PIJUMP error" to the log and ph
// unchanged when the difference is not a number.
void pijump(double& ph, double ref, std::ostream& log);

// What one path file gives besides its tables.
struct PathHead {
  int zabs = 0, zsca = 0;
  float reff = 0.0f;
};

// One path file onto the k points kpts(1..ndat) of spectrum s: amp, pha, lamff
// (mpx entries each, cleared first) as the kernels take them. ndat is lowered to the
// points within the file's k range. name is the list line's name field (columns 4 on);
// the file is its characters 2 to the last non-blank. a, t go into the log line only.
PathHead intheo(int mpx, int& ndat, int s, int a, int t, float s02, float sig2, const float* kpts,
                float* amp, float* pha, float* lamff, const std::string& name, std::ostream& log);

// The tables of every absorber i = 1..nabst from its list "rmc.the." + ('0' + i):
// labsty(nabst), lspec(ntyp), ndat(spectra; lowered where a path's k range ends
// early), s02, sig2 (spectra), rad(nrx) the bin centres. mpx is the k capacity of the
// tables; list types must lie in 1..ntyp.
void ff2chi(std::ostream& log, int nabst, int ntyp, int nrx, const int* lspec, const int* labsty, int mpx,
            int* ndat, const float* s02, const float* sig2, const common::Array<float>& vec, const float* rad,
            common::Array<float>& amp, common::Array<float>& pha, common::Array<float>& lamff);

}  // namespace rmc

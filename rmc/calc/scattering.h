// Scattering models of the modes d, s and i from the partial pair distributions of one
// phase, the scale-and-background model of the fitter, and the scattering table.
//
// Arrays are the run's (column-major, 0-based): AFF(type, point), GIJ(bin, pPDF),
// LTYPES(2, pPDF), and a phase's column of atom types. pPDFs (in IPDFA, IPDFED) and the
// phase p count from 0; types (in the type column and LTYPES, the first and last type of
// a phase) from 1. sin(x)/x is 1 at x = 0.
#pragma once
#include <cmath>
#include <ostream>
#include <span>
#include <string>

#include "common/array.h"
#include "rmc/calc/bin_axis.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/input/modes.h"
#include "rmc/input/runio.h"

namespace rmc {

// The histograms a scattering model sums over (views of the run's tables).
struct PdfTables {
  const BinAxis& bins;               // the bins histogrammed
  const common::Array<float>& GIJ;   // (bin, pPDF): g(r)
  const common::Array<int>& LTYPES;  // (2, pPDF): the two types of a pPDF
  const common::Array<float>& CONC;  // fraction of each type among its phase's atoms
};

// The points of one scattering set the models are computed at.
struct ScatteringPoints {
  int mpd, mtyp;     // points and types kept
  int npts;          // points in use
  const float* QV;   // q of each point (1/A)
  const float* AFF;  // (type, point), mtyp per point: scattering amplitude
  float aff(int t, int i) const { return AFF[static_cast<std::size_t>(t) + static_cast<std::size_t>(mtyp) * i]; }
};

// The region from 0 to the histogram's origin r0, where g is 0, in bins of the histogram's
// width from r = 0: calls f(centre, width) for every whole bin below r0 and, when r0 is no
// whole number of bins, for the part bin up to r0. The count of bins comes from r0 /
// width as the decimals read give it (1.6 / 0.02 is 80 bins), so no bin below reaches
// into the histogram whatever the 4-byte rounding; and it covers all of 0..r0, however
// few bins the histogram has.
template <class F>
void below_histogram(const BinAxis& bins, F&& f) {
  const float r0 = bins.r0(), width = bins.width();
  const double x = static_cast<double>(r0) / static_cast<double>(width);
  if (!(x > 0.0) || !(x < 9e18)) return;  // (beyond: no count of bins, nor a loop over them)
  double whole = std::nearbyint(x);
  const bool part = std::fabs(x - whole) > 1e-5 * x;
  if (part) whole = std::floor(x);
  const long long n = static_cast<long long>(whole);
  for (long long m = 0; m < n; ++m) f(width * static_cast<float>(m) + 0.5f * width, width);
  if (!part) return;
  const float rest = static_cast<float>(static_cast<double>(r0) - whole * static_cast<double>(width));
  f(static_cast<float>(whole * static_cast<double>(width)) + 0.5f * rest, rest);
}

// Debye intensity of phase p (natom atoms of types typ, density rho) treated as a
// cluster: self term plus the pair sum over the histogram bins of its pPDFs
// IPDFA(p)..IPDFED(p), into DS1[0..npts-1].
void debye(const ScatteringPoints& set, const PdfTables& pdf, int p, const common::Array<int>& IPDFA,
           const common::Array<int>& IPDFED, const int* typ, int natom, float rho, float* DS1);

// Total structure factor of periodic phase p (types ta..te, 1-based, pPDFs ipdfa..ipdfed),
// the region below the histogram taken with g = 0, divided by (sum of c f) squared.
void structure_factor_model(const ScatteringPoints& set, const PdfTables& pdf, int ta, int te, int ipdfa, int ipdfed,
                            float rho, float* DS1);

// Scattering intensity of periodic phase p: the same pair sum plus the sum of c f f.
void intensity_model(const ScatteringPoints& set, const PdfTables& pdf, int ta, int te, int ipdfa, int ipdfed,
                     float rho, float* DS1);

// Background c1 + c2 x^2 + c3/x^2 + c4 x^4/2 + 2 c5/x^4 + c6 x^6/6 + 6 c7/x^6; a term whose
// coefficient is 0 is left out (so x = 0 gives no NaN through it).
float deb_background(float x, float c1, float c2, float c3, float c4, float c5, float c6, float c7);

// deb_background(x; p2..p8) at n points x into b, as deb adds it (para: p1..p8).
void background(std::span<const float> para, int n, const float* x, float* b);

// The fitter's model of a scattering set: y = p1 aux + deb_background(x; p2..p8). The set number,
// the flag and the log are not used.
void deb(int set, std::span<const float> para, const ModelPoints& points, int& first, std::ostream& log);

// 2-theta in degrees of q (1/A) at wavelength lambda; false when q lambda / (4 pi) is
// above 1 (no angle).
bool two_theta(float q, float lambda, float& tth);

// Refuses a set whose q values the models cannot take: a q of 0 or less, or a q beyond
// the 2-theta range of the longest wavelength used (q lambda / (4 pi) above 1). Stops
// the run naming the set (1-based) and the point; the second stop also says what the
// column must hold, q from the mean wavelength (a pattern left in 2-theta ends there).
void check_q_range(int set, int npts, const float* q, float lambda, float mean_lambda);

// The scattering table of one set (q, 2-theta, data, model, background, difference,
// error) and its R value in percent; a point without a 2-theta (q lambda / (4 pi)
// above 1) has NaN in that column. The file is replaced whole; an open or write failure
// stops the run naming it, and so does a probe letter other than x, n, e.
// The columns of a set's table: q, data, model and error of its npts points.
struct SetColumns {
  int npts;
  const float *QV1, *DI1, *DT1, *DE1;
};
void write_scattering_table(std::span<const float> PARA, const SetColumns& set, float& R, const std::string& name,
                            Probe probe, float lambda, RunIO& io);

}  // namespace rmc

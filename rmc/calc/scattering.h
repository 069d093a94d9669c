// Scattering models of the modes d, s and i from the partial pair distributions of one
// phase, the scale-and-background model of the fitter, and the scattering table.
//
// Arrays are the run's (column-major, 0-based): AFF1(type, point), GIJ(bin, pPDF),
// TYP(atom, phase), LTYPES(2, pPDF). Stored numbers (types, pPDF numbers in IPDFA,
// IPDFED and LTYPES, the first and last type of a phase) stay 1-based; the phase p is a
// 0-based position. sin(x)/x is 1 at x = 0.
#pragma once
#include <ostream>
#include <span>
#include <string>

#include "common/array.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/input/runio.h"

namespace rmc {

// Debye intensity of phase p treated as a cluster: self term plus the pair sum over the
// histogram bins, into DS1(0..npts-1).
void debye(int mpd, int npts, int mpair, int mphas, int p, const common::Array<int>& IPDFA,
           const common::Array<int>& IPDFED, int mr, int nr, const common::Array<float>& RAD,
           const common::Array<int>& TYP, const common::Array<int>& LTYPES, int matom, int natom, int mtyp,
           const common::Array<float>& AFF1, const common::Array<float>& GIJ, float rho,
           const common::Array<float>& CONC, float deltar, float r0, const common::Array<float>& QV1,
           common::Array<float>& DS1);

// Total structure factor of periodic phase p (types ta..te, 1-based), the region below
// the histogram taken with g = 0, divided by (sum of c f) squared.
void strufa(int mr, int nr, int mpair, int mtyp, int mpd, int npts, int ta, int te, int ipdfa, int ipdfed,
            float deltar, const common::Array<float>& RAD, const common::Array<int>& LTYPES,
            const common::Array<float>& GIJ, float rho, const common::Array<float>& CONC,
            const common::Array<float>& AFF1, const common::Array<float>& QV1, common::Array<float>& DS1);

// Scattering intensity of periodic phase p: the same pair sum plus the sum of c f f.
void compsca(int mr, int nr, int mpair, int mtyp, int mpd, int npts, int ta, int te, int ipdfa, int ipdfed,
             float deltar, const common::Array<float>& RAD, const common::Array<int>& LTYPES,
             const common::Array<float>& GIJ, float rho, const common::Array<float>& CONC,
             const common::Array<float>& AFF1, const common::Array<float>& QV1, common::Array<float>& DS1);

// Background c1 + c2 x^2 + c3/x^2 + c4 x^4/2 + 2 c5/x^4 + c6 x^6/6 + 6 c7/x^6; a term whose
// coefficient is 0 is left out (so x = 0 gives no NaN through it).
float dbg(float x, float c1, float c2, float c3, float c4, float c5, float c6, float c7);

// The fitter's model of a scattering set: y = p1 aux + dbg(x; p2..p8). The set-up
// vector, the flag and the log are not used.
void deb(std::span<const float> spar, std::span<const float> para, const ModelPoints& points, int& first,
         std::ostream& log);

// 2-theta in degrees of q (1/A) at wavelength lambda; false when q lambda / (4 pi) is
// above 1 (no angle).
bool two_theta(float q, float lambda, float& tth);

// Refuses a set whose q values the models cannot take: a q of 0 or less, or a q beyond
// the 2-theta range of the longest wavelength used (q lambda / (4 pi) above 1). Stops
// the run naming the set (1-based) and the point.
void qcheck(int set, int npts, const float* q, float lambda);

// The scattering table of one set (q, 2-theta, data, model, background, difference,
// error) and its R value in percent; a point without a 2-theta (q lambda / (4 pi)
// above 1) has NaN in that column. Open and write failures are logged and the run goes
// on; a probe letter other than x, n, e stops it.
void outdif(int mpar, const float* PARA, int mpd, int npts, const float* QV1, const float* DI1, const float* DT1,
            const float* DE1, float& R, const std::string& name, char probe, float lambda, RunIO& io);

}  // namespace rmc

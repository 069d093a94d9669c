// EXAFS spectra from partial pair distributions: kernels built once per run from the
// FEFF tables, the weighted sum repeated for every trial move, chi-square, R and the
// "rmc.spe" spectrum tables.
//
// Index conventions as in feff_paths.h: types, spectra and bins are counted from 1 in
// the arguments; arrays are common::Array<float> (0-based, column-major) of extents
// AMP, PHA, LAMFF, GAM (mpx, mr, mtyp, mtyp); CHITRUNC (mpx, mtyp, mtyp); SITSIM
// (mpx, mtyp); VEC, DAT, ERY, KPOW, SIM, GSIM, TSIM (mpx, spectrum capacity); the pair
// distributions (mr, pair capacity); LPAIR (mtyp, mtyp) of 1-based pair numbers.
// 1-D arrays are pointers with element 1 at [0].
#pragma once
#include <ostream>
#include <string>

#include "common/array.h"

namespace rmc {

// The weight of the model at a point of wave number k: the kernels sum to k chi(k), the
// data carry k^kpow chi(k), so the model takes k^(kpow - 1), also for kpow 0; 1 at k = 0.
float model_kweight(float k, float kpow);

// GAM(j, m, t, a) for j <= ndat, m <= nrx, t = ntpa..ntpe: one pair at bin centre m.
void gamx(int ndat, int nrx, int ntpa, int ntpe, int a, int s, const float* rad, const common::Array<float>& vec,
          const common::Array<float>& amp, const common::Array<float>& pha, const common::Array<float>& lamff,
          common::Array<float>& gam, float deltar);
// CHITRUNC(j, t, a): the pair distribution taken as 1 over 2 A beyond the last bin,
// under a cos^2 taper, with the last bin's tables.
void gamt(int ndat, int nrx, int ntpa, int ntpe, int a, int s, const common::Array<float>& vec, const float* rad,
          const common::Array<float>& amp, const common::Array<float>& pha, const common::Array<float>& lamff,
          common::Array<float>& chitrunc, float deltar);
// SITSIM(j, a) := 4 pi KPOW(j, s) WSPC(a) sum_t DENS(t) (sum_m GAM g(m, LPAIR(a, t)) + CHITRUNC)
// from the partial pair distributions g (current or trial).
void xafscw(int ndat, int nrx, int ntpa, int ntpe, const common::Array<int>& lpair, const float* dens,
            const float* wspc, int s, int a, const common::Array<float>& g, const common::Array<float>& gam,
            const common::Array<float>& chitrunc, const common::Array<float>& kpow, common::Array<float>& sitsim);
// RESQ(s) sum_j (DAT(j, s) - TSIM(j, s))^2.
float estima(int ndat, int s, const common::Array<float>& dat, const common::Array<float>& tsim, const float* resq);
// sum_i (data - model)^2 / error^2 over n points.
float estimd(int n, const float* data, const float* model, const float* err);
// R in percent: 100 sum |data - model| / sum |data|, and 0 when the data sum is 0.
float resval(int n, const float* data, const float* model);
// Writes spectrum s as a spectrum table named name (trailing blanks not part of it) and
// sets r to its R value in percent. An open or write failure goes to the log; r then
// keeps what it held.
void outspe(int ndat, int s, const common::Array<float>& vec, const common::Array<float>& dat,
            const common::Array<float>& tsim, const common::Array<float>& sim, const common::Array<float>& gsim,
            const common::Array<float>& ery, float& r, const std::string& name, std::ostream& log);

}  // namespace rmc

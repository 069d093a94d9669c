// EXAFS spectra from partial pair distributions: kernels built once per run from the
// FEFF tables, the weighted sum repeated for every trial move, chi-square, R and the
// "rmc.spe" spectrum tables.
//
// Types are counted from 1 in the arguments, as stored; bins from 0. The pair
// distributions g are (bins kept, pair capacity), LPAIR (mtyp, mtyp) the column of g of
// each type pair.
#pragma once
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/array.h"
#include "rmc/calc/bin_terms.h"
#include "rmc/calc/count_sums.h"
#include "rmc/input/datasets.h"

namespace rmc {

// The FEFF tables and EXAFS kernels of the absorber types, 0-based and column-major;
// a point index runs over the points of the absorber's spectrum.
struct ExafsTables {
  common::Array<float> AMP;       // (mpx, mr, mtyp, mtyp): amplitude of the paths of scatterer t1 around absorber t2
  common::Array<float> PHA;       // the same, phase
  common::Array<float> LAMFF;     // the same, inverse mean free path
  common::Array<float> GAM;       // (mpx, mr, mtyp, mtyp): kernel of one pair at the bin centre
  common::Array<float> CHITRUNC;  // (mpx, mtyp, mtyp): the pair distribution taken as 1 beyond the last bin
  common::Array<float> SITSIM;    // (mpx, mtyp): spectrum of one absorber type before its weight

  // For mpx points, mr bins and mtyp types, all zero.
  void allocate(int mpx, int mr, int mtyp);

  // The terms of every bin of a pair's sum, kept from the sums before: a trial forms
  // only those of the bins it changed. (mtyp, mtyp) pairs of absorber and scatterer,
  // sized by the first sum.
  std::vector<BinTerms> terms;
  // The sums of one call, kept for the next (a call per trial move).
  struct Scratch {
    std::vector<float> total, sum;
    std::vector<const float*> rows;
  } scratch;

  // A run's spectra as sums over the pair counts (one per spectrum), and what they were
  // built from besides the kernels.
  std::vector<CountSums> sums;
  std::vector<double> sums_from;
};

// GAM(j, m, t, a) for the points of spectrum sp, the bins m of centres rad (width wide),
// t = ntpa..ntpe: one pair at bin centre m.
void bin_kernels(const Spectrum& sp, int a, int ntpa, int ntpe, std::span<const float> rad, float width,
                 ExafsTables& t);
// CHITRUNC(j, t, a): the pair distribution taken as 1 over 2 A beyond the last of the bins
// rad, under a cos^2 taper, with the last bin's tables.
void tail_kernels(const Spectrum& sp, int a, int ntpa, int ntpe, std::span<const float> rad, float width,
                  ExafsTables& t);
// SITSIM(j, a) := 4 pi KPOW(j) spectrum_share(a) sum_t DENS(t) (sum_m GAM g(m, LPAIR(a, t)) + CHITRUNC)
// over the points of sp and bins m = 0..nrx-1, from the partial pair distributions g
// (current or trial).
void absorber_spectrum(const Spectrum& sp, int a, int ntpa, int ntpe, int nrx, const common::Array<int>& lpair,
                       std::span<const float> dens, std::span<const float> wspc, const common::Array<float>& g,
                       ExafsTables& t);
// RESQ sum_j (DAT(j) - model(j))^2; model TSIM or a trial's.
float spectrum_chisq(const Spectrum& sp, const std::vector<float>& model);
inline float spectrum_chisq(const Spectrum& sp) { return spectrum_chisq(sp, sp.TSIM); }
// sum_i (data - model)^2 / error^2 over n points.
float weighted_chisq(int n, const float* data, const float* model, const float* err);
// R in percent: 100 sum |data - model| / sum |data|, and 0 when the data sum is 0.
float r_value(int n, const float* data, const float* model);
// The first of n points (0-based) at which the model, or its term factor (data - model)^2
// / err^2 of a chi-square (err nullptr: 1), is not finite; -1 when there is none.
int unfinite_point(int n, const float* data, const float* model, const float* err, float factor = 1.0f);
// Stops the run when the chi-square of spectrum s (0-based) is not finite, naming the
// first data point whose model or term is not.
void check_spectrum_model(const Spectrum& sp, int s);
// Writes spectrum sp as a spectrum table named name (trailing blanks not part of it) and
// sets its RAG to the R value in percent. The file is replaced whole; an open or write
// failure stops the run naming it.
void write_spectrum_table(Spectrum& sp, const std::string& name, std::ostream& log);

}  // namespace rmc

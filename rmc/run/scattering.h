// The scattering sets of the modes d, s and i: their form factors, the model of every set
// from the pair distributions of each phase, its scale and background, the trial
// chi-square of every move, the refinement of scale and background, the tables
// "rmc.sca.ini." and "rmc.sca." and the results at the end of a run.
#pragma once
#include <cstddef>
#include <vector>

#include "rmc/calc/bin_terms.h"
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

// True when the run has scattering sets modelled by debye (d), strufa (s) or compsca (i).
bool scattering_modes(const Run& run);

// The per-phase models of every set with what stays fixed between moves computed once:
// sin(qr)/(qr) at every point and bin, the amplitude products per pair distribution,
// the self term (mode d) and the region below the histogram (modes s, i). A phase's
// model then costs one pass over its pair distributions, and its sums run in the order
// of debye, strufa and compsca, so the values are theirs to the bit. Tables that would
// not fit in memory are not built: the routines themselves are called then.
class ScatteringModel {
 public:
  // From the run's sets, amplitudes AFF, pair map, densities and concentrations; with
  // more than max_table values the routines are called instead.
  void build(const Run& run, std::size_t max_table = std::size_t{1} << 27);
  // DS1 of phase p (0-based) for set s (0-based) from the pair distributions g.
  void phase(const Run& run, int s, int p, const Arr<float>& g, float* ds1) const;
  bool tabulated() const { return !direct_; }

 private:
  struct Block {  // one set and one phase
    std::vector<float> base;  // modes s, i: the region below the histogram; d: self term
    std::vector<float> norm;  // modes s, i: the normalisation of strufa or the sum of compsca
    std::vector<float> w;     // (point, pPDF): s, i: 4 c pi rho (r^2 of a bin to come); d: the amplitude product
    std::vector<float> n;     // mode d: (pPDF, bin) pairs per unit of g
    // The terms of every (bin, pPDF) from the models before, and the rows of one model.
    mutable BinTerms terms;
    mutable std::vector<const float*> rows;
  };
  bool direct_ = false;
  ScatteringMode mode_ = scattering_mode(' ');
  int nphas_ = 0, nr_ = 0;
  std::vector<std::vector<float>> sinc_;  // per set: (point, bin)
  std::vector<Block> blocks_;             // set-major: s * nphas + p
};

// Data assembly: every set's q checked, its coefficients read from "rmc.aff." + digit
// and its amplitudes computed into AFF; in the Rietveld mode the sets checked against
// its model.
void scattering_form_factors(Run& run, RunIO& io);

// The initial model of every set from GIJ, "deb.par", the initial scale-and-background
// evaluation, chi-square, table and R of every set; sets chisqd.
void initial_scattering(Run& run, RunIO& io);

// The scattering chi-square of a trial with phase moved (0-based; -1: any) from GIJTRY:
// the model of every set, scale and background, summed over the sets. The models are
// the trial's own: the sets' DS and DT stay those of the kept configuration.
float scattering_chisq(Run& run, int moved);
// The models of the trial evaluated last become the sets' DS and DT (an accepted move).
void keep_trial_scattering(Run& run);

// Cycle step 3: scale and background refined inside the window of "deb.par". The
// pair distributions may have been rebuilt before it, so the phase models of the
// current configuration are taken afresh from here on.
void refine_scattering(Run& run, RunIO& io, int icyc);

// Periodic output: the model of every set from GIJ written as "rmc.sca." + digit, the R
// values into RAGD.
void output_scattering(Run& run, RunIO& io);

// Final results: the scale-and-background parameters with their errors; "deb.fit" (mode
// d only); the final scattering chi-square and R values.
void scattering_results(Run& run, RunIO& io);
void scattering_fit_file(Run& run, RunIO& io);
void scattering_summary(Run& run, RunIO& io);

}  // namespace rmc

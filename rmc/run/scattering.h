// The scattering sets of the modes d, s and i: their form factors, the model of every set
// from the pair distributions of each phase, its scale and background, the trial
// chi-square of every move, the refinement of scale and background, the tables
// "rmc.sca.ini." and "rmc.sca." and the results at the end of a run.
#pragma once
#include <cstddef>
#include <vector>

#include "rmc/calc/count_sums.h"
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

// True when the run has scattering sets modelled by debye (d), strufa (s) or compsca (i).
bool scattering_modes(const RunParameters& par);

// The model DS of every set as a sum over the pair counts of every phase's bins, kept
// exactly (CountSums): per count, XFRAC / N f_a f_b sin(qr)/(qr) at the bin centre in mode d,
// XFRAC 4 pi rho c_a c_b f_a f_b r^2 sin(qr)/(qr) deltar over the bin's pairs per unit of g
// in modes s and i (divided by (sum of c f)^2 in mode s), with the self term, the region
// below the histogram and the -1 of g - 1 in the constant part. A trial adds its move's
// count changes. Tables that would not fit in memory are not built: the routines are
// called then, from the pair distributions.
class ScatteringModel {
 public:
  // From the run's sets, amplitudes AFF, pair map, densities and concentrations; with
  // more than max_table values the routines are called instead.
  void build(const Run& run, std::size_t max_table = std::size_t{1} << 27);
  bool tabulated() const { return !direct_; }

  // Tabulated: the accepted sums from the pair counts COUNT, a trial's from its move's
  // count changes, the trial kept; DS of set s (0-based) of either.
  void full(const PairHistograms& pairs);
  void trial(const BinChanges& changes);
  void keep();
  void values(int s, bool trial, float* ds) const;
  const CountSums& sums(int s) const { return sums_[static_cast<std::size_t>(s)]; }

  // Not tabulated: DS1 of phase p (0-based) for set s from the pair distributions g.
  void phase(const Run& run, int s, int p, const Arr<float>& g, float* ds1) const;

 private:
  bool direct_ = false;
  ScatteringMode mode_ = scattering_mode(' ');
  std::vector<CountSums> sums_;  // per set
};

// Data assembly: every set's q checked, its coefficients read from "rmc.aff." + digit
// and its amplitudes computed into AFF; in the Rietveld mode the sets checked against
// its model.
void scattering_form_factors(const RunParameters& par, const Capacities& cap, ScatteringSets& sets, RunIO& io);

// The initial model of every set from GIJ, "deb.par", the initial scale-and-background
// evaluation, chi-square, table and R of every set; sets chisqd.
void initial_scattering(Run& run, RunIO& io);

// The scattering chi-square of a trial whose move of phase moved (0-based; -1: any)
// changed the pair counts by changes (and GIJTRY, which the routines read without
// tables): the model of every set, scale and background, summed over the sets. The
// models are the trial's own: the sets' DS and DT stay those of the kept configuration.
float scattering_chisq(Run& run, int moved, const BinChanges& changes);
// The models of the trial evaluated last become the sets' DS and DT (an accepted move).
void keep_trial_scattering(const RunParameters& par, ScatteringSets& sets);

// Cycle step 3: scale and background refined inside the window of "deb.par". The
// pair distributions may have been rebuilt before it, so the models of the current
// configuration are taken afresh from the pair counts first.
void refine_scattering(Run& run, RunIO& io, int icyc);

// Periodic output: the model of every set from GIJ written as "rmc.sca." + digit, the R
// values into RAGD.
void output_scattering(Run& run, RunIO& io);

// Final results: the scale-and-background parameters with their errors; "deb.fit" (mode
// d only); the final scattering chi-square and R values.
void scattering_results(const RunParameters& par, const ParameterFile& deb, RunIO& io);
void scattering_fit_file(const RunParameters& par, const ParameterFile& deb, RunIO& io);
void scattering_summary(Run& run, RunIO& io);

}  // namespace rmc

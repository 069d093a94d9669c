// The scattering sets of the modes d, s and i: their form factors, the model of every set
// from the pair distributions of each phase, its scale and background, the trial
// chi-square of every move, the refinement of scale and background, the tables
// "rmc.sca.ini." and "rmc.sca." and the results at the end of a run.
#pragma once
#include <cstddef>
#include <vector>

#include "rmc/calc/count_sums.h"
#include "rmc/calc/scattering.h"
#include "rmc/input/runio.h"
#include "rmc/run/data_terms.h"
#include "rmc/run/run.h"

namespace rmc {

// True when the run has scattering sets modelled by debye (d), structure_factor_model (s) or intensity_model (i).
bool scattering_modes(const RunParameters& par);

// The model DS of every set as a sum over the pair counts of every phase's bins, kept
// exactly (CountSums): per count, molar_fractions / N f_a f_b sin(qr)/(qr) at the bin centre in mode d,
// molar_fractions 4 pi rho c_a c_b f_a f_b r^2 sin(qr)/(qr) deltar over the bin's pairs per unit of g
// in modes s and i (divided by (sum of c f)^2 in mode s), with the self term, the region
// below the histogram and the -1 of g - 1 in the constant part. A trial adds its move's
// count changes. Tables that would not fit in memory are not built: the routines are
// called then, from the pair distributions.
class ScatteringModel {
 public:
  // From the sets' points and amplitudes AFF, the pair map, densities and concentrations
  // of src; with more than max_table values the routines are called instead.
  void build(const ModelSource& src, const ScatteringSets& sets, std::size_t max_table = std::size_t{1} << 27);
  bool tabulated() const { return !direct_; }

  // Tabulated: the accepted sums from the pair counts COUNT, a trial's from its move's
  // count changes, the trial kept; DS of set s (0-based) of either.
  void full(const PairHistograms& pairs);
  void trial(const BinChanges& changes);
  void keep();
  void values(int s, bool trial, float* ds) const;
  const CountSums& sums(int s) const { return sums_[static_cast<std::size_t>(s)]; }

  // Not tabulated: DS1 of phase p (0-based) for set s from the pair distributions g.
  void phase(const ModelSource& src, const ScatteringSets& sets, int s, int p, const Arr<float>& g, float* ds1) const {
    (this->*phase_model_)(src, sets, s, p, g, ds1);
  }

 private:
  using PhaseModel = void (ScatteringModel::*)(const ModelSource&, const ScatteringSets&, int, int, const Arr<float>&,
                                               float*) const;
  using PeriodicRoutine = decltype(&structure_factor_model);
  void debye_phase(const ModelSource& src, const ScatteringSets& sets, int s, int p, const Arr<float>& g,
                   float* ds1) const;
  void periodic_phase(const ModelSource& src, const ScatteringSets& sets, int s, int p, const Arr<float>& g,
                      float* ds1) const;

  bool direct_ = false;
  PhaseModel phase_model_ = &ScatteringModel::periodic_phase;  // the routine of the mode
  PeriodicRoutine periodic_ = &intensity_model;
  std::vector<CountSums> sums_;  // per set
};

// Data assembly: every set's q checked, its coefficients read from "rmc.aff." + digit
// and its amplitudes computed into AFF; in the Rietveld mode the sets checked against
// its model.
void scattering_form_factors(const RunParameters& par, const Capacities& cap, ScatteringSets& sets, RunIO& io);

// The scattering sets of the modes d, s and i as a term of the chi-square: the model of
// every set from the pair counts, its scale and background from "deb.par", refined in
// their window of cycles. The sets' DS and DT hold the models of the kept configuration;
// a trial's are the term's own until it is kept.
class ScatteringTerm final : public DataTerm {
 public:
  // The sets of run, its deb.par fit and its random numbers; what the mode writes.
  explicit ScatteringTerm(Run& run);

  // The initial model of every set from GIJ, "deb.par", the initial scale-and-background
  // evaluation, chi-square, table and R of every set.
  float initial(RunIO& io) override;
  // Scale and background refined inside the window of "deb.par". The pair distributions
  // may have been rebuilt before it, so the models of the current configuration are
  // taken afresh from the pair counts first.
  void refine(RunIO& io, int icyc) override;
  // The trial's chi-square, summed over the sets: the model of every set from the move's
  // count changes (or, without tables, from GIJTRY with phase moved the trial's own, -1:
  // any), scale and background.
  float trial(const BinChanges& changes, int moved) override;
  void keep() override;
  // The model of every set from GIJ written as "rmc.sca." + digit, the R values into RAGD.
  void write(RunIO& io, const std::string& suffix) override;
  void r_values(std::vector<float>& v) const override;
  void r_labels(std::vector<std::string>& v) const override;
  // The scale-and-background parameters with their errors; "deb.fit" (mode d only); the
  // final scattering chi-square and R values.
  void close(Closing section, RunIO& io) override;

 private:
  int ndiff() const { return src_.par.ndiff; }
  int nphas() const { return src_.par.nphas; }
  void phase_share(const Arr<float>& g, int p, std::vector<std::vector<float>>& shares);
  void sum_shares(Arr<float>& ds_out, bool trial);
  void kept_shares();
  void trial_shares(int moved, const BinChanges& changes);
  const float* set_background(int s);
  void trial_set_model(int s);
  void fit_set(RunIO& io, int s, int ncyc);
  void write_table(RunIO& io, int s, const std::string& stem);

  ModelSource src_;
  ScatteringSets& sets_;
  ParameterFile& deb_;
  McFitMemory& memory_;  // the fitter's memory of its last call, one for all its fits
  Draws draws_;
  const bool tables_;    // a mode whose sets have tables and results of their own
  const bool fit_file_;  // a mode that writes deb.fit
  ScatteringModel model_;
  // Without tables each phase's share of DS, for the kept configuration and for the
  // trial evaluated last, and what each phase's share holds.
  std::vector<float> share_divisor_;                     // per phase: its atoms in mode d, else 1
  std::vector<std::vector<float>> share_, trial_share_;  // set-major, s * nphas + p
  std::vector<char> valid_;                              // per phase: share holds GIJ's model
  std::vector<char> in_trial_;                           // per phase: the trial's share is trial_share
  std::vector<float> ds1_;
  Arr<float> DS_, DT_;  // the trial's models, as the sets' DS and DT
  // The background of every set for the parameters it was taken with.
  std::vector<std::vector<float>> bg_, bg_of_;
  float chisq_ = 0.0f, trial_ = 0.0f;
};

}  // namespace rmc

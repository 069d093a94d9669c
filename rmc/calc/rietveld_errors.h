// A Rietveld refinement as a least-squares pass sees it: the free rows of the Rietveld
// vector, the model of every diffraction set at their values (the rows that follow a
// moved row following it, as the fitter moves them), the points' weights and the blocks
// of the corrected error.
#pragma once
#include <span>
#include <vector>

#include "rmc/calc/curvature.h"
#include "rmc/calc/fit_params.h"
#include "rmc/calc/rietveld.h"
#include "rmc/calc/rietveld_par.h"
#include "rmc/input/datasets.h"
#include "rmc/input/parfile.h"
#include "rmc/input/runio.h"

namespace rmc {

// The measured points of one diffraction set: q, data, errors.
struct MeasuredSet {
  std::vector<float> q, data, err;
};

// The inputs of a Rietveld refinement as PLOVEN reads them: rmc.par, the diffraction
// sets and rie.par with the form factors.
struct RietveldRefinement {
  RunParameters par;
  std::vector<Spectrum> spectra;
  RietveldParameters rie;
  std::vector<MeasuredSet> sets;
};

// Reads them from the working directory with PLOVEN's readers, which stop the run on
// every fault they find; rmc.par must ask for the Rietveld mode and a set.
void read_rietveld_refinement(RunIO& io, RietveldRefinement& in);

class RietveldCurvature {
 public:
  // The rows of table (nrie of them) with the set-up of the sets; a row is free with a
  // step above 0 (correlated rows and site counts have none). Its first move is a tenth
  // of its step, as the row holds it.
  RietveldCurvature(const ScatteringSetup& setup, const ParameterTable& table, int nrie, std::vector<MeasuredSet> sets);
  RietveldCurvature(const RietveldCurvature&) = delete;
  RietveldCurvature& operator=(const RietveldCurvature&) = delete;

  // The pass's problem: every set's points in turn. The blocks end where the lines of the
  // model at the rows as read are lowest.
  const LeastSquares& problem() const { return ls_; }
  // The free rows (0-based rows of the vector).
  const std::vector<int>& free_rows() const { return free_; }
  // The vector with the free rows at values, and the rows that changed with them (the
  // moved ones and those that follow them).
  std::vector<float> vector_at(std::span<const double> values, std::vector<bool>* changed = nullptr) const;
  int block_length() const { return block_length_; }
  int line_width() const { return line_width_; }
  int evaluations() const { return evaluations_; }

 private:
  void model(std::span<const double> values, std::span<double> y, std::vector<float>* background);

  const ScatteringSetup& setup_;
  const ParameterTable& table_;
  int nrie_;
  std::vector<MeasuredSet> sets_;
  std::vector<int> free_;
  std::vector<double> data_, weight_;
  RietveldWork work_;
  LeastSquares ls_;
  int block_length_ = 0, line_width_ = 0, evaluations_ = 0;
};

}  // namespace rmc

// The Rietveld mode of a run: boxes generated from the cells of "rie.par", the P1
// Rietveld model of the diffraction sets, its refinement inside the cycles with the
// coupling of the refined cell back into the box, and the results of the refinement.
#pragma once
#include <string>
#include <vector>

#include "rmc/input/runio.h"
#include "rmc/run/data_terms.h"
#include "rmc/run/run.h"

namespace rmc {

// Site counts of every phase from rie.par; returns the largest (-1 without phases).
int size_rietveld_sites(const RunParameters& par, StructureModel& structure, RunIO& io);

// Reads rie.par after rmc.par: settings, parameter vector, set-up vector and the cells
// and sites of every phase (which replace those of rmc.par).
void read_rietveld(Run& run, RunIO& io);

// At the data assembly: every diffraction set within the points of the Rietveld model,
// with a wavelength it can take.
void check_rietveld_sets(const RunParameters& par, const ScatteringSets& sets);

// Phase p's sites as rie.par gave them: a site type outside the phase's types tmin..tmax
// stops the run.
void rietveld_sites(const StructureModel& structure, int p, int tmin, int tmax);

// The Rietveld sets as a term of the chi-square: their block refines the cells and sites
// between cycles, and the moves see only what it leaves (the sets add nothing to a
// move's chi-square).
class RietveldTerm final : public DataTerm {
 public:
  // The sets, Rietveld record, structure and pair bookkeeping of run, its random numbers.
  explicit RietveldTerm(Run& run);

  // The model of every set with the parameters as read ("rmc.rie.ini." tables and the
  // initial chi-squares), and in a run without RMC cycles the refinement ("rmc.rie."
  // tables).
  float initial(RunIO& io) override;
  // A run without RMC cycles that refines the Rietveld model alone.
  bool ends_run() const override;
  bool refines_cells() const override { return true; }
  // The refinement with the cell coupling when cycle icyc is due for one. Refined cells
  // that would bring half the width of a box below the radius of the pair distributions
  // are taken by no box: throws RadiusBeyondBox.
  StructureRefined refine_structure(RunIO& io, int icyc) override;
  float trial(const BinChanges&, int) override { return 0.0f; }
  void keep() override {}
  void r_values(std::vector<float>& v) const override;
  void r_labels(std::vector<std::string>& v) const override;
  // rie.res, the fitted unit cells "rmc.ucc.fit." and the final cells on the log; rie.fit,
  // the settings and the parameter vector as refined; the final chi-square and R values.
  void close(Closing section, RunIO& io) override;

 private:
  int ndiff() const { return par_.ndiff; }
  void refine_model(RunIO& io, int ncyc);
  float set_table(RunIO& io, int s, const std::string& stem);
  void fold_into_vector();
  void carry_back(RunIO& io);
  void report_refinement(RunIO& io);
  void warn_widths(RunIO& io);

  const RunParameters& par_;
  const Capacities& cap_;
  StructureModel& structure_;
  PairHistograms& pairs_;
  ScatteringSets& sets_;
  Rietveld& rietveld_;
  Draws draws_;
  int first_ = 0;  // 1 while the model's first evaluation logs its set-up
};

}  // namespace rmc

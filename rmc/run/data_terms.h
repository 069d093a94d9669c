// The terms of a run's chi-square: the EXAFS spectra, the scattering sets of the modes
// d, s and i, the Rietveld sets and the coordination constraints, each behind one
// interface. Which terms a run has is chosen once, from its mode and its data; the
// cycles, the periodic outputs and the closing report then run over them without asking
// either again.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "rmc/calc/pdf.h"
#include "rmc/input/parfile.h"
#include "rmc/input/random.h"
#include "rmc/input/runio.h"
#include "rmc/run/pair_histograms.h"
#include "rmc/run/structure_model.h"

namespace rmc {

struct Run;

// What the models of a term are made from: the counts, types and radii of rmc.par, the
// capacities the arrays were sized for, the phases and types, and the pair histograms.
struct ModelSource {
  explicit ModelSource(const Run& run);
  ModelSource(const RunParameters& p, const Capacities& c, const StructureModel& s, const PairHistograms& h)
      : par(p), cap(c), structure(s), pairs(h) {}
  const RunParameters& par;
  const Capacities& cap;
  const StructureModel& structure;
  const PairHistograms& pairs;
};

// The run's one stream of random numbers, as a term that draws holds it: every draw of
// the run comes from it in turn.
struct Draws {
  RandomStream& rs;
  int& seed;
  float operator()() const { return random_uniform(rs, seed); }
};

// What a refinement of the structure between cycles did.
struct StructureRefined {
  bool refined = false;      // the model was refined: the chi-square kept is no longer the box's
  bool regenerated = false;  // the boxes were made anew from the refined cells
};

// The closing report of rmc.log comes in sections, each made by every term in turn, so
// that the log keeps the order its readers know.
enum class Closing {
  set_results,      // the refined parameters of the data sets' models (rie.res)
  spectra_results,  // the refined parameters of the spectra's AXAFS parts
  fit_files,        // the files of the global-parameter fits (deb.fit, axs.fit)
  refinement_file,  // the Rietveld refinement's rie.fit
  chi_squares,      // the final chi-square and R values of the box the run ends with
};

// One kind of data fitted, or a penalty on the structure.
class DataTerm {
 public:
  virtual ~DataTerm() = default;
  // The term set up from the starting configuration (its log lines and first tables);
  // its part of the starting chi-square.
  virtual float initial(RunIO& io) = 0;
  // True when the term's refinement alone is the run: no RMC cycles follow its set-up.
  virtual bool ends_run() const { return false; }
  // True when the term refines the cells from cycle to cycle: the lowest box then keeps
  // every phase, and every cycle counts the histograms afresh from the atoms.
  virtual bool refines_cells() const { return false; }
  // Before the histograms of cycle icyc are rebuilt: the structure refined when due. May
  // throw RadiusBeyondBox.
  virtual StructureRefined refine_structure(RunIO&, int) { return {}; }
  // After the rebuild: the term's global parameters refined when due in cycle icyc.
  virtual void refine(RunIO&, int) {}
  // A trial's part of the chi-square from the trial histograms, whose move in phase
  // moved (0-based) changed the bins of changes; the kept state stays as it was.
  virtual float trial(const BinChanges& changes, int moved) = 0;
  // The trial evaluated last accepted: its models and its chi-square become the kept.
  virtual void keep() = 0;
  // A periodic output: the term's tables of the configuration kept (names ending in suffix).
  virtual void write(RunIO&, const std::string&) {}
  // The R values (%) the progress table shows, one per data set or spectrum, appended,
  // and the labels of their columns in its header.
  virtual void r_values(std::vector<float>&) const {}
  virtual void r_labels(std::vector<std::string>&) const {}
  // The term's lines of one section of the closing report, and its files.
  virtual void close(Closing, RunIO&) {}
};

// The terms of one run, in the order their parts of a chi-square are summed: the data
// first, the constraint penalty last.
class DataTerms {
 public:
  DataTerms() = default;
  // The terms act on the run they were chosen for: a copy of a run, or a run moved, has
  // none until its own are chosen.
  DataTerms(const DataTerms&) {}
  DataTerms(DataTerms&&) noexcept {}
  DataTerms& operator=(const DataTerms&) {
    terms_.clear();
    return *this;
  }
  DataTerms& operator=(DataTerms&&) noexcept {
    terms_.clear();
    return *this;
  }

  // The terms the mode and data of run call for, in place of any chosen before.
  void choose(Run& run);

  float initial(RunIO& io);
  bool ends_run() const;
  bool refines_cells() const;
  StructureRefined refine_structure(RunIO& io, int icyc);
  void refine(RunIO& io, int icyc);
  float trial(const BinChanges& changes, int moved);
  void keep();
  void write(RunIO& io, const std::string& suffix);
  std::vector<float> r_values() const;
  std::vector<std::string> r_labels() const;
  void close(Closing section, RunIO& io);

 private:
  std::vector<std::unique_ptr<DataTerm>> terms_;
};

}  // namespace rmc

// The terms of a run's chi-square: the EXAFS spectra, the scattering sets of the modes
// d, s and i, the Rietveld sets and the coordination constraints, each behind one
// interface. Which terms a run has is chosen once, from its mode and its data; the
// cycles then run over them without asking either again.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "rmc/calc/pdf.h"
#include "rmc/input/runio.h"

namespace rmc {

struct Run;

// One kind of data fitted, or a penalty on the structure.
class DataTerm {
 public:
  virtual ~DataTerm() = default;
  // The term set up from the starting configuration (its log lines and first tables);
  // its part of the starting chi-square.
  virtual float initial(RunIO& io) = 0;
  // True when the term refines the cells from cycle to cycle: the lowest box then keeps
  // every phase, and every cycle counts the histograms afresh from the atoms.
  virtual bool refines_cells() const { return false; }
  // Before a cycle's histograms are rebuilt: the structure refined when due; true when
  // the boxes were regenerated from it. May throw RadiusBeyondBox.
  virtual bool refine_structure(RunIO&) { return false; }
  // After the rebuild: the term's global parameters refined when due in cycle icyc.
  virtual void refine(RunIO&, int) {}
  // A trial's part of the chi-square from the trial histograms, whose move in phase
  // moved (0-based) changed the bins of changes; the kept state stays as it was.
  virtual float trial(const BinChanges& changes, int moved) = 0;
  // The trial evaluated last accepted: its models and its chi-square become the kept.
  virtual void keep() = 0;
  // A periodic output: the term's tables of the configuration kept.
  virtual void write(RunIO&, const std::string&) {}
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
  bool refines_cells() const;
  bool refine_structure(RunIO& io);
  void refine(RunIO& io, int icyc);
  float trial(const BinChanges& changes, int moved);
  void keep();
  void write(RunIO& io, const std::string& suffix);

 private:
  std::vector<std::unique_ptr<DataTerm>> terms_;
};

}  // namespace rmc

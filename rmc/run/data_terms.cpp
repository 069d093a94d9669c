/*
 * Builds the list of chi-square terms a run needs and passes each step of the cycles on to them in
 * list order. Totals are plain sums over that list, and the yes-or-no questions are true as soon
 * as one term says so. The penalty on coordination numbers is defined here as one more term,
 * reading the run's pair histograms. A trial has to be evaluated before it is kept, because
 * keeping adopts whatever the last trial left in the terms.
 */
#include "rmc/run/data_terms.h"

#include <utility>

#include "rmc/input/constraints.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/rietveld.h"
#include "rmc/run/run.h"
#include "rmc/run/scattering.h"
#include "rmc/run/spectra.h"

namespace rmc {

ModelSource::ModelSource(const Run& r) : ModelSource(r, r.cap, r.structure, r.pairs) {}

namespace {

// The coordination constraints of rmc.con: a penalty on the running coordination
// numbers of the histograms.
class ConstraintTerm final : public DataTerm {
 public:
  // Members are initialised in the order they are declared, so cn_ has its size before cn_trial_
  // copies it.
  explicit ConstraintTerm(Run& r)
      : cst_(r.cst),
        types_(r.structure.types),
        pairs_(r.pairs),
        cn_(r.pairs.GIJ.extent(0), r.pairs.GIJ.extent(1)),
        cn_trial_(cn_) {}
  float initial(RunIO&) override {
    chisq_ = penalty(pairs_.GIJ, cn_);
    cn_trial_ = cn_;
    return chisq_;
  }
  // The changed bins are ignored: the whole penalty is worked out anew from GIJTRY, which must
  // already hold the move.
  float trial(const BinChanges&, int) override { return trial_ = penalty(pairs_.GIJTRY, cn_trial_); }
  void keep() override {
    // Swapping saves a copy; cn_trial_ then holds outdated numbers until the next trial works them
    // out again.
    std::swap(cn_, cn_trial_);
    chisq_ = trial_;
  }

 private:
  // The penalty of the histograms g, their coordination numbers into con.
  float penalty(const Arr<float>& g, Arr<float>& con) {
    const Constraints& c = cst_;
    pairs_.coordination(types_, g, con);
    return constraint_penalty(c.ncst, all(c.LCPAIR), all(c.INCST1), all(c.INCST2), con, all(c.CNCST), all(c.SIGCST));
  }

  // These refer into the Run itself, so the term is valid only while that Run stays where it is.
  const Constraints& cst_;
  const AtomTypes& types_;
  const PairHistograms& pairs_;
  Arr<float> cn_, cn_trial_;  // the running coordination numbers of the kept histograms and the trial's
  float chisq_ = 0.0f, trial_ = 0.0f;
};

}  // namespace

void DataTerms::choose(Run& r) {
  terms_.clear();
  // Rietveld mode wins over ndiff, so its sets never get a ScatteringTerm as well. In another
  // mode, ndiff = 2, nspec = 1 and ncst = 3 give three terms: scattering, spectra, constraints.
  if (r.scmode == ScatteringMode::rietveld)
    terms_.push_back(std::make_unique<RietveldTerm>(r));
  else if (r.ndiff > 0)
    terms_.push_back(std::make_unique<ScatteringTerm>(r));
  if (r.nspec > 0) terms_.push_back(std::make_unique<SpectraTerm>(r));
  if (r.cst.ncst > 0) terms_.push_back(std::make_unique<ConstraintTerm>(r));
}

float DataTerms::initial(RunIO& io) {
  float total = 0.0f;
  for (auto& t : terms_) total = total + t->initial(io);
  return total;
}

bool DataTerms::ends_run() const {
  for (const auto& t : terms_)
    if (t->ends_run()) return true;
  return false;
}

bool DataTerms::refines_cells() const {
  for (const auto& t : terms_)
    if (t->refines_cells()) return true;
  return false;
}

StructureRefined DataTerms::refine_structure(RunIO& io, int icyc) {
  StructureRefined done;
  for (auto& t : terms_) {
    // The call stands apart from the || below, which would otherwise skip the remaining terms once
    // one had refined.
    const StructureRefined one = t->refine_structure(io, icyc);
    done.refined = done.refined || one.refined;
    done.regenerated = done.regenerated || one.regenerated;
  }
  return done;
}

void DataTerms::refine(RunIO& io, int icyc) {
  for (auto& t : terms_) t->refine(io, icyc);
}

float DataTerms::trial(const BinChanges& changes, int moved) {
  float total = 0.0f;
  for (auto& t : terms_) total = total + t->trial(changes, moved);
  return total;
}

void DataTerms::keep() {
  for (auto& t : terms_) t->keep();
}

void DataTerms::write(RunIO& io, const std::string& suffix) {
  for (auto& t : terms_) t->write(io, suffix);
}

std::vector<float> DataTerms::r_values() const {
  std::vector<float> v;
  for (const auto& t : terms_) t->r_values(v);
  return v;
}

std::vector<std::string> DataTerms::r_labels() const {
  std::vector<std::string> v;
  for (const auto& t : terms_) t->r_labels(v);
  return v;
}

void DataTerms::close(Closing section, RunIO& io) {
  for (auto& t : terms_) t->close(section, io);
}

}  // namespace rmc

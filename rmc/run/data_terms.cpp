#include "rmc/run/data_terms.h"

#include <utility>

#include "rmc/input/constraints.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/rietveld.h"
#include "rmc/run/run.h"
#include "rmc/run/scattering.h"
#include "rmc/run/spectra.h"

namespace rmc {

namespace {

// The EXAFS spectra, their AXAFS parts refined in their window of cycles.
class SpectraTerm final : public DataTerm {
 public:
  explicit SpectraTerm(Run& r) : r_(r) {}
  float initial(RunIO& io) override {
    initial_spectra(r_, io);
    return r_.cyc.chisqx;
  }
  void refine(RunIO& io, int icyc) override {
    count_spectra_afresh(r_);
    axafs_parts(r_, io, icyc);
  }
  float trial(const BinChanges& changes, int) override {
    return trial_ = trial_spectra_chisq(r_.spectra, r_.exafs, r_.nspec, changes);
  }
  void keep() override {
    keep_trial_spectra(r_.spectra, r_.exafs, r_.nspec);
    r_.cyc.chisqx = trial_;
  }
  void write(RunIO& io, const std::string& suffix) override {
    output_spectra(r_.spectra, r_.exafs, r_.nspec, io, suffix);
  }

 private:
  Run& r_;
  float trial_ = 0.0f;
};

// The scattering sets of the modes d, s and i, their scale and background refined in
// their window of cycles.
class ScatteringTerm final : public DataTerm {
 public:
  explicit ScatteringTerm(Run& r) : r_(r), tables_(scattering_modes(r)) {}
  float initial(RunIO& io) override {
    initial_scattering(r_, io);
    return r_.cyc.chisqd;
  }
  void refine(RunIO& io, int icyc) override { refine_scattering(r_, io, icyc); }
  float trial(const BinChanges& changes, int moved) override { return trial_ = scattering_chisq(r_, moved, changes); }
  void keep() override {
    keep_trial_scattering(r_, r_.sets);
    r_.cyc.chisqd = trial_;
  }
  void write(RunIO& io, const std::string&) override {
    if (tables_) output_scattering(r_, io);
  }

 private:
  Run& r_;
  const bool tables_;  // a mode whose sets have tables of their own
  float trial_ = 0.0f;
};

// The Rietveld sets: their block refines the cells and sites between cycles, and the
// moves see only what it leaves (the sets add nothing to a move's chi-square).
class RietveldTerm final : public DataTerm {
 public:
  explicit RietveldTerm(Run& r) : r_(r) {}
  float initial(RunIO& io) override {
    if (r_.ndiff > 0) initial_rietveld(r_, io);
    return 0.0f;
  }
  bool refines_cells() const override { return true; }
  bool refine_structure(RunIO& io) override { return rietveld_block(r_, io); }
  float trial(const BinChanges&, int) override { return 0.0f; }
  void keep() override {}

 private:
  Run& r_;
};

// The coordination constraints of rmc.con: a penalty on the running coordination
// numbers of the histograms.
class ConstraintTerm final : public DataTerm {
 public:
  explicit ConstraintTerm(Run& r) : r_(r) {}
  float initial(RunIO&) override {
    r_.cyc.chisqc = penalty(r_.pairs.GIJ, r_.pairs.CON);
    r_.pairs.CONTRY = r_.pairs.CON;
    return r_.cyc.chisqc;
  }
  float trial(const BinChanges&, int) override { return trial_ = penalty(r_.pairs.GIJTRY, r_.pairs.CONTRY); }
  void keep() override {
    std::swap(r_.pairs.CON, r_.pairs.CONTRY);
    r_.cyc.chisqc = trial_;
  }

 private:
  // The penalty of the histograms g, their coordination numbers into con.
  float penalty(const Arr<float>& g, Arr<float>& con) {
    const Constraints& c = r_.cst;
    r_.pairs.coordination(r_.structure.types, g, con);
    return constr(c.ncst, all(c.LCPAIR), all(c.INCST1), all(c.INCST2), con, all(c.CNCST), all(c.SIGCST));
  }

  Run& r_;
  float trial_ = 0.0f;
};

}  // namespace

void DataTerms::choose(Run& r) {
  terms_.clear();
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

bool DataTerms::refines_cells() const {
  for (const auto& t : terms_)
    if (t->refines_cells()) return true;
  return false;
}

bool DataTerms::refine_structure(RunIO& io) {
  bool regenerated = false;
  for (auto& t : terms_) regenerated = t->refine_structure(io) || regenerated;
  return regenerated;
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

}  // namespace rmc

#include "rmc/run/scattering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/constants.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/fit_params.h"
#include "rmc/calc/formfactors.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/calc/pdf.h"
#include "rmc/calc/scattering.h"
#include "rmc/input/outputs.h"
#include "rmc/input/random.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/progress.h"
#include "rmc/run/rietveld.h"

namespace rmc {

using common::FreeLine;

namespace {

using std::size_t;

// First and last atom type (1-based) of phase p.
void type_range(const Arr<int>& nscat, int p, int& ta, int& te) {
  ta = 1;
  for (int q = 0; q < p; ++q) ta += nscat(q);
  te = ta + nscat(p) - 1;
}

// The points and amplitudes of set s as the routines take them.
ScatteringPoints set_points(const Capacities& cap, const ScatteringSets& d, int s) {
  return {cap.mpd, cap.mtyp, d.NDATD(s), d.QV.column(s), d.AFF.plane(s)};
}

// The pPDFs of phase p in use.
int pdf_count(const PairHistograms& pairs, int p) {
  const int la = pairs.used.first(p), le = pairs.used.last(p);
  return le >= la ? le - la + 1 : 0;
}

// A phase's share of DS: its molar fraction times its model over the divisor of its share.
void weigh(const Phase& ph, float divisor, int n, const float* __restrict ds1, float* __restrict share) {
  const float xfrac = ph.xfrac;
  for (int i = 0; i < n; ++i) share[i] = xfrac * ds1[i] / divisor;
}

// Scale times model ds plus background of set s into dt from its rows of "deb.par".
// (The modes d, s and i keep the total model of a set in DT, the Rietveld mode its own.)
void set_model(const ScatteringSets& d, const ParameterFile& par, int s, Arr<float>& ds, Arr<float>& dt) {
  static std::ostream nowhere(nullptr);
  int first = 0;
  deb({}, {par.table.PARA.column(s), kBackgroundParameters}, {d.NDATD(s), d.QV.column(s), ds.column(s), dt.column(s)},
      first, nowhere);
}
void set_model(ScatteringSets& d, const ParameterFile& par, int s) { set_model(d, par, s, d.DS, d.DT); }

// Set s's total model cleared before a fit of its scale and background.
void clear_model(ScatteringSets& d, int s) {
  float* dt = d.DT.column(s);
  for (int i = 0; i < d.NDATD(s); ++i) dt[i] = 0.0f;
}

// At q = 0 the terms of the background in 1/q^2, 1/q^4 and 1/q^6 have no value: a set
// holding q = 0 must keep them 0 and fixed.
void check_background_at_zero(const ScatteringSets& d, const ParameterFile& par, int s) {
  bool zero = false;
  for (int i = 0; i < d.NDATD(s); ++i) zero = zero || d.QV(i, s) == 0.0f;
  if (!zero) return;
  for (int j : {3, 5, 7})
    if (par.table.PARA(j, s) != 0.0f || par.table.PMOV(j, s) != 0.0f || par.table.ICRR(j, s) != 0)
      stop(FreeLine() << "ERROR: scattering data set" << s + 1 << " holds q = 0: background parameter" << j + 1
                      << " (1/q^n) must be 0 and fixed");
}

// A model without a value at some point (a structure factor normalised by a sum of
// amplitudes that is 0, as for neutron scattering lengths that cancel) would make every
// chi-square NaN and reject every move.
void check_model(const ScatteringSets& d, int ndiff) {
  for (int s = 0; s < ndiff; ++s)
    for (int i = 0; i < d.NDATD(s); ++i)
      if (!std::isfinite(d.DS(i, s)))
        stop(FreeLine() << "ERROR: scattering model of data set" << s + 1 << " has no value at point" << i + 1
                        << ", q =" << d.QV(i, s));
}

}  // namespace

bool scattering_modes(const RunParameters& par) {
  return par.ndiff > 0 && (par.scmode == ScatteringMode::debye || par.scmode == ScatteringMode::structure_factor ||
                           par.scmode == ScatteringMode::intensity);
}

namespace {

// sin(x)/x, 1 at x = 0.
double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }

}  // namespace

void ScatteringModel::build(const ModelSource& src, const ScatteringSets& sets, size_t max_table) {
  const RunParameters& par = src.par;
  const PairHistograms& pairs = src.pairs;
  const StructureModel& structure = src.structure;
  const ScatteringMode mode = par.scmode;
  if (mode == ScatteringMode::debye) {
    phase_model_ = &ScatteringModel::debye_phase;
  } else {
    phase_model_ = &ScatteringModel::periodic_phase;
    periodic_ = mode == ScatteringMode::structure_factor ? &structure_factor_model : &intensity_model;
  }
  sums_.assign(static_cast<size_t>(par.ndiff), {});
  const BinAxis& axis = pairs.scattering_axis();
  const int nr = axis.count();
  const size_t mr = pairs.COUNT.extent(0);
  // The bins of every phase's pPDFs, phase by phase.
  std::vector<size_t> bins;
  for (int p = 0; p < par.nphas; ++p)
    for (int l = pairs.used.first(p); l <= pairs.used.last(p); ++l)
      for (int m = 0; m < nr; ++m) bins.push_back(static_cast<size_t>(m) + mr * static_cast<size_t>(l));
  // Each value of the tables costs three floats while they are made.
  size_t total = 0;
  for (int s = 0; s < par.ndiff; ++s) total += 3 * static_cast<size_t>(sets.NDATD(s)) * bins.size();
  direct_ = total > max_table;
  if (direct_) return;

  const double width = axis.width(), pi = common::kPiDouble;
  const AtomTypes& types = structure.types;
  struct PhaseTerms {
    int la, nk, t1, t2;
    double xfrac, rho, natom;
    double fac;
    std::vector<long long> atoms_of;  // atoms of each type
  };
  std::vector<PhaseTerms> phases;
  for (int p = 0; p < par.nphas; ++p) {
    const Phase& ph = structure.phase(p);
    PhaseTerms t{pairs.used.first(p),
                 pdf_count(pairs, p),
                 0,
                 0,
                 ph.xfrac,
                 ph.rho,
                 static_cast<double>(ph.natom()),
                 pdf_pair_factor(ph.atoms()),
                 {}};
    type_range(par.NSCAT, p, t.t1, t.t2);
    t.atoms_of.assign(static_cast<size_t>(par.ntyp > 0 ? par.ntyp : 0), 0);
    for (int j = 0; j < ph.natom(); ++j) ++t.atoms_of[static_cast<size_t>(ph.typ()[j] - 1)];
    phases.push_back(std::move(t));
  }
  std::vector<double> sn(static_cast<size_t>(nr > 0 ? nr : 0));  // sin(qr)/(qr) of every bin
  for (int s = 0; s < par.ndiff; ++s) {
    const ScatteringPoints set = set_points(src.cap, sets, s);
    // The kernel of every bin at point i into kern, the constant part returned.
    auto point = [&](int i, double* kern) {
      const double q = sets.QV(i, s);
      auto f = [&](int t) { return static_cast<double>(set.aff(t, i)); };
      for (int m = 0; m < nr; ++m) sn[static_cast<size_t>(m)] = sinc(static_cast<double>(axis.centre(m)) * q);
      double base = 0.0;
      double* row = kern;
      for (const PhaseTerms& ph : phases) {
        if (mode == ScatteringMode::debye) {
          // molar_fractions / N (sum over the atoms of f^2 + sum over the ordered pairs of f_a f_b
          // sin(q r)/(q r) at their bin centres): a pair count is an ordered pair.
          double self = 0.0;
          for (int t = 0; t < par.ntyp; ++t) self += static_cast<double>(ph.atoms_of[t]) * f(t) * f(t);
          base += ph.xfrac / ph.natom * self;
          for (int k = 0; k < ph.nk; ++k) {
            const auto [ta, tb] = pair_types(pairs.LTYPES, ph.la + k);
            const double w = ta == tb ? 1.0 : 2.0;
            for (int m = 0; m < nr; ++m) *row++ = ph.xfrac / ph.natom * w * f(ta) * f(tb) * sn[m];
          }
          continue;
        }
        // molar_fractions times the sum over the pPDFs and bins of 4 pi rho c_a c_b f_a f_b w r^2
        // (g - 1) sin(q r)/(q r) width, with g = 0 below the histogram; divided by
        // (sum of c f)^2 (mode s), or plus the sum of c f^2 (mode i).
        double norm = 0.0;
        for (int t = ph.t1 - 1; t < ph.t2; ++t)
          norm += mode == ScatteringMode::structure_factor ? f(t) * types.CONC(t) : types.CONC(t) * f(t) * f(t);
        if (mode == ScatteringMode::structure_factor) norm = norm * norm;
        const double scale = mode == ScatteringMode::structure_factor ? ph.xfrac / norm : ph.xfrac;
        double b = 0.0;
        for (int k = 0; k < ph.nk; ++k) {
          const auto [ta, tb] = pair_types(pairs.LTYPES, ph.la + k);
          const double c = (ta == tb ? 1.0 : 2.0) * types.CONC(ta) * types.CONC(tb) * f(ta) * f(tb);
          const double a = 4.0 * pi * ph.rho * c;
          below_histogram(axis, [&](float rm, float part) { b -= a * rm * rm * sinc(rm * q) * part; });
          for (int m = 0; m < nr; ++m) {
            const double rm = axis.centre(m);
            const double t = a * rm * rm * sn[static_cast<size_t>(m)] * width;
            b -= t;
            const double v = pdf_bin_pairs(axis, ph.fac, types.CONC(ta), types.CONC(tb), m);
            *row++ = v > 1e-37 ? scale * t / v : 0.0;  // no volume: g is 0 there
          }
        }
        base += scale * b + (mode == ScatteringMode::intensity ? ph.xfrac * norm : 0.0);
      }
      return base;
    };
    sums_[s].build(sets.NDATD(s), pairs.COUNT.size(), bins, point,
                   "scattering model of data set " + std::to_string(s + 1));
  }
}

void ScatteringModel::full(const PairHistograms& pairs) {
  for (CountSums& c : sums_) c.full(pairs.COUNT.data());
}

void ScatteringModel::trial(const BinChanges& changes) {
  for (CountSums& c : sums_) c.trial(changes);
}

void ScatteringModel::keep() {
  for (CountSums& c : sums_) c.keep();
}

void ScatteringModel::values(int s, bool trial, float* ds) const { sums_[static_cast<size_t>(s)].values(trial, ds); }

void ScatteringModel::debye_phase(const ModelSource& src, const ScatteringSets& sets, int s, int p, const Arr<float>& g,
                                  float* ds1) const {
  const PairHistograms& pairs = src.pairs;
  const Phase& ph = src.structure.phase(p);
  const PdfTables pdf{pairs.scattering_axis(), g, pairs.LTYPES, src.structure.types.CONC};
  debye(set_points(src.cap, sets, s), pdf, p, pairs.used.first, pairs.used.last, ph.typ().data(), ph.natom(), ph.rho,
        ds1);
}

void ScatteringModel::periodic_phase(const ModelSource& src, const ScatteringSets& sets, int s, int p,
                                     const Arr<float>& g, float* ds1) const {
  const PairHistograms& pairs = src.pairs;
  const PdfTables pdf{pairs.scattering_axis(), g, pairs.LTYPES, src.structure.types.CONC};
  int ta = 0, te = 0;
  type_range(src.par.NSCAT, p, ta, te);
  periodic_(set_points(src.cap, sets, s), pdf, ta, te, pairs.used.first(p), pairs.used.last(p),
            src.structure.phase(p).rho, ds1);
}

void scattering_form_factors(const RunParameters& par, const Capacities& cap, ScatteringSets& sets, RunIO& io) {
  // The Rietveld mode reads its form factors with rie.par; its sets are checked here,
  // as soon as they are read, against what its model takes.
  if (par.scmode == ScatteringMode::rietveld) check_rietveld_sets(par, sets);
  if (!scattering_modes(par)) return;
  FormFactorCoefficients ffc(static_cast<std::size_t>(cap.mtyp));
  for (int s = 0; s < par.ndiff; ++s) {
    const int n = sets.NDATD(s);
    put(io.log, FreeLine());
    put(io.log, FreeLine() << "Scattering data set " << s + 1);
    read_form_factors(io, cap.mtyp, par.ntyp, numbered_name("rmc.aff.", s + 1), par.probes(s), ffc);
    form_factor_amplitudes(io, cap.mtyp, par.ntyp, cap.mpd, n, sets.QV.column(s), ffc, sets.AFF.plane(s),
                           par.probes(s));
  }
}

ScatteringTerm::ScatteringTerm(Run& r)
    : src_(r),
      sets_(r.sets),
      deb_(r.fits.deb),
      memory_(r.fits.gmc_memory),
      draws_{r.cyc.rs, r.cyc.seed},
      tables_(scattering_modes(r)),
      fit_file_(r.scmode == ScatteringMode::debye) {
  // Only mode d divides a phase's model by its atoms.
  const bool per_atom = r.scmode == ScatteringMode::debye;
  for (const Phase& ph : r.structure) share_divisor_.push_back(per_atom ? static_cast<float>(ph.natom()) : 1.0f);
}

// Without tables: phase p's share of every set from g into shares.
void ScatteringTerm::phase_share(const Arr<float>& g, int p, std::vector<std::vector<float>>& shares) {
  for (int s = 0; s < ndiff(); ++s) {
    model_.phase(src_, sets_, s, p, g, ds1_.data());
    weigh(src_.structure.phase(p), share_divisor_[static_cast<size_t>(p)], sets_.NDATD(s), ds1_.data(),
          shares[s * nphas() + p].data());
  }
}

// ds of every set as the sum of the phases' shares in phase order: a phase's trial share
// where the trial has one, else its kept one.
void ScatteringTerm::sum_shares(Arr<float>& ds_out, bool trial) {
  for (int s = 0; s < ndiff(); ++s) {
    float* __restrict ds = ds_out.column(s);
    const int n = sets_.NDATD(s);
    for (int i = 0; i < n; ++i) ds[i] = 0.0f;
    for (int p = 0; p < nphas(); ++p) {
      const auto& shares = trial && in_trial_[p] ? trial_share_ : share_;
      const float* __restrict sh = shares[s * nphas() + p].data();
      for (int i = 0; i < n; ++i) ds[i] += sh[i];
    }
  }
}

// DS of every set for the kept configuration.
void ScatteringTerm::kept_shares() {
  if (model_.tabulated()) {
    for (int s = 0; s < ndiff(); ++s) model_.values(s, false, sets_.DS.column(s));
    return;
  }
  for (int p = 0; p < nphas(); ++p) {
    phase_share(src_.pairs.GIJ, p, share_);
    valid_[p] = 1;
  }
  sum_shares(sets_.DS, false);
}

// The trial's DS of every set, from the move's count changes or, without tables, from
// GIJTRY with phase moved (-1: any) the trial's own. The other phases' pair distributions
// are the kept ones, so a share of theirs that is no longer GIJ's is taken afresh as the
// kept share.
void ScatteringTerm::trial_shares(int moved, const BinChanges& changes) {
  if (model_.tabulated()) {
    model_.trial(changes);
    for (int s = 0; s < ndiff(); ++s) model_.values(s, true, DS_.column(s));
    return;
  }
  for (int p = 0; p < nphas(); ++p) {
    const bool own = moved < 0 || p == moved;
    in_trial_[p] = own;
    if (own) {
      phase_share(src_.pairs.GIJTRY, p, trial_share_);
    } else if (!valid_[p]) {
      phase_share(src_.pairs.GIJTRY, p, share_);
      valid_[p] = 1;
    }
  }
  sum_shares(DS_, true);
}

// The background of set s for its parameters as they stand, taken afresh when they changed.
const float* ScatteringTerm::set_background(int s) {
  const float* para = deb_.table.PARA.column(s);
  std::vector<float>& of = bg_of_[static_cast<size_t>(s)];
  std::vector<float>& bg = bg_[static_cast<size_t>(s)];
  if (bg.empty() || std::memcmp(of.data(), para, sizeof(float) * kBackgroundParameters) != 0) {
    of.assign(para, para + kBackgroundParameters);
    bg.resize(static_cast<size_t>(sets_.NDATD(s)));
    background({para, kBackgroundParameters}, sets_.NDATD(s), sets_.QV.column(s), bg.data());
  }
  return bg.data();
}

// The trial's total model of set s, scale times its DS plus the set's background kept
// from its last parameters (the values set_model gives).
void ScatteringTerm::trial_set_model(int s) {
  const float p1 = deb_.table.PARA(0, s);
  const float* __restrict bg = set_background(s);
  const float* __restrict ds = DS_.column(s);
  float* __restrict dt = DT_.column(s);
  const int n = sets_.NDATD(s);
  for (int i = 0; i < n; ++i) dt[i] = p1 * ds[i] + bg[i];
}

// mc_fit_set with the model deb on set s.
void ScatteringTerm::fit_set(RunIO& io, int s, int ncyc) {
  UniformFn draw = draws_;
  int first = 0;
  mc_fit_set(draw, {deb, {}, first}, sets_.points(s), deb_.table.fit(s, kBackgroundParameters), deb_.settings, ncyc,
             deb_.settings.atmov, memory_, io.log, outputs::deb_cycles);
}

// The table of set s; its R value into RAGD.
void ScatteringTerm::write_table(RunIO& io, int s, const std::string& stem) {
  ScatteringSets& d = sets_;
  write_scattering_table({deb_.table.PARA.column(s), static_cast<std::size_t>(deb_.table.rows())},
                         {d.NDATD(s), d.QV.column(s), d.DI.column(s), d.DT.column(s), d.DE.column(s)}, d.RAGD(s),
                         numbered_name(stem, s + 1), src_.par.probes(s), src_.par.wavelengths(s), io);
}

float ScatteringTerm::initial(RunIO& io) {
  const Capacities& cap = src_.cap;
  model_.build(src_, sets_);
  share_.assign(static_cast<size_t>(ndiff()) * nphas(), std::vector<float>(static_cast<size_t>(cap.mpd)));
  trial_share_ = share_;
  valid_.assign(static_cast<size_t>(nphas()), 0);
  in_trial_.assign(static_cast<size_t>(nphas()), 0);
  DS_ = sets_.DS;
  DT_ = sets_.DT;
  ds1_.assign(static_cast<size_t>(cap.mpd), 0.0f);
  bg_.assign(static_cast<size_t>(ndiff()), {});
  bg_of_.assign(static_cast<size_t>(ndiff()), {});
  if (model_.tabulated()) model_.full(src_.pairs);
  kept_shares();
  check_model(sets_, ndiff());

  std::ostream& log = io.log;
  put(log, FreeLine());
  put(log, FreeLine() << "DIFFRACTION / SCATTERING ");
  put(log, FreeLine());
  put(log, FreeLine() << "scattering scale and background");
  put(log, FreeLine());
  put(io.term, FreeLine() << "scattering background");
  read_fit_file(log, io.term, ndiff(), kBackgroundParameters, deb_.table, deb_.settings, "deb.par");
  for (int s = 0; s < ndiff(); ++s) check_background_at_zero(sets_, deb_, s);

  chisq_ = 0.0f;
  for (int s = 0; s < ndiff(); ++s) {
    ScatteringSets& d = sets_;
    clear_model(d, s);
    fit_set(io, s, 0);
    const float chi = weighted_chisq(d.NDATD(s), d.DI.column(s), d.DT.column(s), d.DE.column(s));
    if (!std::isfinite(chi)) {
      const int i = std::max(0, unfinite_point(d.NDATD(s), d.DI.column(s), d.DT.column(s), d.DE.column(s)));
      unfinite_chisq("scattering", s + 1, i, d.QV(i, s), d.DT(i, s), d.DI(i, s),
                     d.AFF.plane(s) + static_cast<std::size_t>(cap.mtyp) * i, src_.par.ntyp);
    }
    chisq_ = chisq_ + chi;
    put(log, FreeLine() << "initial chisq of scatt. data set " << s + 1 << " : " << chi);
    put(io.term, FreeLine() << "calculate initial chisq " << chi);
    write_table(io, s, outputs::sca_ini);
    put(log, FreeLine() << "initial R[%]( " << s + 1 << " ) " << d.RAGD(s));
  }
  return chisq_;
}

float ScatteringTerm::trial(const BinChanges& changes, int moved) {
  trial_shares(moved, changes);
  float sum = 0.0f;
  for (int s = 0; s < ndiff(); ++s) {
    trial_set_model(s);
    sum = sum + weighted_chisq(sets_.NDATD(s), sets_.DI.column(s), DT_.column(s), sets_.DE.column(s));
  }
  return trial_ = sum;
}

void ScatteringTerm::keep() {
  if (model_.tabulated()) model_.keep();
  for (int p = 0; p < nphas(); ++p) {
    if (!in_trial_[p]) continue;
    for (int s = 0; s < ndiff(); ++s) share_[s * nphas() + p].swap(trial_share_[s * nphas() + p]);
    valid_[p] = 1;
    in_trial_[p] = 0;
  }
  std::swap(sets_.DS, DS_);
  std::swap(sets_.DT, DT_);
  chisq_ = trial_;
}

void ScatteringTerm::refine(RunIO& io, int icyc) {
  for (auto& v : valid_) v = 0;
  if (model_.tabulated()) {
    model_.full(src_.pairs);
    kept_shares();
  }
  const McFitSettings& st = deb_.settings;
  if (st.ncycs > icyc || icyc > st.ncyce) return;
  for (int s = 0; s < ndiff(); ++s) {
    clear_model(sets_, s);
    fit_set(io, s, st.ngmcyc);
  }
}

void ScatteringTerm::write(RunIO& io, const std::string&) {
  if (!tables_) return;
  kept_shares();
  for (int s = 0; s < ndiff(); ++s) {
    clear_model(sets_, s);
    set_model(sets_, deb_, s);
    write_table(io, s, outputs::sca);
  }
}

void ScatteringTerm::r_values(std::vector<float>& v) const {
  for (int s = 0; s < ndiff(); ++s) v.push_back(sets_.RAGD(s));
}

void ScatteringTerm::r_labels(std::vector<std::string>& v) const {
  v.insert(v.end(), static_cast<std::size_t>(ndiff()), "Rdiff");
}

void ScatteringTerm::close(Closing section, RunIO& io) {
  if (!tables_) return;
  switch (section) {
    case Closing::set_results:
      parameter_results(io.log, "result of Debye background fit", "#diff #para parval ", ndiff(), kBackgroundParameters,
                        deb_.table.PARA, deb_.table.PERR);
      return;
    case Closing::fit_files: {
      if (!fit_file_) return;
      put(io.log, FreeLine());
      put(io.log, FreeLine() << "output fit parameters to " << outputs::deb_fit);
      McFitSettings st = deb_.settings;
      st.ncycex = 0;
      write_fit_file(io.log, ndiff(), kBackgroundParameters, deb_.table, st, outputs::deb_fit);
      return;
    }
    case Closing::chi_squares: {
      // The chi-square of the box the run ends with: the last trial evaluated may have
      // been refused.
      kept_shares();
      chisq_ = 0.0f;
      for (int s = 0; s < ndiff(); ++s) {
        set_model(sets_, deb_, s);
        chisq_ = chisq_ + weighted_chisq(sets_.NDATD(s), sets_.DI.column(s), sets_.DT.column(s), sets_.DE.column(s));
      }
      std::vector<float> r;
      r_values(r);
      final_chisq_lines(io.log, "Scattering / Diffraction ", chisq_, r);
      return;
    }
    default:
      return;
  }
}

}  // namespace rmc

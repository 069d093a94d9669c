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
#include "rmc/input/random.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/progress.h"
#include "rmc/run/rietveld.h"

namespace rmc {

using common::FreeLine;
using common::kPi;

// What the scattering sets carry through a run besides the driver's arrays: the model,
// the trial's models of every set, the background of every set for the parameters it was
// taken with and, when the routines are called (no tables), each phase's share of DS for
// the kept configuration and for the trial evaluated last.
struct ScatteringState {
  ScatteringModel model;
  Arr<float> DS, DT;  // the trial's, as the sets' DS and DT
  std::vector<std::vector<float>> bg;
  std::vector<std::vector<float>> bg_of;               // p1..p8 of each set's bg
  std::vector<std::vector<float>> share, trial_share;  // set-major, s * nphas + p
  std::vector<char> valid;                             // per phase: share holds GIJ's model
  std::vector<char> in_trial;                          // per phase: the trial's share is trial_share
  std::vector<float> ds1;
};

namespace {

using std::size_t;

ScatteringState& state(ScatteringSets& d) {
  if (!d.sca) d.sca = std::make_shared<ScatteringState>();
  return *d.sca;
}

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

// A phase's share of DS: its molar fraction times its model, divided by its atom count in mode d.
void weigh(const Phase& ph, ScatteringMode mode, int n, const float* __restrict ds1, float* __restrict share) {
  const float xfrac = ph.xfrac;
  if (mode == ScatteringMode::debye) {
    const float natom = static_cast<float>(ph.natom());
    for (int i = 0; i < n; ++i) share[i] = xfrac * ds1[i] / natom;
  } else {
    for (int i = 0; i < n; ++i) share[i] = xfrac * ds1[i];
  }
}

// Without tables: phase p's share of every set from g into shares.
void phase_share(Run& r, const Arr<float>& g, int p, std::vector<std::vector<float>>& shares) {
  ScatteringState& st = state(r.sets);
  for (int s = 0; s < r.ndiff; ++s) {
    st.model.phase(r, s, p, g, st.ds1.data());
    weigh(r.structure.phase(p), r.scmode, r.sets.NDATD(s), st.ds1.data(), shares[s * r.nphas + p].data());
  }
}

// ds of every set as the sum of the phases' shares in phase order: a phase's trial share
// where the trial has one, else its kept one.
void sum_shares(Run& r, Arr<float>& ds_out, bool trial) {
  ScatteringState& st = state(r.sets);
  for (int s = 0; s < r.ndiff; ++s) {
    float* __restrict ds = ds_out.column(s);
    const int n = r.sets.NDATD(s);
    for (int i = 0; i < n; ++i) ds[i] = 0.0f;
    for (int p = 0; p < r.nphas; ++p) {
      const auto& shares = trial && st.in_trial[p] ? st.trial_share : st.share;
      const float* __restrict sh = shares[s * r.nphas + p].data();
      for (int i = 0; i < n; ++i) ds[i] += sh[i];
    }
  }
}

// DS of every set for the kept configuration.
void kept_shares(Run& r) {
  ScatteringState& st = state(r.sets);
  if (st.model.tabulated()) {
    for (int s = 0; s < r.ndiff; ++s) st.model.values(s, false, r.sets.DS.column(s));
    return;
  }
  for (int p = 0; p < r.nphas; ++p) {
    phase_share(r, r.pairs.GIJ, p, st.share);
    st.valid[p] = 1;
  }
  sum_shares(r, r.sets.DS, false);
}

// The trial's DS of every set, from the move's count changes or, without tables, from
// GIJTRY with phase moved (-1: any) the trial's own. The other phases' pair distributions
// are the kept ones, so a share of theirs that is no longer GIJ's is taken afresh as the
// kept share.
void trial_shares(Run& r, int moved, const BinChanges& changes) {
  ScatteringState& st = state(r.sets);
  if (st.model.tabulated()) {
    st.model.trial(changes);
    for (int s = 0; s < r.ndiff; ++s) st.model.values(s, true, st.DS.column(s));
    return;
  }
  for (int p = 0; p < r.nphas; ++p) {
    const bool own = moved < 0 || p == moved;
    st.in_trial[p] = own;
    if (own) {
      phase_share(r, r.pairs.GIJTRY, p, st.trial_share);
    } else if (!st.valid[p]) {
      phase_share(r, r.pairs.GIJTRY, p, st.share);
      st.valid[p] = 1;
    }
  }
  sum_shares(r, st.DS, true);
}

// The background of set s for its parameters as they stand, taken afresh when they changed.
const float* set_background(ScatteringSets& d, const ParameterFile& par, int s) {
  ScatteringState& st = state(d);
  const float* para = par.table.PARA.column(s);
  std::vector<float>& of = st.bg_of[static_cast<size_t>(s)];
  std::vector<float>& bg = st.bg[static_cast<size_t>(s)];
  if (bg.empty() || std::memcmp(of.data(), para, sizeof(float) * kBackgroundParameters) != 0) {
    of.assign(para, para + kBackgroundParameters);
    bg.resize(static_cast<size_t>(d.NDATD(s)));
    background({para, kBackgroundParameters}, d.NDATD(s), d.QV.column(s), bg.data());
  }
  return bg.data();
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
// The same with the set's background kept from its last parameters (the same values).
void trial_set_model(ScatteringSets& d, const ParameterFile& par, int s, const Arr<float>& ds_in, Arr<float>& dt_out) {
  const float p1 = par.table.PARA(0, s);
  const float* __restrict bg = set_background(d, par, s);
  const float* __restrict ds = ds_in.column(s);
  float* __restrict dt = dt_out.column(s);
  const int n = d.NDATD(s);
  for (int i = 0; i < n; ++i) dt[i] = p1 * ds[i] + bg[i];
}

// Set s's total model cleared before a fit of its scale and background.
void clear_model(ScatteringSets& d, int s) {
  float* dt = d.DT.column(s);
  for (int i = 0; i < d.NDATD(s); ++i) dt[i] = 0.0f;
}

// gmc with the model deb on set s. gmc's memory of its last call is one for all its
// fits, the AXAFS ones included.
void fit_set(Run& r, RunIO& io, int s, int ncyc) {
  UniformFn draw = [&r] { return ranf(r.cyc.rs, r.cyc.seed); };
  int first = 0;
  gmc(draw, {deb, {}, first}, r.sets.points(s), r.fits.deb.table.fit(s, kBackgroundParameters), r.fits.deb.settings,
      ncyc, r.fits.deb.settings.atmov, r.fits.gmc_memory, io.log, "deb.cyc");
}

// The table of set s; its R value into RAGD.
void write_table(Run& r, RunIO& io, int s, const std::string& stem) {
  ScatteringSets& d = r.sets;
  outdif({r.fits.deb.table.PARA.column(s), static_cast<std::size_t>(r.fits.deb.table.rows())},
         {d.NDATD(s), d.QV.column(s), d.DI.column(s), d.DT.column(s), d.DE.column(s)}, d.RAGD(s),
         numbered_name(stem, s + 1), r.DIFPRO(s), r.LAMBDA(s), io);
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

void ScatteringModel::build(const Run& r, size_t max_table) {
  mode_ = r.scmode;
  sums_.assign(static_cast<size_t>(r.ndiff), {});
  const BinAxis& axis = r.pairs.axis();
  const int nr = axis.count();
  const size_t mr = r.pairs.COUNT.extent(0);
  // The bins of every phase's pPDFs, phase by phase.
  std::vector<size_t> bins;
  for (int p = 0; p < r.nphas; ++p)
    for (int l = r.pairs.used.first(p); l <= r.pairs.used.last(p); ++l)
      for (int m = 0; m < nr; ++m) bins.push_back(static_cast<size_t>(m) + mr * static_cast<size_t>(l));
  // Each value of the tables costs three floats while they are made.
  size_t total = 0;
  for (int s = 0; s < r.ndiff; ++s) total += 3 * static_cast<size_t>(r.sets.NDATD(s)) * bins.size();
  direct_ = total > max_table;
  if (direct_) return;

  const double width = axis.width(), pi = kPi;
  struct PhaseTerms {
    int la, nk, t1, t2;
    double xfrac, rho, natom;
    float fac;
    std::vector<long long> atoms_of;  // atoms of each type
  };
  std::vector<PhaseTerms> phases;
  for (int p = 0; p < r.nphas; ++p) {
    PhaseTerms t{r.pairs.used.first(p),
                 pdf_count(r.pairs, p),
                 0,
                 0,
                 r.structure.phase(p).xfrac,
                 r.structure.phase(p).rho,
                 static_cast<double>(r.structure.phase(p).natom()),
                 pdf_pair_factor(r.structure.phase(p).atoms()),
                 {}};
    type_range(r.NSCAT, p, t.t1, t.t2);
    t.atoms_of.assign(static_cast<size_t>(r.ntyp > 0 ? r.ntyp : 0), 0);
    for (int j = 0; j < r.structure.phase(p).natom(); ++j)
      ++t.atoms_of[static_cast<size_t>(r.structure.phase(p).typ()[j] - 1)];
    phases.push_back(std::move(t));
  }
  std::vector<double> sn(static_cast<size_t>(nr > 0 ? nr : 0));  // sin(qr)/(qr) of every bin
  for (int s = 0; s < r.ndiff; ++s) {
    const ScatteringPoints set = set_points(r.cap, r.sets, s);
    // The kernel of every bin at point i into kern, the constant part returned.
    auto point = [&](int i, double* kern) {
      const double q = r.sets.QV(i, s);
      auto f = [&](int t) { return static_cast<double>(set.aff(t, i)); };
      for (int m = 0; m < nr; ++m) sn[static_cast<size_t>(m)] = sinc(static_cast<double>(axis.centre(m)) * q);
      double base = 0.0;
      double* row = kern;
      for (const PhaseTerms& ph : phases) {
        if (mode_ == ScatteringMode::debye) {
          // XFRAC / N (sum over the atoms of f^2 + sum over the ordered pairs of f_a f_b
          // sin(q r)/(q r) at their bin centres): a pair count is an ordered pair.
          double self = 0.0;
          for (int t = 0; t < r.ntyp; ++t) self += static_cast<double>(ph.atoms_of[t]) * f(t) * f(t);
          base += ph.xfrac / ph.natom * self;
          for (int k = 0; k < ph.nk; ++k) {
            const auto [ta, tb] = pair_types(r.pairs.LTYPES, ph.la + k);
            const double w = ta == tb ? 1.0 : 2.0;
            for (int m = 0; m < nr; ++m) *row++ = ph.xfrac / ph.natom * w * f(ta) * f(tb) * sn[m];
          }
          continue;
        }
        // XFRAC times the sum over the pPDFs and bins of 4 pi rho c_a c_b f_a f_b w r^2
        // (g - 1) sin(q r)/(q r) width, with g = 0 below the histogram; divided by
        // (sum of c f)^2 (mode s), or plus the sum of c f^2 (mode i).
        double norm = 0.0;
        for (int t = ph.t1 - 1; t < ph.t2; ++t)
          norm += mode_ == ScatteringMode::structure_factor ? f(t) * r.structure.types.CONC(t)
                                                            : r.structure.types.CONC(t) * f(t) * f(t);
        if (mode_ == ScatteringMode::structure_factor) norm = norm * norm;
        const double scale = mode_ == ScatteringMode::structure_factor ? ph.xfrac / norm : ph.xfrac;
        double b = 0.0;
        for (int k = 0; k < ph.nk; ++k) {
          const auto [ta, tb] = pair_types(r.pairs.LTYPES, ph.la + k);
          const double c =
              (ta == tb ? 1.0 : 2.0) * r.structure.types.CONC(ta) * r.structure.types.CONC(tb) * f(ta) * f(tb);
          const double a = 4.0 * pi * ph.rho * c;
          below_histogram(axis, [&](float rm, float part) { b -= a * rm * rm * sinc(rm * q) * part; });
          for (int m = 0; m < nr; ++m) {
            const double rm = axis.centre(m);
            const double t = a * rm * rm * sn[static_cast<size_t>(m)] * width;
            b -= t;
            const float v = pdf_bin_pairs(axis, ph.fac, r.structure.types.CONC(ta), r.structure.types.CONC(tb), m);
            *row++ = v > 1e-37f ? scale * t / v : 0.0;  // no volume: g is 0 there
          }
        }
        base += scale * b + (mode_ == ScatteringMode::intensity ? ph.xfrac * norm : 0.0);
      }
      return base;
    };
    sums_[s].build(r.sets.NDATD(s), r.pairs.COUNT.size(), bins, point,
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

void ScatteringModel::phase(const Run& r, int s, int p, const Arr<float>& g, float* ds1) const {
  const ScatteringPoints set = set_points(r.cap, r.sets, s);
  const PdfTables pdf{r.pairs.axis(), g, r.pairs.LTYPES, r.structure.types.CONC};
  if (mode_ == ScatteringMode::debye) {
    debye(set, pdf, p, r.pairs.used.first, r.pairs.used.last, r.structure.phase(p).typ().data(),
          r.structure.phase(p).natom(), r.structure.phase(p).rho, ds1);
    return;
  }
  int ta = 0, te = 0;
  type_range(r.NSCAT, p, ta, te);
  auto model = mode_ == ScatteringMode::structure_factor ? strufa : compsca;
  model(set, pdf, ta, te, r.pairs.used.first(p), r.pairs.used.last(p), r.structure.phase(p).rho, ds1);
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
    inaff(io, cap.mtyp, par.ntyp, numbered_name("rmc.aff.", s + 1), par.DIFPRO(s), ffc);
    affa(io, cap.mtyp, par.ntyp, cap.mpd, n, sets.QV.column(s), ffc, sets.AFF.plane(s), par.DIFPRO(s));
  }
}

void initial_scattering(Run& r, RunIO& io) {
  ScatteringState& st = state(r.sets);
  st.model.build(r);
  st.share.assign(static_cast<size_t>(r.ndiff) * r.nphas, std::vector<float>(static_cast<size_t>(r.cap.mpd)));
  st.trial_share = st.share;
  st.valid.assign(static_cast<size_t>(r.nphas), 0);
  st.in_trial.assign(static_cast<size_t>(r.nphas), 0);
  st.DS = r.sets.DS;
  st.DT = r.sets.DT;
  st.ds1.assign(static_cast<size_t>(r.cap.mpd), 0.0f);
  st.bg.assign(static_cast<size_t>(r.ndiff), {});
  st.bg_of.assign(static_cast<size_t>(r.ndiff), {});
  if (st.model.tabulated()) st.model.full(r.pairs);
  kept_shares(r);
  check_model(r.sets, r.ndiff);

  std::ostream& log = io.log;
  put(log, FreeLine());
  put(log, FreeLine() << "DIFFRACTION / SCATTERING ");
  put(log, FreeLine());
  put(log, FreeLine() << "scattering scale and background");
  put(log, FreeLine());
  put(io.term, FreeLine() << "scattering background");
  gmcin(log, io.term, r.ndiff, kBackgroundParameters, r.fits.deb.table, r.fits.deb.settings, "deb.par");
  for (int s = 0; s < r.ndiff; ++s) check_background_at_zero(r.sets, r.fits.deb, s);

  r.cyc.chisqd = 0.0f;
  for (int s = 0; s < r.ndiff; ++s) {
    clear_model(r.sets, s);
    fit_set(r, io, s, 0);
    const float chi = estimd(r.sets.NDATD(s), r.sets.DI.column(s), r.sets.DT.column(s), r.sets.DE.column(s));
    if (!std::isfinite(chi)) {
      const int i =
          std::max(0, unfinite_point(r.sets.NDATD(s), r.sets.DI.column(s), r.sets.DT.column(s), r.sets.DE.column(s)));
      unfinite_chisq("scattering", s + 1, i, r.sets.QV(i, s), r.sets.DT(i, s), r.sets.DI(i, s),
                     r.sets.AFF.plane(s) + static_cast<std::size_t>(r.cap.mtyp) * i, r.ntyp);
    }
    r.cyc.chisqd = r.cyc.chisqd + chi;
    put(log, FreeLine() << "initial chisq of scatt. data set " << s + 1 << " : " << chi);
    put(io.term, FreeLine() << "calculate initial chisq " << chi);
    write_table(r, io, s, "rmc.sca.ini.");
    put(log, FreeLine() << "initial R[%]( " << s + 1 << " ) " << r.sets.RAGD(s));
  }
}

float scattering_chisq(Run& r, int moved, const BinChanges& changes) {
  ScatteringState& st = state(r.sets);
  trial_shares(r, moved, changes);
  float sum = 0.0f;
  for (int s = 0; s < r.ndiff; ++s) {
    trial_set_model(r.sets, r.fits.deb, s, st.DS, st.DT);
    sum = sum + estimd(r.sets.NDATD(s), r.sets.DI.column(s), st.DT.column(s), r.sets.DE.column(s));
  }
  return sum;
}

void keep_trial_scattering(const RunParameters& par, ScatteringSets& sets) {
  ScatteringState& st = state(sets);
  if (st.model.tabulated()) st.model.keep();
  for (int p = 0; p < par.nphas; ++p) {
    if (!st.in_trial[p]) continue;
    for (int s = 0; s < par.ndiff; ++s) st.share[s * par.nphas + p].swap(st.trial_share[s * par.nphas + p]);
    st.valid[p] = 1;
    st.in_trial[p] = 0;
  }
  std::swap(sets.DS, st.DS);
  std::swap(sets.DT, st.DT);
}

void refine_scattering(Run& r, RunIO& io, int icyc) {
  ScatteringState& sc = state(r.sets);
  for (auto& v : sc.valid) v = 0;
  if (sc.model.tabulated()) {
    sc.model.full(r.pairs);
    kept_shares(r);
  }
  const McFitSettings& st = r.fits.deb.settings;
  if (st.ncycs > icyc || icyc > st.ncyce) return;
  for (int s = 0; s < r.ndiff; ++s) {
    clear_model(r.sets, s);
    fit_set(r, io, s, st.ngmcyc);
  }
}

void output_scattering(Run& r, RunIO& io) {
  kept_shares(r);
  for (int s = 0; s < r.ndiff; ++s) {
    clear_model(r.sets, s);
    set_model(r.sets, r.fits.deb, s);
    write_table(r, io, s, "rmc.sca.");
  }
}

void scattering_results(const RunParameters& par, const ParameterFile& deb, RunIO& io) {
  if (!scattering_modes(par)) return;
  parameter_results(io.log, "result of Debye background fit", "#diff #para parval ", par.ndiff, kBackgroundParameters,
                    deb.table.PARA, deb.table.PERR);
}

void scattering_fit_file(const RunParameters& par, const ParameterFile& deb, RunIO& io) {
  if (!scattering_modes(par) || par.scmode != ScatteringMode::debye) return;
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "output fit parameters to "
                         << "deb.fit");
  McFitSettings st = deb.settings;
  st.ncycex = 0;
  gmcout(io.log, par.ndiff, kBackgroundParameters, deb.table, st, "deb.fit");
}

void scattering_summary(Run& r, RunIO& io) {
  if (!scattering_modes(r)) return;
  // The chi-square of the box the run ends with: the last trial evaluated may have been
  // refused.
  kept_shares(r);
  r.cyc.chisqd = 0.0f;
  for (int s = 0; s < r.ndiff; ++s) {
    set_model(r.sets, r.fits.deb, s);
    r.cyc.chisqd =
        r.cyc.chisqd + estimd(r.sets.NDATD(s), r.sets.DI.column(s), r.sets.DT.column(s), r.sets.DE.column(s));
  }
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "Scattering / Diffraction ");
  put(io.log, FreeLine() << "final chi-squared " << r.cyc.chisqd);
  FreeLine rl = FreeLine() << "final R [%]: ";
  for (int s = 0; s < r.ndiff; ++s) rl << r.sets.RAGD(s);
  put(io.log, rl);
}

}  // namespace rmc

#include "rmc/run/scattering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
#include "rmc/run/progress.h"
#include "rmc/run/rietveld.h"

namespace rmc {

using common::FreeLine;
using common::kPi;

// What the scattering sets carry through a run besides the driver's arrays: the phase
// models, each phase's share of DS for the kept configuration and for the trial
// evaluated last, and the trial's models of every set.
struct ScatteringState {
  ScatteringModel model;
  std::vector<std::vector<float>> share, trial_share;  // set-major, s * nphas + p
  std::vector<char> valid;     // per phase: share holds GIJ's model
  std::vector<char> in_trial;  // per phase: the trial's share is trial_share
  Arr<float> DS, DT;           // as the sets' DS and DT
  std::vector<float> ds1;
};

namespace {
// Terms kept for every bin are a table of two rows a bin; up to this size it stays in a
// large cache (the 7 MB of a NaCl box to 8.45 A ran a third faster kept, the 17 MB of one
// to 16.9 A a tenth slower).
constexpr std::size_t kKeptTermsBytes = std::size_t{8} << 20;

using std::size_t;

inline float sinc(float x) { return x == 0.0f ? 1.0f : std::sin(x) / x; }

ScatteringState& state(Run& r) {
  if (!r.sets.sca) r.sets.sca = std::make_shared<ScatteringState>();
  return *r.sets.sca;
}

// First and last atom type (1-based) of phase p.
void type_range(const Run& r, int p, int& ta, int& te) {
  ta = 1;
  for (int q = 0; q < p; ++q) ta += r.NSCAT(q);
  te = ta + r.NSCAT(p) - 1;
}

// The points and amplitudes of set s as the routines take them.
ScatteringPoints set_points(const Run& r, int s) {
  return {r.cap.mpd, r.cap.mtyp, r.sets.NDATD(s), r.sets.QV.column(s), r.sets.AFF.plane(s)};
}

// Phase p's share of DS: its molar fraction times its model, divided by its atom count in mode d.
void weigh(const Run& r, int p, int n, const float* __restrict ds1, float* __restrict share) {
  const Phase& ph = r.structure.phase(p);
  const float xfrac = ph.xfrac;
  if (r.scmode == ScatteringMode::debye) {
    const float natom = static_cast<float>(ph.natom());
    for (int i = 0; i < n; ++i) share[i] = xfrac * ds1[i] / natom;
  } else {
    for (int i = 0; i < n; ++i) share[i] = xfrac * ds1[i];
  }
}

// Phase p's share of every set from g into shares.
void phase_share(Run& r, const Arr<float>& g, int p, std::vector<std::vector<float>>& shares) {
  ScatteringState& st = state(r);
  for (int s = 0; s < r.ndiff; ++s) {
    st.model.phase(r, s, p, g, st.ds1.data());
    weigh(r, p, r.sets.NDATD(s), st.ds1.data(), shares[s * r.nphas + p].data());
  }
}

// ds of every set as the sum of the phases' shares in phase order: a phase's trial share
// where the trial has one, else its kept one.
void sum_shares(Run& r, Arr<float>& ds_out, bool trial) {
  ScatteringState& st = state(r);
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

// DS of every set for the kept configuration, every share afresh from GIJ.
void kept_shares(Run& r) {
  ScatteringState& st = state(r);
  for (int p = 0; p < r.nphas; ++p) {
    phase_share(r, r.pairs.GIJ, p, st.share);
    st.valid[p] = 1;
  }
  sum_shares(r, r.sets.DS, false);
}

// The trial's DS of every set from GIJTRY, with phase moved (-1: any) the trial's own.
// The other phases' pair distributions are the kept ones, so a share of theirs that is
// no longer GIJ's is taken afresh as the kept share.
void trial_shares(Run& r, int moved) {
  ScatteringState& st = state(r);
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

// Scale times model ds plus background of set s into dt from its rows of "deb.par".
// (The modes d, s and i keep the total model of a set in DT, the Rietveld mode its own.)
void set_model(Run& r, int s, Arr<float>& ds, Arr<float>& dt) {
  static std::ostream nowhere(nullptr);
  int first = 0;
  ScatteringSets& d = r.sets;
  deb({}, {r.fits.deb.table.PARA.column(s), kBackgroundParameters}, {d.NDATD(s), d.QV.column(s), ds.column(s), dt.column(s)}, first,
      nowhere);
}
void set_model(Run& r, int s) { set_model(r, s, r.sets.DS, r.sets.DT); }

// Set s's total model cleared before a fit of its scale and background.
void clear_model(Run& r, int s) {
  float* dt = r.sets.DT.column(s);
  for (int i = 0; i < r.sets.NDATD(s); ++i) dt[i] = 0.0f;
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
void check_background_at_zero(const Run& r, int s) {
  bool zero = false;
  for (int i = 0; i < r.sets.NDATD(s); ++i) zero = zero || r.sets.QV(i, s) == 0.0f;
  if (!zero) return;
  for (int j : {3, 5, 7})
    if (r.fits.deb.table.PARA(j, s) != 0.0f || r.fits.deb.table.PMOV(j, s) != 0.0f || r.fits.deb.table.ICRR(j, s) != 0)
      stop(FreeLine() << "ERROR: scattering data set" << s + 1 << " holds q = 0: background parameter" << j + 1
                      << " (1/q^n) must be 0 and fixed");
}

// A model without a value at some point (a structure factor normalised by a sum of
// amplitudes that is 0, as for neutron scattering lengths that cancel) would make every
// chi-square NaN and reject every move.
void check_model(const Run& r) {
  for (int s = 0; s < r.ndiff; ++s)
    for (int i = 0; i < r.sets.NDATD(s); ++i)
      if (!std::isfinite(r.sets.DS(i, s)))
        stop(FreeLine() << "ERROR: scattering model of data set" << s + 1 << " has no value at point" << i + 1
                        << ", q =" << r.sets.QV(i, s));
}

}  // namespace

bool scattering_modes(const Run& r) {
  return r.ndiff > 0 && (r.scmode == ScatteringMode::debye || r.scmode == ScatteringMode::structure_factor || r.scmode == ScatteringMode::intensity);
}

void ScatteringModel::build(const Run& r, size_t max_table) {
  mode_ = r.scmode;
  nphas_ = r.nphas;
  nr_ = r.pairs.axis().count();
  sinc_.assign(static_cast<size_t>(r.ndiff), {});
  blocks_.assign(static_cast<size_t>(r.ndiff) * static_cast<size_t>(r.nphas), {});
  size_t total = 0;
  for (int s = 0; s < r.ndiff; ++s)
    for (int p = 0; p < r.nphas; ++p) {
      const size_t npd =
          r.pairs.used.last(p) >= r.pairs.used.first(p) ? static_cast<size_t>(r.pairs.used.last(p) - r.pairs.used.first(p) + 1) : 0;
      // the tables and the kept terms, two rows of them per bin and pPDF
      total += static_cast<size_t>(r.sets.NDATD(s)) * (static_cast<size_t>(nr_) * (2 * npd + 1) + npd);
    }
  direct_ = total > max_table;
  if (direct_) return;

  const BinAxis& bins = r.pairs.axis();
  for (int s = 0; s < r.ndiff; ++s) {
    const int n = r.sets.NDATD(s);
    const ScatteringPoints set = set_points(r, s);
    const auto aff1 = [&set](int t, int i) { return set.aff(t, i); };
    std::vector<float>& sn = sinc_[s];
    sn.resize(static_cast<size_t>(n) * nr_);
    for (int m = 0; m < nr_; ++m)
      for (int i = 0; i < n; ++i) sn[static_cast<size_t>(m) * n + i] = sinc(bins.centre(m) * r.sets.QV(i, s));
    for (int p = 0; p < r.nphas; ++p) {
      Block& b = blocks_[static_cast<size_t>(s) * nphas_ + p];
      const int la = r.pairs.used.first(p), le = r.pairs.used.last(p), nk = le >= la ? le - la + 1 : 0;
      const int first = la;  // the phase's first pPDF
      const Phase& ph = r.structure.phase(p);
      const float rho = ph.rho;
      b.base.assign(static_cast<size_t>(n), 0.0f);
      if (mode_ == ScatteringMode::debye) {
        b.w.resize(static_cast<size_t>(n) * nk);
        const float A = (4.0f * (rho * static_cast<float>(ph.natom()) * kPi)) / 3.0f;
        b.n.resize(static_cast<size_t>(nk) * nr_);
        for (int m = 0; m < nr_; ++m) {
          const float r1 = bins.lower(m);
          const float r2 = bins.upper(m);
          const float v = r2 * r2 * r2 - r1 * r1 * r1;
          for (int k = 0; k < nk; ++k) {
            const auto [ta, tb] = pair_types(r.pairs.LTYPES, first + k);
            b.n[static_cast<size_t>(m) * nk + k] = A * r.structure.types.CONC(ta) * r.structure.types.CONC(tb) * v;
          }
        }
        for (int i = 0; i < n; ++i) {
          float self = 0.0f;
          for (int j = 0; j < ph.natom(); ++j) {
            const float f = aff1(ph.typ()[j] - 1, i);
            self += f * f;
          }
          b.base[i] = self;
          for (int k = 0; k < nk; ++k) {
            const auto [ta, tb] = pair_types(r.pairs.LTYPES, first + k);
            const float fa = aff1(ta, i), fb = aff1(tb, i);
            b.w[static_cast<size_t>(k) * n + i] = ta == tb ? fb * fa : 2.0f * fa * fb;
          }
        }
        continue;
      }
      b.w.resize(static_cast<size_t>(n) * nk);
      int t1 = 0, t2 = 0;
      type_range(r, p, t1, t2);
      b.norm.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const float q = r.sets.QV(i, s);
        float f = 0.0f;
        if (mode_ == ScatteringMode::structure_factor) {
          for (int t = t1 - 1; t < t2; ++t) f += aff1(t, i) * r.structure.types.CONC(t);
          f = f * f;
        } else {
          for (int t = t1 - 1; t < t2; ++t) f += aff1(t, i) * r.structure.types.CONC(t) * aff1(t, i);
        }
        b.norm[i] = f;
        float ds = 0.0f;
        below_histogram(bins, [&](float rm, float width) {
          const float sm = sinc(rm * q);
          for (int k = 0; k < nk; ++k) {
            const auto [ta, tb] = pair_types(r.pairs.LTYPES, first + k);
            const float wt = ta == tb ? 1.0f : 2.0f;
            const float c = wt * r.structure.types.CONC(ta) * r.structure.types.CONC(tb) * aff1(ta, i) * aff1(tb, i);
            ds -= 4.0f * c * kPi * rho * rm * rm * sm * width;
          }
        });
        b.base[i] = ds;
        // 4 c pi rho r^2, the factors before r^2: its product with r^2 is formed where
        // it is used, in the same order
        for (int k = 0; k < nk; ++k) {
          const auto [ta, tb] = pair_types(r.pairs.LTYPES, first + k);
          const float wt = ta == tb ? 1.0f : 2.0f;
          const float c = wt * r.structure.types.CONC(ta) * r.structure.types.CONC(tb) * aff1(ta, i) * aff1(tb, i);
          b.w[static_cast<size_t>(k) * n + i] = 4.0f * c * kPi * rho;
        }
      }
    }
  }
}

void ScatteringModel::phase(const Run& r, int s, int p, const Arr<float>& g, float* ds1) const {
  const int n = r.sets.NDATD(s);
  if (direct_) {
    const ScatteringPoints set = set_points(r, s);
    const PdfTables pdf{r.pairs.axis(), g, r.pairs.LTYPES, r.structure.types.CONC};
    const Phase& ph = r.structure.phase(p);
    if (mode_ == ScatteringMode::debye) {
      debye(set, pdf, p, r.pairs.used.first, r.pairs.used.last, ph.typ().data(), ph.natom(), ph.rho, ds1);
    } else {
      int ta = 0, te = 0;
      type_range(r, p, ta, te);
      auto model = mode_ == ScatteringMode::structure_factor ? strufa : compsca;
      model(set, pdf, ta, te, r.pairs.used.first(p), r.pairs.used.last(p), ph.rho, ds1);
    }
    return;
  }
  const Block& b = blocks_[static_cast<size_t>(s) * nphas_ + p];
  const float* __restrict sn = sinc_[s].data();
  const int la = r.pairs.used.first(p), le = r.pairs.used.last(p), nk = le >= la ? le - la + 1 : 0;
  const BinAxis& bins = r.pairs.axis();
  const float width = bins.width();
  float* __restrict out = ds1;
  // Point by point the terms are added in the routines' order: bins outer, pPDFs inner;
  // the terms of a bin whose g is one of the last two it had are the kept ones.
  const size_t mr = g.extent(0);
  const size_t first = static_cast<size_t>(la);  // the phase's first pPDF
  const float* gl = g.column(first);
  const size_t nrows = static_cast<size_t>(nr_) * static_cast<size_t>(nk);
  // Beyond the cache one stream over the weights beats two over the kept terms; either
  // way the same terms are added in the same order.
  const bool stream = 2 * nrows * static_cast<size_t>(n) * sizeof(float) > kKeptTermsBytes;
  BinTerms& kept = b.terms;
  std::vector<const float*>& rows = b.rows;
  if (stream) {
    const float* __restrict base = b.base.data();
    for (int i = 0; i < n; ++i) out[i] = base[i];
  } else {
    kept.shape(n, nr_ * nk);
    rows.resize(nrows);
  }
  int used = 0;  // the rows whose terms are not all 0
  for (int m = 0; m < nr_; ++m) {
    const float* __restrict sm = sn + static_cast<size_t>(m) * n;
    const float rm = bins.centre(m);
    for (int k = 0; k < nk; ++k) {
      const int row = m * nk + k;
      const float gm = gl[static_cast<size_t>(m) + mr * static_cast<size_t>(k)];
      const float* __restrict w = b.w.data() + static_cast<size_t>(k) * n;
      // The row's term at every point, handed to put(i, term).
      auto terms_of_row = [&](auto&& put) __attribute__((always_inline)) {
        if (mode_ == ScatteringMode::debye) {
          const float nb = b.n[static_cast<size_t>(row)];
          each_point(n, [&](int i) __attribute__((always_inline)) { put(i, w[i] * gm * nb * sm[i]); });
        } else {
          const float g1 = gm - 1.0f;
          each_point(n, [&](int i) __attribute__((always_inline)) { put(i, w[i] * rm * rm * g1 * sm[i] * width); });
        }
      };
      if (stream) {
        terms_of_row([&](int i, float t) __attribute__((always_inline)) { out[i] += t; });
        continue;
      }
      const float* terms = kept.row(row, {gm, 0.0f, 0.0f}, [&](float* __restrict t) {
        terms_of_row([&](int i, float v) __attribute__((always_inline)) { t[i] = v; });
      });
      if (terms != nullptr) rows[used++] = terms;
    }
  }
  if (!stream) sum_rows(b.base.data(), rows.data(), used, n, out);
  if (mode_ == ScatteringMode::debye) return;
  const float* __restrict norm = b.norm.data();
  if (mode_ == ScatteringMode::structure_factor)
    each_point(n, [&](int i) __attribute__((always_inline)) { out[i] = out[i] / norm[i]; });
  else if (mode_ == ScatteringMode::intensity)
    each_point(n, [&](int i) __attribute__((always_inline)) { out[i] = out[i] + norm[i]; });
}

void scattering_form_factors(Run& r, RunIO& io) {
  // The Rietveld mode reads its form factors with rie.par; its sets are checked here,
  // as soon as they are read, against what its model takes.
  if (r.scmode == ScatteringMode::rietveld) check_rietveld_sets(r);
  if (!scattering_modes(r)) return;
  FormFactorCoefficients ffc(static_cast<std::size_t>(r.cap.mtyp));
  for (int s = 0; s < r.ndiff; ++s) {
    const int n = r.sets.NDATD(s);
    put(io.log, FreeLine());
    put(io.log, FreeLine() << "Scattering data set " << s + 1);
    inaff(io, r.cap.mtyp, r.ntyp, numbered_name("rmc.aff.", s + 1), r.DIFPRO(s), ffc);
    affa(io, r.cap.mtyp, r.ntyp, r.cap.mpd, n, r.sets.QV.column(s), ffc, r.sets.AFF.plane(s), r.DIFPRO(s));
  }
}

void initial_scattering(Run& r, RunIO& io) {
  ScatteringState& st = state(r);
  st.model.build(r);
  st.share.assign(static_cast<size_t>(r.ndiff) * r.nphas, std::vector<float>(static_cast<size_t>(r.cap.mpd)));
  st.trial_share = st.share;
  st.valid.assign(static_cast<size_t>(r.nphas), 0);
  st.in_trial.assign(static_cast<size_t>(r.nphas), 0);
  st.DS = r.sets.DS;
  st.DT = r.sets.DT;
  st.ds1.assign(static_cast<size_t>(r.cap.mpd), 0.0f);
  kept_shares(r);
  check_model(r);

  std::ostream& log = io.log;
  put(log, FreeLine());
  put(log, FreeLine() << "DIFFRACTION / SCATTERING ");
  put(log, FreeLine());
  put(log, FreeLine() << "scattering scale and background");
  put(log, FreeLine());
  put(io.term, FreeLine() << "scattering background");
  gmcin(log, io.term, r.ndiff, kBackgroundParameters, r.fits.deb.table, r.fits.deb.settings, "deb.par");
  for (int s = 0; s < r.ndiff; ++s) check_background_at_zero(r, s);

  r.cyc.chisqd = 0.0f;
  for (int s = 0; s < r.ndiff; ++s) {
    clear_model(r, s);
    fit_set(r, io, s, 0);
    const float chi = estimd(r.sets.NDATD(s), r.sets.DI.column(s), r.sets.DT.column(s), r.sets.DE.column(s));
    if (!std::isfinite(chi)) {
      const int i = std::max(0, unfinite_point(r.sets.NDATD(s), r.sets.DI.column(s), r.sets.DT.column(s),
                                               r.sets.DE.column(s)));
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

float scattering_chisq(Run& r, int moved) {
  ScatteringState& st = state(r);
  trial_shares(r, moved);
  float sum = 0.0f;
  for (int s = 0; s < r.ndiff; ++s) {
    set_model(r, s, st.DS, st.DT);
    sum = sum + estimd(r.sets.NDATD(s), r.sets.DI.column(s), st.DT.column(s), r.sets.DE.column(s));
  }
  return sum;
}

void keep_trial_scattering(Run& r) {
  ScatteringState& st = state(r);
  for (int p = 0; p < r.nphas; ++p) {
    if (!st.in_trial[p]) continue;
    for (int s = 0; s < r.ndiff; ++s) st.share[s * r.nphas + p].swap(st.trial_share[s * r.nphas + p]);
    st.valid[p] = 1;
    st.in_trial[p] = 0;
  }
  std::swap(r.sets.DS, st.DS);
  std::swap(r.sets.DT, st.DT);
}

void refine_scattering(Run& r, RunIO& io, int icyc) {
  for (auto& v : state(r).valid) v = 0;
  const McFitSettings& st = r.fits.deb.settings;
  if (st.ncycs > icyc || icyc > st.ncyce) return;
  for (int s = 0; s < r.ndiff; ++s) {
    clear_model(r, s);
    fit_set(r, io, s, st.ngmcyc);
  }
}

void output_scattering(Run& r, RunIO& io) {
  kept_shares(r);
  for (int s = 0; s < r.ndiff; ++s) {
    clear_model(r, s);
    set_model(r, s);
    write_table(r, io, s, "rmc.sca.");
  }
}

void scattering_results(Run& r, RunIO& io) {
  if (!scattering_modes(r)) return;
  parameter_results(io.log, "result of Debye background fit", "#diff #para parval ", r.ndiff, kBackgroundParameters, r.fits.deb.table.PARA,
                    r.fits.deb.table.PERR);
}

void scattering_fit_file(Run& r, RunIO& io) {
  if (!scattering_modes(r) || r.scmode != ScatteringMode::debye) return;
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "output fit parameters to " << "deb.fit");
  McFitSettings st = r.fits.deb.settings;
  st.ncycex = 0;
  gmcout(io.log, r.ndiff, kBackgroundParameters, r.fits.deb.table, st, "deb.fit");
}

void scattering_summary(Run& r, RunIO& io) {
  if (!scattering_modes(r)) return;
  // The chi-square of the box the run ends with: the last trial evaluated may have been
  // refused.
  kept_shares(r);
  r.cyc.chisqd = 0.0f;
  for (int s = 0; s < r.ndiff; ++s) {
    set_model(r, s);
    r.cyc.chisqd = r.cyc.chisqd + estimd(r.sets.NDATD(s), r.sets.DI.column(s), r.sets.DT.column(s), r.sets.DE.column(s));
  }
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "Scattering / Diffraction ");
  put(io.log, FreeLine() << "final chi-squared " << r.cyc.chisqd);
  FreeLine rl = FreeLine() << "final R [%]: ";
  for (int s = 0; s < r.ndiff; ++s) rl << r.sets.RAGD(s);
  put(io.log, rl);
}

}  // namespace rmc

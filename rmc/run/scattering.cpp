#include "rmc/run/scattering.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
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
// models and each phase's share of DS for the current configuration.
struct ScatteringState {
  ScatteringModel model;
  std::vector<std::vector<float>> share;  // set-major, s * nphas + p
  std::vector<char> valid;                // per phase: share holds GIJ's model
  std::vector<float> ds1;
};

namespace {

using std::size_t;

inline float sinc(float x) { return x == 0.0f ? 1.0f : std::sin(x) / x; }

ScatteringState& state(Run& r) {
  if (!r.sca) r.sca = std::make_shared<ScatteringState>();
  return *r.sca;
}

// First and last atom type (1-based) of phase p.
void type_range(const Run& r, int p, int& ta, int& te) {
  ta = 1;
  for (int q = 0; q < p; ++q) ta += r.NSCAT(q);
  te = ta + r.NSCAT(p) - 1;
}

// The amplitudes of set s as the routines take them.
void load_amplitudes(const Run& r, int s, Arr<float>& aff1) {
  for (int i = 0; i < r.NDATD(s); ++i)
    for (int t = 0; t < r.ntyp; ++t) aff1(t, i) = r.AFF(t, i, s);
}

// Phase p's share of DS: XFRAC times its model, divided by its atom count in mode d.
void weigh(const Run& r, int p, int n, const float* __restrict ds1, float* __restrict share) {
  const float xfrac = r.XFRAC(p);
  if (r.scmode == 'd') {
    const float natom = static_cast<float>(r.NATOM(p));
    for (int i = 0; i < n; ++i) share[i] = xfrac * ds1[i] / natom;
  } else {
    for (int i = 0; i < n; ++i) share[i] = xfrac * ds1[i];
  }
}

// DS of every set as the sum of the phases' shares from g, in phase order. A share is
// recomputed for the moved phase, for every phase when every is set, and for a phase
// whose share may no longer be that of its current pair distributions.
void phase_shares(Run& r, const Arr<float>& g, int moved, bool every) {
  ScatteringState& st = state(r);
  const bool current = &g == &r.GIJ;
  for (int p = 0; p < r.nphas; ++p) {
    if (!every && p != moved && st.valid[p]) continue;
    for (int s = 0; s < r.ndiff; ++s) {
      st.model.phase(r, s, p, g, st.ds1.data());
      weigh(r, p, r.NDATD(s), st.ds1.data(), st.share[s * r.nphas + p].data());
    }
    // The moved phase's share is the trial's: it is taken again from the pair
    // distributions once another phase moves, since the trial may have been accepted.
    st.valid[p] = current || (moved >= 0 && p != moved);
  }
  for (int s = 0; s < r.ndiff; ++s) {
    float* __restrict ds = r.DS.column(s);
    const int n = r.NDATD(s);
    for (int i = 0; i < n; ++i) ds[i] = 0.0f;
    for (int p = 0; p < r.nphas; ++p) {
      const float* __restrict sh = st.share[s * r.nphas + p].data();
      for (int i = 0; i < n; ++i) ds[i] += sh[i];
    }
  }
}

// Scale times model plus background of set s into DT1 from its rows of "deb.par".
void set_model(Run& r, int s) {
  static std::ostream nowhere(nullptr);
  int first = 0;
  deb({}, {r.deb.table.PARA.column(s), 8}, {r.NDATD(s), r.QV.column(s), r.DS.column(s), r.DT1.data()}, first,
      nowhere);
}

// The transfer arrays of set s.
void load_set(Run& r, int s) {
  for (int i = 0; i < r.NDATD(s); ++i) {
    r.QV1(i) = r.QV(i, s);
    r.DI1(i) = r.DI(i, s);
    r.DS1(i) = r.DS(i, s);
    r.DE1(i) = r.DE(i, s);
    r.DT1(i) = 0.0f;
  }
}

// gmc with the model deb on the transfer arrays of set s. gmc's memory of its last call
// is one for all its fits, the AXAFS ones included.
void fit_set(Run& r, RunIO& io, int s, int ncyc) {
  UniformFn draw = [&r] { return ranf(r.rs, r.seed); };
  int first = 0;
  const FitPoints points{r.NDATD(s), r.QV1.data(), r.DI1.data(), r.DE1.data(), r.DS1.data(), r.DT1.data()};
  gmc(draw, {deb, {}, first}, points, r.deb.table.fit(s, 8), r.deb.settings, ncyc, r.deb.settings.atmov,
      r.gmc_memory, io.log);
}

// The table of set s from the transfer arrays; its R value into RAGD.
void write_table(Run& r, RunIO& io, int s, const std::string& stem) {
  outdif({r.deb.table.PARA.column(s), static_cast<std::size_t>(r.deb.table.rows())},
         {r.NDATD(s), r.QV1.data(), r.DI1.data(), r.DT1.data(), r.DE1.data()}, r.RAGD(s), numbered_name(stem, s + 1),
         r.DIFPRO(s), r.LAMBDA(s), io);
}

// At q = 0 the terms of the background in 1/q^2, 1/q^4 and 1/q^6 have no value: a set
// holding q = 0 must keep them 0 and fixed.
void check_background_at_zero(const Run& r, int s) {
  bool zero = false;
  for (int i = 0; i < r.NDATD(s); ++i) zero = zero || r.QV(i, s) == 0.0f;
  if (!zero) return;
  for (int j : {3, 5, 7})
    if (r.deb.table.PARA(j, s) != 0.0f || r.deb.table.PMOV(j, s) != 0.0f || r.deb.table.ICRR(j, s) != 0)
      stop(FreeLine() << "ERROR: scattering data set" << s + 1 << " holds q = 0: background parameter" << j + 1
                      << " (1/q^n) must be 0 and fixed");
}

// A model without a value at some point (a structure factor normalised by a sum of
// amplitudes that is 0, as for neutron scattering lengths that cancel) would make every
// chi-square NaN and reject every move.
void check_model(const Run& r) {
  for (int s = 0; s < r.ndiff; ++s)
    for (int i = 0; i < r.NDATD(s); ++i)
      if (!std::isfinite(r.DS(i, s)))
        stop(FreeLine() << "ERROR: scattering model of data set" << s + 1 << " has no value at point" << i + 1
                        << ", q =" << r.QV(i, s));
}

}  // namespace

bool scattering_modes(const Run& r) {
  return r.ndiff > 0 && (r.scmode == 'd' || r.scmode == 's' || r.scmode == 'i');
}

void ScatteringModel::build(const Run& r, size_t max_table) {
  mode_ = r.scmode;
  nphas_ = r.nphas;
  nr_ = r.nr;
  sinc_.assign(static_cast<size_t>(r.ndiff), {});
  blocks_.assign(static_cast<size_t>(r.ndiff) * static_cast<size_t>(r.nphas), {});
  size_t total = 0;
  for (int s = 0; s < r.ndiff; ++s)
    for (int p = 0; p < r.nphas; ++p) {
      const size_t npd = r.IPDFED(p) >= r.IPDFA(p) ? static_cast<size_t>(r.IPDFED(p) - r.IPDFA(p) + 1) : 0;
      total += static_cast<size_t>(r.NDATD(s)) * static_cast<size_t>(nr_) * (npd + 1);
    }
  direct_ = total > max_table;
  if (direct_) return;

  Arr<float> aff1(r.cap.mtyp, r.cap.mpd);
  const float deltar = r.deltar, r0 = r.r0;
  for (int s = 0; s < r.ndiff; ++s) {
    const int n = r.NDATD(s);
    load_amplitudes(r, s, aff1);
    std::vector<float>& sn = sinc_[s];
    sn.resize(static_cast<size_t>(n) * nr_);
    for (int m = 0; m < nr_; ++m)
      for (int i = 0; i < n; ++i) sn[static_cast<size_t>(m) * n + i] = sinc(r.RAD(m) * r.QV(i, s));
    for (int p = 0; p < r.nphas; ++p) {
      Block& b = blocks_[static_cast<size_t>(s) * nphas_ + p];
      const int la = r.IPDFA(p), le = r.IPDFED(p), nk = le >= la ? le - la + 1 : 0;
      const float rho = r.RHO(p);
      b.base.assign(static_cast<size_t>(n), 0.0f);
      if (mode_ == 'd') {
        b.w.resize(static_cast<size_t>(n) * nk);
        const float A = (4.0f * (rho * static_cast<float>(r.NATOM(p)) * kPi)) / 3.0f;
        b.n.resize(static_cast<size_t>(nk) * nr_);
        for (int m = 0; m < nr_; ++m) {
          const float r1 = deltar * static_cast<float>(m) + r0;
          const float r2 = r1 + deltar;
          const float v = r2 * r2 * r2 - r1 * r1 * r1;
          for (int k = 0; k < nk; ++k) {
            const int ta = r.LTYPES(0, la + k - 1), tb = r.LTYPES(1, la + k - 1);
            b.n[static_cast<size_t>(m) * nk + k] = A * r.CONC(ta - 1) * r.CONC(tb - 1) * v;
          }
        }
        for (int i = 0; i < n; ++i) {
          float self = 0.0f;
          for (int j = 0; j < r.NATOM(p); ++j) {
            const float f = aff1(r.TYP(j, p) - 1, i);
            self += f * f;
          }
          b.base[i] = self;
          for (int k = 0; k < nk; ++k) {
            const int ta = r.LTYPES(0, la + k - 1), tb = r.LTYPES(1, la + k - 1);
            const float fa = aff1(ta - 1, i), fb = aff1(tb - 1, i);
            b.w[static_cast<size_t>(k) * n + i] = ta == tb ? fb * fa : 2.0f * fa * fb;
          }
        }
        continue;
      }
      b.w.resize(static_cast<size_t>(n) * nk * nr_);
      auto w = [&](int m, int k, int i) -> float& { return b.w[(static_cast<size_t>(m) * nk + k) * n + i]; };
      int t1 = 0, t2 = 0;
      type_range(r, p, t1, t2);
      b.norm.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const float q = r.QV(i, s);
        float f = 0.0f;
        if (mode_ == 's') {
          for (int t = t1; t <= t2; ++t) f += aff1(t - 1, i) * r.CONC(t - 1);
          f = f * f;
        } else {
          for (int t = t1; t <= t2; ++t) f += aff1(t - 1, i) * r.CONC(t - 1) * aff1(t - 1, i);
        }
        b.norm[i] = f;
        float ds = 0.0f;
        for (int m = 1; m <= nr_; ++m) {
          const float rm = deltar * static_cast<float>(m - 1) + 0.5f * deltar;
          if (!(r.RAD(0) > rm)) continue;
          const float sm = sinc(rm * q);
          for (int k = 0; k < nk; ++k) {
            const int ta = r.LTYPES(0, la + k - 1), tb = r.LTYPES(1, la + k - 1);
            const float wt = ta == tb ? 1.0f : 2.0f;
            const float c = wt * r.CONC(ta - 1) * r.CONC(tb - 1) * aff1(ta - 1, i) * aff1(tb - 1, i);
            ds -= 4.0f * c * kPi * rho * rm * rm * sm * deltar;
          }
        }
        b.base[i] = ds;
        for (int m = 0; m < nr_; ++m) {
          const float rm = r.RAD(m);
          for (int k = 0; k < nk; ++k) {
            const int ta = r.LTYPES(0, la + k - 1), tb = r.LTYPES(1, la + k - 1);
            const float wt = ta == tb ? 1.0f : 2.0f;
            const float c = wt * r.CONC(ta - 1) * r.CONC(tb - 1) * aff1(ta - 1, i) * aff1(tb - 1, i);
            w(m, k, i) = 4.0f * c * kPi * rho * rm * rm;
          }
        }
      }
    }
  }
}

void ScatteringModel::phase(const Run& r, int s, int p, const Arr<float>& g, float* ds1) const {
  const int n = r.NDATD(s);
  if (direct_) {
    // The routines want their own transfer arrays.
    Arr<float> aff1(r.cap.mtyp, r.cap.mpd), qv1(r.cap.mpd), out(r.cap.mpd);
    load_amplitudes(r, s, aff1);
    for (int i = 0; i < n; ++i) qv1(i) = r.QV(i, s);
    const ScatteringPoints set{r.cap.mpd, r.cap.mtyp, n, qv1, aff1};
    const PdfTables pdf{r.cap.mr, r.cap.mpair, r.nr, r.r0, r.deltar, r.RAD, g, r.LTYPES, r.CONC};
    if (mode_ == 'd') {
      debye(set, pdf, p, r.IPDFA, r.IPDFED, r.TYP, r.NATOM(p), r.RHO(p), out);
    } else {
      int ta = 0, te = 0;
      type_range(r, p, ta, te);
      auto model = mode_ == 's' ? strufa : compsca;
      model(set, pdf, ta, te, r.IPDFA(p), r.IPDFED(p), r.RHO(p), out);
    }
    for (int i = 0; i < n; ++i) ds1[i] = out(i);
    return;
  }
  const Block& b = blocks_[static_cast<size_t>(s) * nphas_ + p];
  const float* __restrict sn = sinc_[s].data();
  const int la = r.IPDFA(p), le = r.IPDFED(p), nk = le >= la ? le - la + 1 : 0;
  const float deltar = r.deltar;
  float* __restrict out = ds1;
  const float* __restrict base = b.base.data();
  for (int i = 0; i < n; ++i) out[i] = base[i];
  // Point by point the terms are added in the routines' order: bins outer, pPDFs inner;
  // the points, independent of each other, run in the vector lanes.
  const size_t mr = g.extent(0);
  const float* gl = g.column(static_cast<size_t>(la - 1));
  if (mode_ == 'd') {
    for (int m = 0; m < nr_; ++m) {
      const float* __restrict sm = sn + static_cast<size_t>(m) * n;
      for (int k = 0; k < nk; ++k) {
        const float gm = gl[static_cast<size_t>(m) + mr * static_cast<size_t>(k)];
        const float* __restrict w = b.w.data() + static_cast<size_t>(k) * n;
        const float nb = b.n[static_cast<size_t>(m) * nk + k];
        for (int i = 0; i < n; ++i) out[i] += w[i] * gm * nb * sm[i];
      }
    }
    return;
  }
  for (int m = 0; m < nr_; ++m) {
    const float* __restrict sm = sn + static_cast<size_t>(m) * n;
    for (int k = 0; k < nk; ++k) {
      const float g1 = gl[static_cast<size_t>(m) + mr * static_cast<size_t>(k)] - 1.0f;
      const float* __restrict w = b.w.data() + (static_cast<size_t>(m) * nk + k) * n;
      for (int i = 0; i < n; ++i) out[i] += w[i] * g1 * sm[i] * deltar;
    }
  }
  const float* __restrict norm = b.norm.data();
  if (mode_ == 's')
    for (int i = 0; i < n; ++i) out[i] = out[i] / norm[i];
  else if (mode_ == 'i')
    for (int i = 0; i < n; ++i) out[i] = out[i] + norm[i];
}

void scattering_form_factors(Run& r, RunIO& io) {
  // The Rietveld mode reads its form factors with rie.par; its sets are checked here,
  // as soon as they are read, against what its model takes.
  if (r.scmode == 'r') check_rietveld_sets(r);
  if (!scattering_modes(r)) return;
  for (int s = 0; s < r.ndiff; ++s) {
    const int n = r.NDATD(s);
    put(io.log, FreeLine());
    put(io.log, FreeLine() << "Scattering data set " << s + 1);
    for (int i = 0; i < n; ++i) r.QV1(i) = r.QV(i, s);
    inaff(io, r.cap.mtyp, r.ntyp, numbered_name("rmc.aff.", s + 1), r.DIFPRO(s), r.ffc);
    affa(io, r.cap.mtyp, r.ntyp, r.cap.mpd, n, r.QV1.data(), r.ffc, r.AFF1, r.DIFPRO(s));
    for (int i = 0; i < n; ++i)
      for (int t = 0; t < r.ntyp; ++t) r.AFF(t, i, s) = r.AFF1(t, i);
  }
}

void initial_scattering(Run& r, RunIO& io) {
  ScatteringState& st = state(r);
  st.model.build(r);
  st.share.assign(static_cast<size_t>(r.ndiff) * r.nphas, std::vector<float>(static_cast<size_t>(r.cap.mpd)));
  st.valid.assign(static_cast<size_t>(r.nphas), 0);
  st.ds1.assign(static_cast<size_t>(r.cap.mpd), 0.0f);
  phase_shares(r, r.GIJ, -1, true);
  check_model(r);

  std::ostream& log = io.log;
  put(log, FreeLine());
  put(log, FreeLine() << "DIFFRACTION / SCATTERING ");
  put(log, FreeLine());
  put(log, FreeLine() << "scattering scale and background");
  put(log, FreeLine());
  put(io.term, FreeLine() << "scattering background");
  gmcin(log, io.term, r.ndiff, 8, r.deb.table, r.deb.settings, "deb.par");
  for (int s = 0; s < r.ndiff; ++s) check_background_at_zero(r, s);

  r.chisqd = 0.0f;
  for (int s = 0; s < r.ndiff; ++s) {
    load_set(r, s);
    fit_set(r, io, s, 0);
    const float chi = estimd(r.NDATD(s), r.DI1.data(), r.DT1.data(), r.DE1.data());
    r.chisqd = r.chisqd + chi;
    put(log, FreeLine() << "initial chisq of scatt. data set " << s + 1 << " : " << chi);
    put(io.term, FreeLine() << "calculate initial chisq " << chi);
    write_table(r, io, s, "rmc.sca.ini.");
    put(log, FreeLine() << "initial R[%]( " << s + 1 << " ) " << r.RAGD(s));
  }
}

float scattering_chisq(Run& r, int moved) {
  phase_shares(r, r.GIJTRY, moved, moved < 0);
  float sum = 0.0f;
  for (int s = 0; s < r.ndiff; ++s) {
    set_model(r, s);
    sum = sum + estimd(r.NDATD(s), r.DI.column(s), r.DT1.data(), r.DE.column(s));
  }
  return sum;
}

void refine_scattering(Run& r, RunIO& io, int icyc) {
  for (auto& v : state(r).valid) v = 0;
  const McFitSettings& st = r.deb.settings;
  if (st.ncycs > icyc || icyc > st.ncyce) return;
  for (int s = 0; s < r.ndiff; ++s) {
    load_set(r, s);
    fit_set(r, io, s, st.ngmcyc);
  }
}

void output_scattering(Run& r, RunIO& io) {
  phase_shares(r, r.GIJ, -1, true);
  for (int s = 0; s < r.ndiff; ++s) {
    load_set(r, s);
    set_model(r, s);
    write_table(r, io, s, "rmc.sca.");
  }
}

void scattering_results(Run& r, RunIO& io) {
  if (!scattering_modes(r)) return;
  parameter_results(io.log, "result of Debye background fit", "#diff #para parval ", r.ndiff, 8, r.deb.table.PARA,
                    r.deb.table.PERR);
}

void scattering_fit_file(Run& r, RunIO& io) {
  if (!scattering_modes(r) || r.scmode != 'd') return;
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "output fit parameters to " << "deb.fit");
  McFitSettings st = r.deb.settings;
  st.ncycex = 0;
  gmcout(io.log, r.ndiff, 8, r.deb.table, st, "deb.fit");
}

void scattering_summary(Run& r, RunIO& io) {
  if (!scattering_modes(r)) return;
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "Scattering / Diffraction ");
  put(io.log, FreeLine() << "final chi-squared " << r.chisqd);
  FreeLine rl = FreeLine() << "final R [%]: ";
  for (int s = 0; s < r.ndiff; ++s) rl << r.RAGD(s);
  put(io.log, rl);
}

}  // namespace rmc

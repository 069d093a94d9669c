// The driver's scattering models on two phases of different compositions: against the
// scattering sums over their histograms, and through a sequence of trial moves against
// the same models summed afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "rmc/calc/exafs.h"
#include "rmc/calc/lanes.h"
#include "rmc/calc/scattering.h"
#include "rmc/run/run.h"
#include "rmc/run/scattering.h"
#include "support/e2e.h"
#include "support/tempdir.h"
#include "tests/rmc/calc/geometry_stub.h"
#include "tests/rmc/run/two_phase_counts.h"

namespace {

// Two X-ray sets; phase 1 holds types 1 and 2 (pPDFs 1-1, 1-2, 2-2), phase 2 type 3
// (pPDF 3-3). The histogram starts at r0 = 1.0, so structure_factor_model and intensity_model also sum the
// region below it; set 1 holds q = 0.
struct TwoPhases {
  rmc::Run r;
  explicit TwoPhases(char mode) {
    rmc::Capacities& c = r.cap;
    c.mphas = 2, c.mtyp = 3, c.mdiff = 2, c.mr = 40, c.matom = 12, c.mpd = 30, c.mpair = 6, c.mpar = 10;
    rmc::allocate(r);
    r.sets.NDATD.resize(2);
    r.scmode = rmc::scattering_mode(mode), r.nphas = 2, r.ndiff = 2, r.ntyp = 3;
    r.deltar = 0.1f;
    r.pairs.set_bins(rmc::BinAxis(1.0f, r.deltar, 30), rmc::BinAxis(1.0f, r.deltar, 30),
                     rmc::BinAxis(1.0f, r.deltar, 30));
    r.NSCAT(0) = 2, r.NSCAT(1) = 1;
    r.structure.phase(0).regenerate([](const rmc::Phase::Columns& col) {
      for (int j = 0; j < 12; ++j) col.typ[j] = j % 3 == 0 ? 2 : 1;
      return 12;
    });
    r.structure.phase(1).regenerate([](const rmc::Phase::Columns& col) {
      for (int j = 0; j < 7; ++j) col.typ[j] = 3;
      return 7;
    });
    r.pairs.used.first(0) = 0, r.pairs.used.last(0) = 2, r.pairs.used.first(1) = 3, r.pairs.used.last(1) = 3;
    const int lt[4][2] = {{1, 1}, {1, 2}, {2, 2}, {3, 3}};
    for (int k = 0; k < 4; ++k) r.pairs.LTYPES(0, k) = lt[k][0], r.pairs.LTYPES(1, k) = lt[k][1];
    rmc::Arr<float>& conc = r.structure.types.CONC;
    conc(0) = 2.0f / 3.0f, conc(1) = 1.0f / 3.0f, conc(2) = 1.0f;
    r.structure.phase(0).rho = 0.085f, r.structure.phase(1).rho = 0.06f;
    r.structure.phase(0).xfrac = 0.7f, r.structure.phase(1).xfrac = 0.3f;
    for (int s = 0; s < 2; ++s) {
      r.sets.NDATD(s) = s == 0 ? 25 : 30;
      r.probes(s) = rmc::Probe::xray;
      r.wavelengths(s) = 0.7093f;
      for (int i = 0; i < r.sets.NDATD(s); ++i) {
        r.sets.QV(i, s) = (s == 0 ? 0.0f : 0.3f) + 0.37f * static_cast<float>(i);
        for (int t = 0; t < 3; ++t)
          r.sets.AFF(t, i, s) = (29.0f - 6.0f * t) / (1.0f + 0.02f * r.sets.QV(i, s) * r.sets.QV(i, s));
        r.sets.DI(i, s) = 0.5f + 0.01f * static_cast<float>(i);
        r.sets.DE(i, s) = 0.05f;
      }
    }
    // Irregular pair counts that a move then changes, and their pair distributions.
    r.pairs.COUNT.resize(static_cast<std::size_t>(c.mr), static_cast<std::size_t>(c.mpair));
    for (int k = 0; k < 4; ++k)
      for (int m = 0; m < r.pairs.axis().count(); ++m) r.pairs.COUNT(m, k) = (m * 7 + k * 3) % 11 * (k == 1 ? 5 : 4);
    normalise(r.pairs.COUNT, r.pairs.GIJ);
    r.pairs.GIJTRY = r.pairs.GIJ;
  }

  void normalise(const common::Array<int>& counts, common::Array<float>& g) const {
    two_phase::normalise(r, counts, g);
  }

  // DS of set s as the sum over the pairs the test takes itself, in double: mode d the
  // Debye sum over the ordered pairs at their bin centres from the counts; modes s and i
  // the structure-factor sum over the bins of g (the region below the histogram with
  // g = 0), divided by (sum of c f)^2 or plus the sum of c f^2.
  std::vector<double> reference(int s) const {
    const int n = r.sets.NDATD(s);
    std::vector<double> ds(static_cast<std::size_t>(n), 0.0);
    const double pi = 3.14159265358979, dr = r.deltar;
    auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; };
    for (int i = 0; i < n; ++i) {
      const double q = r.sets.QV(i, s);
      auto f = [&](int t) { return static_cast<double>(r.sets.AFF(t, i, s)); };
      for (int p = 0; p < 2; ++p) {
        const int k0 = p == 0 ? 0 : 3, k1 = p == 0 ? 2 : 3;
        const double xfrac = r.structure.phase(p).xfrac, rho = r.structure.phase(p).rho,
                     natom = r.structure.phase(p).natom();
        double sum = 0.0;
        if (r.scmode == rmc::ScatteringMode::debye) {
          for (int j = 0; j < r.structure.phase(p).natom(); ++j)
            sum += f(r.structure.phase(p).typ()[j] - 1) * f(r.structure.phase(p).typ()[j] - 1);
          for (int k = k0; k <= k1; ++k) {
            const int ta = r.pairs.LTYPES(0, k) - 1, tb = r.pairs.LTYPES(1, k) - 1;
            for (int m = 0; m < r.pairs.axis().count(); ++m)
              sum += (ta == tb ? 1.0 : 2.0) * r.pairs.COUNT(m, k) * f(ta) * f(tb) * sinc(q * r.pairs.axis().centre(m));
          }
          ds[i] += xfrac * sum / natom;
          continue;
        }
        double norm = 0.0;
        for (int k = k0; k <= k1; ++k) {
          const int ta = r.pairs.LTYPES(0, k) - 1, tb = r.pairs.LTYPES(1, k) - 1;
          const double c =
              (ta == tb ? 1.0 : 2.0) * r.structure.types.CONC(ta) * r.structure.types.CONC(tb) * f(ta) * f(tb);
          for (int u = 0; (u + 0.5) * dr < r.pairs.axis().r0(); ++u) {
            const double rm = (u + 0.5) * dr;
            sum -= 4.0 * pi * rho * c * rm * rm * sinc(q * rm) * dr;
          }
          for (int m = 0; m < r.pairs.axis().count(); ++m) {
            const double rm = r.pairs.axis().centre(m);
            sum += 4.0 * pi * rho * c * rm * rm * (r.pairs.GIJ(m, k) - 1.0) * sinc(q * rm) * dr;
          }
        }
        for (int t = k0 == 0 ? 0 : 2; t <= (k0 == 0 ? 1 : 2); ++t)
          norm += r.scmode == rmc::ScatteringMode::structure_factor ? r.structure.types.CONC(t) * f(t)
                                                                    : r.structure.types.CONC(t) * f(t) * f(t);
        ds[i] += r.scmode == rmc::ScatteringMode::structure_factor ? xfrac * sum / (norm * norm) : xfrac * (sum + norm);
      }
    }
    return ds;
  }

  // The routine of the mode for phase p of set s, from g.
  std::vector<float> routine(int s, int p, const common::Array<float>& g) {
    const rmc::Capacities& c = r.cap;
    const int n = r.sets.NDATD(s);
    common::Array<float> aff1(c.mtyp, c.mpd), qv1(c.mpd), ds1(c.mpd);
    for (int i = 0; i < n; ++i) {
      qv1(i) = r.sets.QV(i, s);
      for (int t = 0; t < 3; ++t) aff1(t, i) = r.sets.AFF(t, i, s);
    }
    const int ta = p == 0 ? 1 : 3, te = p == 0 ? 2 : 3;
    const rmc::ScatteringPoints set{c.mpd, c.mtyp, n, qv1.data(), aff1.data()};
    const rmc::PdfTables pdf{r.pairs.axis(), g, r.pairs.LTYPES, r.structure.types.CONC};
    const rmc::Phase& ph = r.structure.phase(p);
    if (r.scmode == rmc::ScatteringMode::debye)
      rmc::debye(set, pdf, p, r.pairs.used.first, r.pairs.used.last, ph.typ().data(), ph.natom(), ph.rho, ds1.data());
    else
      (r.scmode == rmc::ScatteringMode::structure_factor ? rmc::structure_factor_model : rmc::intensity_model)(
          set, pdf, ta, te, r.pairs.used.first(p), r.pairs.used.last(p), ph.rho, ds1.data());
    return {ds1.data(), ds1.data() + n};
  }

  // DS of set s by the driver's rule, from the routines: the phases' shares in order.
  std::vector<float> set_model(int s, const common::Array<float>& g) {
    std::vector<float> ds(static_cast<std::size_t>(r.sets.NDATD(s)), 0.0f);
    for (int p = 0; p < 2; ++p) {
      std::vector<float> one = routine(s, p, g);
      const rmc::Phase& ph = r.structure.phase(p);
      for (std::size_t i = 0; i < ds.size(); ++i)
        ds[i] += r.scmode == rmc::ScatteringMode::debye ? ph.xfrac * one[i] / static_cast<float>(ph.natom())
                                                        : ph.xfrac * one[i];
    }
    return ds;
  }

  // The chi-square of the sets against scale times DS plus background.
  float chisq(const common::Array<float>& g) {
    float sum = 0.0f;
    for (int s = 0; s < 2; ++s) {
      std::vector<float> ds = set_model(s, g), dt(ds.size());
      int first = 0;
      std::ostringstream none;
      rmc::deb({}, {r.fits.deb.table.PARA.column(s), 8}, {r.sets.NDATD(s), r.sets.QV.column(s), ds.data(), dt.data()},
               first, none);
      sum = sum + rmc::weighted_chisq(r.sets.NDATD(s), r.sets.DI.column(s), dt.data(), r.sets.DE.column(s));
    }
    return sum;
  }
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The model of every set is the scattering sum over the histograms of both phases, to
// 1e-6 of its value (or of the set's largest value, where the sum passes through 0).
TEST(ScatteringModel, EverySetIsItsSumOverThePairs) {
  for (char mode : {'d', 's', 'i'}) {
    TwoPhases f(mode);
    rmc::ScatteringModel model;
    model.build(rmc::ModelSource(f.r), f.r.sets);
    ASSERT_TRUE(model.tabulated());
    model.full(f.r.pairs);
    for (int s = 0; s < 2; ++s) {
      const std::vector<double> want = f.reference(s);
      std::vector<float> got(want.size());
      model.values(s, false, got.data());
      double top = 0.0;
      for (double v : want) top = std::max(top, std::fabs(v));
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_LE(std::fabs(got[i] - want[i]), 1e-6 * std::max(std::fabs(want[i]), 1e-3 * top))
            << "mode " << mode << " set " << s << " point " << i << ": " << got[i] << " " << want[i];
    }
  }
}

// Without the tables the routines give the phases' models from the pair distributions.
TEST(ScatteringModel, WithoutTablesTheRoutinesAreCalled) {
  for (char mode : {'d', 's', 'i'}) {
    TwoPhases f(mode);
    rmc::ScatteringModel model;
    model.build(rmc::ModelSource(f.r), f.r.sets, 0);
    ASSERT_FALSE(model.tabulated());
    for (int s = 0; s < 2; ++s)
      for (int p = 0; p < 2; ++p) {
        std::vector<float> want = f.routine(s, p, f.r.pairs.GIJ), got(want.size());
        model.phase(rmc::ModelSource(f.r), f.r.sets, s, p, f.r.pairs.GIJ, got.data());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same_bits(got[i], want[i])) << mode << " " << i;
      }
  }
}

// Moves of both phases, refused and accepted, in every mode and in the wide lanes and the
// narrow ones: each trial's chi-square is that of a model summed afresh over the trial's
// pair counts, to the bit, and the sets' models (DS and DT) stay the accepted
// configuration's until a trial is accepted, then are the trial's.
TEST(ScatteringModel, TrialsGiveTheFullSumToTheBit) {
  const bool was = rmc::wide_lanes();
  for (bool wide : {false, true})
    for (char mode : {'d', 's', 'i'}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (wide ? " wide" : " narrow"));
      rmc::use_wide_lanes(wide);
      testing_support::TempDir dir;
      TwoPhases f(mode);
      rmc::Run& r = f.r;
      std::string deb = "0\n1 10\n10\n0.5\n0.1\n1.0\n#\n";
      for (int s = 0; s < 2; ++s)
        for (int j = 1; j <= 8; ++j)
          deb += std::to_string(8 * s + j) +
                 (j == 1   ? " 1.5"
                  : j == 2 ? " 0.2"
                  : j == 3 ? " 0.01"
                           : " 0.0") +
                 " -10 10 0 0 1 0 p\n";
      testing_support::write_file("deb.par", deb);
      std::ostringstream log, term;
      rmc::RunIO io{log, term};
      rmc::ScatteringTerm scattering(r);
      const float initial = scattering.initial(io);

      // DS, DT and chi-square of every set summed afresh over counts.
      auto afresh = [&](const common::Array<int>& counts, std::vector<std::vector<float>>& ds,
                        std::vector<std::vector<float>>& dt) {
        rmc::Run copy = r;
        copy.pairs.COUNT = counts;
        rmc::ScatteringModel model;
        model.build(rmc::ModelSource(copy), copy.sets);
        model.full(copy.pairs);
        float chi = 0.0f;
        for (int s = 0; s < 2; ++s) {
          const int n = r.sets.NDATD(s);
          ds[s].resize(n);
          dt[s].resize(n);
          model.values(s, false, ds[s].data());
          int first = 0;
          std::ostringstream none;
          rmc::deb({}, {r.fits.deb.table.PARA.column(s), 8}, {n, r.sets.QV.column(s), ds[s].data(), dt[s].data()},
                   first, none);
          chi = chi + rmc::weighted_chisq(n, r.sets.DI.column(s), dt[s].data(), r.sets.DE.column(s));
        }
        return chi;
      };
      std::vector<std::vector<float>> ds(2), dt(2);
      auto kept_is_accepted = [&](int step) {
        afresh(r.pairs.COUNT, ds, dt);
        for (int s = 0; s < 2; ++s)
          for (int i = 0; i < r.sets.NDATD(s); ++i)
            ASSERT_TRUE(same_bits(r.sets.DS(i, s), ds[s][i]) && same_bits(r.sets.DT(i, s), dt[s][i]))
                << "step " << step << " set " << s << " point " << i;
      };
      kept_is_accepted(0);
      EXPECT_TRUE(same_bits(initial, afresh(r.pairs.COUNT, ds, dt)));

      stub::Uniform uni;
      rmc::BinChanges changes;
      changes.reset(r.pairs.COUNT.size());
      for (int step = 1; step <= 60; ++step) {
        const int p = step % 3 == 0 ? 1 : 0;
        common::Array<int> trial;
        two_phase::move(r, p, 1 + step % 7, uni, trial, changes);
        f.normalise(trial, r.pairs.GIJTRY);
        const float got = scattering.trial(changes, p);
        ASSERT_TRUE(same_bits(got, afresh(trial, ds, dt))) << "step " << step << ": " << got;
        kept_is_accepted(step);
        if (uni() < 0.4f) {
          r.pairs.COUNT = trial;
          r.pairs.GIJ = r.pairs.GIJTRY;
          scattering.keep();
          kept_is_accepted(step);
        } else {
          r.pairs.GIJTRY = r.pairs.GIJ;
        }
      }
      // A cycle's refresh from the counts leaves the accepted models as they were.
      std::vector<float> before(r.sets.DS.data(), r.sets.DS.data() + r.sets.DS.size());
      scattering.refine(io, 1000);
      EXPECT_EQ(std::memcmp(before.data(), r.sets.DS.data(), sizeof(float) * before.size()), 0);
    }
  rmc::use_wide_lanes(was);
}

}  // namespace

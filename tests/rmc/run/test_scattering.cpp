// The driver's scattering models against the model routines themselves, on two phases
// of different compositions: the tabulated sums must give their values to the bit, in
// the initial evaluation and through a sequence of trial moves.
#include <gtest/gtest.h>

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

namespace {

// Two X-ray sets; phase 1 holds types 1 and 2 (pPDFs 1-1, 1-2, 2-2), phase 2 type 3
// (pPDF 3-3). The histogram starts at r0 = 1.0, so strufa and compsca also sum the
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
    r.pairs.set_bins(rmc::BinAxis(1.0f, r.deltar, 30), rmc::BinAxis(1.0f, r.deltar, 30));
    r.NSCAT(0) = 2, r.NSCAT(1) = 1;
    r.structure.phase(0).regenerate([](const rmc::Phase::Columns& c) {
      for (int j = 0; j < 12; ++j) c.typ[j] = j % 3 == 0 ? 2 : 1;
      return 12;
    });
    r.structure.phase(1).regenerate([](const rmc::Phase::Columns& c) {
      for (int j = 0; j < 7; ++j) c.typ[j] = 3;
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
      r.DIFPRO(s) = rmc::Probe::xray;
      r.LAMBDA(s) = 0.7093f;
      for (int i = 0; i < r.sets.NDATD(s); ++i) {
        r.sets.QV(i, s) = (s == 0 ? 0.0f : 0.3f) + 0.37f * static_cast<float>(i);
        for (int t = 0; t < 3; ++t)
          r.sets.AFF(t, i, s) = (29.0f - 6.0f * t) / (1.0f + 0.02f * r.sets.QV(i, s) * r.sets.QV(i, s));
        r.sets.DI(i, s) = 0.5f + 0.01f * static_cast<float>(i);
        r.sets.DE(i, s) = 0.05f;
      }
    }
    // Irregular pair distributions that a move then changes.
    for (int k = 0; k < 4; ++k)
      for (int m = 0; m < r.pairs.axis().count(); ++m) r.pairs.GIJ(m, k) = 0.3f + 0.07f * static_cast<float>((m * 7 + k * 3) % 11);
    r.pairs.GIJTRY = r.pairs.GIJ;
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
      (r.scmode == rmc::ScatteringMode::structure_factor ? rmc::strufa : rmc::compsca)(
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
      sum = sum + rmc::estimd(r.sets.NDATD(s), r.sets.DI.column(s), dt.data(), r.sets.DE.column(s));
    }
    return sum;
  }
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Also without the tables (a run too large for them), where the routines are called.
TEST(ScatteringModel, TabulatedPhasesGiveTheRoutinesValuesToTheBit) {
  for (int c = 0; c < 6; ++c) {
    const char mode = "dsi"[c % 3];
    TwoPhases f(mode);
    rmc::ScatteringModel model;
    model.build(f.r, c < 3 ? std::size_t{1} << 27 : 0);
    ASSERT_EQ(model.tabulated(), c < 3);
    for (int s = 0; s < 2; ++s)
      for (int p = 0; p < 2; ++p) {
        std::vector<float> want = f.routine(s, p, f.r.pairs.GIJ), got(want.size());
        model.phase(f.r, s, p, f.r.pairs.GIJ, got.data());
        for (std::size_t i = 0; i < want.size(); ++i)
          EXPECT_TRUE(same_bits(got[i], want[i]) && std::isfinite(got[i]))
              << "mode " << mode << " set " << s << " phase " << p << " point " << i << ": " << got[i] << " "
              << want[i];
      }
  }
}

// Moves of both phases, refused and accepted: every trial's chi-square is that of the
// pair distributions the trial holds, recomputed whole, and the sets' models (DS and DT)
// stay the accepted configuration's until a trial is accepted, then are the trial's.
TEST(ScatteringModel, TrialChiSquareFollowsAcceptedMovesOfEveryPhase) {
  for (char mode : {'d', 's'}) {
    testing_support::TempDir dir;
    TwoPhases f(mode);
    rmc::Run& r = f.r;
    std::string deb = "0\n1 10\n10\n0.5\n0.1\n1.0\n#\n";
    for (int s = 0; s < 2; ++s)
      for (int j = 1; j <= 8; ++j)
        deb += std::to_string(8 * s + j) + (j == 1 ? " 1.5" : j == 2 ? " 0.2" : " 0.0") + " -10 10 0 0 1 0 p\n";
    testing_support::write_file("deb.par", deb);
    std::ostringstream log, term;
    rmc::RunIO io{log, term};
    rmc::initial_scattering(r, io);
    EXPECT_FLOAT_EQ(r.cyc.chisqd, f.chisq(r.pairs.GIJ)) << mode;

    int step = 0;
    auto kept_is_accepted = [&] {
      std::vector<float> want = f.set_model(1, r.pairs.GIJ);
      for (int i = 0; i < r.sets.NDATD(1); ++i)
        EXPECT_TRUE(same_bits(r.sets.DS(i, 1), want[i])) << mode << " step " << step << " point " << i;
      float chi = 0.0f;
      for (int s = 0; s < 2; ++s)
        chi = chi + rmc::estimd(r.sets.NDATD(s), r.sets.DI.column(s), r.sets.DT.column(s), r.sets.DE.column(s));
      EXPECT_TRUE(same_bits(chi, f.chisq(r.pairs.GIJ))) << mode << " step " << step << ": " << chi;
    };
    auto trial = [&](int p, float by) {
      ++step;
      const int k = p == 0 ? 1 : 3;
      for (int m = 4; m < 9; ++m) r.pairs.GIJTRY(m, k) += by;
      const float got = rmc::scattering_chisq(r, p);
      EXPECT_TRUE(same_bits(got, f.chisq(r.pairs.GIJTRY))) << mode << " step " << step << ": " << got;
      kept_is_accepted();
    };
    auto accept = [&] {
      r.pairs.GIJ = r.pairs.GIJTRY;
      rmc::keep_trial_scattering(r);
      kept_is_accepted();
    };
    auto refuse = [&] { r.pairs.GIJTRY = r.pairs.GIJ; };
    trial(0, 0.5f);
    refuse();
    trial(0, -0.25f);
    accept();
    trial(1, 0.125f);
    refuse();
    trial(0, 0.75f);
    refuse();
    trial(1, -0.5f);
    accept();
    trial(0, 0.25f);
  }
}

}  // namespace

namespace {

// A tabulated model asked again and again as trials change a few bins of one phase
// (refused, accepted, a bin back to a value two changes old) gives the routines' values
// to the bit every time.
TEST(ScatteringModel, KeptTermsFollowEveryValueOfABin) {
  const bool was = rmc::wide_lanes();
  for (bool wide : {false, true})
    for (char mode : {'d', 's', 'i'}) {
      rmc::use_wide_lanes(wide);
      TwoPhases f(mode);
      rmc::ScatteringModel model;
      model.build(f.r);
      ASSERT_TRUE(model.tabulated());
      rmc::Arr<float> g = f.r.pairs.GIJ;
      const float values[] = {0.5f, -0.25f, 0.5f, 0.0f, 0.125f, -0.25f};
      for (int step = 0; step < 12; ++step) {
        const int p = step % 2, k = p == 0 ? 1 : 3;
        g(4 + step % 5, k) = f.r.pairs.GIJ(4 + step % 5, k) + values[step % 6];
        if (step % 3 == 2) g = f.r.pairs.GIJ;
        if (step % 4 == 1) g(2 + step % 3, k) = 0.0f;  // a bin whose terms (mode d) are all 0
        for (int s = 0; s < 2; ++s) {
          std::vector<float> want = f.routine(s, p, g), got(want.size());
          model.phase(f.r, s, p, g, got.data());
          for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(same_bits(got[i], want[i]))
                << "mode " << mode << " step " << step << " point " << i << (wide ? " wide" : "");
        }
      }
    }
  rmc::use_wide_lanes(was);
}

}  // namespace

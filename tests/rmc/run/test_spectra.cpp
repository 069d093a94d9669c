// The driver's EXAFS spectra as sums over the pair counts, on two phases: against the
// EXAFS sum over their histograms, and through a sequence of trial moves against the same
// spectra summed afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "rmc/calc/exafs.h"
#include "rmc/calc/lanes.h"
#include "rmc/calc/pdf.h"
#include "rmc/run/run.h"
#include "rmc/run/spectra.h"
#include "tests/rmc/calc/geometry_stub.h"
#include "tests/rmc/run/two_phase_counts.h"

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Phase 1 holds types 1 and 2 (pPDFs 1-1, 1-2, 2-2), phase 2 type 3 (pPDF 3-3). Types 1
// and 3 absorb for spectrum 1, type 2 for spectrum 2; kernels and tails are damped waves
// of the kind bin_kernels and tail_kernels make, the pair counts irregular.
struct TwoSpectra {
  rmc::Run r;
  static constexpr int kBins = 24;
  TwoSpectra() {
    rmc::Capacities& c = r.cap;
    c.mphas = 2, c.mtyp = 3, c.mspec = 2, c.mr = 30, c.matom = 12, c.mpx = 40, c.mpair = 6, c.mpar = 10;
    rmc::allocate(r);
    r.nphas = 2, r.nspec = 2, r.ntyp = 3;
    r.deltar = 0.05f;
    r.pairs.set_bins(rmc::BinAxis(2.1f, r.deltar, kBins), rmc::BinAxis(2.1f, r.deltar, kBins - 4),
                     rmc::BinAxis(2.1f, r.deltar, kBins));
    r.NSCAT(0) = 2, r.NSCAT(1) = 1;
    r.structure.phase(0).regenerate([](const rmc::Phase::Columns&) { return 12; });
    r.structure.phase(1).regenerate([](const rmc::Phase::Columns&) { return 7; });
    r.structure.phase(0).rho = 0.085f, r.structure.phase(1).rho = 0.06f;
    r.pairs.used.first(0) = 0, r.pairs.used.last(0) = 2, r.pairs.used.first(1) = 3, r.pairs.used.last(1) = 3;
    const int lt[4][2] = {{1, 1}, {1, 2}, {2, 2}, {3, 3}};
    for (int k = 0; k < 4; ++k) r.pairs.LTYPES(0, k) = lt[k][0], r.pairs.LTYPES(1, k) = lt[k][1];
    r.pairs.LPAIR(0, 0) = 0, r.pairs.LPAIR(0, 1) = r.pairs.LPAIR(1, 0) = 1, r.pairs.LPAIR(1, 1) = 2;
    r.pairs.LPAIR(2, 2) = 3;
    r.structure.types.nabst = 3;
    for (int t = 0; t < 3; ++t) r.structure.types.LABSTY(t) = t + 1;
    r.LSPEC(0) = 1, r.LSPEC(1) = 2, r.LSPEC(2) = 1;
    r.structure.types.NTPA(0) = r.structure.types.NTPA(1) = 1,
    r.structure.types.NTPE(0) = r.structure.types.NTPE(1) = 2;
    r.structure.types.NTPA(2) = r.structure.types.NTPE(2) = 3;
    const float conc[3] = {2.0f / 3.0f, 1.0f / 3.0f, 1.0f}, weight[3] = {0.7f, 0.7f, 0.3f},
                wspc[3] = {0.8f, 1.0f, 1.0f};
    for (int t = 0; t < 3; ++t) {
      r.structure.types.CONC(t) = conc[t];
      r.structure.types.DENS(t) = conc[t] * r.structure.phase(t < 2 ? 0 : 1).rho;
      r.structure.types.WEIGHT(t) = weight[t];
      r.structure.types.spectrum_share(t) = wspc[t];
    }
    r.exafs.allocate(c.mpx, c.mr, c.mtyp);
    for (int s = 0; s < 2; ++s) {
      rmc::Spectrum& sp = r.spectra[s];
      sp.allocate(c.mpx);
      sp.NDAT = s == 0 ? 37 : 21;
      sp.RESQ = 0.01f;
      for (int j = 0; j < sp.NDAT; ++j) {
        sp.VEC[j] = 2.5f + 0.37f * static_cast<float>(j);
        sp.KPOW[j] = sp.VEC[j];
        sp.DAT[j] = 0.3f * std::sin(5.1f * sp.VEC[j]);
        sp.GSIM[j] = 0.01f * static_cast<float>(j % 3);
      }
    }
    for (int a = 0; a < 3; ++a) {
      const rmc::Spectrum& sp = r.spectra[r.LSPEC(a) - 1];
      for (int t = r.structure.types.NTPA(a) - 1; t < r.structure.types.NTPE(a); ++t)
        for (int j = 0; j < sp.NDAT; ++j) {
          const float k = sp.VEC[j];
          for (int m = 0; m < c.mr; ++m) {
            const float rm = r.pairs.axis().centre(m);
            r.exafs.GAM(j, m, t, a) = (1.0f + 0.3f * t) / (k * rm * rm) * std::exp(-0.3f * rm) *
                                      std::sin(2.0f * k * rm + 0.4f * a) * r.deltar;
          }
          r.exafs.CHITRUNC(j, t, a) = 0.02f * std::cos(3.0f * k + t) / k;
        }
    }
    r.pairs.COUNT.resize(static_cast<std::size_t>(c.mr), static_cast<std::size_t>(c.mpair));
    for (int k = 0; k < 4; ++k)
      for (int m = 0; m < r.pairs.axis().count(); ++m) r.pairs.COUNT(m, k) = (m * 5 + k * 3) % 7 * (k == 1 ? 3 : 2);
    normalise(r.pairs.COUNT, r.pairs.GIJ);
  }

  void normalise(const common::Array<int>& counts, common::Array<float>& g) const {
    two_phase::normalise(r, counts, g);
  }

  // SIM of spectrum s as the test takes it, in double: over its absorbers a, WEIGHT(a)
  // 4 pi KPOW spectrum_share(a) sum over the types t of a's phase of DENS(t) (tail + sum over the
  // EXAFS bins of the kernel times g).
  std::vector<double> reference(int s) const {
    const rmc::Spectrum& sp = r.spectra[s];
    std::vector<double> sim(static_cast<std::size_t>(sp.NDAT), 0.0);
    for (int a = 0; a < 3; ++a) {
      if (r.LSPEC(a) != s + 1) continue;
      for (int j = 0; j < sp.NDAT; ++j) {
        double total = 0.0;
        for (int t = r.structure.types.NTPA(a) - 1; t < r.structure.types.NTPE(a); ++t) {
          double sum = r.exafs.CHITRUNC(j, t, a);
          for (int m = 0; m < r.pairs.exafs_axis().count(); ++m)
            sum += static_cast<double>(r.exafs.GAM(j, m, t, a)) * r.pairs.GIJ(m, r.pairs.LPAIR(a, t));
          total += r.structure.types.DENS(t) * sum;
        }
        sim[j] += r.structure.types.WEIGHT(a) * 4.0 * 3.14159265358979 * sp.KPOW[j] *
                  r.structure.types.spectrum_share(a) * total;
      }
    }
    return sim;
  }
};

void expect_near_reference(const TwoSpectra& f) {
  for (int s = 0; s < 2; ++s) {
    const std::vector<double> want = f.reference(s);
    double top = 0.0;
    for (double v : want) top = std::max(top, std::fabs(v));
    for (std::size_t j = 0; j < want.size(); ++j) {
      EXPECT_LE(std::fabs(f.r.spectra[s].SIM[j] - want[j]), 1e-6 * std::max(std::fabs(want[j]), 1e-3 * top))
          << "spectrum " << s << " point " << j << ": " << f.r.spectra[s].SIM[j] << " " << want[j];
      EXPECT_TRUE(same_bits(f.r.spectra[s].TSIM[j], f.r.spectra[s].SIM[j] + f.r.spectra[s].GSIM[j]));
    }
  }
}

// Each spectrum is the EXAFS sum over the histograms of both phases, to 1e-6 of its
// value (or of its largest value, where the sum passes through 0); a refined cell (other
// densities) makes the sums anew.
TEST(Spectra, EverySpectrumIsItsSumOverThePairs) {
  TwoSpectra f;
  rmc::count_spectra_afresh(rmc::ModelSource(f.r), f.r.spectra, f.r.exafs);
  expect_near_reference(f);
  rmc::Run& r = f.r;
  r.structure.phase(1).rho = 0.07f;
  r.structure.types.DENS(2) = r.structure.phase(1).rho;
  f.normalise(r.pairs.COUNT, r.pairs.GIJ);
  rmc::count_spectra_afresh(rmc::ModelSource(r), r.spectra, r.exafs);
  expect_near_reference(f);
}

// Moves of both phases, refused and accepted, in the wide lanes and the narrow ones: each
// trial's spectra and chi-squares are those summed afresh over its pair counts, to the
// bit, and the spectra kept stay the accepted configuration's until a trial is accepted.
TEST(Spectra, TrialsGiveTheFullSumToTheBit) {
  const bool was = rmc::wide_lanes();
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    rmc::use_wide_lanes(wide);
    TwoSpectra f;
    rmc::Run& r = f.r;
    rmc::count_spectra_afresh(rmc::ModelSource(r), r.spectra, r.exafs);
    // The spectra of a copy of the run with the counts, and their chi-square.
    struct Fresh {
      rmc::Run run;
      float chisq = 0.0f;
    };
    auto afresh = [&](const common::Array<int>& counts) {
      Fresh out{r};
      rmc::Run& copy = out.run;
      copy.pairs.COUNT = counts;
      copy.exafs.sums.clear();
      rmc::count_spectra_afresh(rmc::ModelSource(copy), copy.spectra, copy.exafs);
      out.chisq = rmc::spectra_chisq(copy.spectra, copy.exafs, copy.nspec);
      return out;
    };
    stub::Uniform uni;
    rmc::BinChanges changes;
    changes.reset(r.pairs.COUNT.size());
    for (int step = 1; step <= 80; ++step) {
      const int p = step % 3 == 0 ? 1 : 0;
      common::Array<int> trial;
      two_phase::move(r, p, 1 + step % 6, uni, trial, changes);
      const float got = rmc::trial_spectra_chisq(r.spectra, r.exafs, r.nspec, changes);
      const Fresh fresh = afresh(trial), kept = afresh(r.pairs.COUNT);
      ASSERT_TRUE(same_bits(got, fresh.chisq)) << "step " << step;
      for (int s = 0; s < 2; ++s) {
        const rmc::Spectrum &sp = r.spectra[s], &want = fresh.run.spectra[s], &old = kept.run.spectra[s];
        ASSERT_TRUE(same_bits(sp.CHISQTRY, want.CHISQX1)) << "step " << step << " spectrum " << s;
        for (int j = 0; j < sp.NDAT; ++j)
          ASSERT_TRUE(same_bits(sp.TSIMTRY[j], want.TSIM[j]) && same_bits(sp.SIMTRY[j], want.SIM[j]) &&
                      same_bits(sp.SIM[j], old.SIM[j]))
              << "step " << step << " spectrum " << s << " point " << j;
      }
      if (uni() < 0.4f) {
        r.pairs.COUNT = trial;
        rmc::keep_trial_spectra(r.spectra, r.exafs, r.nspec);
      }
    }
    // After the moves the sums kept are those of the counts they reached.
    const Fresh fresh = afresh(r.pairs.COUNT);
    for (int s = 0; s < 2; ++s)
      for (int j = 0; j < r.spectra[s].NDAT; ++j)
        EXPECT_TRUE(same_bits(r.spectra[s].SIM[j], fresh.run.spectra[s].SIM[j]));
  }
  rmc::use_wide_lanes(was);
}

}  // namespace

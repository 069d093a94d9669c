#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "common/format.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/feff_paths.h"
#include "rmc/calc/lanes.h"
#include "rmc/input/expdata.h"
#include "rmc_calc_fixtures.h"
#include "tests/rmc/rmc_test.h"

using common::Array;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

const double PI = 3.14159265358979;

// N atoms at R in one histogram bin, FEFF path 1 only, through the whole chain: path
// tables, kernel, tail and spectrum. The reference is the textbook single-scattering
// EXAFS from the same feff0001.dat columns,
//   chi(k) = N S0^2 q |f| / (k R^2) exp(-2R/lambda) exp(-2 k^2 sigma^2) sin(2kR + 2delta_c + phi),
// k-weighted as the spectra are.
//
// Tolerance: R is a bin centre and k a FEFF row, so neither the histogram nor the
// k interpolation adds anything. What remains is FEFF's reference disorder
// sigma0^2 = 0.005 A^2: the tables apply it with the complex momentum p + i/lambda and
// take it out with the real k, which leaves an amplitude factor
// exp(-2 sigma0^2 (p^2 - 1/lambda^2 - k^2)) and a phase 4 sigma0^2 p/lambda (together
// 1 - 4 % of the envelope over k = 3 .. 19). The bound is that size, from the same
// columns, plus 1e-4 of the envelope for 4-byte arithmetic and the tail.
TEST(Exafs, SingleShellAgainstTheTextbookFormula) {
  const auto rows = rmc_test::feff_rows(rmc_test::fixture("feff0001.dat"));
  ASSERT_EQ(rows.size(), 59u);
  struct Case {
    float r, s02, sig2;
    int kpow;
    float n;
  } cases[] = {{2.5478f, 1.0f, 0.0f, 1, 12.0f},
               {2.65f, 0.9f, 0.003f, 2, 12.0f},
               {2.45f, 0.85f, 0.006f, 3, 4.0f},
               {2.5478f, 0.9f, 0.003f, 0, 12.0f}};
  for (const auto& c : cases) {
    TempDir dir;
    rmc_test::copy_fixture("feff0001.dat");
    write_file("rmc.the.1", rmc_test::list_line(1, "feff0001.dat"));
    const int mpx = 64, mr = 30, shell = 12;
    const float dr = 0.05f;
    rmc_test::RunArrays run(mpx, mr, 1, 1);
    rmc::Spectrum& sp = run.spectra[0];
    run.lspec = {1};
    run.labsty = {1};
    sp.S02 = c.s02;
    sp.SIG2 = c.sig2;
    for (int m = 0; m < mr; ++m) run.rad[m] = c.r + static_cast<float>(m - shell) * dr;
    std::vector<const rmc_test::FeffRow*> at;
    for (const auto& row : rows)
      if (row.k >= 3.0 && row.k <= 19.0) at.push_back(&row);
    sp.NDAT = static_cast<int>(at.size());
    for (std::size_t j = 0; j < at.size(); ++j) sp.VEC[j] = static_cast<float>(at[j]->k);
    std::ostringstream log;
    run.tables(1, 1, log);
    const int nk = sp.NDAT;
    ASSERT_EQ(nk, static_cast<int>(at.size()));

    Array<float> g(mr, 1);
    Array<int> lpair(1, 1, 1, 1, 0);
    const float dens = 1e-6f, wspc = 1.0f;  // a thin medium: the tail's g = 1 adds nothing
    g(shell, 0) = c.n / (4.0f * static_cast<float>(PI) * dens * c.r * c.r * dr);
    const rmc::KWeight kw{static_cast<float>(c.kpow)};
    for (int j = 0; j < nk; ++j) sp.KPOW[j] = kw.model(sp.VEC[j]);
    rmc::bin_kernels(sp, 1, 1, 1, run.rad, dr, run.tab);
    rmc::tail_kernels(sp, 1, 1, 1, run.rad, dr, run.tab);
    rmc::absorber_spectrum(sp, 1, 1, 1, mr, lpair, {&dens, 1}, {&wspc, 1}, g, run.tab);
    const Array<float>& sitsim = run.tab.SITSIM;

    const double s0 = 0.005;
    for (int j = 0; j < nk; ++j) {
      const auto& f = *at[j];
      const double k = f.k, R = c.r;
      const double env = c.n * c.s02 * f.red * f.mag / (k * R * R) * std::exp(-2.0 * R / f.lambda) *
                         std::exp(-2.0 * k * k * c.sig2) * std::pow(k, c.kpow);
      const double want = env * std::sin(2.0 * k * R + f.cphase + f.phase);
      const double corr = std::fabs(1.0 - std::exp(-2.0 * s0 * (f.p * f.p - 1.0 / (f.lambda * f.lambda) - k * k))) +
                          4.0 * s0 * f.p / f.lambda;
      EXPECT_NEAR(sitsim(j, 0), want, env * (corr + 1e-4)) << "R " << R << " k " << k;
    }
  }
}

// The kernels sum to k chi(k); the model takes what the data carry beyond that.
TEST(Exafs, ModelWeightIsTheDataWeightOverK) {
  struct Case {
    float k, kpow, want;
  } cases[] = {{4.0f, 0.0f, 0.25f}, {4.0f, 1.0f, 1.0f}, {4.0f, 2.0f, 4.0f},
               {4.0f, 3.0f, 16.0f}, {0.5f, 0.0f, 2.0f}, {2.0f, 2.5f, std::pow(2.0f, 1.5f)},
               {0.0f, 0.0f, 1.0f},  {0.0f, 3.0f, 1.0f}};  // k = 0 always weighs 1
  for (const auto& c : cases) EXPECT_FLOAT_EQ(rmc::KWeight{c.kpow}.model(c.k), c.want) << c.k << " " << c.kpow;
}

// The tail: g = 1 for 2 A beyond the last bin under a cos^2 taper, with the last
// bin's tables, summed independently in 8 bytes.
TEST(Exafs, TailBeyondTheLastBin) {
  const int mpx = 4, mr = 6;
  for (float dr : {0.05f, 0.03f, 0.02f, 2.5f}) {
    rmc::Spectrum sp;
    sp.allocate(mpx);
    sp.NDAT = 3;
    rmc::ExafsTables tab;
    tab.allocate(mpx, mr, 2);
    for (auto* a : {&tab.AMP, &tab.PHA, &tab.LAMFF}) a->fill(9.0f);
    tab.CHITRUNC.fill(-7.0f);
    const Array<float>& amp = tab.AMP;
    const Array<float>& pha = tab.PHA;
    const Array<float>& tail = tab.CHITRUNC;
    std::vector<float> rad(mr);
    for (int m = 0; m < mr; ++m) rad[m] = 2.0f + static_cast<float>(m) * dr;
    const float ks[] = {0.0f, 4.0f, 11.5f};
    for (int j = 0; j < 3; ++j) {
      sp.VEC[j] = ks[j];
      tab.AMP(j, mr - 1, 1, 1) = 0.7f + 0.1f * static_cast<float>(j);
      tab.PHA(j, mr - 1, 1, 1) = 0.3f - static_cast<float>(j);
      tab.LAMFF(j, mr - 1, 1, 1) = 0.1f;
    }
    rmc::tail_kernels(sp, 2, 2, 2, rad, dr, tab);
    const int nt = static_cast<int>(2.0f / dr);
    const double rl = rad[mr - 1];
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0, size = 0.0;
      for (int u = 1; u <= nt; ++u) {
        double r = rl + u * double(dr), w = std::cos(PI / 4.0 * (u - 1) * double(dr));
        double term = w * w * amp(j, mr - 1, 1, 1) * std::exp(-2.0 * r * 0.1) *
                      std::sin(2.0 * ks[j] * r + pha(j, mr - 1, 1, 1)) * dr;
        sum += term;
        size += std::fabs(term);
      }
      EXPECT_NEAR(tail(j, 1, 1), sum, 1e-5 * size + 1e-12) << "dr " << dr << " k " << ks[j];
    }
    if (dr > 2.0f) {
      EXPECT_EQ(tail(1, 1, 1), 0.0f);
    }
    EXPECT_EQ(tail(3, 1, 1), -7.0f);  // beyond the point count
    EXPECT_EQ(tail(0, 0, 1), -7.0f);  // another scatterer type
  }
  EXPECT_EQ(static_cast<int>(2.0f / 0.02f), 100);
  EXPECT_EQ(static_cast<int>(2.0f / 0.03f), 66);
}

// Two phases; the absorber of the second (types 2 and 3) sums its own partners through
// the pair map, each with its density, plus their tails.
TEST(Exafs, SpectrumSumsThePartnersOfTheAbsorbersPhase) {
  const int mpx = 5, mr = 4, mtyp = 3, npair = 4, nk = 3, nrx = 3;
  rmc::ExafsTables tab;
  tab.allocate(mpx, mr, mtyp);
  tab.SITSIM.fill(-7.0f);
  Array<float>& gam = tab.GAM;
  Array<float>& tail = tab.CHITRUNC;
  const Array<float>& sitsim = tab.SITSIM;
  Array<float> g(mr, npair);
  rmc::Spectrum sp;
  sp.allocate(mpx);
  sp.NDAT = nk;
  Array<int> lpair(mtyp, mtyp);
  lpair(0, 0) = 0;
  lpair(1, 1) = 1;
  lpair(1, 2) = lpair(2, 1) = 2;
  lpair(2, 2) = 3;
  for (std::size_t i = 0; i < gam.size(); ++i) gam.data()[i] = std::sin(0.37f * static_cast<float>(i));
  for (std::size_t i = 0; i < tail.size(); ++i) tail.data()[i] = 0.01f * std::cos(0.5f * static_cast<float>(i));
  for (std::size_t i = 0; i < g.size(); ++i) g.data()[i] = 1.0f + 0.25f * static_cast<float>(i);
  for (int j = 0; j < mpx; ++j) sp.KPOW[j] = 1.0f + static_cast<float>(j);
  const float dens[] = {0.5f, 0.03f, 0.07f}, wspc[] = {1.0f, 0.4f, 0.6f};
  rmc::absorber_spectrum(sp, 2, 2, 3, nrx, lpair, dens, wspc, g, tab);
  for (int j = 0; j < nk; ++j) {
    double total = 0.0;
    for (int t = 2; t <= 3; ++t) {
      double sum = 0.0;
      for (int m = 0; m < nrx; ++m) sum += gam(j, m, t - 1, 1) * g(m, lpair(1, t - 1));
      total += dens[t - 1] * (sum + tail(j, t - 1, 1));
    }
    double want = 4.0 * PI * sp.KPOW[j] * wspc[1] * total;
    EXPECT_NEAR(sitsim(j, 1), want, 1e-5 * std::fabs(want) + 1e-7) << j;
  }
  EXPECT_EQ(sitsim(nk, 1), -7.0f);
  EXPECT_EQ(sitsim(0, 0), -7.0f);
  EXPECT_EQ(sitsim(0, 2), -7.0f);
}

// The kernel of one pair at a bin centre; at k = 0 only the phase is left in the sine.
TEST(Exafs, KernelOfOnePairAtTheBinCentre) {
  const int mpx = 3, mr = 2;
  rmc::ExafsTables tab;
  tab.allocate(mpx, mr, 1);
  tab.AMP.fill(0.8f);
  tab.PHA.fill(-1.1f);
  tab.LAMFF.fill(0.12f);
  tab.GAM.fill(-7.0f);
  const Array<float>& gam = tab.GAM;
  const std::vector<float> rad = {2.5f, 2.55f};
  const float ks[] = {0.0f, 7.25f};
  rmc::Spectrum sp;
  sp.allocate(mpx);
  sp.NDAT = 2;
  sp.VEC[0] = ks[0];
  sp.VEC[1] = ks[1];
  rmc::bin_kernels(sp, 1, 1, 1, rad, 0.05f, tab);
  for (int j = 0; j < 2; ++j)
    for (int m = 0; m < mr; ++m)
      EXPECT_NEAR(gam(j, m, 0, 0), 0.8 * std::exp(-2.0 * rad[m] * 0.12) * std::sin(2.0 * ks[j] * rad[m] - 1.1) * 0.05,
                  1e-7);
  EXPECT_EQ(gam(2, 0, 0, 0), -7.0f);
}

TEST(Exafs, ChiSquares) {
  const float d[] = {1.0f, -2.0f, 0.5f}, t[] = {0.5f, -1.0f, 0.5f};
  rmc::Spectrum sp;
  sp.NDAT = 3;
  sp.DAT.assign(d, d + 3);
  sp.TSIM.assign(t, t + 3);
  sp.RESQ = 0.2f;
  EXPECT_FLOAT_EQ(rmc::spectrum_chisq(sp), 0.2f * 1.25f);
  sp.RESQ = 0.0f;
  EXPECT_EQ(rmc::spectrum_chisq(sp), 0.0f);
  const float err[] = {0.5f, 2.0f, 1.0f};
  EXPECT_FLOAT_EQ(rmc::weighted_chisq(3, d, t, err), 0.25f / 0.25f + 1.0f / 4.0f);
  EXPECT_FLOAT_EQ(rmc::r_value(3, d, t), 100.0f * 1.5f / 3.5f);
  const float zero[] = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(rmc::r_value(3, zero, t), 0.0f);  // no data to measure against
}

// Over many points (more than one block of the terms) the chi-squares are the sums in
// point order, to the bit.
TEST(Exafs, ChiSquaresAddThePointsInOrder) {
  const int n = 700;
  rmc::Spectrum sp;
  sp.allocate(n);
  sp.NDAT = n;
  sp.RESQ = 0.3f;
  std::vector<float> err(n);
  for (int j = 0; j < n; ++j) {
    sp.DAT[j] = std::sin(0.37f * static_cast<float>(j)) * (1.0f + static_cast<float>(j % 13));
    sp.TSIM[j] = std::cos(0.11f * static_cast<float>(j));
    err[j] = 0.01f + 0.001f * static_cast<float>(j % 29);
  }
  float sa = 0.0f, sd = 0.0f;
  for (int j = 0; j < n; ++j) {
    const float d = sp.DAT[j] - sp.TSIM[j];
    sa = sa + d * d;
    sd = sd + d * d / (err[j] * err[j]);
  }
  EXPECT_EQ(rmc::spectrum_chisq(sp), 0.3f * sa);
  EXPECT_EQ(rmc::weighted_chisq(n, sp.DAT.data(), sp.TSIM.data(), err.data()), sd);
}

// Four points of a spectrum with room for six.
rmc::Spectrum four_points() {
  rmc::Spectrum sp;
  sp.allocate(6);
  sp.NDAT = 4;
  for (int j = 0; j < sp.NDAT; ++j) {
    float k = 2.0f + static_cast<float>(j);
    sp.VEC[j] = k;
    sp.DAT[j] = std::sin(k) * 1e3f;
    sp.SIM[j] = 0.8f * sp.DAT[j];
    sp.GSIM[j] = 0.001f * k;
    sp.TSIM[j] = sp.SIM[j] + sp.GSIM[j];
    sp.ERY[j] = 0.05f;
  }
  return sp;
}

TEST(Exafs, SpectrumTable) {
  TempDir dir;
  write_file("rmc.spe.1", std::string(5000, 'x') + "\n");  // a longer old file leaves no tail
  rmc::Spectrum sp = four_points();
  std::ostringstream log;
  sp.RAG = -1.0f;
  rmc::write_spectrum_table(sp, "rmc.spe.1                      ", log);
  auto lines = testing_support::read_lines("rmc.spe.1");
  ASSERT_EQ(lines.size(), 4u);
  double num = 0.0, den = 0.0;
  for (int j = 0; j < sp.NDAT; ++j) {
    ASSERT_EQ(lines[j].size(), 98u);
    std::string want;
    for (float v : {sp.VEC[j], sp.DAT[j], sp.TSIM[j], sp.SIM[j], sp.GSIM[j], sp.DAT[j] - sp.TSIM[j], sp.ERY[j]})
      want += common::g13(v) + " ";
    EXPECT_EQ(lines[j], want);
    num += std::fabs(sp.DAT[j] - sp.TSIM[j]);
    den += std::fabs(sp.DAT[j]);
  }
  EXPECT_NEAR(sp.RAG, 100.0 * num / den, 1e-4);
  EXPECT_EQ(log.str(), "");

  // All data zero: R is 0, not a division by zero.
  std::fill(sp.DAT.begin(), sp.DAT.end(), 0.0f);
  rmc::write_spectrum_table(sp, "rmc.spe.1", log);
  EXPECT_EQ(sp.RAG, 0.0f);

  // A file that cannot be opened stops the run naming it (ENOENT).
  EXPECT_EQ(rmc_test::stop_of([&] { rmc::write_spectrum_table(sp, "nodir/rmc.spe.1", log); }),
            "outspe: open file error           2 (no such file) nodir/rmc.spe.1");
}

}  // namespace

// One table summed again and again as trial moves change a few bins (refused, accepted,
// back to a value two changes old, a new density, bins of 0) gives, to the bit, what a
// table that keeps nothing from before gives, and the plain sum over every bin in its
// order; in the wide lanes and the narrow ones; 70 points: blocks of 64 and 32 and a rest.
TEST(Exafs, SpectrumOfChangedBinsIsTheWholeSumToTheBit) {
  const bool was = rmc::wide_lanes();
  for (bool wide : {false, true}) {
    rmc::use_wide_lanes(wide);
    const int mpx = 70, mr = 12, mtyp = 1, nrx = 12;
    rmc::ExafsTables kept;
    kept.allocate(mpx, mr, mtyp);
    for (std::size_t i = 0; i < kept.GAM.size(); ++i) kept.GAM.data()[i] = std::sin(0.37f * static_cast<float>(i));
    for (std::size_t i = 0; i < kept.CHITRUNC.size(); ++i) kept.CHITRUNC.data()[i] = 0.01f * static_cast<float>(i);
    rmc::Spectrum sp;
    sp.allocate(mpx);
    sp.NDAT = mpx;
    for (int j = 0; j < mpx; ++j) sp.KPOW[j] = 1.0f + 0.1f * static_cast<float>(j);
    Array<int> lpair(mtyp, mtyp);
    lpair(0, 0) = 0;
    Array<float> g(mr, 1), before(mr, 1), older(mr, 1);
    for (int m = 0; m < mr; ++m) g(m, 0) = 0.3f * static_cast<float>(m);
    float dens = 0.08f;
    const float wspc = 1.0f;
    unsigned seed = 7;
    for (int step = 0; step < 60; ++step) {
      older = before;
      before = g;
      seed = seed * 1103515245u + 12345u;
      const int what = static_cast<int>(seed >> 16) % 4;
      if (what == 0) g = older;  // two changes back
      if (what == 1)
        for (int m = static_cast<int>(seed >> 8) % mr, n = 0; n < 3; ++n, m = (m + 5) % mr) g(m, 0) += 0.125f;
      if (what == 2) g(static_cast<int>(seed >> 4) % mr, 0) = 0.0f;
      if (step == 40) dens = 0.09f;
      rmc::absorber_spectrum(sp, 1, 1, 1, nrx, lpair, {&dens, 1}, {&wspc, 1}, g, kept);
      rmc::ExafsTables fresh;
      fresh.allocate(mpx, mr, mtyp);
      fresh.GAM = kept.GAM;
      fresh.CHITRUNC = kept.CHITRUNC;
      rmc::absorber_spectrum(sp, 1, 1, 1, nrx, lpair, {&dens, 1}, {&wspc, 1}, g, fresh);
      for (int j = 0; j < mpx; ++j) {
        ASSERT_EQ(std::memcmp(&kept.SITSIM(j, 0), &fresh.SITSIM(j, 0), sizeof(float)), 0)
            << "step " << step << " point " << j << ": " << kept.SITSIM(j, 0) << " " << fresh.SITSIM(j, 0);
        float sum = 0.0f;
        for (int m = 0; m < nrx; ++m) sum = sum + kept.GAM(j, m, 0, 0) * g(m, 0) * dens * wspc;
        const float plain = 4.0f * (kept.CHITRUNC(j, 0, 0) * dens * wspc + (sum + 0.0f)) * common::kPi * sp.KPOW[j];
        ASSERT_EQ(std::memcmp(&kept.SITSIM(j, 0), &plain, sizeof(float)), 0)
            << "step " << step << " point " << j << ": " << kept.SITSIM(j, 0) << " " << plain << (wide ? " wide" : "");
      }
    }
  }
  rmc::use_wide_lanes(was);
}

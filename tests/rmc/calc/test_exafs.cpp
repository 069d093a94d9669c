#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/format.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/feff_paths.h"
#include "rmc_calc_fixtures.h"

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
    run.lspec = {1};
    run.labsty = {1};
    run.s02[0] = c.s02;
    run.sig2[0] = c.sig2;
    for (int m = 0; m < mr; ++m) run.rad[m] = c.r + static_cast<float>(m - shell) * dr;
    std::vector<const rmc_test::FeffRow*> at;
    for (const auto& row : rows)
      if (row.k >= 3.0 && row.k <= 19.0) at.push_back(&row);
    run.ndat[0] = static_cast<int>(at.size());
    for (std::size_t j = 0; j < at.size(); ++j) run.vec(j, 0) = static_cast<float>(at[j]->k);
    std::ostringstream log;
    rmc::ff2chi(log, 1, 1, mr, run.lspec.data(), run.labsty.data(), mpx, run.ndat.data(), run.s02.data(),
                run.sig2.data(), run.vec, run.rad.data(), run.amp, run.pha, run.lamff);
    const int nk = run.ndat[0];
    ASSERT_EQ(nk, static_cast<int>(at.size()));

    Array<float> gam(mpx, mr, 1, 1), tail(mpx, 1, 1), g(mr, 1), kpow(mpx, 1), sitsim(mpx, 1);
    Array<int> lpair(1, 1, 1, 1, 1);
    const float dens = 1e-6f, wspc = 1.0f;  // a thin medium: the tail's g = 1 adds nothing
    g(shell, 0) = c.n / (4.0f * static_cast<float>(PI) * dens * c.r * c.r * dr);
    for (int j = 0; j < nk; ++j) kpow(j, 0) = rmc::model_kweight(run.vec(j, 0), static_cast<float>(c.kpow));
    rmc::gamx(nk, mr, 1, 1, 1, 1, run.rad.data(), run.vec, run.amp, run.pha, run.lamff, gam, dr);
    rmc::gamt(nk, mr, 1, 1, 1, 1, run.vec, run.rad.data(), run.amp, run.pha, run.lamff, tail, dr);
    rmc::xafscw(nk, mr, 1, 1, lpair, &dens, &wspc, 1, 1, g, gam, tail, kpow, sitsim);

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
  } cases[] = {{4.0f, 0.0f, 0.25f}, {4.0f, 1.0f, 1.0f}, {4.0f, 2.0f, 4.0f}, {4.0f, 3.0f, 16.0f},
               {0.5f, 0.0f, 2.0f},  {2.0f, 2.5f, std::pow(2.0f, 1.5f)},
               {0.0f, 0.0f, 1.0f},  {0.0f, 3.0f, 1.0f}};  // k = 0 always weighs 1
  for (const auto& c : cases) EXPECT_FLOAT_EQ(rmc::model_kweight(c.k, c.kpow), c.want) << c.k << " " << c.kpow;
}

// The tail: g = 1 for 2 A beyond the last bin under a cos^2 taper, with the last
// bin's tables, summed independently in 8 bytes.
TEST(Exafs, TailBeyondTheLastBin) {
  const int mpx = 4, mr = 6;
  for (float dr : {0.05f, 0.03f, 0.02f, 2.5f}) {
    Array<float> vec(mpx, 1), amp(mpx, mr, 2, 2, 9.0f), pha(mpx, mr, 2, 2, 9.0f), lamff(mpx, mr, 2, 2, 9.0f),
        tail(mpx, 2, 2, 1, -7.0f);
    std::vector<float> rad(mr);
    for (int m = 0; m < mr; ++m) rad[m] = 2.0f + static_cast<float>(m) * dr;
    const float ks[] = {0.0f, 4.0f, 11.5f};
    for (int j = 0; j < 3; ++j) {
      vec(j, 0) = ks[j];
      amp(j, mr - 1, 1, 1) = 0.7f + 0.1f * static_cast<float>(j);
      pha(j, mr - 1, 1, 1) = 0.3f - static_cast<float>(j);
      lamff(j, mr - 1, 1, 1) = 0.1f;
    }
    rmc::gamt(3, mr, 2, 2, 2, 1, vec, rad.data(), amp, pha, lamff, tail, dr);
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
  Array<float> gam(mpx, mr, mtyp, mtyp), tail(mpx, mtyp, mtyp), g(mr, npair), kpow(mpx, 2), sitsim(mpx, mtyp, 1, 1, -7.0f);
  Array<int> lpair(mtyp, mtyp);
  lpair(0, 0) = 1;
  lpair(1, 1) = 2;
  lpair(1, 2) = lpair(2, 1) = 3;
  lpair(2, 2) = 4;
  for (std::size_t i = 0; i < gam.size(); ++i) gam.data()[i] = std::sin(0.37f * static_cast<float>(i));
  for (std::size_t i = 0; i < tail.size(); ++i) tail.data()[i] = 0.01f * std::cos(0.5f * static_cast<float>(i));
  for (std::size_t i = 0; i < g.size(); ++i) g.data()[i] = 1.0f + 0.25f * static_cast<float>(i);
  for (int j = 0; j < mpx; ++j) kpow(j, 1) = 1.0f + static_cast<float>(j);
  const float dens[] = {0.5f, 0.03f, 0.07f}, wspc[] = {1.0f, 0.4f, 0.6f};
  rmc::xafscw(nk, nrx, 2, 3, lpair, dens, wspc, 2, 2, g, gam, tail, kpow, sitsim);
  for (int j = 0; j < nk; ++j) {
    double total = 0.0;
    for (int t = 2; t <= 3; ++t) {
      double sum = 0.0;
      for (int m = 0; m < nrx; ++m) sum += gam(j, m, t - 1, 1) * g(m, lpair(1, t - 1) - 1);
      total += dens[t - 1] * (sum + tail(j, t - 1, 1));
    }
    double want = 4.0 * PI * kpow(j, 1) * wspc[1] * total;
    EXPECT_NEAR(sitsim(j, 1), want, 1e-5 * std::fabs(want) + 1e-7) << j;
  }
  EXPECT_EQ(sitsim(nk, 1), -7.0f);
  EXPECT_EQ(sitsim(0, 0), -7.0f);
  EXPECT_EQ(sitsim(0, 2), -7.0f);
}

// The kernel of one pair at a bin centre; at k = 0 only the phase is left in the sine.
TEST(Exafs, KernelOfOnePairAtTheBinCentre) {
  const int mpx = 3, mr = 2;
  Array<float> vec(mpx, 2), amp(mpx, mr, 1, 1, 0.8f), pha(mpx, mr, 1, 1, -1.1f), lamff(mpx, mr, 1, 1, 0.12f),
      gam(mpx, mr, 1, 1, -7.0f);
  const float rad[] = {2.5f, 2.55f}, ks[] = {0.0f, 7.25f};
  vec(0, 1) = ks[0];
  vec(1, 1) = ks[1];
  rmc::gamx(2, mr, 1, 1, 1, 2, rad, vec, amp, pha, lamff, gam, 0.05f);
  for (int j = 0; j < 2; ++j)
    for (int m = 0; m < mr; ++m)
      EXPECT_NEAR(gam(j, m, 0, 0), 0.8 * std::exp(-2.0 * rad[m] * 0.12) * std::sin(2.0 * ks[j] * rad[m] - 1.1) * 0.05, 1e-7);
  EXPECT_EQ(gam(2, 0, 0, 0), -7.0f);
}

TEST(Exafs, ChiSquares) {
  Array<float> dat(3, 2), tsim(3, 2);
  const float d[] = {1.0f, -2.0f, 0.5f}, t[] = {0.5f, -1.0f, 0.5f};
  for (int j = 0; j < 3; ++j) {
    dat(j, 1) = d[j];
    tsim(j, 1) = t[j];
  }
  const float resq[] = {9.0f, 0.2f}, none[] = {9.0f, 0.0f};
  EXPECT_FLOAT_EQ(rmc::estima(3, 2, dat, tsim, resq), 0.2f * 1.25f);
  EXPECT_EQ(rmc::estima(3, 2, dat, tsim, none), 0.0f);
  const float err[] = {0.5f, 2.0f, 1.0f};
  EXPECT_FLOAT_EQ(rmc::estimd(3, d, t, err), 0.25f / 0.25f + 1.0f / 4.0f);
  EXPECT_FLOAT_EQ(rmc::resval(3, d, t), 100.0f * 1.5f / 3.5f);
  const float zero[] = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(rmc::resval(3, zero, t), 0.0f);  // no data to measure against
}

struct Spectrum {
  int mpx = 6, nk = 4;
  Array<float> vec{6, 2}, dat{6, 2}, tsim{6, 2}, sim{6, 2}, gsim{6, 2}, ery{6, 2};
  Spectrum() {
    for (int j = 0; j < nk; ++j) {
      float k = 2.0f + static_cast<float>(j);
      vec(j, 1) = k;
      dat(j, 1) = std::sin(k) * 1e3f;
      sim(j, 1) = 0.8f * dat(j, 1);
      gsim(j, 1) = 0.001f * k;
      tsim(j, 1) = sim(j, 1) + gsim(j, 1);
      ery(j, 1) = 0.05f;
    }
  }
};

TEST(Exafs, SpectrumTable) {
  TempDir dir;
  write_file("rmc.spe.1", std::string(5000, 'x') + "\n");  // a longer old file leaves no tail
  Spectrum sp;
  std::ostringstream log;
  float r = -1.0f;
  rmc::outspe(sp.nk, 2, sp.vec, sp.dat, sp.tsim, sp.sim, sp.gsim, sp.ery, r, "rmc.spe.1                      ", log);
  auto lines = testing_support::read_lines("rmc.spe.1");
  ASSERT_EQ(lines.size(), 4u);
  double num = 0.0, den = 0.0;
  for (int j = 0; j < sp.nk; ++j) {
    ASSERT_EQ(lines[j].size(), 98u);
    std::string want;
    for (float v : {sp.vec(j, 1), sp.dat(j, 1), sp.tsim(j, 1), sp.sim(j, 1), sp.gsim(j, 1),
                    sp.dat(j, 1) - sp.tsim(j, 1), sp.ery(j, 1)})
      want += common::g13(v) + " ";
    EXPECT_EQ(lines[j], want);
    num += std::fabs(sp.dat(j, 1) - sp.tsim(j, 1));
    den += std::fabs(sp.dat(j, 1));
  }
  EXPECT_NEAR(r, 100.0 * num / den, 1e-4);
  EXPECT_EQ(log.str(), "");

  // All data zero: R is 0, not a division by zero.
  sp.dat.fill(0.0f);
  rmc::outspe(sp.nk, 2, sp.vec, sp.dat, sp.tsim, sp.sim, sp.gsim, sp.ery, r, "rmc.spe.1", log);
  EXPECT_EQ(r, 0.0f);

  // A file that cannot be opened: the log says so, R keeps its value.
  r = 42.0f;
  rmc::outspe(sp.nk, 2, sp.vec, sp.dat, sp.tsim, sp.sim, sp.gsim, sp.ery, r, "nodir/rmc.spe.1", log);
  EXPECT_EQ(r, 42.0f);
  EXPECT_EQ(log.str().rfind(" outspe: open file error", 0), 0u);
  EXPECT_NE(log.str().find("           2\n"), std::string::npos);  // ENOENT
}

}  // namespace

// "st": the shell model, and the fit on filtered chi(k) against FEFF references.
#include <gtest/gtest.h>

#include <cmath>

#include "orvo/exafs/exafs.h"
#include "orvo/exafs/fitmodels.h"
#include "orvo/exafs/structfit.h"
#include "test_structfit_fixture.h"

using namespace orvo;
using namespace structfit_test;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

constexpr float C = 0.262467f;

}  // namespace

TEST(Exafun, ScalesAndShiftsTheReferenceWave) {
  const Table table(40, 14);
  const std::vector<float> ref = {9.0f, 2.5f, 0.005f, 0.0f};
  struct Case {
    const char* what;
    std::vector<float> p;
    float (*expected)(const Table&, int);
  };
  const Case cases[] = {
      {"the reference itself",
       {9.0f, 2.5f, 0.005f, 0.0f},
       [](const Table& t, int m) { return t.amp(m, 1) * std::sin(t.phase(m, 1)); }},
      {"N doubled",
       {18.0f, 2.5f, 0.005f, 0.0f},
       [](const Table& t, int m) { return 2.0f * t.amp(m, 1) * std::sin(t.phase(m, 1)); }},
      {"R doubled",
       {9.0f, 5.0f, 0.005f, 0.0f},
       [](const Table& t, int m) { return 0.25f * t.amp(m, 1) * std::sin(t.phase(m, 1) + 2.0f * t.k[m] * 2.5f); }},
      {"more disorder",
       {9.0f, 2.5f, 0.008f, 0.0f},
       [](const Table& t, int m) {
         return t.amp(m, 1) * std::exp(-2.0f * t.k[m] * t.k[m] * 0.003f) * std::sin(t.phase(m, 1));
       }},
      {"an edge shift with the fitted R",
       {9.0f, 2.6f, 0.005f, 4.0f},
       [](const Table& t, int m) {
         const float k = t.k[m];
         return (2.5f / 2.6f) * (2.5f / 2.6f) * t.amp(m, 1) *
                std::sin(t.phase(m, 1) + 2.0f * k * 0.1f - C * 4.0f * 2.6f / k);
       }},
  };
  for (const auto& c : cases) {
    const auto y = table.run(exafun, c.p, ref, "exafs semi empirical");
    for (int m = 0; m < 40; ++m) EXPECT_NEAR(y[m], c.expected(table, m), 2e-5f) << c.what << " at " << m;
  }
}

TEST(Exafun, SevenShellsUseTheirOwnColumnsAndAPointAtZeroAddsNothing) {
  Table t(20, 14);
  std::vector<float> p, con;
  for (int s = 1; s <= 7; ++s) {
    const std::vector<float> shell = {static_cast<float>(s), 2.0f + 0.5f * s, 0.004f, 0.0f};
    p.insert(p.end(), shell.begin(), shell.end());
    con.insert(con.end(), shell.begin(), shell.end());
  }
  t.k[0] = 0.0f;
  const auto y = t.run(exafun, p, con, "exafs semi empirical");
  EXPECT_EQ(y[0], 0.0f);
  for (int m = 1; m < 20; ++m) {
    float sum = 0.0f;
    for (int s = 1; s <= 7; ++s) sum += t.amp(m, s) * std::sin(t.phase(m, s));
    EXPECT_NEAR(y[m], sum, 1e-4f) << m;
  }
}

TEST(ShellFit, SyntheticFeffShellIsRecoveredWithinItsErrors) {
  TempDir dir;
  // Both sets made from the real first-shell path by "ma", "ff" and "bf": the data with
  // N = 6 and sigma^2 = 0.008 and some noise, the reference with N = 9, sigma^2 = 0.005.
  DataSet ds = filtered_feff("6", "0.008");
  add_noise(ds, 0.0005f);
  ds.set_stem("data");
  filtered_feff("9", "0.005", "ref.ksp");
  OrvoRun s("\n\nn\n3.5 13\n\n1\n" + read_set("ref.ksp") + "\n" + FIT + "\n\n\n" + RESIDUAL_FFT);
  EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
  const std::string screen = s.screen();
  EXPECT_TRUE(in_order(screen, {" semi empirical EXAFS fit\n", " power of k:     3.00000     [y] ?\n",
                                " number of shells: maximum: 7, recommended:            3\n"
                                " (for 4 free parameters/shell): \n",
                                " input reference data (.ksp) for shell            1\n",
                                " input reference parameter for shell            1 : \n \n"
                                " N(1)                 =     9.00000    \n",
                                "orvo/fit> ", " calculate fft of residuals [y] ?\n"}))
      << screen;
  auto v = fitted_values("data.exa.res");
  expect_recovered(v, {6.0f, 2.548f, 0.008f, 0.0f});
  EXPECT_LT(v[1].error, 0.3f);
  EXPECT_LT(v[3].error, 0.0005f);
  // The residual's transform, 907 r rows; the saved fit with its own type.
  EXPECT_EQ(ds.npts, 907);
  EXPECT_EQ(ds.data_type, "exr");
  EXPECT_EQ(read_lines("data.exa")[22].substr(0, 42), " k*A\x81          chi(fit)      chi(data)    ");
}

TEST(ShellFit, RealCopperFoilFirstShellAgainstItsFeffPath) {
  TempDir dir;
  // The reference: the FEFF first-shell path made a reference set. The data: chi(k) of the Cu foil at 10 K,
  // forward transformed over 2.5..16 1/A and its first shell (1.5..3.0 A) back transformed.
  feff_reference();
  DataSet ds = exafs_test::cu_chi();
  {
    OrvoRun t(ff_window("3 2.5 16 4") + bf_window("1.5 3.0 0"));
    EXPECT_EQ(fft(t.ctx, t.forward, ds, 'n'), orvo::Outcome::taken);
    EXPECT_EQ(bft(t.ctx, t.back, ds), orvo::Outcome::taken);
  }
  ds.set_type("ksp");
  const auto history = ds.hist;
  OrvoRun s("\n\nn\n3 14\n\n1\n" + read_set("feff0001.ffc") + "\n" + FIT + "\n\n\n" + RESIDUAL_FFT);
  EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
  auto v = fitted_values("cu.exa.res");
  ASSERT_EQ(v.size(), 4u) << s.screen();
  // 12 neighbours times an amplitude reduction of about 0.9, at the crystal's distance;
  // at 10 K the disorder is the zero-point motion only, near 0.003 A^2.
  EXPECT_GT(v[1].value, 12.0f * 0.85f);
  EXPECT_LT(v[1].value, 12.0f * 1.0f);
  EXPECT_NEAR(v[2].value, 2.545f, 0.01f);
  EXPECT_GT(v[3].value, 0.0025f);
  EXPECT_LT(v[3].value, 0.0045f);
  EXPECT_NEAR(v[4].value, 0.0f, 5.0f);
  for (int i = 1; i <= 4; ++i) EXPECT_GT(v[i].error, 0.0f) << i;
  // The results block after the engine's report, and no history line touched.
  const auto block = lines_from("cu.exa.res", " power of k used in fit:     3.00000    ");
  EXPECT_EQ(block, one_shell_block("feff0001", "N(1)                 =   9.00000    ",
                                   "R(1) /A \x81            =   2.54800    ", "s2(1) /A2            =  0.500000E-02"));
  EXPECT_EQ(ds.hist, history);
}

// "ge": the shell model with cumulants and the optional mean free path, and its fit.
#include <gtest/gtest.h>

#include <cmath>

#include "orvo/exafs/exafs.h"
#include "orvo/exafs/fitmodels.h"
#include "test_structfit_fixture.h"

using namespace orvo;
using namespace structfit_test;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::TempDir;

namespace {

const std::string GEN = "general exafs empiri", MEA = "mean free path gener";

}  // namespace

TEST(Genfun, CumulantsAndTheMeanFreePath) {
  const Table t(40, 10);
  const std::vector<float> shell = {9.0f, 2.6f, 0.007f, 3.0f}, ref = {9.0f, 2.5f, 0.005f, 0.0f, 0.0f, 0.0f};
  auto with = [&](float c3, float c4) {
    std::vector<float> p = shell;
    p.push_back(c3);
    p.push_back(c4);
    return p;
  };
  // Without cumulants the shell model of "st".
  const auto st = t.run(exafun, shell, {9.0f, 2.5f, 0.005f, 0.0f}, "exafs semi empirical");
  const auto plain = t.run(genfun, with(0.0f, 0.0f), ref, GEN);
  for (int m = 0; m < 40; ++m) EXPECT_NEAR(plain[m], st[m], 2e-5f) << m;
  // c3 moves only the phase, c4 only the amplitude.
  const auto c3 = t.run(genfun, with(2.0e-4f, 0.0f), ref, GEN);
  const auto c4 = t.run(genfun, with(0.0f, 1.0e-5f), ref, GEN);
  for (int m = 0; m < 40; ++m) {
    const float k = t.k[m];
    const float a = (2.5f / 2.6f) * (2.5f / 2.6f) * t.amp(m, 1) * std::exp(-2.0f * k * k * 0.002f);
    const float phase = t.phase(m, 1) + 2.0f * k * 0.1f - 0.262467f * 3.0f * 2.6f / k;
    EXPECT_NEAR(c3[m], a * std::sin(phase - 4.0f / 3.0f * 2.0e-4f * k * k * k), 1e-4f) << m;
    EXPECT_NEAR(c4[m], a * std::exp(2.0f / 3.0f * 1.0e-5f * k * k * k * k) * std::sin(phase), 1e-4f) << m;
  }
  // The mean free path damps each shell by exp(-2 R / lambda(k)); lambda(5) is about
  // 21.8 A with the start values.
  std::vector<float> p = {0.53f, 3.913f, 1.5f};
  std::vector<float> con = {0.0f, 0.0f, 0.0f};
  for (float v : with(0.0f, 0.0f)) p.push_back(v);
  for (float v : ref) con.push_back(v);
  const auto mfp = t.run(genfun, p, con, MEA);
  const float lambda5 = (std::pow(3.913f, 4.0f) / 625.0f + std::pow(5.0f, 1.5f)) / 0.53f;
  EXPECT_NEAR(lambda5, 21.8f, 0.05f);
  EXPECT_NEAR(mfp[16] / plain[16], std::exp(-2.0f * 2.6f / lambda5), 1e-4f) << t.k[16];
}

TEST(GeneralFit, CumulantsOfAModelShellRecovered) {
  TempDir dir;
  // A reference from the real first-shell path ("ma", defaults) and data made from it by
  // the model with known N, R, s2, E, c3 and c4.
  DataSet ref = feff_reference();
  const std::vector<float> truth = {6.0f, 2.60f, 0.007f, 2.0f, 3.0e-4f, 2.0e-5f};
  DataSet ds = model_data(ref, genfun, truth, {9.0f, 2.548f, 0.005f, 0.0f, 0.0f, 0.0f}, GEN);
  add_noise(ds, 1.0e-4f);
  // "Y" is not "y": no mean free path.
  OrvoRun s("Y\n" + std::string("\n\nn\n3 15\n\n") + "1\n" + read_set("feff0001.ffc") + "\n" + FIT + "\n\n\n" +
            RESIDUAL_FFT);
  EXPECT_EQ(genfit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
  EXPECT_TRUE(
      in_order(s.screen(), {" general semi empirical EXAFS fit\n \n include mean free path (Seah and Dench) ? [n]\n",
                            " number of shells: maximum: 5, recommended:            3\n"
                            " (for 6 free parameters/shell): \n",
                            " R(1) /\x81              =     2.54800    \n", " open: data.gen\n"}))
      << s.screen();
  auto v = fitted_values("data.gen.res");
  expect_recovered(v, truth);
  EXPECT_LT(v[5].error, 1.0e-4f);
  EXPECT_EQ(ds.data_type, "ger");
  const auto block = lines_from("data.gen.res", " power of k used in fit:     3.00000    ");
  ASSERT_EQ(block.size(), 10u);
  EXPECT_EQ(block[6], "N(1)                 =   9.00000    ");
  EXPECT_EQ(block[7], "R(1) /\x81              =   2.54800    ");
}

TEST(GeneralFit, MeanFreePathVariant) {
  TempDir dir;
  DataSet ref = feff_reference();
  DataSet ds =
      model_data(ref, genfun, {6.0f, 2.6f, 0.007f, 0.0f, 0.0f, 0.0f}, {9.0f, 2.548f, 0.005f, 0.0f, 0.0f, 0.0f}, GEN);
  // Five shells refused, then one; the start values saved by the engine, no fit: no
  // result (the loop gives the set back), nothing appended to the results.
  OrvoRun s("y\n" + std::string("\n\nn\n3 15\n\n") + "5\n1\n" + read_set("feff0001.ffc") + "\n" + "sa\nend\n" +
            "\nn\nn\n");
  EXPECT_EQ(genfit(s.ctx, s.fit, s.forward, ds), Outcome::no_result);
  EXPECT_NE(s.screen().find(" GENFIT: no fit made: data unchanged\n"), std::string::npos);
  EXPECT_TRUE(in_order(s.screen(), {" number of shells: maximum: 4, recommended:            2\n"
                                    " (for 6 free parameters/shell +3 ): \n number of shells too high!\n",
                                    " N(1)                 =     9.00000    \n", "orvo/fit> "}))
      << s.screen();
  auto v = fitted_values("data.mea.res");
  ASSERT_EQ(v.size(), 9u);
  const float start[] = {0.53f, 3.913f, 1.5f, 9.0f, 2.548f, 0.005f, 0.0f, 1.0e-6f, 1.0e-6f};
  for (int i = 1; i <= 9; ++i) EXPECT_FLOAT_EQ(v[i].value, start[i - 1]) << i;
  EXPECT_TRUE(in_order(testing_support::read_file("data.mea.res"),
                       {"\neta(mfp)             ( 1)", "\nxi(mfp)              ( 2)", "\npower(mfp)           ( 3)",
                        "\nN(1)                 ( 4)", "\nc4(1) /A4            ( 9)"}));
  EXPECT_EQ(testing_support::read_file("data.mea.res").find("\nN(1)                 =   9.00000    \n"),
            std::string::npos);
  // Leaving at the opening question.
  OrvoRun t("quit\n");
  EXPECT_EQ(genfit(t.ctx, t.fit, t.forward, ds), orvo::Outcome::left);
  EXPECT_NE(t.screen().find(" include mean free path (Seah and Dench) ? [n]\n GENFIT: exit\n"), std::string::npos);
}

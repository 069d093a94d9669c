// Links nothing but the routines PLOVEN and the tools take from orvo: should one of them
// come to need a dialogue, this program no longer links.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orvo/exafs/numerics.h"
#include "orvo/fit/kernels.h"
#include "orvo/shell/numeric.h"

namespace {

TEST(KernelLink, TableSearchAndFill) {
  const float up[] = {1.0f, 2.0f, 3.0f, 4.0f};
  EXPECT_EQ(orvo::locate(up, 4, 1.0f), 0);
  EXPECT_EQ(orvo::locate(up, 4, 2.5f), 2);
  EXPECT_EQ(orvo::locate(up, 4, 4.0f), 3);
  EXPECT_EQ(orvo::locate(up, 4, 9.0f), 4);
  const double table[] = {1.0, 2.0, 3.0};
  EXPECT_EQ(orvo::locat(0.5, 3, table), 0);
  EXPECT_EQ(orvo::locat(2.0, 3, table), 2);
  EXPECT_EQ(orvo::locat(3.0, 3, table), 3);
  std::vector<float> a(5, 7.0f);
  orvo::initd(a.data(), 3, 0.5f);
  EXPECT_EQ(a, (std::vector<float>{0.5f, 0.5f, 0.5f, 7.0f, 7.0f}));
}

TEST(KernelLink, Interpolation) {
  const float xa[] = {0.0f, 1.0f, 2.0f};
  const float ya[] = {10.0f, 20.0f, 40.0f};
  EXPECT_FLOAT_EQ(orvo::lintpo(1.0f, 2.0f, 20.0f, 40.0f, 1.25f), 25.0f);
  EXPECT_EQ(orvo::approx(xa, ya, 3, 2.0f), 40.0f);
  EXPECT_FLOAT_EQ(orvo::approx(xa, ya, 3, 0.5f), 15.0f);
  EXPECT_EQ(orvo::approx(xa, ya, 3, 3.0f), 0.0f);
}

TEST(KernelLink, GammaFourierAndWindow) {
  EXPECT_NEAR(orvo::gammln(5.0f), std::log(24.0f), 1e-5f);
  // A unit impulse has a flat spectrum.
  std::vector<float> data(16, 0.0f);
  data[0] = 1.0f;
  orvo::four1(data.data(), 8, 1);
  for (int m = 0; m < 8; ++m) {
    EXPECT_FLOAT_EQ(data[2 * m], 1.0f);
    EXPECT_FLOAT_EQ(data[2 * m + 1], 0.0f);
  }
  EXPECT_NEAR(orvo::bessi0(1.0f), 1.2660658777f, 1e-6f);  // tabulated I0(1)
  EXPECT_EQ(orvo::kaibes(2.0f, 12.0f, 0.0f, 5.0f), 1.0f);
  EXPECT_EQ(orvo::kaibes(2.0f, 12.0f, 3.0f, 2.0f), 0.0f);
  EXPECT_NEAR(orvo::kaibes(2.0f, 12.0f, 3.0f, 7.0f), 1.0f, 1e-6f);
}

}  // namespace

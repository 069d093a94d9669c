/*
 * Checks the table routines on small hand-worked arrays: search, interpolation, merging, slopes
 * and filling. The expected values pin down the edge behaviour, such as ties, ends, and empty or
 * one-point tables.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kernels/numeric.h"

using namespace kernels;

TEST(Locate, BothDirectionsAndTheEnds) {
  const float up[] = {1, 2, 3, 4};
  const float down[] = {4, 3, 2, 1};
  struct Case {
    const float* t;
    float x;
    int j;
  };
  // Ascending, the index counts the entries below x, so 2.0 gives 1; descending, it counts those
  // at or above x, so 4.0 gives 1.
  const Case cases[] = {
      {up, 0.5f, 0},   {up, 1.0f, 0},   {up, 1.5f, 1},   {up, 2.0f, 1},   {up, 4.0f, 3},   {up, 4.5f, 4},
      {down, 4.5f, 0}, {down, 4.0f, 1}, {down, 3.5f, 1}, {down, 1.0f, 4}, {down, 0.5f, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(locate(c.t, 4, c.x), c.j) << c.x;
  // A table whose ends are equal counts as descending; an empty one gives 0.
  const float flat[] = {2, 2, 2};
  EXPECT_EQ(locate(flat, 3, 1.0f), 3);
  EXPECT_EQ(locate(up, 0, 1.0f), 0);
}

TEST(Approx, TabulatedPointsInterpolationAndOutside) {
  const float xa[] = {1, 2, 4};
  const float ya[] = {10, 20, 40};
  struct Case {
    float x, y;
  };
  for (auto c : {Case{1, 10}, Case{4, 40}, Case{2, 20}, Case{3, 30}, Case{0.99f, 0}, Case{4.01f, 0}})
    EXPECT_FLOAT_EQ(approx(xa, ya, 3, c.x), c.y) << c.x;
  EXPECT_EQ(approx(xa, ya, 0, 1.0f), 0.0f);
  EXPECT_EQ(approx(xa, ya, 1, 1.0f), 10.0f);
  EXPECT_EQ(approx(xa, ya, 1, 1.5f), 0.0f);
  // Unlike approx, which gives 0 outside its table, lintpo carries the line on: 10 + (3 - 1) * 10
  // = 30.
  EXPECT_FLOAT_EQ(lintpo(1, 2, 10, 20, 3), 30.0f);
}

TEST(Merge, AddsTheSecondTableInsideItsRangeOnly) {
  const float xs[] = {1, 2, 3, 4, 5};
  float ys[] = {1, 1, 1, 1, 1};
  const float xt[] = {1.5f, 2.5f, 3.5f};
  const float yt[] = {10, 20, 30};
  merge(xs, ys, 5, xt, yt, 3);
  // At x = 2 the second table interpolates to 15, giving 1 + 15 = 16; 1, 4 and 5 lie outside 1.5
  // to 3.5.
  const float want[] = {1, 16, 26, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(ys[i], want[i]) << i;
}

TEST(Deriv, NeighbourSlopesEndsAndShortTables) {
  const float x[] = {0, 1, 3};
  const float y[] = {0, 1, 9};
  float d[3];
  deriv(x, y, 3, d);
  // The middle slope spans both neighbours, (9 - 0) / (3 - 0) = 3, and the ends take that value
  // too, not their own interval's 1 or 4.
  EXPECT_FLOAT_EQ(d[0], 3);
  EXPECT_FLOAT_EQ(d[1], 3);
  EXPECT_FLOAT_EQ(d[2], 3);
  // Neighbours with one abscissa: no slope to take.
  const float xe[] = {1, 2, 1, 3};
  const float ye[] = {0, 5, 6, 7};
  float de[4];
  deriv(xe, ye, 4, de);
  EXPECT_EQ(de[1], 0.0f);
  EXPECT_FLOAT_EQ(de[2], 2.0f);
  const float x2[] = {0, 2};
  const float y2[] = {1, 5};
  float d2[2] = {-1, -1};
  deriv(x2, y2, 2, d2);
  EXPECT_FLOAT_EQ(d2[0], 2.0f);
  EXPECT_FLOAT_EQ(d2[1], 2.0f);
  float d1[1] = {-1};
  deriv(x2, y2, 1, d1);
  EXPECT_EQ(d1[0], 0.0f);
  float a[3] = {7, 7, 7};
  // A count of 0 writes nothing.
  initd(a, 0, 1.0f);
  EXPECT_EQ(a[0], 7.0f);
  initd(a, 2, 1.0f);
  EXPECT_EQ(a[1], 1.0f);
  EXPECT_EQ(a[2], 7.0f);
}

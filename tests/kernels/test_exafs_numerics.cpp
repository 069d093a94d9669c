// The transform windows and the table search against tabulated and closed values.
#include <gtest/gtest.h>

#include "kernels/exafs_numerics.h"

using namespace kernels;

TEST(Windows, BesselAndWindowValues) {
  EXPECT_EQ(bessi0(0.0f), 1.0f);
  EXPECT_NEAR(bessi0(1.0f), 1.266066f, 1e-6f);
  EXPECT_NEAR(bessi0(4.0f), 11.30192f, 1e-5f);
  // I0 is even, and the exact comparison leaves no room for the two signs to round differently.
  EXPECT_EQ(bessi0(-2.5f), bessi0(2.5f));
  // 3.75 takes the asymptotic form, which meets the series there.
  EXPECT_NEAR(bessi0(3.75f), 9.118945f, 1e-4f);

  struct Case {
    float xmin, xmax, param, x, value;
  };
  // At 2.5 the value is I0(4 * sqrt(1 - 0.5^2)) / I0(4) = 7.159 / 11.302 = 0.6334. The ends give
  // 0, not 1 / I0(4), even with parameter 0, where the inside is flat at 1.
  const Case kaiser[] = {{0, 10, 4.0f, 5.0f, 1.0f},  {0, 10, 4.0f, 2.5f, 0.633432f}, {0, 10, 4.0f, 0.0f, 0.0f},
                         {0, 10, 4.0f, 10.0f, 0.0f}, {0, 10, 0.0f, 0.001f, 1.0f},    {0, 10, 0.0f, 10.0f, 0.0f}};
  for (const Case& c : kaiser) EXPECT_NEAR(kaibes(c.xmin, c.xmax, c.param, c.x), c.value, 1e-6f) << c.x;
  // The parameter is the share of the range taken by both ramps together: 0.1 of 2 to 12 makes
  // each 0.5 wide, so 2.25 is halfway up. At 1 they meet at 7.
  const Case hanning[] = {{2, 12, 0.1f, 2.25f, 0.5f}, {2, 12, 0.1f, 11.75f, 0.5f}, {2, 12, 0.1f, 2.5f, 1.0f},
                          {2, 12, 0.1f, 11.5f, 1.0f}, {2, 12, 0.1f, 2.0f, 0.0f},   {2, 12, 0.0f, 2.0f, 1.0f},
                          {2, 12, 0.0f, 12.0f, 1.0f}, {2, 12, 1.0f, 7.0f, 1.0f},   {2, 12, 1.0f, 4.5f, 0.5f},
                          {2, 12, -0.2f, 1.5f, 1.0f}};
  for (const Case& c : hanning)
    EXPECT_NEAR(hansq(c.xmin, c.xmax, c.param, c.x), c.value, 1e-6f) << c.param << " " << c.x;
}

TEST(Windows, LocatCountsEntriesAtOrBelow) {
  const double t[] = {1.0, 2.0, 3.0, 4.0};
  struct Case {
    double x;
    int j;
  };
  // The count is also the 1-based position of the last entry not above x.
  for (Case c : {Case{0.5, 0}, Case{1.0, 1}, Case{1.5, 1}, Case{3.0, 3}, Case{3.99, 3}, Case{4.0, 4}, Case{9.0, 4}})
    EXPECT_EQ(locat(c.x, 4, t), c.j) << c.x;
  // Length 0 gives 0 although t[0] equals x.
  EXPECT_EQ(locat(1.0, 0, t), 0);
}

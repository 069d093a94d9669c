// Reference draws computed independently, once, from the recurrence of the subtractive
// generator in exact integer arithmetic (values are the integers times 1e-9 in
// 4-byte precision).
#include <gtest/gtest.h>

#include "rmc/input/random.h"

namespace {

struct Warm {
  rmc::RandomStream rs;
  int seed = -1;
  Warm() {
    for (int i = 0; i < 100000; ++i) rmc::random_uniform(rs, seed);
  }
};

TEST(Ranf, FirstDrawsOfSeedMinusOne) {
  rmc::RandomStream rs;
  int seed = -1;
  const int mj[] = {298227348, 715119168, 33021107};
  for (int m : mj) EXPECT_EQ(rmc::random_uniform(rs, seed), static_cast<float>(m) * 1.0e-9f);
  EXPECT_EQ(seed, 1);
}

TEST(Ranf, DrawsAfterTheWarmUp) {
  Warm w;
  EXPECT_EQ(w.seed, 1);
  const int mj[] = {782966807, 376749868, 111714322, 808731498, 983485064, 109886481};
  for (int m : mj) {
    EXPECT_EQ(rmc::random_uniform(w.rs, w.seed), static_cast<float>(m) * 1.0e-9f);
    EXPECT_EQ(w.rs.mj, m);
  }
}

TEST(Ranf, NegativeSeedRestartsTheStreamAndAnyFirstSeedBuildsTheTable) {
  rmc::RandomStream a, b;
  int sa = -1, sb = -5;
  float a1 = rmc::random_uniform(a, sa);
  EXPECT_NE(a1, rmc::random_uniform(b, sb));
  EXPECT_EQ(sb, 1);
  rmc::random_uniform(a, sa);
  sa = -1;
  EXPECT_EQ(rmc::random_uniform(a, sa), a1);
  // Seed 0 on a fresh stream: the table is built from MSEED itself.
  rmc::RandomStream c, d, e;
  int s0 = 0, s5 = 5, sm5 = -5;
  float c1 = rmc::random_uniform(c, s0);
  EXPECT_EQ(s0, 1);
  EXPECT_NE(c1, a1);
  // A positive first seed builds the same table as its negative.
  EXPECT_EQ(rmc::random_uniform(d, s5), rmc::random_uniform(e, sm5));
}

TEST(Gasdev, PairsAfterTheWarmUpAndTheSpareSurvivesARestart) {
  Warm w;
  for (int i = 0; i < 6; ++i) rmc::random_uniform(w.rs, w.seed);
  // Draws 100007 and 100008: u = 0.53969258, 0.43618888, s = 0.0225894.
  EXPECT_NEAR(rmc::random_gaussian(w.rs, w.seed), -2.3378890f, 2e-6f);
  int before = w.rs.inext;
  w.seed = -1;
  EXPECT_NEAR(rmc::random_gaussian(w.rs, w.seed), 1.4542423f, 2e-6f);
  EXPECT_EQ(w.rs.inext, before);  // the spare draws nothing
  EXPECT_EQ(w.seed, -1);
}

}  // namespace

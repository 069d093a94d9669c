// Values of orvo.pref that read but that no fit can use fall back to their defaults.
#include <gtest/gtest.h>

#include "orvo/shell/orvo.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using testing_support::count_of;
using testing_support::OrvoSession;
using testing_support::TempDir;
using testing_support::write_file;

TEST(Preferences, NonFiniteValuesAndAZeroStepTakeTheDefaults) {
  TempDir dir;
  // Line 4, the finite-difference step, blank; lines 1 and 3 not finite.
  write_file("orvo.pref", " nan\n     30\n inf\n\n      3\n      1      1\n      2\ne x \n");
  OrvoSession s;
  orvo::read_preferences(s.ctx);
  const auto& fc = s.ctx.fitcon;
  EXPECT_EQ(fc.error_mode, 0.0f);
  EXPECT_EQ(fc.max_iterations, 30);
  EXPECT_FLOAT_EQ(fc.convergence_criterion, 0.001f);
  EXPECT_FLOAT_EQ(fc.finite_difference, 0.001f);
  EXPECT_EQ(fc.confidence_limit, 3);
  for (int n : {1, 3, 4})
    EXPECT_EQ(
        count_of(s.screen(), " WARNING: line " + std::to_string(n) + " of orvo.pref not usable, default value used\n"),
        1)
        << n << s.screen();
  EXPECT_EQ(count_of(s.screen(), "unreadable"), 0);
}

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
  EXPECT_EQ(count_of(s.screen(), " WARNING: orvo.pref, line 1: not a finite number: nan, default value used\n"), 1)
      << s.screen();
  EXPECT_EQ(count_of(s.screen(), " WARNING: orvo.pref, line 3: not a finite number: inf, default value used\n"), 1);
  EXPECT_EQ(count_of(s.screen(), " WARNING: line 4 of orvo.pref not usable, default value used\n"), 1);
  EXPECT_EQ(count_of(s.screen(), "unreadable"), 0);
}

// A decimal comma, in a real or a whole-number field, a value beyond the real's range and
// a field that holds no number at all are named with their line and token.
TEST(Preferences, NumbersThatBreakTheRuleAreNamed) {
  TempDir dir;
  write_file("orvo.pref", "  1,5E-03\n   1,5\n 1e999\n  x\n      3\n      1      1\n      2\ne x \n");
  OrvoSession s;
  orvo::read_preferences(s.ctx);
  const auto& fc = s.ctx.fitcon;
  EXPECT_EQ(fc.error_mode, 0.0f);
  EXPECT_EQ(fc.max_iterations, 20);
  EXPECT_FLOAT_EQ(fc.convergence_criterion, 0.001f);
  EXPECT_FLOAT_EQ(fc.finite_difference, 0.001f);
  EXPECT_EQ(fc.confidence_limit, 3);
  for (const char* line : {" WARNING: orvo.pref, line 1: decimal comma: 1,5E-03, default value used\n",
                           " WARNING: orvo.pref, line 2: decimal comma: 1,5, default value used\n",
                           " WARNING: orvo.pref, line 3: not a finite number: 1e999, default value used\n",
                           " WARNING: orvo.pref, line 4: not a number: x, default value used\n"})
    EXPECT_EQ(count_of(s.screen(), line), 1) << line << s.screen();
}

// A value is the token written in its field: one that runs on past it ("20abc") is named
// and its default taken; numbers alone after it are warned of, a comment is not.
TEST(Preferences, AValueRunningPastItsFieldIsNamedAndNumbersAfterItWarned) {
  TempDir dir;
  write_file("orvo.pref",
             "   0.00000    \n     20abc\n  0.100000E-02   5\n  0.100000E-02  (step)\n      3\n"
             "      1      1\n      2\ne x \n");
  OrvoSession s;
  orvo::read_preferences(s.ctx);
  EXPECT_EQ(s.ctx.fitcon.max_iterations, orvo::FitCon{}.max_iterations);
  EXPECT_EQ(count_of(s.screen(), " WARNING: orvo.pref, line 2: not a whole number: 20abc, default value used\n"), 1)
      << s.screen();
  EXPECT_EQ(count_of(s.screen(), " WARNING: more items than read in line: 3 of orvo.pref\n"), 1) << s.screen();
  EXPECT_EQ(count_of(s.screen(), "line 4"), 0) << s.screen();
  EXPECT_EQ(s.ctx.fitcon.confidence_limit, 3);
}

// A person writes orvo.pref: a word after a value begins a comment, on every line; the
// value is the line's first number, and a number after it past a blank is a number more,
// warned of and no part of it ("1 5" is never 15).
TEST(Preferences, CommentsAfterTheValuesAndNumbersMore) {
  TempDir dir;
  write_file("orvo.pref",
             " 1 (error mode)\n 30 (iterations)\n 1e-3 (criterion)\n 0.25 (step)\n 3 (confidence)\n"
             "      1      1\n      2\ne x \n");
  OrvoSession s;
  orvo::read_preferences(s.ctx);
  const auto& fc = s.ctx.fitcon;
  EXPECT_FLOAT_EQ(fc.error_mode, 1.0f);
  EXPECT_EQ(fc.max_iterations, 30);
  EXPECT_FLOAT_EQ(fc.convergence_criterion, 0.001f);
  EXPECT_FLOAT_EQ(fc.finite_difference, 0.25f);
  EXPECT_EQ(fc.confidence_limit, 3);
  EXPECT_EQ(count_of(s.screen(), "WARNING"), 0) << s.screen();

  write_file("orvo.pref", " 1.5 5\n 20 100 cycles\n 0.24 1131E-01\n 0.25\n      3      9 (a number more)\n");
  OrvoSession t;
  orvo::read_preferences(t.ctx);
  EXPECT_FLOAT_EQ(t.ctx.fitcon.error_mode, 1.5f);
  EXPECT_EQ(t.ctx.fitcon.max_iterations, 20);
  EXPECT_FLOAT_EQ(t.ctx.fitcon.convergence_criterion, 0.24f);
  EXPECT_FLOAT_EQ(t.ctx.fitcon.finite_difference, 0.25f);
  EXPECT_EQ(t.ctx.fitcon.confidence_limit, 3);
  for (int n : {1, 2, 3, 5})
    EXPECT_EQ(count_of(t.screen(), " WARNING: more items than read in line: " + std::to_string(n) + " of orvo.pref\n"),
              1)
        << n << t.screen();
  EXPECT_EQ(count_of(t.screen(), "WARNING"), 4) << t.screen();
}

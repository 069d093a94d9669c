/*
 * Feeds each reduction command a script of answers that stops short and expects common::InputEnded
 * to reach the caller. Every case gets its own directory, data set and session, so whatever a
 * command changed before it threw cannot affect the next one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/console.h"
#include "orvo/reduce/reduce.h"
#include "reduce_fixtures.h"
#include "support/orvo_session.h"

using namespace orvo;
using namespace reduce_test;
using testing_support::OrvoSession;
using testing_support::TempDir;

// Input that ends inside a dialogue, also inside a question that is asked again, ends the
// command through the console; nothing waits for more.
TEST(ReduceCommands, EndOfInputEndsEveryDialogue) {
  struct Case {
    const char* name;
    std::function<void(Context&, DataSet&)> command;
    std::string answers;
  };
  const std::string file = read_answers("a.xan");
  const Case cases[] = {
      {"de at the range", dgltch, "\n0 10\n"},
      {"de at an unreadable noise level", dgltch, "\n0 10\n\nn\nlow\n"},
      {"av at a further set", averag, file + "\n"},
      {"av at the shift", averag, file + "\n" + file + "\ny\nfive\n"},
      {"bi at more sets", binavg, file + "\n" + file + "\n\n"},
      {"su at the weight", differ, file + "\n" + file + "\n\n"},
      {"no at the join", norxan, file + file + "\nn\n"},
      {"mc at the coefficients", mcmstr, "20 5\n"},
      {"sm at the interval", ksmth, "n\nwide\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Columns rows;
    // A ramp of 0.1 per row with one outlier: the point at 5 holds 2.0 where the ramp would give
    // 0.5.
    for (int i = 0; i <= 10; ++i) rows.add(static_cast<float>(i), i == 5 ? 2.0f : 0.1f * i, 0.1f);
    // Several scripts name a.xan, so it is written before the command runs; the same rows are
    // passed in memory.
    write_data("a.xan", rows);
    DataSet ds = data_set(rows);
    OrvoSession s(c.answers);
    EXPECT_THROW(c.command(s.ctx, ds), common::InputEnded) << c.name;
  }
}

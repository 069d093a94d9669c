#include <gtest/gtest.h>

#include <vector>

#include "common/format.h"
#include "orvo/shell/plot.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

namespace {

// The plot file is rewritten in place: a shorter plot after a longer one leaves nothing
// of the old rows behind.
TEST(Kgraph, ShorterPlotLeavesNoOldRows) {
  testing_support::TempDir dir;
  testing_support::OrvoSession s;
  std::vector<float> x(10), y(10, 2.0f);
  for (int i = 0; i < 10; ++i) x[i] = static_cast<float>(i);
  const std::array<std::string, 5> lab{"x", "y", "u", "v", "e"};
  orvo::kgraph(s.ctx, 10, x.data(), y.data(), y.data(), y.data(), y.data(), lab);
  orvo::kgraph(s.ctx, 2, x.data(), y.data(), y.data(), y.data(), y.data(), lab);
  auto lines = testing_support::read_lines("gorvo");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], common::g13(1.0f) + "\t" + common::g13(2.0f) + "\t" + common::g13(2.0f) + "\t" +
                          common::g13(2.0f) + "\t" + common::g13(2.0f));
  EXPECT_EQ(testing_support::read_file("gorvo").back(), '\n');
  EXPECT_EQ(s.shell_log.size(), 2u);
}

}  // namespace

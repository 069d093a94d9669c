#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/console.h"

namespace {

// The answer a refusal names is what was typed, over the lines the read took.
TEST(Console, LastAnswerIsTheLinesTheReadTook) {
  std::istringstream in("  3\n\n x  \r\nnext\n");
  std::ostringstream out;
  common::Console con(in, out);
  float a = 0.0f, b = 0.0f;
  EXPECT_EQ(con.read_items(a, b), common::FreeStatus::error);
  EXPECT_EQ(con.last_answer(), "3 x");
  EXPECT_EQ(con.read(4), "next");
}

TEST(Console, RefusalNamesTheAnswerAndWhatWasWanted) {
  int n = 0;
  float x = 0.0f, y = 0.0f;
  std::string name;
  bool flag = false;
  const struct {
    std::vector<common::FreeItem> items;
    bool finite;
    const char* said;
  } cases[] = {
      {{&n}, false, "\"two\" is not a whole number"},
      {{&n}, true, "\"two\" is not a whole number"},
      {{&x}, false, "\"two\" is not a number"},
      {{&x}, true, "\"two\" is not a finite number"},
      {{&x, &y}, false, "\"two\" is not 2 numbers"},
      {{&x, &y, &n}, true, "\"two\" is not 3 finite numbers"},
      {{&n, &n}, false, "\"two\" is not 2 whole numbers"},
      {{&name}, false, "\"two\" is not a name"},
      {{&flag}, false, "\"two\" is not T or F"},
  };
  for (const auto& c : cases) EXPECT_EQ(common::refusal("two", c.items, c.finite), c.said);
}

}  // namespace

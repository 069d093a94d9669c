// Answers read at the terminal.
#include "common/console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A number typed with a decimal comma went on as the digits before it ("2,6" as 2, and 6
// for the next number asked): it is refused, saying why, and read again; the items keep
// their values until an answer is taken.
TEST(Console, DecimalCommasAreRefusedAndReadAgain) {
  std::istringstream in("2,6\n2.6\n3 2,5 14 4\n3 2.5\n14 4\n1,2\n1,5 2\n");
  std::ostringstream out;
  common::Console con(in, out);
  float r = -1.0f;
  ASSERT_EQ(con.read_items(r), common::FreeStatus::ok);
  EXPECT_EQ(r, 2.6f);
  float p = -1.0f, a = -1.0f, b = -1.0f, w = -1.0f;
  ASSERT_EQ(con.read_items(p, a, b, w), common::FreeStatus::ok);
  EXPECT_EQ(a, 2.5f);
  EXPECT_EQ(w, 4.0f);
  int i = 0, j = 0;
  ASSERT_EQ(con.read_items(i, j), common::FreeStatus::ok);  // two counts in a list
  EXPECT_EQ(j, 2);
  float x = -1.0f, y = -1.0f;
  EXPECT_THROW(con.read_items(x, y), common::InputEnded);
  EXPECT_EQ(x, -1.0f);
  EXPECT_EQ(out.str(),
            " 2,6 reads as two numbers, 2 and 6: type it again with a decimal point, 2.6\n"
            " 2,5 reads as two numbers, 2 and 5: type it again with a decimal point, 2.5\n"
            " 1,5 reads as two numbers, 1 and 5: type it again with a decimal point, 1.5\n");
}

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

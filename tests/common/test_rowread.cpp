// The one decision on the numbers of a file: a row read from one line and a number read
// from fixed columns, each with the typed fault that its reader words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/freefmt.h"
#include "common/text.h"

namespace {

using namespace common;

// The items of a row by their kinds: i whole, r real, t text, l logical.
struct Items {
  explicit Items(const std::string& kinds) {
    for (char k : kinds) {
      if (k == 'i') list.push_back(&whole[list.size()]);
      if (k == 'r') list.push_back(&real[list.size()]);
      if (k == 't') list.push_back(&text[list.size()]);
      if (k == 'l') list.push_back(&flag[list.size()]);
    }
  }
  int whole[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  float real[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::string text[8];
  bool flag[8] = {};
  std::vector<FreeItem> list;
};

TEST(RowRead, OneDecisionForEveryToken) {
  const std::size_t all = kAnyColumns, any = kAnyColumns;
  const struct {
    const char* line;
    const char* kinds;
    std::size_t needs, holds;
    const char* fault;
    bool more;
  } cases[] = {
      {"1 2.5 abc", "irt", all, 0, "", false},
      {"1 2", "irt", all, 0, "only 2 of 3 items", false},
      {"1 2", "irr", all, 0, "only 2 of 3 numbers", false},
      // An optional item is a number as written or refused, and so is a value the line
      // may hold that is not read.
      {"1 0 0 0", "irrrr", 4, 0, "", false},
      {"1 0 0 0 0.5abc", "irrrr", 4, 0, "not a number: 0.5abc", false},
      {"1 0 0 0 Cu", "irrrr", 4, 0, "not a number: Cu", false},
      {"4.8 radii", "r", 1, 2, "", false},
      {"4.8 4.8abc", "r", 1, 2, "not a number: 4.8abc", false},
      {"4.7 13,49", "r", 1, 2, "decimal comma: 13,49", false},
      {"4.8 4.8  -> radii", "r", 1, 2, "", false},
      // After the values a line may hold, a comment, whatever begins it; a number there warns.
      {"50  (RMC cycles)", "i", all, 0, "", false},
      {"50 100 cycles", "i", all, 0, "", true},
      {"50 2atoms", "i", all, 0, "", false},
      {"50 -5", "i", all, 0, "", true},
      {"50 nan", "i", all, 0, "", false},
      {"50, 1,5", "i", all, 0, "", true},
      {"50 100 1.5e3", "i", all, 0, "", true},
      {"50 'a quote left open", "i", all, 0, "", false},
      {"3,615  a (A)", "r", all, 0, "decimal comma: 3,615", false},
      {"1,5E+00 2", "ri", all, 0, "decimal comma: 1,5E+00", false},
      {"1,2,3", "iii", all, 0, "decimal comma: 1,2,3", false},
      {"1, 5", "ii", all, 0, "", false},
      // Control characters and no-break spaces are blanks; inside a quoted text they stay.
      {"1 x r\v1      3", "itti", all, 0, "", true},
      {"1\xc2\xa0"
       "5",
       "ii", all, 0, "", false},
      {"1\xa0"
       "5",
       "ii", all, 0, "", false},
      // A token is never read as a part of itself.
      {"8981/5", "r", all, 0, "not a number: 8981/5", false},
      {"1.5", "i", all, 0, "not a whole number: 1.5", false},
      {"1e-320", "i", all, 0, "not a whole number: 1e-320", false},
      {"\xe2\x88\x92"
       "1.5",
       "r", all, 0,
       "not a number: \xe2\x88\x92"
       "1.5",
       false},
      {"0x1A", "r", all, 0, "not a number: 0x1A", false},
      {"'2' 1", "ri", all, 0, "not a number: '2'", false},
      {"'cu.chi 1", "ti", all, 0, "a quote left open: 'cu.chi", false},
      {"x", "l", all, 0, "not T or F: x", false},
      {"nan 1", "ri", all, 0, "not a finite number: nan", false},
      {"3.5e38", "r", all, 0, "not a finite number: 3.5e38", false},
      // A slash or an empty place ends or skips an item: the row is short of it.
      {"1 2 / 3", "iii", 2, 0, "", false},
      {"1 2 / 3", "iii", all, 0, "only 2 of 3 numbers", false},
      {"1,,3", "iii", all, 0, "only 2 of 3 numbers", false},
      // A table's row may hold more columns: held to the rule while they begin like numbers.
      {"1 2 3 -4.5e-3 .5", "rr", all, any, "", false},
      {"1 2 nan", "rr", all, any, "not a finite number: nan", false},
      {"1 2 3.0abc", "rr", all, any, "not a number: 3.0abc", false},
      {"1 2 # 3,5 nan", "rr", all, any, "", false},
      {"1 2 information", "rr", all, any, "", false},
      {"1 2 (see 1,5)", "rr", all, any, "", false},
  };
  for (const auto& c : cases) {
    Items it(c.kinds);
    const RowRead r = read_row(c.line, it.list, c.needs, c.holds);
    EXPECT_EQ(r.fault.text(), c.fault) << c.line;
    EXPECT_EQ(r.more_numbers, c.more) << c.line;
  }
}

TEST(RowRead, ValuesAndTheirFaultsPlaces) {
  Items it("itti");
  const RowRead vt = read_row("1 x r\v1      3", it.list);
  ASSERT_TRUE(vt.ok());
  EXPECT_TRUE(vt.more_numbers);
  EXPECT_EQ(it.text[1], "x");
  EXPECT_EQ(it.text[2], "r");
  EXPECT_EQ(it.whole[3], 1);
  Items quoted("ti");
  ASSERT_TRUE(read_row("'a\tb, c' 2", quoted.list).ok());
  EXPECT_EQ(quoted.text[0], "a\tb, c");
  // A refused row changes nothing, the items before the fault included.
  Items kept("irr");
  const RowRead r = read_row("  7 2.5 2.5abc", kept.list);
  EXPECT_EQ(r.fault.kind, Fault::not_number);
  EXPECT_EQ(r.fault.column, 9u);
  EXPECT_TRUE(r.fault.unreadable());
  EXPECT_EQ(kept.whole[0], -1);
  EXPECT_EQ(kept.real[1], -1.0f);
  Items optional("irrrr");
  ASSERT_TRUE(read_row("1 0.5 0 0", optional.list, 4).ok());
  EXPECT_EQ(optional.real[4], -1.0f);
  EXPECT_EQ(read_row("1 0.5 0 0", optional.list, 4).present, 4u);
  // Where blanks alone separate, a comma or a slash is part of its token.
  for (const auto& [line, fault] : {std::pair{"1 1, 5 0 0", "not a whole number: 1,"},
                                    {"1 1,5 0 0 0", "decimal comma: 1,5"},
                                    {"1 1 0 0 0/2", "not a number: 0/2"},
                                    {"1 1 0 0 0 0 1 comment", ""}}) {
    Items row("iirrrrr");
    EXPECT_EQ(read_row(line, row.list, 5, 7, true).fault.text(), fault) << line;
  }
  Items reals("rrr");
  ASSERT_TRUE(read_row(" 0.2548D+01 +2.548 2548d-3", reals.list).ok());
  for (float v : {reals.real[0], reals.real[1], reals.real[2]}) EXPECT_EQ(v, 2.548f);
  double d = 0.0;
  EXPECT_TRUE(read_row("3.5e38", {&d}).ok());
  EXPECT_EQ(d, 3.5e38);
}

TEST(RowRead, FixedFieldsAndRows) {
  const struct {
    const char* field;
    bool whole;
    const char* fault;
    double value;
  } fields[] = {
      {"   1.5   ", false, "", 1.5},
      {"         ", false, "", 0.0},
      {" 0.2548D+01", false, "", 2.548},
      {"  1,5 ", false, "decimal comma: 1,5", -1},
      {"  NaN", false, "not a finite number: NaN", -1},
      {" 1.5abc", false, "not a number: 1.5abc", -1},
      {" scan restarted ", false, "not a number: scan restarted", -1},
      {"  1.5", true, "not a whole number: 1.5", -1},
      {" 12", true, "", 12},
  };
  for (const auto& f : fields) {
    if (f.whole) {
      int v = -1;
      EXPECT_EQ(read_field(f.field, v).text(), f.fault) << f.field;
      EXPECT_EQ(v, static_cast<int>(f.value)) << f.field;
    } else {
      float v = -1.0f;
      EXPECT_EQ(read_field(f.field, v).text(), f.fault) << f.field;
      EXPECT_EQ(v, static_cast<float>(f.value)) << f.field;
    }
  }
  static constexpr FieldAt layout[] = {{1, 6}, {8, 2}, {11, 13}, {25, 13}, {39, 13}};
  int index = -1, type = -1;
  float x = -1, y = -1, z = -1;
  const std::vector<FreeItem> row{&index, &type, &x, &y, &z};
  // The index may be blank; the type and the coordinates may not.
  EXPECT_TRUE(read_fixed_row("        1    1.00000       2.00000       3.00000", layout, row, 5, 1).ok());
  EXPECT_EQ(index, 0);
  EXPECT_EQ(z, 3.0f);
  EXPECT_EQ(read_fixed_row("     5  1    1.00000       2.00000", layout, row, 5, 1).fault.text(),
            "only 4 of 5 numbers");
  EXPECT_EQ(read_fixed_row("     5  1,5  1.00000       2.00000       3.00000", layout, row, 5, 1).fault.text(),
            "decimal comma: 1,5");
  EXPECT_EQ(read_fixed_row("     5  1    1.00000       nan           3.0abc", layout, row, 5, 1).fault.text(),
            "not a number: 3.0abc");
  EXPECT_EQ(read_fixed_row("     5  1    1.00000       nan           3.0", layout, row, 5, 1).fault.text(),
            "not a finite number: nan");
  EXPECT_EQ(index, 0);
  // A token that runs on past its field is quoted whole, as the line holds it.
  EXPECT_EQ(read_fixed_row("     5 29abc 1.00000       2.00000       3.00000", layout, row, 5, 1).fault.text(),
            "not a whole number: 29abc");
  const std::string leg = "   .0000  0  29abc Cu";
  const TokenFault f = read_column(leg, 14, 3, index);
  EXPECT_EQ(f.text(), "not a whole number: 29abc");
  EXPECT_EQ(f.column, 14u);
}

// Where a person edits the rows, a number that reads only with its blanks dropped is two
// numbers or a slip: refused with its blank, never joined; words keep their own fault.
TEST(RowRead, BlanksInsideAFixedNumberAreRefusedWhereAskedFor) {
  static constexpr FieldAt layout[] = {{2, 13}, {16, 13}};
  float a = -1.0f, b = -1.0f;
  const std::vector<FreeItem> row{&a, &b};
  const std::string joined = " 0.24 1131E-01  2.00000";
  EXPECT_TRUE(read_fixed_row(joined, layout, row, 2).ok());
  EXPECT_FLOAT_EQ(a, 0.0241131f);
  a = -1.0f;
  const struct {
    std::string line, fault;
  } cases[] = {
      {joined, "a blank inside a number: 0.24 1131E-01"},
      {"  1.00000      2 5", "a blank inside a number: 2 5"},
      {" scan restarted  2.0", "not a number: scan restarted"},
      {"  1.00000      2.00000", ""},
  };
  for (const auto& c : cases) {
    const RowRead r = read_fixed_row(c.line, layout, row, 2, 0, FieldBlanks::refused);
    EXPECT_EQ(r.fault.text(), c.fault) << c.line;
    if (!c.fault.empty()) {
      EXPECT_EQ(a, -1.0f) << c.line;
    }
  }
  EXPECT_EQ(b, 2.0f);
}

TEST(RowRead, LineEndsOfEveryKind) {
  const std::vector<std::string_view> lines = text_lines("a\rb\r\nc\n\nd");
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c", "", "d"}));
  EXPECT_TRUE(text_lines("").empty());
  EXPECT_EQ(text_lines("a\r").size(), 1u);
  std::string text = "1\r2\r\n3\n";
  to_line_feeds(text);
  EXPECT_EQ(text, "1\n2\n3\n");
  FreeRecords in("1 2 3\r4 5 6\r");
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(in.read_items(a, b, c), RecordStatus::ok);
  EXPECT_EQ(in.read_items(a, b, c), RecordStatus::ok);
  EXPECT_EQ(in.line(), 2);
  EXPECT_EQ(c, 6);
  EXPECT_EQ(in.read_items(a, b, c), RecordStatus::end);
  EXPECT_EQ(more_items_warning("reb.par", 3), "WARNING: more items than read in line: 3 of reb.par");
}

}  // namespace

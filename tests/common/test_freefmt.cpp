#include "common/freefmt.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "reference_table.h"

namespace {

using namespace common;

TEST(FreeRead, ReproducesFortranTable) {
  auto rows = reference_rows("reads-free.txt");
  ASSERT_FALSE(rows.empty());
  for (auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    SCOPED_TRACE(row[0] + " from '" + row[1] + "'");
    std::istringstream in(row[1] + "\n7 8.5\n");
    int i = -99;
    std::string text = "-";
    float x = -99.0f;
    FreeStatus status = row[0] == "int,real" ? free_read_items(in, i, x) : free_read_items(in, text, x);
    if (row[2].starts_with("error")) {
      EXPECT_EQ(status, FreeStatus::error);
      continue;
    }
    ASSERT_EQ(status, FreeStatus::ok);
    std::size_t blank = row[2].rfind(' ');
    std::string first = row[2].substr(0, blank), second = row[2].substr(blank + 1);
    if (row[0] == "int,real") EXPECT_EQ(i, std::atoi(first.c_str()));
    else EXPECT_EQ(text, first);
    if (second == "NaN") EXPECT_TRUE(std::isnan(x));
    else if (second == "Inf") EXPECT_EQ(x, INFINITY);
    else EXPECT_EQ(x, std::strtof(second.c_str(), nullptr));
  }
}

// Four items of every kind against one input each; "after" is what the read leaves of
// the input: the rest of the last line used is dropped, and so is a line in error.
TEST(FreeRead, ItemsSeparatorsAndStatus) {
  const struct {
    const char* input;
    FreeStatus status;
    int i;
    float x;
    const char* text;
    bool flag;
    const char* after;
  } cases[] = {
      {"1 2.5 abc F extra\nnext", FreeStatus::ok, 1, 2.5f, "abc", false, "next"},
      {"1,,abc,.false.\nnext", FreeStatus::ok, 1, -1.0f, "abc", false, "next"},
      {",2.5 abc f\nnext", FreeStatus::ok, -1, 2.5f, "abc", false, "next"},
      {" , , , ,\nnext", FreeStatus::ok, -1, -1.0f, "-", true, "next"},
      {"\n   \n1\n2.5\n'it''s a' .F.\nnext", FreeStatus::ok, 1, 2.5f, "it's a", false, "next"},
      {"1 2.5 \"a, b/c\" Tuesday\nnext", FreeStatus::ok, 1, 2.5f, "a, b/c", true, "next"},
      {"1 2.5 'two\nlines' F\nnext", FreeStatus::ok, 1, 2.5f, "twolines", false, "next"},
      {"1\t2.5D-1\tabc\tf\r\nnext", FreeStatus::ok, 1, 0.25f, "abc", false, "next"},
      {"1 2.5 a/b F\nnext", FreeStatus::ok, 1, 2.5f, "a", true, "next"},
      {"1 / 2.5\nnext", FreeStatus::ok, 1, -1.0f, "-", true, "next"},
      {"1 2.5\n", FreeStatus::end_of_file, 1, 2.5f, "-", true, ""},
      {"1 2.5 'open\n", FreeStatus::error, 1, 2.5f, "-", true, ""},
      {"1 2.5 'open\n2 3.5 abc F\n", FreeStatus::error, 1, 2.5f, "-", true, ""},
      {"1 x abc F\nnext", FreeStatus::error, 1, -1.0f, "-", true, "next"},
      {"1 2.5 abc maybe\nnext", FreeStatus::error, 1, 2.5f, "abc", true, "next"},
      {"1e2 2.5 abc F\nnext", FreeStatus::error, -1, -1.0f, "-", true, "next"},
      {"'1' 2.5 abc F\nnext", FreeStatus::error, -1, -1.0f, "-", true, "next"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    int i = -1;
    float x = -1.0f;
    std::string text = "-";
    bool flag = true;
    EXPECT_EQ(free_read_items(in, i, x, text, flag), c.status);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(flag, c.flag);
    std::string after;
    std::getline(in, after);
    EXPECT_EQ(after, c.after);
  }
}

TEST(FreeRead, OneRecord) {
  int i = -1;
  float x = -1.0f;
  EXPECT_EQ(free_read_text("3", i, x), FreeStatus::end_of_file);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(x, -1.0f);
  EXPECT_EQ(free_read_text("4 4.5 extra", i, x), FreeStatus::ok);
  EXPECT_EQ(i, 4);
  EXPECT_EQ(x, 4.5f);
  EXPECT_EQ(free_read_text("", i, x), FreeStatus::end_of_file);

  long long big = 0;
  double y = 0;
  EXPECT_EQ(free_read_text("12345678901, 0.1", big, y), FreeStatus::ok);
  EXPECT_EQ(big, 12345678901LL);
  EXPECT_EQ(y, 0.1);
  EXPECT_EQ(free_read_text("99999999999", i), FreeStatus::error);
}

// The records of a file: each begins on a line of its own; one over several lines reads
// when the numbers left on its last line are no more than a whole record holds beyond
// the items read. Each status is given with the line the record begins on.
TEST(FreeRecords, RecordsOverLinesAndShortRecords) {
  struct Case {
    const char* text;
    std::size_t holds;
    std::vector<std::pair<RecordStatus, int>> reads;
  } cases[] = {
      {"1 2 3\n\n4 5 6 comment\n", 0, {{RecordStatus::ok, 1}, {RecordStatus::ok, 3}, {RecordStatus::end, 3}}},
      {"1 2\n\n 3\n4 5 6\n", 0, {{RecordStatus::ok, 1}, {RecordStatus::ok, 4}, {RecordStatus::end, 4}}},
      {"1 2\n 3 words after\n", 0, {{RecordStatus::ok, 1}, {RecordStatus::end, 1}}},
      {"1 2\n4 5 6\n", 0, {{RecordStatus::short_record, 1}}},       // a number lost: 4 taken, 5 6 dropped
      {"1 2 3\n4 5\n", 0, {{RecordStatus::ok, 1}, {RecordStatus::short_record, 2}}},  // cut by the end
      {"1 2\n3 4\n", 4, {{RecordStatus::ok, 1}, {RecordStatus::end, 1}}},  // one more the record holds
      {"1 2\n3 4 5\n", 4, {{RecordStatus::short_record, 1}}},
      {"1 x 3\n", 0, {{RecordStatus::error, 1}}},
      {"1 2 3 4 5\r\n", 0, {{RecordStatus::ok, 1}, {RecordStatus::end, 1}}},
  };
  for (const auto& c : cases) {
    FreeRecords in(c.text);
    for (const auto& [status, line] : c.reads) {
      int a = 0, b = 0, d = 0;
      EXPECT_EQ(in.read({&a, &b, &d}, c.holds), status) << c.text;
      EXPECT_EQ(in.line(), line) << c.text;
    }
  }
  FreeRecords later("\n5 6 7\n", 27);
  int a = 0, b = 0, d = 0;
  EXPECT_EQ(later.read_items(a, b, d), RecordStatus::ok);
  EXPECT_EQ(later.line(), 28);
  EXPECT_EQ(d, 7);
}

// "2,6" read as a list gives 2 and 6: a real item of digits alone joined by a comma to
// digits alone is a decimal comma; a list of commas, a number with a point, an integer
// item or a comma inside the comment of a line is none.
TEST(FreeRead, DecimalCommas) {
  struct Case {
    const char* text;
    int reals;  // the items, read as reals (none: one text item)
    bool last_only;
    const char* pair;
  } cases[] = {
      {"2,6", 1, false, "2,6"},
      {"3 2,5 14 4", 4, false, "2,5"},
      {"3 2,5 14 4", 4, true, ""},
      {"3,615  a (A)", 1, true, "3,615"},
      {"0.04  bin width, as in runs 1,2", 1, true, ""},
      {"1,2,3", 3, false, ""},
      {"2.5,6", 1, false, ""},
      {"2,6.5", 1, false, ""},
      {"2e1,6", 1, false, ""},
      {"'2',6", 0, false, ""},
      {"2, 6", 2, false, ""},
  };
  for (const auto& c : cases) {
    std::vector<float> v(4);
    std::vector<FreeItem> items;
    for (int i = 0; i < c.reals; ++i) items.push_back(&v[static_cast<std::size_t>(i)]);
    std::string word;
    if (c.reals == 0) items.push_back(&word);
    FreeTrace t;
    free_read(c.text, items, &t);
    EXPECT_EQ(decimal_comma(c.text, items, t, c.last_only), c.pair) << c.text;
  }
  // An integer item joined to digits is a list: "1,2" for two counts.
  int i = 0, j = 0;
  FreeTrace t;
  ASSERT_EQ(free_read("1,2", {&i, &j}, &t), FreeStatus::ok);
  EXPECT_EQ(decimal_comma("1,2", {&i, &j}, t), "");
  EXPECT_EQ(decimal_comma_refusal("2,6"), "2,6 reads as two numbers, 2 and 6: type it again with a decimal point, 2.6");
}

TEST(FreeWrite, BlankThenItems) {
  FreeLine line;
  line << "x =" << 3 << 2.5f << -1.0e-7 << 12345678901LL << " end";
  EXPECT_EQ(line.str(),
            " x =           3    2.50000      -0.100000E-06 12345678901 end");
  EXPECT_EQ(FreeLine().str(), " ");
}

}  // namespace

// How many items a read took: a read that ends the input after some of them met a record
// cut short, one that ends it before any the end of the data.
TEST(FreeRead, TakenCountsTheItemsOfARecordCutShort) {
  const struct {
    const char* text;
    common::FreeStatus status;
    std::size_t taken;
  } cases[] = {{"1 2 3\n", common::FreeStatus::ok, 3},
               {"1 2", common::FreeStatus::end_of_file, 2},
               {"1\n\n2\n", common::FreeStatus::end_of_file, 2},
               {"\n \n", common::FreeStatus::end_of_file, 0},
               {"1 x 3\n", common::FreeStatus::error, 1}};
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    float a = 0, b = 0, d = 0;
    std::size_t taken = 99;
    EXPECT_EQ(common::free_read(in, {&a, &b, &d}, &taken), c.status) << c.text;
    EXPECT_EQ(taken, c.taken) << c.text;
  }
}

#include "common/freefmt.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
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
    if (row[0] == "int,real")
      EXPECT_EQ(i, std::atoi(first.c_str()));
    else
      EXPECT_EQ(text, first);
    if (second == "NaN")
      EXPECT_TRUE(std::isnan(x));
    else if (second == "Inf")
      EXPECT_EQ(x, INFINITY);
    else
      EXPECT_EQ(x, std::strtof(second.c_str(), nullptr));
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

// The records of a file: each is a line of its own, blank lines passed over; a line short
// of the record's numbers is refused, saying how many it holds. Each status is given with
// the line the record begins on.
TEST(FreeRecords, OneLineEachAndShortRecords) {
  struct Case {
    const char* text;
    std::vector<std::pair<RecordStatus, int>> reads;
    const char* fault;  // of the last read
  } cases[] = {
      {"1 2 3\n\n4 5 6 comment\n", {{RecordStatus::ok, 1}, {RecordStatus::ok, 3}, {RecordStatus::end, 3}}, ""},
      {"1 2\n 3\n", {{RecordStatus::short_record, 1}}, "only 2 of 3 numbers"},
      {"1 2 words\n", {{RecordStatus::error, 1}}, "not a whole number: words"},
      {"1 2 3\n4 5\n", {{RecordStatus::ok, 1}, {RecordStatus::short_record, 2}}, "only 2 of 3 numbers"},
      {"1 x 3\n", {{RecordStatus::error, 1}}, "not a whole number: x"},
      // A token is never read as a part of itself, whatever is glued to it.
      {"1 2 3\n4 5abc 6\n", {{RecordStatus::ok, 1}, {RecordStatus::error, 2}}, "not a whole number: 5abc"},
      {"1 \xe2\x88\x92"
       "2 3\n",
       {{RecordStatus::error, 1}},
       "not a whole number: \xe2\x88\x92"
       "2"},
      {"1 0x1A 3\n", {{RecordStatus::error, 1}}, "not a whole number: 0x1A"},
      {"1 2;5 3\n", {{RecordStatus::error, 1}}, "not a whole number: 2;5"},
      {"1 2/5 3\n", {{RecordStatus::error, 1}}, "not a whole number: 2/5"},
      {"1 2 3.0\n", {{RecordStatus::error, 1}}, "not a whole number: 3.0"},
      {"1 2 '3\n", {{RecordStatus::error, 1}}, "a quote left open: '3"},
      // A comment line inside a table is a token where a number stands.
      {"1 2 3\n# scan paused\n4 5 6\n", {{RecordStatus::ok, 1}, {RecordStatus::error, 2}}, "not a whole number: #"},
      // A read that ends before its numbers (a slash, an empty place) leaves them unread.
      {"1 2 /\n", {{RecordStatus::short_record, 1}}, "only 2 of 3 numbers"},
      {"1,,3\n", {{RecordStatus::short_record, 1}}, "only 2 of 3 numbers"},
      {"1 2,5\n", {{RecordStatus::error, 1}}, "decimal comma: 2,5"},
      {"1 2 3 4 5\r\n", {{RecordStatus::ok, 1}, {RecordStatus::end, 1}}, ""},
  };
  for (const auto& c : cases) {
    FreeRecords in(c.text);
    for (const auto& [status, line] : c.reads) {
      int a = 0, b = 0, d = 0;
      EXPECT_EQ(in.read({&a, &b, &d}), status) << c.text;
      EXPECT_EQ(in.line(), line) << c.text;
    }
    EXPECT_EQ(in.fault(), c.fault) << c.text;
  }
  // Reals take a D exponent and a sign: the number they are.
  FreeRecords reals(" 0.2548D+01 +2.548 2548d-3\n");
  float r[3] = {};
  EXPECT_EQ(reals.read({&r[0], &r[1], &r[2]}), RecordStatus::ok);
  EXPECT_EQ(r[0], 2.548f);
  EXPECT_EQ(r[1], 2.548f);
  EXPECT_EQ(r[2], 2.548f);
  FreeRecords q("1.5Q+00 2 3\n");
  EXPECT_EQ(q.read({&r[0], &r[1], &r[2]}), RecordStatus::error);
  EXPECT_EQ(q.fault(), "not a number: 1.5Q+00");
  EXPECT_TRUE(q.unreadable());
  FreeRecords later("\n5 6 7\n", 27);
  int a = 0, b = 0, d = 0;
  EXPECT_EQ(later.read_items(a, b, d), RecordStatus::ok);
  EXPECT_EQ(later.line(), 28);
  EXPECT_EQ(d, 7);
}

// A record whose last items may be left out: a line that holds the first least numbers
// reads, the items after them kept; fewer is short, counted against least.
TEST(FreeRecords, RowsWhoseLastItemsMayBeLeftOut) {
  FreeRecords in("1 2 3 4\n5 6 7\n8 9\n1 2,5 3\n");
  int a = 0, b = 0, c = 0, d = -1;
  EXPECT_EQ(in.read_at_least({&a, &b, &c, &d}, 3), RecordStatus::ok);
  EXPECT_EQ(d, 4);
  d = -1;
  EXPECT_EQ(in.read_at_least({&a, &b, &c, &d}, 3), RecordStatus::ok);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(d, -1);
  EXPECT_EQ(in.read_at_least({&a, &b, &c, &d}, 3), RecordStatus::short_record);
  EXPECT_EQ(in.fault(), "only 2 of 3 numbers");
  EXPECT_EQ(in.line(), 3);
  EXPECT_EQ(in.read_at_least({&a, &b, &c, &d}, 3), RecordStatus::error);
  EXPECT_EQ(in.fault(), "decimal comma: 2,5");
}

// At a prompt "2,6" read as a list gives 2 and 6: a real item joined by a comma to digits
// alone is a decimal comma, or two numbers that lost their blank ("0.75,5 0.25" went on
// as 0.75 and 5); a list of commas, a number with a point after the comma or an integer
// item is none.
TEST(FreeRead, DecimalCommasAtAPrompt) {
  struct Case {
    const char* text;
    int reals;  // the items, read as reals (none: one text item)
    const char* pair;
  } cases[] = {
      {"2,6", 1, "2,6"},
      {"3 2,5 14 4", 4, "2,5"},
      {"1,2,3", 3, ""},
      {"2.5,6", 1, "2.5,6"},
      {"0.75,5 0.25", 2, "0.75,5"},
      {"-1.5e-3,25", 2, "-1.5e-3,25"},
      {"2,6.5", 1, ""},
      {"0.5,0.25", 2, ""},
      {"2e1,6", 1, "2e1,6"},
      {"'2',6", 0, ""},
      {"2, 6", 2, ""},
  };
  for (const auto& c : cases) {
    std::vector<float> v(4);
    std::vector<FreeItem> items;
    for (int i = 0; i < c.reals; ++i) items.push_back(&v[static_cast<std::size_t>(i)]);
    std::string word;
    if (c.reals == 0) items.push_back(&word);
    FreeTrace t;
    free_read(c.text, items, &t);
    EXPECT_EQ(decimal_comma(c.text, items, t), c.pair) << c.text;
  }
  // An integer item joined to digits is a list: "1,2" for two counts.
  int i = 0, j = 0;
  FreeTrace t;
  ASSERT_EQ(free_read("1,2", {&i, &j}, &t), FreeStatus::ok);
  EXPECT_EQ(decimal_comma("1,2", {&i, &j}, t), "");
  EXPECT_EQ(decimal_comma_refusal("2,6"), "2,6 reads as two numbers, 2 and 6: type it again with a decimal point, 2.6");
  EXPECT_EQ(decimal_comma_refusal("0.75,5"),
            "0.75,5 reads as two numbers, 0.75 and 5: type it again, with a blank after the comma for two numbers");
}

// In a file a comma with a digit on each side is a decimal comma whatever the item and
// whatever follows, among the items read or joined to the last of them; a comma after a
// blank, in a quoted text or in the comment after the items is none.
TEST(FreeRead, DecimalCommasInAFile) {
  struct Case {
    const char* text;
    const char* kinds;  // r real, i integer, t text: the items read
    const char* token;
  } cases[] = {
      {"2,6", "r", "2,6"},
      {"3 2,5 14 4", "rrrr", "2,5"},
      {"-0,225181E-02 1.0", "rr", "-0,225181E-02"},
      {"1,5 0 0 0", "irrr", "1,5"},  // a type, then x: x would read 5
      {"4,8 4.8", "rr", "4,8"},
      {"2,0 2.0 2.0", "rrr", "2,0"},
      {"3,615  a (A)", "r", "3,615"},
      {"4,5  cells along a", "i", "4,5"},
      {"1,2,3", "iii", "1,2,3"},
      {"2.5,6", "r", "2.5,6"},
      {"2e1,6", "r", "2e1,6"},
      {"1,5 20", "ii", "1,5"},
      {"0.04  bin width, as in runs 1,2", "r", ""},
      {"1, 5", "ii", ""},
      {"1 ,5", "ii", ""},
      {"'2,6' 1", "tr", ""},
      {"cu,1.chi", "t", ""},
  };
  for (const auto& c : cases) {
    std::vector<float> v(8);
    std::vector<int> n(8);
    std::vector<std::string> w(8);
    std::vector<FreeItem> items;
    for (std::size_t k = 0; c.kinds[k]; ++k) {
      if (c.kinds[k] == 'r') items.push_back(&v[k]);
      if (c.kinds[k] == 'i') items.push_back(&n[k]);
      if (c.kinds[k] == 't') items.push_back(&w[k]);
    }
    const TokenFault f = read_row(c.text, items).fault;
    EXPECT_EQ(f.kind == Fault::decimal_comma ? f.token : "", c.token) << c.text;
  }
  EXPECT_EQ(find_decimal_comma("  1.0  2,5E+01 ").text(), "decimal comma: 2,5E+01");
  EXPECT_FALSE(find_decimal_comma("1, 5 a,b"));
}

// The number rule on the rows of a file: a decimal comma among the reals read (also one
// that shifted the items until the read failed), then a real that is no finite number,
// named as written; lists, integers and words are no fault.
TEST(NumberRule, FaultsOfOneReadNameTheToken) {
  const struct {
    const char* text;
    int reals;   // reals read first
    bool count;  // then an integer item
    const char* fault;
  } cases[] = {
      {"51,0128 12.5", 2, false, "decimal comma: 51,0128"},
      {"1,02000 -2,88950", 2, false, "decimal comma: 1,02000"},
      {"3.0 -2,5", 2, false, "decimal comma: -2,5"},
      {"0,247 5.6 13.338", 2, true, "decimal comma: 0,247"},
      {"1,2,3", 3, false, "decimal comma: 1,2,3"},
      {"1, 5", 2, false, ""},
      {"1.5,2.5", 2, false, "decimal comma: 1.5,2.5"},
      {"7 nan", 2, false, "not a finite number: nan"},
      {"-Infinity 1", 2, false, "not a finite number: -Infinity"},
      {"1e999 2", 2, false, "not a finite number: 1e999"},
      {"3.5e38 2", 2, false, "not a finite number: 3.5e38"},  // beyond a 4-byte real
      {"1e-999 2", 2, false, "underflows to 0: 1e-999"},      // would be taken for a 0 written
      {"1e-46 2", 2, false, "underflows to 0: 1e-46"},        // below a 4-byte real's least
      {"1e-40 0.0e-999 2", 2, true, ""},                      // a subnormal holds; a 0 is a 0
      {"1 2147483648", 1, true, "whole number out of range: 2147483648"},
      {"1 -2147483649", 1, true, "whole number out of range: -2147483649"},
      {"1 99999999999999999999", 1, true, "whole number out of range: 99999999999999999999"},
      {"1 -2147483648", 1, true, ""},
  };
  for (const auto& c : cases) {
    float v[3] = {};
    int n = 0;
    std::vector<FreeItem> items;
    for (int i = 0; i < c.reals; ++i) items.push_back(&v[i]);
    if (c.count) items.push_back(&n);
    FreeRecords records(c.text);
    EXPECT_EQ(records.read(items), *c.fault ? RecordStatus::error : RecordStatus::ok) << c.text;
    EXPECT_EQ(records.fault(), c.fault) << c.text;
  }
  // A row's items after those read, which the program does not use, are held to the rule
  // as far as they begin like numbers; a word ends them (a comment).
  for (const auto& [text, fault] : {std::pair{"1 2 nan", "not a finite number: nan"},
                                    {"1 2 3 4,5", "decimal comma: 4,5"},
                                    {"1 2 3.0abc", "not a number: 3.0abc"},
                                    {"1 2 \xe2\x88\x92"
                                     "3",
                                     "not a number: \xe2\x88\x92"
                                     "3"},
                                    {"1 2 3 nleg, deg nan", ""},
                                    {"1 2 # 3,5 nan", ""},
                                    {"1 2 3 -4.5e-3 .5", ""}}) {
    float v[2] = {};
    FreeRecords records(text);
    EXPECT_EQ(records.read({&v[0], &v[1]}), *fault ? RecordStatus::error : RecordStatus::ok) << text;
    EXPECT_EQ(records.fault(), fault) << text;
  }
  // A double holds 3.5e38; a fixed-column field holds no comma at all.
  double d = 0.0;
  EXPECT_TRUE(read_row("3.5e38", {&d}).ok());
  float f = 0.0f;
  EXPECT_EQ(read_field("      1,5    ", f).text(), "decimal comma: 1,5");
  EXPECT_EQ(read_field("  1,2,3", f).text(), "decimal comma: 1,2,3");
  EXPECT_EQ(read_field("   NaN", f).text(), "not a finite number: NaN");
  EXPECT_FALSE(read_field("  1.5", f));
  EXPECT_EQ(read_field("  1e-400", f).text(), "underflows to 0: 1e-400");
  int n = 0;
  EXPECT_EQ(read_field(" 2147483648", n).text(), "whole number out of range: 2147483648");
  // A field apart from its neighbours is read whole; fields written edge to edge may abut.
  const std::string leg = "      .0000     .0000     .0000  0  29 Cu";
  for (const auto& [text, fault] : {std::pair{leg, ""},
                                    {"      .0000     .0000     .0000  0  290 Cu", "runs past columns 36-38: 290"},
                                    {"      .0000     .0000     .0000  0  29x Cu", "not a whole number: 29x"},
                                    {"      .0000     .0000     .0000  0 -290 Cu", "runs past columns 36-38: -290"}}) {
    n = 0;
    EXPECT_EQ(read_column_whole(text, 36, 3, n).text(), fault) << text;
    if (!*fault) {
      EXPECT_EQ(n, 29);
    }
  }
  EXPECT_FALSE(read_column("  -123.4512658.00", 10, 8, f));
  EXPECT_FLOAT_EQ(f, 12658.0f);
  // The token of a value that read, as written, for a range check to quote.
  float r = 0.0f;
  const std::vector<FreeItem> row{&n, &r};
  EXPECT_EQ(row_token(" 3  -1.0e0  x", row, 1), "-1.0e0");
  EXPECT_EQ(row_token(" 3", row, 1), "");
  // Where it stands, for a value written in its place: after a comma, a no-break space or
  // a tab; empty where a comma left it out.
  for (const auto& [line, begin, end] : {std::tuple{" 3  -1.0e0  x", 4, 10}, std::tuple{"3, 2.5 x", 3, 6},
                                         std::tuple{"3\xC2\xA0"
                                                    "2.5",
                                                    3, 6},
                                         std::tuple{"3\t2.5", 2, 5}, std::tuple{"3 , , 7", 4, 4}}) {
    const FreeSpan at = row_span(line, row, 1);
    EXPECT_EQ(at.begin, static_cast<std::size_t>(begin)) << line;
    EXPECT_EQ(at.end, static_cast<std::size_t>(end)) << line;
  }
  EXPECT_EQ(row_span(" 3", row, 1).begin, static_cast<std::size_t>(-1));
  EXPECT_EQ(out_of_range("sigma 0 or below", "-1.0e0").text(), "sigma 0 or below: -1.0e0");
}

// A labelled field of a record: the number may fill its room, the label's blank
// included, and may touch a next text that follows without a blank; one that runs on out
// of the room is refused whole, digits right past a room that ends in a blank too, and a
// word glued to it is part of its token. A blank room is refused, unless the layout may
// leave it blank.
TEST(FreeFormat, ARecordFieldIsReadWholeInItsRoom) {
  // "kmin=" then the room 23-34; " kmax=" then 41-52, "hanning" touching it at 53.
  const FieldRoom kmin{24, 11, 1}, kmax{42, 11, 1, true};
  const std::string head = "fft: kpower: 3.0 kmin=";
  auto line = [&](const std::string& a, const std::string& b) {
    return head + a + " kmax=" + b + "hanning fract.:  0.1000";
  };
  const std::string two = "   2.500    ", fourteen = "   14.00    ";
  const struct {
    std::string a, b;
    const char *fault_a, *fault_b;
    float a_value, b_value;
  } cases[] = {
      {two, fourteen, "", "", 2.5f, 14.0f},
      {"0.25D+01    ", " -0.1400E+02", "", "", 2.5f, -14.0f},
      {"2.5000000000", "14.000000000", "", "", 2.5f, 14.0f},
      {"            ", fourteen, "a blank field in columns 23-34", "", 0.0f, 14.0f},
      {two, "            ", "", "a blank field in columns 41-52", 2.5f, 0.0f},
      {"    2.5x    ", " 0.350000E+0", "not a number: 2.5x", "", 0.0f, 0.35f},
      {"     nan    ", fourteen, "not a finite number: nan", "", 0.0f, 14.0f},
      {"   1e999    ", fourteen, "not a finite number: 1e999", "", 0.0f, 14.0f},
      {"  1e-400    ", fourteen, "underflows to 0: 1e-400", "", 0.0f, 14.0f},
      {"   2 500    ", "   14,00    ", "a blank inside a number: 2 500", "decimal comma: 14,00", 0.0f, 14.0f},
  };
  for (const auto& c : cases) {
    const std::string l = line(c.a, c.b);
    float a = 0.0f, b = 0.0f;
    EXPECT_EQ(read_room(l, kmin, a).text(), c.fault_a) << l;
    EXPECT_EQ(read_room(l, kmax, b).text(), c.fault_b) << l;
    if (!*c.fault_a) {
      EXPECT_EQ(a, c.a_value) << l;
    }
    if (!*c.fault_b) {
      EXPECT_EQ(b, c.b_value) << l;
    }
  }
  float v = 7.0f;
  // Cut by the next text, by the label before, or by the blank after: named whole.
  EXPECT_EQ(read_room(head + "   2.500     kmax= 0.350000E+01hanning", kmax, v).text(),
            "runs past columns 41-52: 0.350000E+01");
  EXPECT_EQ(read_room(head + "   2.500     kmax= 1234567890123anning", kmax, v).text(),
            "runs past columns 41-52: 1234567890123");
  EXPECT_EQ(read_room("fft: kpower: 3.0 kmin12.500000000 kmax=", kmin, v).text(),
            "runs past columns 23-34: 12.500000000");
  EXPECT_EQ(read_room(head + "2.50000000000kmax=", kmin, v).text(), "runs past columns 23-34: 2.50000000000");
  EXPECT_EQ(read_room(head + "         29abc kmax=", kmin, v).text(), "not a number: 29abc");
  EXPECT_EQ(v, 7.0f);
  // Digits after a blank, in the column past the room: the room's number, named whole.
  EXPECT_EQ(read_room(head + std::string(9, ' ') + "2. 5kmax=", kmin, v).text(), "runs past columns 23-34: 2. 5");
  EXPECT_EQ(read_room(head + std::string(12, ' ') + "5kmax=", kmin, v).text(), "runs past columns 23-34: 5");
  EXPECT_EQ(read_room(head + "   2.500     kmax=   14.0     5anning", kmax, v).text(),
            "runs past columns 41-52: 14.0     5");
  EXPECT_EQ(v, 7.0f);
  // A tab is a blank; a line that ends before the room is a blank field.
  EXPECT_FALSE(read_room(head + "\t2.5\t", kmin, v));
  EXPECT_EQ(v, 2.5f);
  EXPECT_EQ(read_room("fft:", kmin, v).text(), "a blank field in columns 23-34");
  EXPECT_EQ(v, 2.5f);
  // A room the layout may leave blank reads 0 when blank, or when the line ends before it.
  const FieldRoom limit{54, 11, 0, true, true};
  for (const std::string& l : {std::string("fit row"), std::string(70, ' ')}) {
    v = 7.0f;
    EXPECT_FALSE(read_room(l, limit, v)) << l;
    EXPECT_EQ(v, 0.0f);
  }
  int n = 3;
  EXPECT_EQ(read_room(" (12)", FieldRoom{3, 2, 0, true}, n).text(), "");
  EXPECT_EQ(n, 12);
  EXPECT_EQ(read_room(" (1.5)", FieldRoom{3, 2, 0, true}, n).text(), "not a whole number: 1.5");
}

// Reads as on a stream, over a text whose lines are numbered as in its file: a read runs
// on over lines (blank ones passed over), the rest of its last line is dropped, lines and
// reads may take turns, and a read that breaks the number rule names its first line.
TEST(FreeReads, StatementsOverLinesWithTheirLineNumbers) {
  FreeReads in("head line\n\n 1\n 2.5 rest\r\n3,5\nnext\n\n", 4);
  std::string head;
  ASSERT_TRUE(in.text_line(head));
  EXPECT_EQ(head, "head line");
  int i = 0;
  float x = 0.0f;
  ASSERT_EQ(in.read_items(i, x), FreeStatus::ok);
  EXPECT_EQ(in.line(), 6);
  EXPECT_EQ(x, 2.5f);
  float y = 0.0f;
  EXPECT_EQ(in.read_items(y), FreeStatus::error);
  EXPECT_EQ(in.line(), 8);
  EXPECT_EQ(in.fault(), "decimal comma: 3,5");
  EXPECT_FALSE(in.at_end());
  ASSERT_TRUE(in.text_line(head));
  EXPECT_EQ(head, "next");
  EXPECT_TRUE(in.at_end());
  EXPECT_EQ(in.read_items(y), FreeStatus::end_of_file);
  // A read the end of the text cuts short is not done.
  FreeReads cut("1\n2", 1);
  int a = 0, b = 0, e = 0;
  EXPECT_EQ(cut.read_items(a, b, e), FreeStatus::end_of_file);
}

// Rows read one line each, as the parameter files' lines: a line short of its numbers is
// refused without taking the next line's, and so is one that holds the numbers but lacks
// a text after them; lines and rows may take turns.
TEST(FreeReads, RowsOfOneLineEach) {
  FreeReads in("2 3.5\n\n7\n8 9\nhead\n1 2 3 4 5\n1 2 3 4 5 Cu\n", 10);
  int i = 0, j = 0;
  float x = 0.0f;
  ASSERT_EQ(in.read_row_items(i, x), FreeStatus::ok);
  EXPECT_EQ(x, 3.5f);
  EXPECT_EQ(in.read_row_items(i, j), FreeStatus::error);
  EXPECT_EQ(in.line(), 12);
  EXPECT_EQ(in.fault(), "only 1 of 2 numbers");
  ASSERT_EQ(in.read_row_items(i, j), FreeStatus::ok);
  EXPECT_EQ(j, 9);
  std::string line, label;
  ASSERT_TRUE(in.text_line(line));
  EXPECT_EQ(line, "head");
  float v[3];
  int p = 0, z = 0;
  EXPECT_EQ(in.read_row_items(v[0], v[1], v[2], p, z, label), FreeStatus::error);
  EXPECT_EQ(in.fault(), "only 5 of 6 items");
  EXPECT_EQ(in.read_row_items(v[0], v[1], v[2], p, z, label), FreeStatus::ok);
  EXPECT_EQ(label, "Cu");
  EXPECT_EQ(in.read_row_items(i), FreeStatus::end_of_file);
  FreeReads bad("1,5E+00 2\n");
  EXPECT_EQ(bad.read_row_items(x, i), FreeStatus::error);
  EXPECT_EQ(bad.fault(), "decimal comma: 1,5E+00");
}

TEST(FreeWrite, BlankThenItems) {
  FreeLine line;
  line << "x =" << 3 << 2.5f << -1.0e-7 << 12345678901LL << " end";
  EXPECT_EQ(line.str(), " x =           3    2.50000      -0.100000E-06 12345678901 end");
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

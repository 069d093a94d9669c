#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "rmc/input/coofile.h"
#include "rmc/rmc_test.h"
#include "support/tempdir.h"

namespace {

using rmc_test::Io;
using rmc_test::stop_of;

struct Atoms {
  int typ[8] = {};
  float x[8] = {}, y[8] = {}, z[8] = {}, rms[8] = {}, tm[8] = {};
  rmc::AtomRows rows{typ, x, y, z, rms, tm};
};

TEST(Coordinates, RowsRoundTripWithNewIndices) {
  testing_support::TempDir dir;
  Io io;
  Atoms a;
  a.typ[0] = 1;
  a.typ[1] = 2;
  a.x[0] = 7.23f;
  a.y[0] = -5.4225f;
  a.z[0] = 0.0f;
  a.rms[0] = 0.125f;
  a.tm[0] = 1.0f;
  a.x[1] = 1234567.0f;
  rmc::write_configuration(io.io, 2, a.rows, "out.coo");
  auto lines = testing_support::read_lines("out.coo");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "     1  1   7.23000      -5.42250       0.00000      0.125000       1.00000    ");
  EXPECT_EQ(lines[1].size(), 79u);
  EXPECT_EQ(lines[1].substr(0, 23), "     2  2  0.123457E+07");
  Atoms b;
  EXPECT_EQ(rmc::read_configuration(io.io, 8, 1, 2, b.rows, "out.coo"), 2);
  EXPECT_EQ(b.typ[1], 2);
  EXPECT_FLOAT_EQ(b.y[0], -5.4225f);
  EXPECT_FLOAT_EQ(b.rms[0], 0.125f);
  EXPECT_FLOAT_EQ(b.x[1], 1234570.0f);
  EXPECT_NE(io.log.str().find(" incoo: number of atoms           2\n \n"), std::string::npos);
  // Overwriting leaves no tail of a longer file.
  rmc::write_configuration(io.io, 1, a.rows, "out.coo");
  EXPECT_EQ(testing_support::read_lines("out.coo").size(), 1u);
}

TEST(Coordinates, ShortRowsReadAsZero) {
  testing_support::TempDir dir;
  testing_support::write_file("rmc.coo.1",
                              "    17  1   1.00000       2.00000       3.00000\n"
                              "     3  1   1.00000       2.00000       3.00000       0.00000       0.0\n");
  Io io;
  Atoms a;
  ASSERT_EQ(rmc::read_configuration(io.io, 8, 1, 1, a.rows, "rmc.coo.1"), 2);
  EXPECT_EQ(a.tm[0], 0.0f);  // ends after z: fixed
  EXPECT_EQ(a.rms[0], 0.0f);
  EXPECT_EQ(a.tm[1], 0.0f);
  EXPECT_FLOAT_EQ(a.z[1], 3.0f);
}

// A field reads the number written in it. Each row here read otherwise before: "1" as
// 1e-6 (six implied decimals), a row shifted by a sign put before it with the last digit
// of each number cut off (-0.125E-02 as -0.125E-0), a byte-order mark with the type's
// digit joined to x (17.05 for 7.05).
TEST(Coordinates, FieldsReadTheNumberWrittenInThem) {
  const std::string row = rmc::coo_row(1, 1, 7.05f, -0.00125f, 3.0f, 0.5f, 1.0f);
  struct Case {
    std::string what, text;
    float x, y, z, rms, flag;
  } cases[] = {
      {"as written", row, 7.05f, -0.00125f, 3.0f, 0.5f, 1.0f},
      {"no decimal point", "     1  1             7             1            -3             0             1", 7.0f,
       1.0f, -3.0f, 0.0f, 1.0f},
      {"a blank put before the row", " " + row, 7.05f, -0.00125f, 3.0f, 0.5f, 1.0f},
      {"a sign in x's field", row.substr(0, 11) + "+" + row.substr(12), 7.05f, -0.00125f, 3.0f, 0.5f, 1.0f},
      {"a byte-order mark", "\xEF\xBB\xBF" + row, 7.05f, -0.00125f, 3.0f, 0.5f, 1.0f},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    testing_support::write_file("rmc.coo.1", c.text + "\n");
    Io io;
    Atoms a;
    ASSERT_EQ(rmc::read_configuration(io.io, 8, 1, 1, a.rows, "rmc.coo.1"), 1) << c.what;
    EXPECT_EQ(a.typ[0], 1) << c.what;
    EXPECT_FLOAT_EQ(a.x[0], c.x) << c.what;
    EXPECT_FLOAT_EQ(a.y[0], c.y) << c.what;
    EXPECT_FLOAT_EQ(a.z[0], c.z) << c.what;
    EXPECT_FLOAT_EQ(a.rms[0], c.rms) << c.what;
    EXPECT_FLOAT_EQ(a.tm[0], c.flag) << c.what;
  }
}

TEST(Coordinates, ReadFailuresStopTheRun) {
  testing_support::TempDir dir;
  Io io;
  Atoms a;
  const std::string row = "     1  1   1.00000       2.00000       3.00000\n";
  struct Case {
    std::string text;
    std::string stop;
  } cases[] = {
      {row + "     2  1   1.0000x       2.00000       3.00000\n",
       "INCOO: input error in line:            2 of c.coo: not a number: 1.0000x"},
      // So is one whose displacement or move flag, which the run reads, does not read.
      {row + "     2  1   1.00000       2.00000       3.00000       0.00000           nan\n",
       "INCOO: input error in line:            2 of c.coo: not a finite number: nan"},
      // A row without x, y or z is refused (a blank line, which read as type 0 at the
      // origin, among them); a type beyond the phase's too.
      {row + "\n", "INCOO: input error in line:            2 of c.coo: a blank line"},
      {row + "     2  1   1.00000       2.00000\n",
       "INCOO: input error in line:            2 of c.coo: only 4 of 5 numbers"},
      {row + "     2  3   1.00000       2.00000       3.00000\n",
       "INCOO: input error in line:            2 of c.coo: type above the phase's last type 2: 3"},
      // A sign put before the row is no index.
      {"+" + row, "INCOO: input error in line:            1 of c.coo: not a whole number: +"},
      {row + row + row, "INCOO: error: too many atoms            3 >            2"},
      {"     1  1         nan\n", "INCOO: input error in line:            1 of c.coo: not a finite number: nan"},
      {row + "     2  1   1,00000       2.00000       3.00000\n",
       "INCOO: input error in line:            2 of c.coo: decimal comma: 1,00000"},
      // In a whole-number field too: "1,5" for a type shifts the row by a column.
      {row + "     2 1,5  1.00000       2.00000       3.00000\n",
       "INCOO: input error in line:            2 of c.coo: decimal comma: 1,5"},
      // A whole row without its line end: the box was cut while it was written.
      {row + rmc::coo_row(2, 1, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f),
       "INCOO: input error in line:            2 of c.coo: the last line has no line end: the file is cut"},
      {row + "     2  1  '1.00000       2.00000       3.00000\n",
       "INCOO: input error in line:            2 of c.coo: not a number: '1.00000"},
      // A number over the columns of two fields fits neither.
      {row + "     2  1   1.0000000000000002.00000       3.00000\n",
       "INCOO: input error in line:            2 of c.coo: not a number: 1.0000000000000002.00000"},
  };
  for (const auto& c : cases) {
    testing_support::write_file("c.coo", c.text);
    EXPECT_EQ(stop_of([&] { rmc::read_configuration(io.io, 2, 1, 2, a.rows, "c.coo"); }), c.stop) << c.text;
  }
  // A missing file is an empty configuration and is not created.
  EXPECT_EQ(rmc::read_configuration(io.io, 2, 1, 2, a.rows, "none.coo"), 0);
  EXPECT_EQ(rmc::configuration_lines(io.io, "none.coo"), 0);
  EXPECT_FALSE(std::ifstream("none.coo").good());
  testing_support::write_file("c.coo", row + "\n" + row);
  EXPECT_EQ(rmc::configuration_lines(io.io, "c.coo"), 3);
  // A file that exists but cannot be read is named.
  std::filesystem::create_directory("d.coo");
  EXPECT_EQ(stop_of([&] { rmc::configuration_lines(io.io, "d.coo"); }),
            "SIZECO: open file error          21 (is a directory) d.coo");
  EXPECT_EQ(stop_of([&] { rmc::read_configuration(io.io, 2, 1, 2, a.rows, "d.coo"); }),
            "INCOO: open file error          21 (is a directory) d.coo");
}

// Every reader of a configuration takes a row by its columns, the row PLOVEN writes as
// written, and names the line of a row it refuses; the atom limit is the one of every tool.
TEST(Coordinates, RowsOfEveryReaderAndTheAtomLimit) {
  const std::string row = rmc::coo_row(7, 2, 1.5f, -2.25f, 3.0f, 0.125f, 1.0f);
  rmc::CooRows rows(row + "\n\n" + row.substr(0, 51) + "\n" + "     8  1    0.5\n");
  rmc::CooRow r;
  ASSERT_TRUE(rows.next(r));
  EXPECT_EQ(r.index, 7);
  EXPECT_EQ(r.type, 2);
  EXPECT_EQ(r.y, -2.25f);
  EXPECT_EQ(r.rms, 0.125f);
  ASSERT_TRUE(rows.next(r));
  EXPECT_EQ(rows.line(), 3);
  EXPECT_EQ(r.flag, 0.0f);
  EXPECT_FALSE(rows.next(r));
  EXPECT_EQ(rows.error(), "line 4: only 3 of 5 numbers");
  // One row read one way: a comma where the writer puts a blank is refused, never read as
  // a list; the displacement and the move flag are held to the rule.
  const struct {
    const char* line;
    const char* error;
  } refused[] = {
      {"     1 1, 5      0.0           0.0", "line 1: not a whole number: 1,"},
      {"     1 1,5 0.0           0.0           0.0", "line 1: decimal comma: 1,5"},
      {"     1  1      0.0           0.0           0.0           0.0           nan",
       "line 1: not a finite number: nan"},
      {"     1  1      0.0           0.0           0.0           0.1abc", "line 1: not a number: 0.1abc"},
      {"     2  x      0.0           0.0           0.0", "line 1: not a whole number: x"},
  };
  for (const auto& c : refused) {
    rmc::CooRows one(std::string(c.line) + "\n");
    EXPECT_FALSE(one.next(r)) << c.line;
    EXPECT_EQ(one.error(), c.error) << c.line;
  }
  // A field of the writer's columns left blank among the others would move the values
  // after it one place (z read from the displacement's column): refused, naming the field.
  const struct { std::size_t first, last; } blanked[] = {{8, 9}, {25, 37}, {39, 51}, {53, 65}};
  for (const auto& b : blanked) {
    std::string line = row;
    line.replace(b.first - 1, b.last - b.first + 1, b.last - b.first + 1, ' ');
    rmc::CooRows one(line + "\n");
    EXPECT_FALSE(one.next(r)) << line;
    EXPECT_EQ(one.error(), "line 1: a blank field in columns " + std::to_string(b.first) + "-" + std::to_string(b.last))
        << line;
  }
  // Rows typed by hand are read by their blanks.
  rmc::CooRows typed("1 1 0.5 0.25 0 0.1\n 2  1  1.5  2.5  3.5\n");
  ASSERT_TRUE(typed.next(r));
  EXPECT_EQ(r.rms, 0.1f);
  ASSERT_TRUE(typed.next(r));
  EXPECT_EQ(r.z, 3.5f);
  rmc::CooRows cut(row);
  EXPECT_FALSE(cut.next(r));
  EXPECT_EQ(cut.error(), "line 1: the last line has no line end: the file is cut");

  EXPECT_EQ(rmc::coo_limit_error(99999, "c.coo"), "");
  EXPECT_EQ(rmc::coo_limit_error(100000, "c.coo"), "more than 100000 atoms in c.coo");
}

TEST(Filend, SnapshotEndings) {
  struct Case {
    int cycle;
    std::string end;
  } cases[] = {{1, ".p1  "},   {9, ".p9  "},   {10, ".p10 "},    {99, ".p99 "},
               {100, ".p100"}, {999, ".p999"}, {1000, ".p1000"}, {123456, ".p123456"}};
  for (const auto& c : cases) EXPECT_EQ(rmc::snapshot_suffix(c.cycle), c.end) << c.cycle;
}

}  // namespace

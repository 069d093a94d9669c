#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "rmc/input/coofile.h"
#include "support/tempdir.h"
#include "rmc/rmc_test.h"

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
  rmc::outcoo(io.io, 2, a.rows, "out.coo");
  auto lines = testing_support::read_lines("out.coo");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "     1  1   7.23000      -5.42250       0.00000      0.125000       1.00000    ");
  EXPECT_EQ(lines[1].size(), 79u);
  EXPECT_EQ(lines[1].substr(0, 23), "     2  2  0.123457E+07");
  Atoms b;
  EXPECT_EQ(rmc::incoo(io.io, 8, 1, 2, b.rows, "out.coo"), 2);
  EXPECT_EQ(b.typ[1], 2);
  EXPECT_FLOAT_EQ(b.y[0], -5.4225f);
  EXPECT_FLOAT_EQ(b.rms[0], 0.125f);
  EXPECT_FLOAT_EQ(b.x[1], 1234570.0f);
  EXPECT_NE(io.log.str().find(" incoo: number of atoms           2\n \n"), std::string::npos);
  // Overwriting leaves no tail of a longer file.
  rmc::outcoo(io.io, 1, a.rows, "out.coo");
  EXPECT_EQ(testing_support::read_lines("out.coo").size(), 1u);
}

TEST(Coordinates, ShortRowsAndImpliedDecimals) {
  testing_support::TempDir dir;
  testing_support::write_file("rmc.coo.1",
                              "    17  1   1.00000       2.00000       3.00000\n"
                              "     3  1   1.00000       2.00000       3.00000       0.00000             1\n"
                              "     3  1   1.00000       2.00000       3.00000       0.00000       0.0\n");
  Io io;
  Atoms a;
  ASSERT_EQ(rmc::incoo(io.io, 8, 1, 1, a.rows, "rmc.coo.1"), 3);
  EXPECT_EQ(a.tm[0], 0.0f);  // ends after z: fixed
  EXPECT_EQ(a.rms[0], 0.0f);
  EXPECT_FLOAT_EQ(a.tm[1], 1.0e-6f);  // "1" without a point: six implied decimals, movable
  EXPECT_EQ(a.tm[2], 0.0f);
  EXPECT_FLOAT_EQ(a.z[2], 3.0f);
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
      {row + "     2  1   1.0000x       2.00000       3.00000\n", "INCOO: input error in line:            2 of c.coo"},
      {row + "\n", "INCOO: input error in line:            2 of c.coo"},  // a blank line is type 0
      {row + "     2  3   1.00000\n", "INCOO: input error in line:            2 of c.coo"},
      {row + row + row, "INCOO: error: too many atoms            3 >            2"},
      {"     1  1         nan\n", "INCOO: input error in line:            1 of c.coo"},
      {row + "     2  1  '1.00000       2.00000       3.00000\n", "INCOO: input error in line:            2 of c.coo"},
  };
  for (const auto& c : cases) {
    testing_support::write_file("c.coo", c.text);
    EXPECT_EQ(stop_of([&] { rmc::incoo(io.io, 2, 1, 2, a.rows, "c.coo"); }), c.stop) << c.text;
  }
  // A missing file is an empty configuration and is not created.
  EXPECT_EQ(rmc::incoo(io.io, 2, 1, 2, a.rows, "none.coo"), 0);
  EXPECT_EQ(rmc::sizeco(io.io, "none.coo"), 0);
  EXPECT_FALSE(std::ifstream("none.coo").good());
  testing_support::write_file("c.coo", row + "\n" + row);
  EXPECT_EQ(rmc::sizeco(io.io, "c.coo"), 3);
  // A file that exists but cannot be read is named.
  std::filesystem::create_directory("d.coo");
  EXPECT_EQ(stop_of([&] { rmc::sizeco(io.io, "d.coo"); }), "SIZECO: open file error          21 d.coo");
  EXPECT_EQ(stop_of([&] { rmc::incoo(io.io, 2, 1, 2, a.rows, "d.coo"); }), "INCOO: open file error          21 d.coo");
}

TEST(Filend, SnapshotEndings) {
  struct Case {
    int cycle;
    std::string end;
  } cases[] = {{1, ".p1  "}, {9, ".p9  "}, {10, ".p10 "}, {99, ".p99 "}, {100, ".p100"}, {999, ".p999"},
               {1000, ".p1000"}, {123456, ".p123456"}};
  for (const auto& c : cases) EXPECT_EQ(rmc::filend(c.cycle), c.end) << c.cycle;
}

}  // namespace

// Configuration rows stored by the index they carry.
#include <gtest/gtest.h>

#include <cmath>

#include "rmc/input/coofile.h"

namespace {

rmc::IndexedRows read(const std::string& text, int max_index = 100000) {
  return rmc::read_indexed_rows(text, max_index);
}

}  // namespace

TEST(IndexedRows, SlotsByIndexHighestIndexAndGaps) {
  // Falling indices, a gap at 2, blank rows, a row without rms and flag, CRLF and an index
  // beyond the table.
  rmc::IndexedRows r =
      read(rmc::coo_row(3, 2, 1.5f, -2, 0.25f, 0, 1) + "\n\n" + rmc::coo_row(1, 1, 1.0f, 0, 0, 0, 1).substr(0, 51) +
               "\r\n" + rmc::coo_row(7, 1, 0, 0, 0, 0, 1) + "\n   \n",
           5);
  EXPECT_TRUE(r.error.empty());
  ASSERT_EQ(r.natom(), 3);
  EXPECT_TRUE(r.slots[1].filled);
  EXPECT_FLOAT_EQ(r.slots[1].x, 1.0f);
  EXPECT_FALSE(r.slots[2].filled);
  EXPECT_EQ(r.slots[3].type, 2);
  EXPECT_FLOAT_EQ(r.slots[3].y, -2.0f);
  EXPECT_FLOAT_EQ(r.slots[3].z, 0.25f);
  EXPECT_EQ(r.skipped, std::vector<int>{4});
  // A field reads the number written in it, without implied decimals.
  EXPECT_FLOAT_EQ(read("     1  1       1500000             0             0\n").slots[1].x, 1500000.0f);
}

TEST(IndexedRows, ARowThatDoesNotReadEndsTheReading) {
  const std::string row = rmc::coo_row(1, 1, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f) + "\n";
  EXPECT_EQ(read(row + "     2  x 1.0\n").error, "line 2: not a whole number: x");
  // The displacement and the move flag, which the tools do not use, are held to the rule.
  EXPECT_EQ(read(rmc::coo_row(1, 1, 1.0f, 2.0f, 3.0f, 0.0f, NAN) + "\n").error, "line 1: not a finite number: NaN");
  // A field up to z left blank read as 0; a comma between digits in an integer field read
  // as a list.
  EXPECT_EQ(read("     1  1 1.0\n").error, "line 1: only 3 of 5 numbers");
  EXPECT_EQ(read("     1  1           1.0           2.0\n").error, "line 1: only 4 of 5 numbers");
  EXPECT_EQ(read("     1 1,5 1.0 2.0 3.0\n").error, "line 1: decimal comma: 1,5");
  EXPECT_EQ(read("     1  1           1.0           inf\n").error, "line 1: not a finite number: inf");
  EXPECT_EQ(read("     1  1           1,0\n").error, "line 1: decimal comma: 1,0");
  EXPECT_EQ(read("     1 1,5  1.0           2.0           3.0\n").error, "line 1: decimal comma: 1,5");
  // A row without all of x, y and z would read the missing ones as 0.
  EXPECT_EQ(read(row + "     2  1           1.0           2.0\n").error, "line 2: only 4 of 5 numbers");
  // A box ends every line: a whole row without its line end was cut all the same.
  EXPECT_EQ(read(rmc::coo_row(1, 1, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f)).error,
            "line 1: the last line has no line end: the file is cut");
  EXPECT_EQ(read(rmc::coo_row(0, 1, 1, 0, 0, 0, 1) + "\n").natom(), 0);
}

/*
 * Pins the array's memory order, first index fastest, and that zero extents still give column and
 * plane pointers while oversized shapes throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/array.h"

TEST(Array, ColumnMajorColumnsAreContiguous) {
  common::Array<float> a(3, 4, 2);
  a(2, 1, 1) = 5.0f;
  EXPECT_EQ(a.size(), 24u);
  EXPECT_EQ(a.column(1, 1)[2], 5.0f);
  // Element (2, 1, 1) lies at 2 + 3 * 5 = 17.
  EXPECT_EQ(a.data()[2 + 3 * (1 + 4 * 1)], 5.0f);
  EXPECT_EQ(a.column_span(3, 1).size(), 3u);
  // 2^60 doubles would need 2^63 bytes.
  EXPECT_THROW(common::Array<double>(1u << 20, 1u << 20, 1u << 20), std::length_error);
}

// A phase with no atoms yet (or a set of no points) still hands on its column.
TEST(Array, ColumnOfNoRowsIsAColumnAndOnlyItsOwnIndicesAreChecked) {
  common::Array<int> empty(0, 3);
  EXPECT_EQ(empty.column(2), empty.data());
  EXPECT_EQ(empty.column_span(1).size(), 0u);
  common::Array<float> sets(2, 0, 3);
  EXPECT_EQ(sets.plane(2), sets.data());
  common::Array<float> full(2, 3, 4);
  full(1, 2, 3) = 7.0f;
  EXPECT_EQ(full.plane(3)[1 + 2 * 2], 7.0f);
#ifndef NDEBUG
  // Having no rows does not excuse a column index equal to the count.
  EXPECT_THROW(empty.column(3), std::out_of_range);
  common::Array<float> a(2, 2);
  EXPECT_THROW(a.column(2), std::out_of_range);
  EXPECT_THROW(sets.plane(3), std::out_of_range);
#endif
}

// A text file read line by line and then as the text of what is left.
#include <gtest/gtest.h>

#include <string>

#include "common/textfile.h"
#include "support/tempdir.h"

using namespace testing_support;

TEST(TextFile, LinesLoseTheirCarriageReturnAndTheRestEndsEveryLine) {
  TempDir dir;
  write_file("in.txt", "head\r\n1 2\r\n\r\n3 'a\rb' 4");
  common::TextFile f;
  ASSERT_EQ(f.open("in.txt", "old"), 0);
  std::string line;
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "head");
  // Only the return before a line end goes; the last line gains the end it lacked.
  EXPECT_EQ(f.read_rest(), "1 2\n\n3 'a\rb' 4\n");
  EXPECT_EQ(f.read_rest(), "");
  EXPECT_FALSE(f.read_line(line));
  common::TextFile missing;
  EXPECT_NE(missing.open("none.txt", "old"), 0);
  EXPECT_EQ(missing.read_rest(), "");
}

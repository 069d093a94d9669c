// An output file replaces its name only when committed.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/outfile.h"
#include "support/tempdir.h"

using namespace testing_support;

TEST(OutputFile, CommitReplacesAndAnUncommittedFileLeavesTheOldOne) {
  TempDir dir;
  write_file("out.dat", "old\n");
  {
    common::OutputFile f("out.dat");
    ASSERT_EQ(f.open(), 0);
    f.line("new, never committed");
    EXPECT_EQ(read_file("out.dat"), "old\n");
  }
  EXPECT_EQ(read_file("out.dat"), "old\n");
  EXPECT_FALSE(std::filesystem::exists("out.dat.part"));
  common::OutputFile f("out.dat");
  ASSERT_EQ(f.open(), 0);
  f.line("a");
  f.line("");
  EXPECT_EQ(f.commit(), 0);
  EXPECT_EQ(read_file("out.dat"), "a\n\n");
  EXPECT_FALSE(std::filesystem::exists("out.dat.part"));
}

TEST(OutputFile, AnOutputThatCannotBeOpenedReportsItsError) {
  TempDir dir;
  common::OutputFile f("no/such/dir/out.dat");
  EXPECT_NE(f.open(), 0);
  EXPECT_NE(f.commit(), 0);
}

// A text file read line by line and then as the text of what is left.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/textfile.h"
#include "support/tempdir.h"

using namespace testing_support;

TEST(TextFile, EveryKindOfLineEndEndsALineAndTheRestEndsEveryLine) {
  TempDir dir;
  write_file("in.txt", "head\r\n1 2\r\n\r\n3 'a\rb' 4");
  common::TextFile f;
  ASSERT_EQ(f.open("in.txt", "old"), 0);
  std::string line;
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "head");
  // A carriage return alone ends a line too; the last line gains the end it lacked.
  EXPECT_EQ(f.read_rest(), "1 2\n\n3 'a\nb' 4\n");
  EXPECT_EQ(f.read_rest(), "");
  EXPECT_FALSE(f.read_line(line));
  common::TextFile missing;
  EXPECT_NE(missing.open("none.txt", "old"), 0);
  EXPECT_EQ(missing.read_rest(), "");
}

// Editors on other systems start a file with the UTF-8 byte-order mark: it is no part of
// the first line, for a file read line by line, read again from its start, or read whole;
// only a whole mark at the very start goes. A directory is no file to read.
TEST(TextFile, AByteOrderMarkIsNoPartOfTheFirstLineAndADirectoryIsNoFile) {
  TempDir dir;
  for (const auto& [text, read] :
       {std::pair<std::string, std::string>{"\xEF\xBB\xBF 1  1 7.05\nnext\n", " 1  1 7.05\nnext\n"},
        {"\xEF\xBBx\n", "\xEF\xBBx\n"},
        {"ab", "ab"}}) {
    write_file("in.txt", text);
    std::string whole;
    EXPECT_EQ(common::read_text_file("in.txt", whole), 0);
    EXPECT_EQ(whole, read);
    common::TextFile f;
    std::string first, again;
    ASSERT_EQ(f.open("in.txt", "old"), 0);
    f.read_line(first);
    f.rewind();
    f.read_line(again);
    EXPECT_EQ(first + "\n", read.substr(0, read.find('\n')) + "\n");
    EXPECT_EQ(again, first);
  }
  std::filesystem::create_directory("sub");
  common::TextFile d;
  std::string whole;
  EXPECT_EQ(d.open("sub", "old"), EISDIR);
  EXPECT_EQ(common::read_text_file("sub", whole), EISDIR);
  EXPECT_NE(common::read_text_file("none.txt", whole), 0);
}

// A last line without its line end, as a file cut while it was written ends: the lines
// read so far say so, and so does the text; CRLF and an empty file do not.
TEST(TextFile, ALastLineWithoutItsLineEndIsTold) {
  TempDir dir;
  for (const auto& [text, open] : {std::pair<std::string, bool>{"1 2\n3 4", true},
                                   {"1 2\r\n3 4\r\n", false},
                                   {"1 2\r3 4\r", false},
                                   {"", false},
                                   {"\n", false}}) {
    write_file("in.txt", text);
    common::TextFile f;
    ASSERT_EQ(f.open("in.txt", "old"), 0);
    std::string line;
    int lines = 0;
    while (f.read_line(line)) EXPECT_EQ(f.line_number(), ++lines);
    EXPECT_EQ(f.ends_open(), open) << text;
    EXPECT_EQ(common::ends_open(text), open) << text;
    f.rewind();
    EXPECT_FALSE(f.ends_open());
    EXPECT_EQ(f.line_number(), 0);
  }
  EXPECT_EQ(common::open_end_warning("cu.chi"),
            "WARNING: cu.chi: the last line has no line end: if the file was cut, its last row is wrong");
}

// A NUL in a line, most often a line end lost that joins two rows, is told once for each
// line that holds one, with its file and line, whichever read takes the file and however
// its lines end; a file cut by a crash and filled with NULs too. A scope inside the
// listener's (an orvo command) tells it through the same words once more. A UTF-16 file,
// all NULs among its letters, is left to its reader; without a listener nothing is said.
TEST(TextFile, ALineThatHoldsANulIsToldOnce) {
  TempDir dir;
  const std::string nul(1, '\0');
  std::vector<std::string> told;
  std::string utf16, rows;
  for (char c : std::string("1 2\n3 4\n")) utf16 += std::string{c, '\0'};
  for (int i = 0; i < 100; ++i) rows += "1 2\n";
  const struct {
    std::string text;
    std::vector<int> lines;
  } cases[] = {
      {"1 2\n3 4" + nul + "5 6\n7 8\n", {2}},
      {"1 2\r\n3 4" + nul + "5 6\r\n" + nul + "\r\n", {2, 3}},
      {"1 2\r3 4\r5 6" + nul + "7 8", {3}},
      {rows + std::string(600, '\0'), {101}},
      {"1 2\n3 4\n", {}},
      {utf16, {}},
  };
  for (const auto& c : cases) {
    write_file("in.dat", c.text);
    std::vector<std::string> want;
    for (int l : c.lines) want.push_back(common::nul_warning("in.dat", l));
    for (int way = 0; way < 2; ++way) {
      told.clear();
      const common::ReadWarnings listener([&](const std::string& w) { told.push_back(w); });
      std::vector<std::string> twice_told = want;
      twice_told.insert(twice_told.end(), want.begin(), want.end());
      for (int scope = 0; scope < 2; ++scope) {
        std::optional<common::ReadWarnings> inner;
        if (scope == 1) inner.emplace();
        std::string content;
        for (int twice = 0; twice < 2; ++twice) {
          if (way == 0) {
            ASSERT_EQ(common::read_text_file("in.dat", content), 0);
          } else {
            common::TextFile f;
            ASSERT_EQ(f.open("in.dat", "old"), 0);
            content = f.read_rest();
          }
        }
        EXPECT_EQ(told, scope == 0 ? want : twice_told) << way << ", scope " << scope << ": " << c.text;
      }
    }
  }
  EXPECT_EQ(common::nul_warning("cu.chi", 101),
            "WARNING: cu.chi, line 101: a NUL in the line, read as a blank: if it stands for a line end, two lines "
            "are read as one");
  told.clear();
  write_file("in.dat", "3 4" + nul + "5 6\n");
  std::string content;
  ASSERT_EQ(common::read_text_file("in.dat", content), 0);
  const common::ReadWarnings alone;
  ASSERT_EQ(common::read_text_file("in.dat", content), 0);
  EXPECT_TRUE(told.empty());
}

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/freefmt.h"
#include "rmc/input/parread.h"
#include "rmc/rmc_test.h"
#include "support/tempdir.h"

namespace {

using rmc_test::Io;
using rmc_test::stop_of;
using testing_support::TempDir;
using testing_support::write_file;

const rmc::ParFile kVoskira{"voskira.par", rmc::ParMessages::plain, true};

// Reads lines 1 (a count) and 2 (a value) of name with the given wording.
std::string stop_reading(const rmc::ParFile& file) {
  Io io;
  return stop_of([&] {
    rmc::ParReader rd("inpar", &io.io, file);
    int n = 0;
    float v = 0.0f;
    rd.items(1, n);
    rd.items(2, v);
  });
}

TEST(ParReader, StopsWordedForTheirProgram) {
  struct Case {
    const char* text;  // nullptr: no file
    std::string listed, plain;
  } cases[] = {
      {nullptr, "inpar: no such file: ", "inpar: input error in line: 1 of voskira.par: no such file"},
      {"3\n",
       (common::FreeLine() << "inpar: input error in line: " << 2 << " of rmc.par: the file ends before this line")
           .str()
           .substr(1),
       "inpar: input error in line: 2 of voskira.par: the file ends before this line"},
      {"3\nx\n",
       (common::FreeLine() << "inpar: input error in line: " << 2 << " of rmc.par: not a number: x").str().substr(1),
       "inpar: input error in line: 2 of voskira.par: not a number: x"},
      {"3\n2,5\n",
       (common::FreeLine() << "inpar: input error in line: " << 2 << " of rmc.par: decimal comma: 2,5").str().substr(1),
       "inpar: input error in line: 2 of voskira.par: decimal comma: 2,5"},
      // A token is never read as a part of itself: not "2.5" of "2.5abc", nor "2" of "2/5".
      {"3\n2.5abc\n",
       (common::FreeLine() << "inpar: input error in line: " << 2 << " of rmc.par: not a number: 2.5abc")
           .str()
           .substr(1),
       "inpar: input error in line: 2 of voskira.par: not a number: 2.5abc"},
      {"3\n2/5\n",
       (common::FreeLine() << "inpar: input error in line: " << 2 << " of rmc.par: not a number: 2/5").str().substr(1),
       "inpar: input error in line: 2 of voskira.par: not a number: 2/5"},
      // After the values a line holds, a comment, whatever it begins with.
      {"3\n2.5 13,49\n", "(no stop)", "(no stop)"},
      {"3\n2.5 nan\n", "(no stop)", "(no stop)"},
      {"3\n2.5 radius 13,49\n", "(no stop)", "(no stop)"},
  };
  for (const Case& c : cases) {
    for (const rmc::ParFile& file : {rmc::ParFile{}, kVoskira}) {
      TempDir dir;
      if (c.text) write_file(file.name, c.text);
      const bool plain = file.messages == rmc::ParMessages::plain;
      const std::string want = plain ? c.plain : c.text ? c.listed : c.listed + file.name;
      EXPECT_EQ(stop_reading(file), want) << file.name << " " << (c.text ? c.text : "(none)");
    }
  }
}

// Listed or plain, the open error says why in words and names the file.
TEST(ParReader, FileThatCannotBeOpenedNamesItsStatusAndWhy) {
  TempDir dir;
  for (const rmc::ParFile& file : {rmc::ParFile{}, kVoskira}) {
    std::filesystem::create_directory(file.name);
    EXPECT_EQ(
        stop_reading(file),
        (common::FreeLine() << "inpar: open file error" << EISDIR << " (is a directory) " + file.name).str().substr(1));
  }
}

TEST(ParReader, WarningsNameTheFileRead) {
  TempDir dir;
  write_file("voskira.par", "3 4\n2.5\n");
  Io io;
  EXPECT_EQ(stop_of([&] {
              rmc::ParReader rd("inpar", &io.io, kVoskira);
              int n = 0;
              rd.items(1, n);
            }),
            "(no stop)");
  const std::string w =
      (common::FreeLine() << "WARNING: more items than read in line: " << 1 << " of voskira.par").str();
  EXPECT_EQ(io.term.str(), w + "\n");
  EXPECT_EQ(io.log.str(), w + "\n");
}

// A numbered line is one line: one short of its items is refused at its number (it took
// them from the next line, and every later line was then read one out of step). Blank
// lines before a read of voskira.par are passed over, each once; what is left after the
// reads is handed on whole.
TEST(ParReader, ALineShortOfItsItemsIsRefusedAtItsNumber) {
  {
    TempDir dir;
    write_file("voskira.par", std::string(200000, '\n') + "  \t\n1 2\r\n4 5\r\n\n6\n");
    Io io;
    rmc::ParReader rd("inpar", &io.io, kVoskira);
    int a = 0, b = 0;
    rd.items(1, a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(rd.rest(), "4 5\n\n6\n");
    EXPECT_EQ(io.term.str(), "");
  }
  struct Case {
    const char* text;
    int line;
    std::string why;
  } cases[] = {
      {"1\n2\n", 1, "only 1 of 2 numbers"},
      {"4 5\n2,0 2.0\n", 2, "decimal comma: 2,0"},
      {"4 5\n1,5E+00\n", 2, "decimal comma: 1,5E+00"},
  };
  for (const Case& c : cases)
    for (const rmc::ParFile& file : {rmc::ParFile{}, kVoskira}) {
      TempDir dir;
      write_file(file.name, c.text);
      Io io;
      const std::string stop = stop_of([&] {
        rmc::ParReader rd("inpar", &io.io, file);
        int a = 0, b = 0;
        rd.items(1, a, b);
        rd.items(2, a, b);
      });
      const std::string why = " of " + file.name + ": " + c.why;
      const std::string want =
          file.messages == rmc::ParMessages::plain
              ? "inpar: input error in line: " + std::to_string(c.line) + why
              : (common::FreeLine() << "inpar: input error in line: " << c.line << why).str().substr(1);
      EXPECT_EQ(stop, want) << file.name << " " << c.text;
    }
  // rmc.par's lines are counted: a blank one is a numbered line, and a short one where
  // words are read says items.
  TempDir dir;
  write_file("rmc.par", "\n1 2\n");
  Io io;
  int a = 0, b = 0;
  std::string w;
  EXPECT_EQ(stop_of([&] { rmc::ParReader("inpar", &io.io).items(1, a, b); }),
            (common::FreeLine() << "inpar: input error in line: " << 1 << " of rmc.par: a blank line").str().substr(1));
  write_file("rmc.par", "1\n");
  EXPECT_EQ(
      stop_of([&] { rmc::ParReader("inpar", &io.io).items(1, a, w); }),
      (common::FreeLine() << "inpar: input error in line: " << 1 << " of rmc.par: only 1 of 2 items").str().substr(1));
}

}  // namespace

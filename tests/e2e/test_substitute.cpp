// substitute run as a program: the renumbering of types 2 and 1, the rows it writes, and
// the configurations it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/e2e.h"
#include "support/empty_inputs.h"

using namespace testing_support;

namespace {

std::string coo_row(int i, int type, float x, float y, float z, float rms = 0.0f, float flag = 1.0f) {
  std::string s = common::fmt_i(i, 6) + " " + common::fmt_i(type, 2);
  for (float v : {x, y, z, rms, flag}) s += " " + common::g13(v);
  return s;
}

// Types 1, 1, 1, 2, 3, 4 with rms and flag values that the output replaces.
std::string config() {
  const int types[] = {1, 1, 1, 2, 3, 4};
  std::string s;
  for (int i = 0; i < 6; ++i) s += coo_row(i + 1, types[i], 1.5f * i, -0.25f, 2.0f, 0.3f, 0.0f) + "\n";
  return s;
}

std::vector<int> types_of(const std::vector<std::string>& rows) {
  std::vector<int> t;
  for (const std::string& r : rows) t.push_back(std::stoi(r.substr(6, 3)));
  return t;
}

ProgramRun substitute(const std::string& fraction, const std::string& file = "c.coo") {
  return run_program(SUBSTITUTE_BIN, file + "\n" + fraction + "\n");
}

}  // namespace

TEST(Substitute, FractionsTurnTypeOneAndTwoAlwaysBecomesThree) {
  struct Case {
    const char* fraction;
    std::vector<int> types;
    int count;
  };
  const Case cases[] = {
      {"0", {1, 1, 1, 3, 3, 4}, 0},
      {"1", {2, 2, 2, 3, 3, 4}, 3},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("c.coo", config());
    ProgramRun run = substitute(c.fraction);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_NE(run.screen.find(" number of atoms:            6\n"), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("\n  number of atoms substituted:            " + std::to_string(c.count) + "\n"),
              std::string::npos)
        << run.screen;
    std::vector<std::string> rows = read_lines("random.coo");
    EXPECT_EQ(types_of(rows), c.types) << c.fraction;
    ASSERT_EQ(rows.size(), 6u);
    // Renumbered from 1, coordinates kept, rms 0.0 and flag 1.0.
    EXPECT_EQ(rows[5], coo_row(6, 4, 7.5f, -0.25f, 2.0f));
    EXPECT_EQ(rows[0].size(), 79u);
  }
}

TEST(Substitute, TheScreenAsTheDialogueGivesIt) {
  TempDir dir;
  write_file("c.coo", config());
  ProgramRun run = substitute("0");
  EXPECT_EQ(run.screen.rfind(" random substituion of atom type 1\n \n filename: \n \n"
                             " fraction of atoms type 1 to substitute: \n",
                             0),
            0u)
      << run.screen;
}

TEST(Substitute, HalfAFractionIsTheSameOnEveryRun) {
  TempDir dir;
  write_file("c.coo", config());
  ProgramRun first = substitute("0.5");
  std::string out1 = read_file("random.coo");
  ProgramRun second = substitute("0.5");
  EXPECT_EQ(read_file("random.coo"), out1);
  EXPECT_EQ(first.screen, second.screen);
  std::vector<int> t = types_of(read_lines("random.coo"));
  int twos = 0;
  for (int v : t) twos += v == 2;
  EXPECT_NE(first.screen.find("number of atoms substituted:            " + std::to_string(twos) + "\n"),
            std::string::npos)
      << first.screen;
}

// Only the first five values of a row are taken, separated by blanks as PLOVEN and every
// tool read them; the indices and blank lines do not matter.
TEST(Substitute, FreeFormatRowsOfSixValuesAndOddIndices) {
  TempDir dir;
  write_file("c.coo", "7 2 1.0 2.0 3.0 0.5\n\n9  1  4.0  5.0  6.0  0.5\n11 3 7.0 8.0 9.0\n");
  ProgramRun run = substitute("0");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(read_lines("random.coo"),
            (std::vector<std::string>{coo_row(1, 3, 1, 2, 3), coo_row(2, 1, 4, 5, 6), coo_row(3, 3, 7, 8, 9)}));
}

// A configuration that holds no atom, or a directory in its place, wrote an empty
// random.coo and ended well: it is refused, naming the file, and random.coo stays.
TEST(Substitute, EmptyConfigurationsAreRefusedNamingTheFile) {
  expect_empty_inputs_refused(SUBSTITUTE_BIN, "c.coo\n0.5\n", "c.coo", "substitute: no atoms in c.coo",
                              "substitute: open file error          21 (is a directory) c.coo", {"random.coo"});
}

// A fraction that is not a number, or one outside 0 to 1 (inf was taken as all atoms), is
// asked for again, naming the answer.
TEST(Substitute, AFractionThatIsNotANumberIsAskedAgain) {
  TempDir dir;
  write_file("c.coo", config());
  ProgramRun run = run_program(SUBSTITUTE_BIN, "c.coo\nhalf\nnan\n2\n-0.5\ninf\n1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_of(run.screen, "fraction of atoms type 1 to substitute: "), 6);
  const std::string ask = " fraction of atoms type 1 to substitute: \n";
  EXPECT_TRUE(in_order(run.screen, {ask + " \"half\" is not a number\n", ask + " not a finite number: nan\n",
                                    ask + " fraction above 1: 2\n", ask + " fraction below 0: -0.5\n",
                                    ask + " not a finite number: inf\n", ask}))
      << run.screen;
  EXPECT_NE(run.screen.find("number of atoms substituted:            3"), std::string::npos);
}

// Every refusal: the message, exit 1, and an existing random.coo left as it was.
TEST(Substitute, BadInputStopsAndKeepsTheOutput) {
  std::string many;
  for (int i = 1; i <= 100001; ++i) many += std::to_string(i) + " 1 0 0 0\n";
  struct Case {
    std::string coo, answers, message;
  };
  const Case cases[] = {
      {config(), "c.coo\n", "substitute: input ended"},
      {"", "", "substitute: input ended"},
      {"1 1 0 0 0\n2 x 0 0 0\n", "c.coo\n0\n", "substitute: input error in c.coo: line 2: not a whole number: x"},
      {"1 1 0 nan 0\n", "c.coo\n0\n", "substitute: input error in c.coo: line 1: not a finite number: nan"},
      // A last row that ends before its coordinates do: a file cut while it was written.
      {"1 1 0 0 0\n2 1 0.5", "c.coo\n0\n",
       "substitute: input error in c.coo: line 2: the last line has no line end: the file is cut"},
      // Commas are no separators of a configuration row: "9, 1" would shift it.
      {"9, 1, 4.0, 5.0, 6.0\n", "c.coo\n0\n", "substitute: input error in c.coo: line 1: not a whole number: 9,"},
      // A row over two lines took the next line's numbers; "9,1" was read as a list.
      {"1 1 0 0 0\n2 1 0.5\n 0.5 0.5\n", "c.coo\n0\n", "substitute: input error in c.coo: line 2: only 3 of 5 numbers"},
      {"9,1 4.0 5.0 6.0 0.5\n", "c.coo\n0\n", "substitute: input error in c.coo: line 1: decimal comma: 9,1"},
      {"1 1 0 0 0\n2 100 0 0 0\n", "c.coo\n0\n",
       "substitute: input error in c.coo: line 2: atom type above 99 (the type field has two columns): 100"},
      {"\n1 -10 0 0 0\n", "c.coo\n0\n",
       "substitute: input error in c.coo: line 2: atom type below -9 (the type field has two columns): -10"},
      {many, "c.coo\n0\n", "substitute: more than 100000 atoms in c.coo"},
      // A quote is no part of a configuration row.
      {"1 1 0 0 0\n2 1 '0 0 0\n3 1 0 0 0\n", "c.coo\n0\n",
       "substitute: input error in c.coo: line 2: not a number: '0"},
      // A mistyped name would replace random.coo by an empty file.
      {config(), "none.coo\n0\n", "substitute: open file error           2 (no such file) none.coo"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("random.coo", "old\n");
    write_file("c.coo", c.coo);
    ProgramRun run = run_program(SUBSTITUTE_BIN, c.answers);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << c.message << "\n" << run.screen;
    EXPECT_EQ(read_file("random.coo"), "old\n") << c.message;
    EXPECT_FALSE(std::filesystem::exists("random.coo.part"));
    EXPECT_FALSE(std::filesystem::exists("none.coo"));
  }
}

// The example working directory runs as its notes say.
TEST(Substitute, Example) {
  TempDir dir;
  copy_in("examples/tools/substitute/cu.coo");
  ProgramRun run = run_program(SUBSTITUTE_BIN, read_file(source_file("examples/tools/substitute/answers")));
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("  number of atoms substituted:            8\n"), std::string::npos) << run.screen;
  std::vector<int> t = types_of(read_lines("random.coo"));
  EXPECT_EQ(t.size(), 32u);
  EXPECT_EQ(std::count(t.begin(), t.end(), 2), 8);
}

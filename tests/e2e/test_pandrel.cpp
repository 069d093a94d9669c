// pandrel run as a program: the central atom, the sphere sorted by distance, and the
// input it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/e2e.h"

using namespace testing_support;

namespace {

std::string coo_row(int i, int type, float x, float y, float z) {
  std::string s = common::fmt_i(i, 6) + " " + common::fmt_i(type, 2);
  for (float v : {x, y, z, 0.0f, 1.0f}) s += " " + common::g13(v);
  return s;
}

std::string feff_row(float x, float y, float z, int type, float d) {
  return " " + common::g13(x) + " " + common::g13(y) + " " + common::g13(z) + " " + common::fmt_i(type, 2) + " " +
         common::g13(d);
}

const std::string kConfig = coo_row(1, 1, 0, 0, 0) + "\n" + coo_row(2, 2, 1, 0, 0) + "\n" + coo_row(3, 1, 5, 5, 5) +
                            "\n" + coo_row(4, 2, 0, 2, 0) + "\n";

ProgramRun pandrel(const std::string& radius, const std::string& centre, const std::string& box = "0.5") {
  return run_program(PANDREL_BIN, "c.coo\n" + radius + "\n" + centre + "\n" + box + "\n");
}

}  // namespace

TEST(Pandrel, SphereAroundTheAtomFoundSortedAndCentred) {
  TempDir dir;
  write_file("c.coo", kConfig);
  ProgramRun run = pandrel("2.5", "0.1 0.1 0.1 1");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(read_lines("feff.rmc"),
            (std::vector<std::string>{"   0.00000       0.00000       0.00000      0   0.00000    ",
                                      "   1.00000       0.00000       0.00000      2   1.00000    ",
                                      feff_row(0, 2, 0, 2, 2)}));
  EXPECT_TRUE(in_order(run.screen, {" select and convert rmc coordinates to feff input \n \n input filname: \n \n"
                                    " sphere radius: \n \n central atom coordinate (x,y,z),itype:\n"
                                    " central atom search box:\n \n",
                                    " read number of atoms:            4\n \n central atom: \n",
                                    " lattice points:            3\n", " in sphere of radius: ",
                                    " sorted by distance from central atom\n"
                                    " output coordinates in feff format to \"feff.rmc\"\n"
                                    " and transform to have center at origin\n \n"}))
      << run.screen;
}

TEST(Pandrel, CentreRadiusAndSearchBoxEdges) {
  struct Case {
    std::string config, radius, centre, box;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // Centred on the atom found at (5,5,5), not on the typed position.
      {kConfig,
       "10",
       "5.2 4.9 5 1",
       "0.5",
       {feff_row(0, 0, 0, 0, 0), feff_row(-5, -3, -5, 2, 7.68115f), feff_row(-4, -5, -5, 2, 8.12404f),
        feff_row(-5, -5, -5, 1, 8.66025f)}},
      // A radius below the nearest distance keeps the centre alone; exactly 1 keeps atom 2.
      {kConfig, "0.9", "0 0 0 1", "0", {feff_row(0, 0, 0, 0, 0)}},
      {kConfig, "1", "0 0 0 1", "0", {feff_row(0, 0, 0, 0, 0), feff_row(1, 0, 0, 2, 1)}},
      // On a face of the box is inside; of two atoms in the box the first in the file wins.
      {kConfig, "1", "0.5 0.5 0.5 2", "0.5", {feff_row(0, 0, 0, 0, 0), feff_row(-1, 0, 0, 1, 1)}},
      {kConfig, "1", "0.2 1.5 0 2", "1.5", {feff_row(0, 0, 0, 0, 0), feff_row(-1, 0, 0, 1, 1)}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("c.coo", c.config);
    ProgramRun run = pandrel(c.radius, c.centre, c.box);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(read_lines("feff.rmc"), c.rows) << c.radius << " / " << c.centre;
  }
}

// Rows are stored by their index: a skipped index used to leave a type-0 atom (an
// absorber to FEFF) at the origin, and a blank last row or falling indices hid atoms.
TEST(Pandrel, OnlyRowsThatNameAnAtomAreAtoms) {
  TempDir dir;
  write_file("c.coo", coo_row(4, 1, 1, 1, 1) + "\n" + coo_row(2, 2, 1, 1, 2) + "\n" + coo_row(0, 1, 1, 0, 0) + "\n" +
                          coo_row(200000, 2, 1, 1, 1.5f) + "\n\n");
  ProgramRun run = pandrel("3", "1 1 1 1");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" read number of atoms:            4\n"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find(" WARNING: c.coo, line 3: its index is outside 1 to 100000: row skipped\n"),
            std::string::npos);
  EXPECT_NE(run.screen.find(" WARNING: c.coo, line 4: its index is outside 1 to 100000: row skipped\n"),
            std::string::npos);
  EXPECT_EQ(read_lines("feff.rmc"), (std::vector<std::string>{feff_row(0, 0, 0, 0, 0), feff_row(0, 0, 1, 2, 1)}));
}

// Every refusal: the message, exit 1, and an existing feff.rmc left as it was.
TEST(Pandrel, BadInputStopsAndKeepsTheOutput) {
  struct Case {
    std::string coo, answers, message;
  };
  const Case cases[] = {
      {kConfig, "c.coo\n2.5\n5 5 5 2\n0.5\n",
       "pandrel: no central atom found in c.coo: no atom of type 2 within 0.500000 A of 5.00000 5.00000 5.00000 along "
       "each axis"},
      {"\n", "c.coo\n2.5\n5 5 5 2\n0.5\n", "pandrel: no central atom found: c.coo holds no atom"},
      {"", "none.coo\n2.5\n0 0 0 1\n0.5\n", "pandrel: open file error           2 (no such file) none.coo"},
      {kConfig, "c.coo\n2.5\n0 0 0\n", "pandrel: input ended"},
      // Answers that are not the numbers asked for are asked again, up to the end of input.
      {kConfig, "c.coo\nbig\nnan\n", "pandrel: input ended"},
      {kConfig, "c.coo\n2.5\n0 0 0 1.5\n0 inf 0 1\n", "pandrel: input ended"},
      {"     1  1 x\n", "c.coo\n2.5\n0 0 0 1\n0.5\n", "pandrel: input error in c.coo: line 1: not a number: x"},
      {"     1  1 inf\n", "c.coo\n2.5\n0 0 0 1\n0.5\n",
       "pandrel: input error in c.coo: line 1: not a finite number: inf"},
      // A field up to z left blank read as 0; "1,5" in the type field read as type 1.
      {kConfig + "     5  1      1.00000      2.00000\n", "c.coo\n2.5\n0 0 0 1\n0.5\n",
       "pandrel: input error in c.coo: line 5: only 4 of 5 numbers"},
      {"     1 1,5 1.0 2.0 3.0\n", "c.coo\n2.5\n0 0 0 1\n0.5\n",
       "pandrel: input error in c.coo: line 1: decimal comma: 1,5"},
      // A last row cut before z ends, without its line end: a file cut while it was written.
      {kConfig + kConfig.substr(0, 45), "c.coo\n2.5\n0 0 0 1\n0.5\n",
       "pandrel: input error in c.coo: line 5: the last line has no line end: the file is cut"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("feff.rmc", "old\n");
    if (!c.coo.empty()) write_file("c.coo", c.coo);
    ProgramRun run = run_program(PANDREL_BIN, c.answers);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << c.message << "\n" << run.screen;
    EXPECT_EQ(read_file("feff.rmc"), "old\n") << c.message;
    EXPECT_FALSE(std::filesystem::exists("none.coo"));
    EXPECT_FALSE(std::filesystem::exists("feff.rmc.part"));
  }
}

// A radius, centre or search box that is no finite number is asked again, naming the
// answer (a radius of NaN took no atom and wrote an empty feff.rmc), and so is a type
// that is no integer.
TEST(Pandrel, AnswersThatAreNotFiniteNumbersAreAskedAgain) {
  TempDir dir;
  write_file("c.coo", kConfig);
  ProgramRun run =
      run_program(PANDREL_BIN, "c.coo\nnan\nbig\n-inf\n2.5\n0 nan 0 1\n0 0 0 1.5\n0.1 0.1 0.1 1\ninf\n0.5\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, " sphere radius: \n"), 4);
  EXPECT_EQ(count_of(run.screen, " central atom coordinate (x,y,z),itype:\n"), 3);
  EXPECT_EQ(count_of(run.screen, " central atom search box:\n"), 2);
  EXPECT_TRUE(in_order(
      run.screen, {" not a finite number: nan\n", " \"big\" is not a number\n", " not a finite number: -inf\n",
                   " not a finite number: nan\n", " \"0 0 0 1.5\" is not 4 numbers\n", " not a finite number: inf\n"}))
      << run.screen;
  EXPECT_EQ(read_lines("feff.rmc").size(), 3u);
  EXPECT_NE(run.screen.find(" in sphere of radius:     2.50000    \n"), std::string::npos) << run.screen;
}

// The example working directory runs as its notes say: the 12 nearest neighbours of fcc
// Cu at a / sqrt(2).
TEST(Pandrel, Example) {
  TempDir dir;
  copy_in("examples/tools/pandrel/cu.coo");
  ProgramRun run = run_program(PANDREL_BIN, read_file(source_file("examples/tools/pandrel/answers")));
  EXPECT_EQ(run.status, 0) << run.screen;
  std::vector<std::string> rows = read_lines("feff.rmc");
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0], feff_row(0, 0, 0, 0, 0));
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(46), common::g13(3.603f / std::sqrt(2.0f)));
}

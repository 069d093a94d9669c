// cylinder run as a program: the cut, the terminated shell, the Gaussian shake, and the
// input it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/e2e.h"
#include "support/empty_inputs.h"

using namespace testing_support;

namespace {

struct Row {
  int index = 0, type = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

std::string coo_row(int i, int type, float x, float y, float z) {
  std::string s = common::fmt_i(i, 6) + " " + common::fmt_i(type, 2);
  for (float v : {x, y, z, 0.0f, 1.0f}) s += " " + common::g13(v);
  return s;
}

// Type 1 at the origin, type 2 far out, type 3 and type 1 in the shell of R 5, d 1.
const std::string kConfig = coo_row(1, 1, 0, 0, 0) + "\n" + coo_row(2, 2, 20, 0, 0) + "\n" + coo_row(3, 3, 4.5f, 0, 0) +
                            "\n" + coo_row(4, 1, 4.6f, 0, 0) + "\n";

std::vector<Row> rows_of(const std::string& file) {
  std::vector<Row> rows;
  for (const std::string& l : read_lines(file))
    rows.push_back({std::stoi(l.substr(0, 6)), std::stoi(l.substr(6, 3)), std::stof(l.substr(10, 13)),
                    std::stof(l.substr(24, 13)), std::stof(l.substr(38, 13))});
  return rows;
}

float dist(const Row& a, const Row& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
float norm(const Row& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Answers: file, R, H, d, T, B, D, ntyp, widths.
ProgramRun cylinder(const std::string& r, const std::string& h, const std::string& d, int t,
                    const std::string& widths = "0 0 0 0", const std::string& dist = "1.5", int ntyp = 4) {
  return run_program(CYLINDER_BIN, "c.coo\n" + r + "\n" + h + "\n" + d + "\n" + std::to_string(t) + "\n4\n" + dist +
                                       "\n" + std::to_string(ntyp) + "\n" + widths + "\n");
}

bool has_line(const ProgramRun& run, const std::string& text) {
  return run.screen.find("\n" + text + "\n") != std::string::npos;
}

}  // namespace

TEST(Cylinder, CutTerminatesTheShellAtomsOfTheChosenType) {
  TempDir dir;
  write_file("c.coo", kConfig);
  ProgramRun run = cylinder("5", "10", "1", 3);
  EXPECT_EQ(run.status, 0) << run.screen;
  for (const char* l :
       {" read number of atoms:            4", " generated lattice points in cylinder:            3",
        " number of atoms of type 1:              1", " number of atoms of type 3:              1",
        " number of terminating atoms:            1", " generated lattice points in matrix:            1",
        " number of atoms of type 2:            1", " output atom coordinates to cylinder.coo"})
    EXPECT_TRUE(has_line(run, l)) << l << "\n" << run.screen;
  EXPECT_EQ(run.screen.find("error in atom assignment in shell"), std::string::npos);
  std::vector<std::string> lines = read_lines("cylinder.coo");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], coo_row(1, 1, 0, 0, 0));
  EXPECT_EQ(lines[1], coo_row(2, 3, 4.5f, 0, 0));
  for (const std::string& l : lines) EXPECT_EQ(l.substr(51), "   0.00000       1.00000    ");
  std::vector<Row> rows = rows_of("cylinder.coo");
  EXPECT_EQ(rows[2].index, 3);
  EXPECT_EQ(rows[2].type, 4);
  EXPECT_NEAR(dist(rows[2], rows[1]), 1.5f, 1e-5f);
  EXPECT_GT(norm(rows[2]), 4.5f);
  EXPECT_EQ(read_lines("matrix.coo"), (std::vector<std::string>{coo_row(1, 2, 20, 0, 0)}));
}

// Any terminated type but 3 gives the message once per atom and leaves the type-3 count.
TEST(Cylinder, TerminatingAnotherTypeThanThreeIsReportedPerAtom) {
  TempDir dir;
  write_file("c.coo", kConfig + coo_row(5, 1, 0, -4.8f, 0) + "\n");
  ProgramRun run = cylinder("5", "10", "1", 1);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_of(run.screen, " error in atom assignment in shell\n"), 2);
  EXPECT_TRUE(has_line(run, " number of atoms of type 3:              0")) << run.screen;
  EXPECT_TRUE(has_line(run, " number of terminating atoms:            2"));
  std::vector<Row> rows = rows_of("cylinder.coo");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].type, 1);
  EXPECT_FLOAT_EQ(rows[1].x, 4.6f);
  EXPECT_EQ(rows[2].type, 4);
  EXPECT_NEAR(dist(rows[2], rows[1]), 1.5f, 1e-5f);
  EXPECT_GT(norm(rows[2]), 4.6f);
  EXPECT_EQ(rows[4].type, 4);
  EXPECT_NEAR(dist(rows[4], rows[3]), 1.5f, 1e-5f);
}

TEST(Cylinder, BoundariesAndShellThickness) {
  // On the surface (|z| = H/2, rho = R) is inside.
  const std::string edge = coo_row(1, 1, 3, 4, 0) + "\n" + coo_row(2, 2, 0, 0, -5) + "\n" + coo_row(3, 3, 0, 0, 1) +
                           "\n" + coo_row(4, 2, 0, 0, 5.01f) + "\n";
  struct Case {
    const char *r, *h, *d;
    int ncyl, nmat, nterm;
  };
  const Case cases[] = {
      {"5", "10", "0", 3, 1, 0},    // no shell
      {"4.9", "10", "0", 2, 2, 0},  // the atom at rho 5 outside
      {"5", "10", "6", 2, 1, 1},    // all shell: only type 3 stays, with its terminator
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("c.coo", edge);
    ProgramRun run = cylinder(c.r, c.h, c.d, 3);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_lines("cylinder.coo").size(), static_cast<std::size_t>(c.ncyl)) << c.r << c.h << c.d;
    EXPECT_EQ(read_lines("matrix.coo").size(), static_cast<std::size_t>(c.nmat)) << c.r << c.h << c.d;
    EXPECT_TRUE(has_line(run, " number of terminating atoms:            " + std::to_string(c.nterm)));
  }
  // The shell atom at the origin (d above R) takes its first direction.
  TempDir dir;
  write_file("c.coo", coo_row(1, 3, 0, 0, 0) + "\n");
  ProgramRun run = cylinder("5", "10", "6", 3, "0", "2", 1);
  std::vector<Row> rows = rows_of("cylinder.coo");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(norm(rows[1]), 2.0f, 1e-5f);
}

// The width is per type (a type above ntyp has none), drawn for the cylinder only, and
// the same input gives the same files.
TEST(Cylinder, GaussianWidthPerTypeAndRepeatableRuns) {
  TempDir dir;
  std::string many;
  for (int i = 1; i <= 3000; ++i) many += coo_row(i, 1, 0.001f * i, 0, 0) + "\n";
  write_file("c.coo", many + coo_row(3001, 3, 0, 0, 4.5f) + "\n" + coo_row(3002, 2, 9, 9, 9) + "\n");
  ProgramRun run = cylinder("5", "10", "1", 3, "0.1", "1.5", 1);
  EXPECT_EQ(run.status, 0) << run.screen;
  std::string first = read_file("cylinder.coo");
  std::vector<Row> rows = rows_of("cylinder.coo");
  ASSERT_EQ(rows.size(), 3002u);
  double sum2 = 0.0;
  for (int i = 0; i < 3000; ++i) {
    const double dx = rows[i].x - 0.001 * (i + 1), dy = rows[i].y, dz = rows[i].z;
    sum2 += dx * dx + dy * dy + dz * dz;
  }
  // Three components of width 0.1 each: the mean square is 0.03, within a few per cent.
  EXPECT_NEAR(sum2 / 3000.0, 0.03, 0.0015);
  EXPECT_EQ(read_lines("cylinder.coo")[3000], coo_row(3001, 3, 0, 0, 4.5f));
  EXPECT_NEAR(dist(rows[3001], rows[3000]), 1.5f, 1e-5f);
  EXPECT_EQ(read_lines("matrix.coo"), (std::vector<std::string>{coo_row(1, 2, 9, 9, 9)}));
  cylinder("5", "10", "1", 3, "0.1", "1.5", 1);
  EXPECT_EQ(read_file("cylinder.coo"), first);
}

// A configuration that holds no atom, or a directory in its place, wrote two empty files
// and ended well: it is refused, naming the file, and both files stay as they were.
TEST(Cylinder, EmptyConfigurationsAreRefusedNamingTheFile) {
  expect_empty_inputs_refused(
      CYLINDER_BIN, "c.coo\n5\n10\n1\n3\n4\n1.5\n4\n0 0 0 0\n", "c.coo", "cylinder: no atoms in c.coo",
      "cylinder: open file error          21 (is a directory) c.coo", {"cylinder.coo", "matrix.coo"});
}

// A blank row (index 0) and an index beyond the table are skipped, not stored; a trailing
// blank line used to leave no atoms at all, and a skipped index a type-0 atom at the origin.
TEST(Cylinder, RowsWithoutAUsableIndexAreSkipped) {
  TempDir dir;
  write_file("c.coo", coo_row(1, 1, 0, 0, 0) + "\n" + std::string(20, ' ') + "\n" + coo_row(2, 1, 1, 0, 0) + "\n" +
                          coo_row(0, 1, 2, 0, 0) + "\n" + coo_row(100001, 1, 3, 0, 0) + "\n" + coo_row(4, 2, 0, 1, 0) +
                          "\n\n");
  ProgramRun run = cylinder("5", "10", "0", 3);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(has_line(run, " read number of atoms:            4")) << run.screen;
  EXPECT_TRUE(has_line(run, " WARNING: c.coo, line 4: its index is outside 1 to 100000: row skipped"));
  EXPECT_TRUE(has_line(run, " WARNING: c.coo, line 5: its index is outside 1 to 100000: row skipped"));
  EXPECT_EQ(read_lines("cylinder.coo"),
            (std::vector<std::string>{coo_row(1, 1, 0, 0, 0), coo_row(2, 1, 1, 0, 0), coo_row(3, 2, 0, 1, 0)}));
}

// More types than the width table holds, or an answer that is not a number, is asked again.
TEST(Cylinder, AnswersOutsideTheTablesAreAskedAgain) {
  TempDir dir;
  write_file("c.coo", kConfig);
  ProgramRun run = run_program(CYLINDER_BIN, "c.coo\nfive\nnan\n5\n10\n1\n3\n4\n1.5\n17\n4\n0 inf\n0 0\n0 0\n0 0\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, "cylinder radius (in a and b direction: "), 3);
  EXPECT_EQ(count_of(run.screen, "number of types of atoms: "), 2);
  EXPECT_EQ(count_of(run.screen, "root mean square displacement of atom types: "), 2);
  EXPECT_TRUE(in_order(
      run.screen, {" \"five\" is not a number\n", " not a finite number: nan\n",
                   " number of types of atoms above 16 (the width table's room): 17\n", " not a finite number: inf\n"}))
      << run.screen;
  EXPECT_EQ(read_lines("cylinder.coo").size(), 3u);
}

// "2,6" went on as the radius 2: it is refused, saying why, and asked again.
TEST(Cylinder, ADecimalCommaIsRefusedAndAskedAgain) {
  TempDir dir;
  write_file("c.coo", kConfig);
  ProgramRun run = run_program(CYLINDER_BIN, "c.coo\n4,6\n4.6\n10\n1\n3\n4\n1.5\n4\n0 0 0 0\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {" cylinder radius (in a and b direction: \n",
                                    " 4,6 reads as two numbers, 4 and 6: type it again with a decimal point, 4.6\n",
                                    " cylinder height (in c direction): \n", " cylinder radius:     4.60000"}))
      << run.screen;
}

// Every refusal: the message, exit 1, and existing output files left as they were.
TEST(Cylinder, BadInputStopsAndKeepsTheOutput) {
  const std::string answers = "c.coo\n5\n10\n1\n3\n4\n1.5\n4\n0 0 0 0\n";
  struct Case {
    std::string coo, answers, message;
  };
  const Case cases[] = {
      {kConfig, "c.coo\n5\n10\n", "cylinder: input ended"},
      {kConfig, "c.coo\n5\n10\n1\n3\n4\n1.5\n4\n0 0\n", "cylinder: input ended"},
      // A distance too small to move the atom outward: the drawing would not end.
      {kConfig, "c.coo\n5\n10\n1\n3\n4\n1e-8\n4\n0 0 0 0\n",
       "cylinder: the terminating distance cannot move atom 3 away from the origin"},
      {coo_row(1, 3, 4.5e7f, 0, 0) + "\n", "c.coo\n1e8\n10\n1e8\n3\n4\n1e-3\n4\n0 0 0 0\n",
       "cylinder: the terminating distance cannot move atom 1 away from the origin"},
      {"     1  1 zero\n", answers, "cylinder: input error in c.coo: line 1: not a number: zero"},
      {"     1  1 nan\n", answers, "cylinder: input error in c.coo: line 1: not a finite number: nan"},
      // A last row cut before z ends, without its line end: a file cut while it was written.
      {kConfig + coo_row(5, 1, 1, 2, 3).substr(0, 40), answers,
       "cylinder: input error in c.coo: line 5: the last line has no line end: the file is cut"},
      // A mistyped name would replace both files by empty ones.
      {kConfig, "none.coo\n5\n10\n1\n3\n4\n1.5\n4\n0 0 0 0\n",
       "cylinder: open file error           2 (no such file) none.coo"},
      // A finite width whose displacement leaves the 4-byte range.
      {coo_row(1, 1, 0, 0, 0) + "\n", "c.coo\n5\n10\n0\n3\n4\n1.5\n4\n3.4e38 0 0 0\n",
       "cylinder: row 1 of cylinder.coo is too large for 4-byte reals"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("cylinder.coo", "old\n");
    write_file("matrix.coo", "old\n");
    write_file("c.coo", c.coo);
    ProgramRun run = run_program(CYLINDER_BIN, c.answers);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << c.message << "\n" << run.screen;
    EXPECT_EQ(read_file("cylinder.coo"), "old\n") << c.message;
    EXPECT_EQ(read_file("matrix.coo"), "old\n") << c.message;
    EXPECT_FALSE(std::filesystem::exists("cylinder.coo.part"));
    EXPECT_FALSE(std::filesystem::exists("matrix.coo.part"));
    EXPECT_FALSE(std::filesystem::exists("none.coo"));
  }
}

// The example working directory runs as its notes say.
TEST(Cylinder, Example) {
  TempDir dir;
  copy_in("examples/tools/cylinder/cu.coo");
  ProgramRun run = run_program(CYLINDER_BIN, read_file(source_file("examples/tools/cylinder/answers")));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_of(run.screen, "error in atom assignment in shell"), 3);
  std::vector<Row> rows = rows_of("cylinder.coo");
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(read_lines("matrix.coo").size(), 26u);
  int partners = 0;
  for (const Row& r : rows) partners += r.type == 2;
  EXPECT_EQ(partners, 3);
}

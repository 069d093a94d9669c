// transformation run as a program: both directions, both layouts, volume and density,
// and the parameter files and configurations it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "support/e2e.h"
#include "support/empty_inputs.h"

using namespace testing_support;

namespace {

struct Cell {
  const char* edges;   // a b c
  const char* counts;  // hn kn ln
  const char* angles;  // alpha beta gamma
};

std::string par(const std::string& config, const std::string& modes, int nt1, int nt2, const Cell& c) {
  std::istringstream e(c.edges), n(c.counts), a(c.angles);
  std::string s = config + "\n";
  for (char m : modes) s += std::string(1, m) + "\n";
  s += std::to_string(nt1) + " " + std::to_string(nt2) + "\n";
  for (std::istringstream* in : {&e, &n, &a})
    for (std::string v; *in >> v;) s += v + "\n";
  return s;
}

std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

const Cell kOrtho{"2 4 5", "2 2 2", "90 90 90"};
const Cell kOblique{"5 6 7", "1 1 1", "80 95 110"};

}  // namespace

TEST(Transformation, CartesianToFractionalOrthogonal) {
  TempDir dir;
  write_file("transfo.par", par("c.coo", "xcx", 0, 0, kOrtho));
  write_file("c.coo", "     7  1   1.00000       2.00000       3.00000      0.100000       1.00000    \n");
  ProgramRun run = run_program(TRANSFORMATION_BIN, "");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen, {" transformation of coordinates\n \n \n INPUT\n \n",
                                    " input mode:          x\n transformation mode: c\n output mode:         x\n \n",
                                    " alatt=     2.00000    \n", " hn            2\n", " gamma=     90.0000    \n \n",
                                    " input atom coordinates:            1\n", " TRANSFORMATION  11/28/14ZV\n \n",
                                    " create transformation matrices\n \n", " volume:      320.000    \n",
                                    " density:    0.312500E-02\n", " \n OUTPUT\n"}))
      << run.screen;
  EXPECT_EQ(read_file("transfo.ort"), "     1  1  0.250000      0.250000      0.300000       0.00000    \n");
  EXPECT_EQ(read_file("transfo.coo"), "     1  1   1.00000       2.00000       3.00000       0.00000    \n");
}

// Cartesian to fractional and back through the written files reproduces the input.
TEST(Transformation, RoundTripOrthogonalAndOblique) {
  const float pts[][3] = {{1.0f, 2.0f, 3.0f}, {-2.5f, 0.75f, 4.125f}, {3.3f, -1.7f, -0.4f}, {0.0f, 0.0f, 0.0f}};
  for (const Cell& cell : {kOrtho, kOblique}) {
    TempDir dir;
    std::string in;
    for (int i = 0; i < 4; ++i) {
      in += common::fmt_i(5 + 4 * i, 6) + " " + common::fmt_i(i % 2 + 1, 2);
      for (float v : pts[i]) in += " " + common::g13(v);
      in += "\n";
    }
    write_file("c.coo", in);
    write_file("transfo.par", par("c.coo", "xcx", 0, 0, cell));
    ASSERT_EQ(run_program(TRANSFORMATION_BIN, "").status, 0);
    std::filesystem::rename("transfo.ort", "f.coo");
    write_file("transfo.par", par("f.coo", "xox", 0, 0, cell));
    ASSERT_EQ(run_program(TRANSFORMATION_BIN, "").status, 0);
    std::vector<std::string> back = read_lines("transfo.coo");
    ASSERT_EQ(back.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      std::vector<double> v = numbers(back[i]);
      ASSERT_EQ(v.size(), 6u) << back[i];
      EXPECT_EQ(v[0], i + 1);  // renumbered
      EXPECT_EQ(v[1], i % 2 + 1);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[2 + k], pts[i][k], 1e-5) << cell.angles << " atom " << i;
      EXPECT_EQ(v[5], 0.0);
      EXPECT_EQ(back[i].size(), 65u);  // no move flag
    }
  }
}

// The oblique cell's edges: (1,0,0), (0,1,0), (0,0,1) of the box go to its edge vectors.
TEST(Transformation, ObliqueEdgesVolumeAndDensity) {
  TempDir dir;
  write_file("f.coo", "1 1 1 0 0\n2 1 0 1 0\n3 2 0 0 1\n");
  write_file("transfo.par", par("f.coo", "xox", 0, 0, kOblique));
  ProgramRun run = run_program(TRANSFORMATION_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  std::vector<std::string> rows = read_lines("transfo.coo");
  ASSERT_EQ(rows.size(), 3u);
  std::vector<double> a = numbers(rows[0]), b = numbers(rows[1]), c = numbers(rows[2]);
  auto dot = [](const std::vector<double>& p, const std::vector<double>& q) {
    return p[2] * q[2] + p[3] * q[3] + p[4] * q[4];
  };
  const double deg = 3.14159265358979 / 180;
  EXPECT_NEAR(std::sqrt(dot(a, a)), 5, 1e-4);
  EXPECT_NEAR(std::sqrt(dot(b, b)), 6, 1e-4);
  EXPECT_NEAR(std::sqrt(dot(c, c)), 7, 1e-4);
  EXPECT_NEAR(dot(a, b), 30 * std::cos(110 * deg), 1e-3);
  EXPECT_NEAR(dot(a, c), 35 * std::cos(95 * deg), 1e-3);
  EXPECT_NEAR(dot(b, c), 42 * std::cos(80 * deg), 1e-3);
  // V = abc sqrt(1 - cos^2 a - cos^2 b - cos^2 g + 2 cos a cos b cos g), computed here.
  double ca = std::cos(80 * deg), cb = std::cos(95 * deg), cg = std::cos(110 * deg);
  double v = 210 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  std::size_t at = run.screen.find(" volume:  ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(run.screen.substr(at + 10, 15)), v, 1e-3);
  at = run.screen.find(" density: ");
  EXPECT_NEAR(std::stod(run.screen.substr(at + 10, 15)), 3 / v, 1e-7);
}

TEST(Transformation, LayoutA) {
  std::string head;
  for (int i = 1; i <= 26; ++i) head += "header line " + std::to_string(i) + "\n";
  {
    // Doubled fractional coordinates in, the same back out in layout a.
    TempDir dir;
    write_file("a.cfg", head + "1.0 0.0 -1.0\n0.5 0.5 0.5\n");
    write_file("transfo.par", par("a.cfg", "aoa", 1, 1, Cell{"2 2 2", "1 1 1", "90 90 90"}));
    ProgramRun run = run_program(TRANSFORMATION_BIN, "");
    EXPECT_EQ(run.status, 0) << run.screen;
    std::vector<std::string> ort = read_lines("transfo.ort"), coo = read_lines("transfo.coo");
    ASSERT_EQ(ort.size(), 2u);
    EXPECT_EQ(ort[0], (common::FreeLine() << 1.0f << 0.0f << -1.0f).str());
    std::vector<double> x = numbers(coo[0]);
    EXPECT_NEAR(x[0], 1.0, 1e-6);  // u = 0.5 of a 2 A box
    EXPECT_NEAR(x[1], 0.0, 1e-6);
    EXPECT_NEAR(x[2], -1.0, 1e-6);
  }
  {
    // Layout x in, layout a out: type 1 rows first, type 3 in neither file.
    TempDir dir;
    write_file("c.coo", "1 2 0.2 0.2 0.2\n2 3 0.4 0.4 0.4\n3 1 0.6 0.6 0.6\n4 2 0.8 0.8 0.8\n");
    write_file("transfo.par", par("c.coo", "xoa", 0, 0, Cell{"1 1 1", "1 1 1", "90 90 90"}));
    ProgramRun run = run_program(TRANSFORMATION_BIN, "");
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_TRUE(in_order(run.screen,
                         {" number of atoms of type 1:            1\n", " number of atoms of type 2:            2\n"}));
    std::vector<std::string> ort = read_lines("transfo.ort");
    ASSERT_EQ(ort.size(), 3u);
    EXPECT_NEAR(numbers(ort[0])[0], 1.2, 1e-6);
    EXPECT_NEAR(numbers(ort[1])[0], 0.4, 1e-6);
    EXPECT_NEAR(numbers(ort[2])[0], 1.6, 1e-6);
    EXPECT_EQ(read_lines("transfo.coo").size(), 3u);
  }
  {
    // 26 lines only: no atoms, refused (EmptyConfigurationsAreRefusedNamingTheFile).
    TempDir dir;
    write_file("a.cfg", head);
    write_file("transfo.par", par("a.cfg", "aca", 0, 0, kOrtho));
    ProgramRun run = run_program(TRANSFORMATION_BIN, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.screen.find(" transformation: no atoms in a.cfg\n"), std::string::npos) << run.screen;
    EXPECT_FALSE(std::filesystem::exists("transfo.ort"));
  }
}

// A configuration without atoms, or a directory in its place, wrote empty files over the
// last good ones and ended well: it is refused, naming the file.
TEST(Transformation, EmptyConfigurationsAreRefusedNamingTheFile) {
  std::string head;
  for (int i = 1; i <= 26; ++i) head += "h\n";
  for (const char* modes : {"xcx", "aca"})
    expect_empty_inputs_refused(
        TRANSFORMATION_BIN, "", "c", "transformation: no atoms in c",
        "transformation: open file error          21 (is a directory) c", {"transfo.ort", "transfo.coo"},
        [modes] { write_file("transfo.par", par("c", modes, 0, 0, kOrtho)); }, modes[0] == 'a' ? head : "");
}

// Every stop: the message, exit 1, and existing output files left as they were.
TEST(Transformation, StopsKeepTheOutputFiles) {
  const std::string kNoVolume =
      "transformation: the cell has no volume (below 1e-4 of a*b*c); check edges, cell counts and angles";
  const std::string kTooLarge =
      "transformation: the coordinates of row 2 of c are too large for 4-byte reals in this cell";
  std::string head;
  for (int i = 1; i <= 26; ++i) head += "h\n";
  std::string big;
  for (int i = 1; i <= 100001; ++i) big += "1 1 0 0 0\n";
  struct Case {
    std::string par, config, message;
  };
  const Case cases[] = {
      {"", "", "transformation: open file error           2 (no such file) transfo.par"},
      {par("c", "xcx", 0, 0, kOrtho).substr(0, 20), "", "transformation: end of file in transfo.par before "},
      {par("c", "xcx", 0, 0, Cell{"2 four 5", "2 2 2", "90 90 90"}), "",
       "transformation: input error in transfo.par: line 7: not a number: four"},
      {par("c", "xcx", 0, 0, kOrtho), "1 1 1.0 2.0 3.0\n2 1 1.0 two 3.0\n",
       "transformation: input error in c: line 2: not a number: two"},
      {par("c", "xcx", 0, 0, kOrtho), "1 1 1.0 2.0 3.0\n2 1 1.0 nan 3.0\n",
       "transformation: input error in c: line 2: not a finite number: nan"},
      // A last row that ends before its coordinates do: a file cut while it was written.
      {par("c", "xcx", 0, 0, kOrtho), "1 1 1.0 2.0 3.0\n2 1 1.0",
       "transformation: input error in c: line 2: the last line has no line end: the file is cut"},
      {par("c", "xcx", 0, 0, kOrtho), "1 100 1.0 2.0 3.0\n",
       "transformation: input error in c: line 1: atom type above 99 (the type field has two columns): 100"},
      {par("c", "xcx", 0, 0, kOrtho), big, "transformation: more than 100000 atoms in c"},
      {par("c", "aoa", 2, 3, kOrtho), head + "1 1 1\n2 2 2\n3 3 3\n4 4 4\n",
       "number of atoms inconsistent:            5 /=            4"},
      {par("c", "aoa", 0, 0, kOrtho), "h\nh\n", "transformation: end of file in the header of c"},
      {par("c", "aoa", 0, 0, kOrtho), "", "transformation: open file error           2 (no such file) c"},
      // A box of no cells, a negative edge or an angle outside (0, 180) is no cell to convert in.
      {par("c", "xcx", 0, 0, Cell{"2 4 5", "2 0 2", "90 90 90"}), "1 1 1 1 1\n",
       "transformation: input error in transfo.par: line 10: cells kn below 1: 0"},
      {par("c", "xcx", 0, 0, Cell{"2 -4 5", "1 1 1", "90 90 90"}), "1 1 1 1 1\n",
       "transformation: input error in transfo.par: line 7: cell edge b 0 or below: -4"},
      {par("c", "xcx", 0, 0, Cell{"2 4 5", "1 1 1", "90 1000 90"}), "1 1 1 1 1\n",
       "transformation: input error in transfo.par: line 13: angle beta 180 or above: 1000"},
      {par("c", "xcx", 0, 0, Cell{"2 4 5", "1 1 1", "90 90 0"}), "1 1 1 1 1\n",
       "transformation: input error in transfo.par: line 14: angle gamma 0 or below: 0"},
      // The counts of a layout-a configuration type its rows: -1 made every atom type 2.
      {par("c", "aox", -1, 5, kOrtho), head + "1 1 1\n2 2 2\n3 3 3\n4 4 4\n",
       "transformation: input error in transfo.par: line 5: atom count nt1 below 0: -1"},
      // A line that lost a value took the next line's for its own.
      {"c\nx\nc\nx\n0\n2\n4\n5\n1\n1\n1\n90\n90\n90\n", "1 1 1 1 1\n",
       "transformation: input error in transfo.par: line 5: only 1 of 2 numbers"},
      {par("c", "xcx", 0, 0, Cell{"2 4 5", "1 1 1", "10 10 170"}), "1 1 1 1 1\n", kNoVolume},
      // 4-byte rounding leaves gamma near 0 a small volume where there is none (it wrote NaN).
      {par("c", "xox", 0, 0, Cell{"2 4 5", "1 1 1", "90 90 0.001"}), "1 1 1 1 1\n", kNoVolume},
      // A mistyped name, or a mode letter the program does not know, would write empty files.
      {par("c", "xcx", 0, 0, kOrtho), "", "transformation: open file error           2 (no such file) c"},
      {par("c", "qcx", 0, 0, kOrtho), "1 1 1 1 1\n",
       "transformation: input error in transfo.par: line 2: no such intput mode: q"},
      {par("c", "xzx", 0, 0, kOrtho), "1 1 1 1 1\n",
       "transformation: input error in transfo.par: line 3: no such transformation mode: z"},
      {par("c", "xcy", 0, 0, kOrtho), "1 1 1 1 1\n",
       "transformation: input error in transfo.par: line 4: no such output mode: y"},
      {par("c", "aza", 0, 0, kOrtho), "1 1 1 1 1\n", "no such transformation mode: z"},
      // The letter is column 1: a blank there is quoted as it stands, not the word after it.
      {"c\n x\nc\nx\n0 0\n2\n4\n5\n2\n2\n2\n90\n90\n90\n", "1 1 1 1 1\n",
       "transformation: input error in transfo.par: line 2: no such intput mode: \n"},
      // A quote is no part of a configuration row.
      {par("c", "xcx", 0, 0, kOrtho), "1 1 1.0 2.0 3.0\n2 1 '1.0 2.0 3.0\n3 1 1.0 2.0 3.0\n",
       "transformation: input error in c: line 2: not a number: '1.0"},
      // A row that lost a number took it from the next row; the last one was dropped.
      {par("c", "xcx", 0, 0, kOrtho), "1 1 1.0 2.0\n2 1 1.0 2.0 3.0\n",
       "transformation: input error in c: line 1: only 4 of 5 numbers"},
      {par("c", "aoa", 1, 1, kOrtho), head + "1 1 1\n2 2\n",
       "transformation: input error in c: line 28: only 2 of 3 numbers"},
      // Finite coordinates that leave the 4-byte range in the conversion or the doubling.
      {par("c", "xox", 0, 0, Cell{"2 4 5", "1 1 1", "90 90 90"}), "1 1 1.0 2.0 3.0\n2 1 3e38 0 0\n", kTooLarge},
      {par("c", "xca", 0, 0, Cell{"0.5 4 5", "1 1 1", "90 90 90"}), "1 1 1.0 2.0 3.0\n2 1 3e38 0 0\n", kTooLarge},
      {par("c", "xoa", 0, 0, Cell{"1 1 1", "1 1 1", "90 90 90"}), "1 1 1.0 2.0 3.0\n2 1 3e38 0 0\n", kTooLarge},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.par.empty()) write_file("transfo.par", c.par);
    if (!c.config.empty()) write_file("c", c.config);
    write_file("transfo.ort", "old ort\n");
    write_file("transfo.coo", "old coo\n");
    ProgramRun run = run_program(TRANSFORMATION_BIN, "");
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(" " + c.message), std::string::npos) << c.message << "\n" << run.screen;
    EXPECT_EQ(read_file("transfo.ort"), "old ort\n") << c.message;
    EXPECT_EQ(read_file("transfo.coo"), "old coo\n") << c.message;
    if (c.par.empty()) {
      EXPECT_FALSE(std::filesystem::exists("transfo.par"));
    }
    if (c.config.empty()) {
      EXPECT_FALSE(std::filesystem::exists("c"));
    }
  }
}

TEST(Transformation, ExampleFccCopper) {
  TempDir dir;
  copy_in("examples/tools/transformation/transfo.par");
  copy_in("examples/tools/transformation/cu.coo");
  ProgramRun run = run_program(TRANSFORMATION_BIN, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find(" volume:      374.182    \n"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find(" density:    0.855199E-01\n"), std::string::npos);
  EXPECT_EQ(read_lines("transfo.ort").size(), 32u);
}

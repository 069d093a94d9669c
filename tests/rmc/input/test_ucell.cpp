#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "common/format.h"
#include "rmc/f1.h"
#include "rmc/input/coofile.h"
#include "rmc/input/ucell.h"
#include "rmc/rmc_test.h"

namespace {

using rmc_test::Io;
using rmc_test::stop_of;

// One phase of na x nb x nc cubic cells of edge a, its sites read from a file.
struct Box {
  static constexpr int kSites = 8;
  int matom;
  common::Array<int> utypr{kSites, 1}, llatp{kSites, 1}, lsite;
  common::Array<float> xui{kSites, 1}, yui{kSites, 1}, zui{kSites, 1}, oci{kSites, 1};
  rmc::Cell cell;
  std::vector<float> x, y, z;
  std::vector<int> typ;
  int nu = 0, natom = 0, na;
  Box(float a, int n)
      : matom(kSites * n * n * n),
        lsite(static_cast<std::size_t>(matom), 1),
        x(matom),
        y(matom),
        z(matom),
        typ(matom),
        na(n) {
    cell.set({a, a, a, 90.0f, 90.0f, 90.0f}, n, n, n);
  }
  void read(Io& io, const std::string& file) {
    int t[kSites];
    float cx[kSites], cy[kSites], cz[kSites], occ[kSites];
    nu = rmc::read_unit_cell(io.io, kSites, 1, 2, rmc::CellSites{t, cx, cy, cz, occ}, file);
    for (int i = 0; i < nu; ++i) {
      utypr(i) = t[i];
      xui(i) = cx[i];
      yui(i) = cy[i];
      zui(i) = cz[i];
      oci(i) = occ[i];
    }
  }
  void generate(Io& io, rmc::RandomStream& rs, int& seed, float disp) {
    rmc::PhaseSites s{utypr, xui, yui, zui, oci, llatp, lsite.data()};
    natom = rmc::generate_box(io.io, {0, matom, 0, na, na, na, nu}, cell, s, {x.data(), y.data(), z.data()}, rs, seed,
                              disp, typ.data());
  }
};

TEST(BoxGeneration, CopperBoxOfF1) {
  testing_support::TempDir dir;
  testing_support::copy_in("tests/rmc/fixtures/f1/rmc.ucc.1");
  Io io;
  Box b(3.615f, 4);
  b.read(io, "rmc.ucc.1");
  ASSERT_EQ(b.nu, 4);
  rmc::RandomStream rs;
  int seed = -1;
  b.generate(io, rs, seed, 0.005f);
  ASSERT_EQ(b.natom, 256);
  EXPECT_EQ(io.term.str(), " generated          256 lattice points\n");
  EXPECT_NE(io.log.str().find(" input            4 lattice points in unit cell"), std::string::npos);
  // One draw per cell and site, whatever the occupancies.
  rmc::RandomStream ref;
  int rseed = -1;
  for (int i = 0; i < 256; ++i) rmc::random_uniform(ref, rseed);
  EXPECT_EQ(rs.inext, ref.inext);
  // The first site of the first cell wraps from -0.5 to +0.5 of the box: 7.23 A.
  EXPECT_EQ(rmc::coo_row(1, b.typ[0], b.x[0], b.y[0], b.z[0], 0.0f, 1.0f),
            "     1  1   7.23000       7.23000       7.23000       0.00000       1.00000    ");
  EXPECT_EQ(b.lsite(0), 1);
  EXPECT_EQ(b.lsite(5), 2);
  // Nearest neighbours at a / sqrt 2, twelve of them around every atom.
  float rmin = 1e9f;
  int twelve = 0;
  for (int i = 0; i < b.natom; ++i) {
    float bx, by, bz;
    b.cell.to_box(b.x[i], b.y[i], b.z[i], bx, by, bz);
    b.x[i] = bx, b.y[i] = by, b.z[i] = bz;
  }
  for (int j = 1; j < b.natom; ++j) {
    float r = rmc::minimum_image_distance(0, b.x[0], b.y[0], b.z[0], b.x[j], b.y[j], b.z[j], b.cell.gmet());
    rmin = std::min(rmin, r);
    if (r < 2.6f) ++twelve;
  }
  EXPECT_NEAR(rmin, 3.615f / std::sqrt(2.0f), 1e-5f);
  EXPECT_EQ(common::g13(rmin), "  2.55619    ");
  EXPECT_EQ(twelve, 12);
}

TEST(BoxGeneration, GaussianBlurIsReproducible) {
  testing_support::TempDir dir;
  testing_support::copy_in("tests/rmc/fixtures/f1/rmc.ucc.1");
  std::vector<float> first;
  for (int run = 0; run < 2; ++run) {
    Io io;
    Box b(3.615f, 2);
    b.read(io, "rmc.ucc.1");
    rmc::RandomStream rs;
    int seed = -1;
    b.generate(io, rs, seed, -0.01f);
    EXPECT_EQ(rmc_test::tokens(io.term.str()),
              (std::vector<std::string>{"gaussian", "randomization", "of", "coordinates", "with", "DW=", "0.100000",
                                        "generated", "32", "lattice", "points"}));
    std::vector<float> all(b.x.begin(), b.x.begin() + b.natom);
    if (run == 0)
      first = all;
    else
      EXPECT_EQ(all, first);
    // Every coordinate stays within the box after wrapping.
    for (int i = 0; i < b.natom; ++i) EXPECT_LE(std::fabs(b.x[i]), 3.615f + 1e-4f);
  }
}

// Sites at one position, or whole cells apart (0 and 1.0, 0 and -1.0), share one lattice
// point; sites that differ in the last digit do not.
TEST(UnitCells, OccupanciesAndPartners) {
  testing_support::TempDir dir;
  auto generated = [](Io& io, const std::string& text) {
    testing_support::write_file("rmc.ucc.1", text);
    Box b(4.0f, 3);
    b.read(io, "rmc.ucc.1");
    rmc::RandomStream rs;
    int seed = -1;
    b.generate(io, rs, seed, 0.0f);
    return b;
  };
  Io io;
  const Box b = generated(io,
                          "1 0 0 0\n2 0.5 0.5 0.5 0\n1 0.25 0.25 0.25\n"
                          "1 0.75 0.75 0.75 0.3\n2 0.75 0.75 0.75 0.3\n");
  ASSERT_EQ(b.nu, 5);
  EXPECT_EQ(b.oci(1), 1.0f);  // occupancy 0
  EXPECT_EQ(b.oci(2), 1.0f);  // left out
  EXPECT_NE(io.log.str().find("  4   1  0.750000      0.750000      0.750000      0.300000    "), std::string::npos);
  EXPECT_EQ(b.llatp(3), 5);
  EXPECT_EQ(b.llatp(4), 4);
  EXPECT_FLOAT_EQ(b.oci(3), 0.5f);
  EXPECT_FLOAT_EQ(b.oci(4), 0.5f);
  // Every cell holds exactly one atom at the shared position.
  EXPECT_EQ(b.natom, 27 * 4);

  Io io2;
  const Box w = generated(io2, "1 0 0 0 0.4\n2 1.0 0 -1.0 0.6\n1 0.5 0.5 0.5 0.5\n2 0.5 0.5 0.5000001 0.5\n");
  EXPECT_EQ(w.llatp(0), 2);
  EXPECT_EQ(w.llatp(1), 1);
  EXPECT_EQ(w.llatp(2), 3);
  EXPECT_EQ(w.llatp(3), 4);
  EXPECT_FLOAT_EQ(w.oci(0), 0.4f);
  int origin = 0;
  for (int i = 0; i < w.natom; ++i) origin += w.lsite(i) <= 2;
  EXPECT_EQ(origin, 27);  // one atom in every cell, never two on one point
}

// A coordinate that a 4-byte real does not hold to its fraction builds another box: it is
// warned of naming the file, the line and the value read.
TEST(UnitCells, ACoordinateBeyondAFourByteRealsFractionIsWarnedOf) {
  testing_support::TempDir dir;
  testing_support::write_file("rmc.ucc.1", "1 0 0 0\n1 16777217 0.5 0\n1 0.5 0 0.5\n");
  Io io;
  Box b(4.0f, 1);
  b.read(io, "rmc.ucc.1");
  EXPECT_EQ(b.nu, 3);
  const std::string w =
      " WARNING: rmc.ucc.1, line 2: x = 16777217 is read as 16777216 by a 4-byte real: the site moves\n";
  EXPECT_NE(io.term.str().find(w), std::string::npos) << io.term.str();
  EXPECT_NE(io.log.str().find(w), std::string::npos);
  EXPECT_EQ(io.term.str().find("line 1"), std::string::npos);
}

// A row holds up to seven values, as a Rietveld run's fitted cell writes them; a number
// after those may be a site run on into the line, and is warned of, however far along a
// long line it stands.
TEST(UnitCells, ANumberAfterTheValuesOfASiteIsWarnedOf) {
  testing_support::TempDir dir;
  // The first line's eighth number stands past column 256.
  const std::string wide = "1 0 0 0 1 " + std::string(300, ' ') + "0.01 0.0 7\n";
  testing_support::write_file("rmc.ucc.1", wide + std::string("1 0.5 0.5 0 1\0"
                                                              "1 0 0.5 0.5 1\n",
                                                              28));
  Io io;
  Box b(4.0f, 1);
  b.read(io, "rmc.ucc.1");
  EXPECT_EQ(b.nu, 2);
  EXPECT_EQ(io.term.str(),
            " WARNING: more items than read in line: 1 of rmc.ucc.1\n"
            " WARNING: more items than read in line: 2 of rmc.ucc.1\n");
  EXPECT_NE(io.log.str().find("more items than read in line: 2 of rmc.ucc.1"), std::string::npos);
}

TEST(UnitCells, ReadFailures) {
  testing_support::TempDir dir;
  Io io;
  Box b(4.0f, 1);
  struct Case {
    std::string text;
    std::string stop;
  } cases[] = {
      // A site line short of type, x, y and z (a blank line too) says so.
      {"1 0 0 0\n\n", "INUCC ERROR: wrong format in line:            2 of u: only 0 of 4 numbers"},
      {"1 0 0\n", "INUCC ERROR: wrong format in line:            1 of u: only 3 of 4 numbers"},
      {"x 0 0 0\n", "INUCC ERROR: wrong format in line:            1 of u: not a whole number: x"},
      {"1 0 0 0\n3 0.5 0.5 0.5\n",
       "INUCC ERROR: wrong format in line:            2 of u: type above the phase's last type 2: 3"},
      {"0 0 0 0\n", "INUCC ERROR: wrong format in line:            1 of u: type below the phase's first type 1: 0"},
      // The occupancy may be left out; when it is there it is a number as written.
      {"1 0 0 0 0.5abc\n", "INUCC ERROR: wrong format in line:            1 of u: not a number: 0.5abc"},
      {"1 0 0 0 abc\n", "INUCC ERROR: wrong format in line:            1 of u: not a number: abc"},
      {"1 0 0 0 0,5\n", "INUCC ERROR: wrong format in line:            1 of u: decimal comma: 0,5"},
      // An occupancy lies from 0 to 1 (0 reads as 1).
      {"1 0 0 0 1.5\n", "INUCC ERROR: wrong format in line:            1 of u: occupancy above 1: 1.5"},
      {"1 0 0 0 -0.5\n", "INUCC ERROR: wrong format in line:            1 of u: occupancy below 0: -0.5"},
      {"1 0 0 0 1e-400\n", "INUCC ERROR: wrong format in line:            1 of u: underflows to 0: 1e-400"},
      {"2147483648 0 0 0\n",
       "INUCC ERROR: wrong format in line:            1 of u: whole number out of range: 2147483648"},
      // Two sites in one line (a NUL for the line end between them): the second's type
      // is read as the first's occupancy.
      {std::string("1 0 0 0\0"
                   "2 0.5 0.5 0\n",
                   20),
       "INUCC ERROR: wrong format in line:            1 of u: occupancy above 1: 2"},
      {"111111111\n", "INUCC ERROR: wrong format in line:            1 of u: only 1 of 4 numbers"},
      // "1,5 0 0 0" read as the list 1, 5, 0, 0 put the site at x = 5.
      {"1,5 0 0 0\n", "INUCC ERROR: wrong format in line:            1 of u: decimal comma: 1,5"},
      {"1 0 0,5E+00 0\n", "INUCC ERROR: wrong format in line:            1 of u: decimal comma: 0,5E+00"},
      // A quote left open in a coordinate: the line is no site (each line is read alone, so
      // it cannot run on into the next).
      {"1 0 0 0\n1 0.5 '0.5 0\n1 0 0.5 0.5\n",
       "INUCC ERROR: wrong format in line:            2 of u: a quote left open: '0.5"},
  };
  for (const auto& c : cases) {
    testing_support::write_file("u", c.text);
    EXPECT_EQ(stop_of([&] { b.read(io, "u"); }), c.stop) << c.text;
  }
  std::string many;
  for (int i = 0; i < 9; ++i) many += "1 0 0 0\n";
  testing_support::write_file("u", many);
  EXPECT_EQ(stop_of([&] { b.read(io, "u"); }), "INUCC ERROR: too many atoms in unit cell:            9 >            8");
  // A missing unit cell has no sites and is not created.
  b.read(io, "none");
  EXPECT_EQ(b.nu, 0);
  EXPECT_EQ(rmc::unit_cell_lines(io.io, "none"), 0);
  EXPECT_FALSE(std::ifstream("none").good());
  // One that exists but cannot be read is named.
  std::filesystem::create_directory("d");
  EXPECT_EQ(stop_of([&] { rmc::unit_cell_lines(io.io, "d"); }),
            "SIZEUC: open file error: rmc.ucc          21 (is a directory) d");
  EXPECT_EQ(stop_of([&] { b.read(io, "d"); }), "INUCC ERROR: open file error          21 (is a directory) d");
}

}  // namespace

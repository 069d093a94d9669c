// The starting boxes of the recipes (blur.awk, starts.sh) on cells that are not cubes: a
// hexagonal one (examples/ploven/hematite, corundum-type Fe2O3), a monoclinic one
// (baddeleyite-type ZrO2, written here from its positions) and a made-up triclinic one. Each box is held to the cell
// worked out here (tests/support/cell_oracle.h) and to the box PLOVEN itself generates
// from the same cell.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/example_files.h"
#include "rmc/ploven_output.h"
#include "support/cell_oracle.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using cell_oracle::CellShape;
using cell_oracle::Site;
using cell_oracle::Vec;
using rmc_test::output_of;
using testing_support::read_file;
using testing_support::write_file;

struct Crystal {
  std::string name;
  CellShape shape;
  int na, nb, nc;
  std::vector<Site> sites;
  std::string closest;  // line 19: the pairs (1,1), (1,2), (2,2)
};

Crystal hematite() {
  Crystal c{"hematite", {5.0356, 5.0356, 13.7489, 90, 90, 120}, 4, 4, 2, {}, "2.5 1.6 2.2"};
  for (const auto& row : example_files::numbers(testing_support::source_file("examples/ploven/hematite/rmc.ucc.1")))
    c.sites.push_back({static_cast<int>(row.at(0)), {row.at(1), row.at(2), row.at(3)}});
  return c;
}

// Monoclinic ZrO2 (P2_1/c, unique axis b): Zr and two O sites at positions near the
// published ones, taken through the group's four operations.
Crystal baddeleyite() {
  Crystal c{"baddeleyite", {5.1505, 5.2116, 5.3173, 90, 99.23, 90}, 3, 3, 3, {}, "3.0 1.8 2.2"};
  const struct {
    int type;
    double x, y, z;
  } orbit[] = {{1, 0.2754, 0.0395, 0.2083}, {2, 0.0700, 0.3317, 0.3447}, {2, 0.4496, 0.7569, 0.4792}};
  auto wrap = [](double v) { return v - std::floor(v); };
  for (const auto& o : orbit) {
    const Vec ops[4] = {{o.x, o.y, o.z}, {-o.x, o.y + 0.5, 0.5 - o.z}, {-o.x, -o.y, -o.z}, {o.x, 0.5 - o.y, o.z + 0.5}};
    for (const Vec& p : ops) c.sites.push_back({o.type, {wrap(p[0]), wrap(p[1]), wrap(p[2])}});
  }
  return c;
}

// A made-up triclinic cell of two types, none of its angles right.
Crystal triclinic() {
  return {"triclinic",
          {5.0, 6.0, 7.0, 80, 95, 110},
          3,
          3,
          2,
          {{1, {0.1, 0.2, 0.3}}, {2, {0.45, 0.6, 0.8}}, {2, {0.7, 0.15, 0.55}}},
          "2.0 1.5 1.5"};
}

std::string ucc_text(const Crystal& c) {
  std::ostringstream out;
  out.precision(8);
  for (const Site& s : c.sites) out << s.type << " " << s.f[0] << " " << s.f[1] << " " << s.f[2] << "\n";
  return out.str();
}

// An rmc.par without data: the box generated from rmc.ucc.1 (input mode g), no cycles.
std::string par_text(const Crystal& c, char mode = 'g') {
  std::ostringstream out;
  out.precision(8);
  out << c.name << "\n1 2 0\n0\n0 d\n"
      << mode << "\n"
      << c.shape.a << "\n"
      << c.shape.b << "\n"
      << c.shape.c << "\n"
      << c.na << "\n"
      << c.nb << "\n"
      << c.nc << "\n"
      << c.shape.alpha << "\n"
      << c.shape.beta << "\n"
      << c.shape.gamma << "\n"
      << "1\n2\n0.04\n2.5 2.5\n"
      << c.closest << "\n0.02\nF\n0\n10\n";
  return out.str();
}

struct Atom {
  int type;
  Vec r;
};

std::vector<Atom> atoms_of(const std::string& file) {
  std::vector<Atom> atoms;
  for (const auto& row : example_files::numbers(file))
    atoms.push_back({static_cast<int>(row.at(1)), {row.at(2), row.at(3), row.at(4)}});
  return atoms;
}

// The site each atom of a built box stands on: the cells along a slowest, then b, then c,
// the sites fastest, from the cell's corner.
std::vector<Atom> sites_of_box(const Crystal& c) {
  const auto e = cell_oracle::edges(c.shape);
  std::vector<Atom> at;
  for (int i = 0; i < c.na; ++i)
    for (int j = 0; j < c.nb; ++j)
      for (int l = 0; l < c.nc; ++l)
        for (const Site& s : c.sites)
          at.push_back({s.type, cell_oracle::cartesian(e, {i + s.f[0], j + s.f[1], l + s.f[2]})});
  return at;
}

std::array<Vec, 3> box_edges(const Crystal& c) {
  auto e = cell_oracle::edges(c.shape);
  const int n[3] = {c.na, c.nb, c.nc};
  for (int k = 0; k < 3; ++k)
    for (double& v : e[k]) v *= n[k];
  return e;
}

// A Cartesian vector in fractions of the box (Cramer's rule on the edge vectors).
Vec box_fractions(const std::array<Vec, 3>& e, const Vec& r) {
  auto det = [](const Vec& u, const Vec& v, const Vec& w) {
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
  };
  const double d = det(e[0], e[1], e[2]);
  return {det(r, e[1], e[2]) / d, det(e[0], r, e[2]) / d, det(e[0], e[1], r) / d};
}

std::vector<Vec> positions(const std::vector<Atom>& atoms) {
  std::vector<Vec> r;
  for (const Atom& a : atoms) r.push_back(a.r);
  return r;
}

const char* const kVar = "0.003";

// blur.awk builds the cell's box, not a cube: unblurred, every atom stands on its site, in
// PLOVEN's order, and PLOVEN's own box of the cell (input mode g) is the same box shifted
// by half of it; the shortest pair is the crystal's. Blurred, each axis spreads about the
// sites by var, within what a sample of that many atoms allows.
TEST(BlurScript, BuildsTheCellOfRmcParAsPlovenGeneratesIt) {
  for (const Crystal& c : {hematite(), baddeleyite(), triclinic()}) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    write_file("rmc.par", par_text(c));
    write_file("rmc.ucc.1", ucc_text(c));
    // blur.awk with these variables into file, silent.
    auto blur = [](const std::string& vars, const std::string& file) {
      const int rc = std::system(("awk " + vars + " -f " + example_files::ploven_script("blur.awk") +
                                  " rmc.par rmc.ucc.1 > " + file + " 2> blur.err")
                                     .c_str());
      EXPECT_EQ(rc, 0) << read_file("blur.err");
      EXPECT_EQ(read_file("blur.err"), "");
    };
    blur("-v var=0", "sharp.coo");
    const auto sharp = atoms_of("sharp.coo");
    const auto sites = sites_of_box(c);
    ASSERT_EQ(sharp.size(), c.sites.size() * c.na * c.nb * c.nc);
    for (std::size_t k = 0; k < sharp.size(); ++k) {
      ASSERT_EQ(sharp[k].type, sites[k].type) << "atom " << k + 1;
      for (int q = 0; q < 3; ++q) ASSERT_NEAR(sharp[k].r[q], sites[k].r[q], 2e-6) << "atom " << k + 1;
    }
    const auto box = box_edges(c);
    EXPECT_NEAR(cell_oracle::shortest_in_box(box, positions(sharp)), cell_oracle::shortest_in_crystal(c.shape, c.sites),
                1e-5);

    const auto run = testing_support::run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    const auto own = atoms_of("rmc.coo.ini.1");
    ASSERT_EQ(own.size(), sharp.size());
    for (std::size_t k = 0; k < own.size(); ++k) {
      ASSERT_EQ(own[k].type, sharp[k].type) << "atom " << k + 1;
      const Vec d =
          box_fractions(box, {sharp[k].r[0] - own[k].r[0], sharp[k].r[1] - own[k].r[1], sharp[k].r[2] - own[k].r[2]});
      for (int q = 0; q < 3; ++q) {
        const double off = d[q] - 0.5;
        ASSERT_NEAR(off, std::round(off), 1e-5) << "atom " << k + 1 << ", axis " << q;
      }
    }

    blur("-v var=" + std::string(kVar) + " -v seed=5", "blurred.coo");
    const auto blurred = atoms_of("blurred.coo");
    ASSERT_EQ(blurred.size(), sites.size());
    const double n = static_cast<double>(blurred.size()), var = std::stod(kVar);
    for (int q = 0; q < 3; ++q) {
      double s = 0, ss = 0;
      for (std::size_t k = 0; k < blurred.size(); ++k) {
        const double d = blurred[k].r[q] - sites[k].r[q];
        s += d, ss += d * d;
      }
      EXPECT_NEAR(s / n, 0.0, 5 * std::sqrt(var / n)) << "axis " << q;
      EXPECT_NEAR(ss / n, var, 5 * var * std::sqrt(2 / n)) << "axis " << q;
    }
  }
}

// What blur.awk cannot build, or cannot read, is refused naming the file, the line and
// the token, and nothing is written.
TEST(BlurScript, RefusesWhatItCannotBuild) {
  const Crystal c = hematite();
  struct Case {
    const char* what;
    std::string par, ucc, says;
  };
  auto line = [](std::string text, int n, const std::string& with) {
    std::istringstream in(text);
    std::string out, l;
    for (int k = 1; std::getline(in, l); ++k)
      if (k != n)
        out += l + "\n";
      else if (with != "-")
        out += with + "\n";
    return out;
  };
  auto upto = [](const std::string& text, int n) {
    std::size_t at = 0;
    for (int k = 0; k < n; ++k) at = text.find('\n', at) + 1;
    return text.substr(0, at);
  };
  const std::string par = par_text(c), ucc = ucc_text(c);
  const Case cases[] = {
      {"two phases", line(par, 2, "2 1 1 1 0"), ucc, "rmc.par, line 2: 2 phases: blur.awk builds the box of one phase"},
      {"cells not whole", line(par, 10, "4.5"), ucc, "rmc.par, line 10: \"4.5\": no whole number of cells (1 or more)"},
      {"no cells", line(par, 9, "0"), ucc, "rmc.par, line 9: \"0\": no whole number of cells (1 or more)"},
      {"a letter in an angle", line(par, 14, "12O"), ucc, "rmc.par, line 14: \"12O\": no number"},
      {"a decimal comma", line(par, 6, "5,0356"), ucc,
       "rmc.par, line 6: \"5,0356\": a decimal comma (a point is the decimal sign)"},
      {"an edge of 0", line(par, 8, "0"), ucc, "rmc.par, line 8: \"0\": no edge (A, above 0)"},
      {"angles that close no cell", line(line(par, 12, "60"), 13, "60"), ucc,
       "rmc.par, lines 12 to 14: the angles 60, 60, 120 make no cell"},
      {"a flat angle", line(par, 13, "180"), ucc,
       "rmc.par, line 13: \"180\": no angle (degrees, above 0 and below 180)"},
      {"cut after line 12", upto(par, 12), ucc, "rmc.par: no line 13 (the angle beta)"},
      {"a partial occupancy", par, line(ucc, 3, "1 0 0 0.6447 0.5"),
       "rmc.ucc.1, line 3: occupancy 0.5: blur.awk places every site whole (PLOVEN draws a partial one in input mode "
       "g)"},
      {"a short site", par, line(ucc, 2, "1 0 0"), "rmc.ucc.1, line 2: 3 of the 4 numbers of a site (type x y z)"},
      {"a blank site", par, line(ucc, 2, ""), "rmc.ucc.1, line 2: 0 of the 4 numbers of a site (type x y z)"},
      {"type 0", par, line(ucc, 4, "0 0 0 0.8553"), "rmc.ucc.1, line 4: \"0\" is no atom type (1 to 99)"},
      {"a glued letter", par, line(ucc, 5, "1 0.3333x 0.6667 0.6887"), "rmc.ucc.1, line 5: \"0.3333x\" is no number"},
      {"no sites", par, "", "rmc.ucc.1: no site"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testing_support::TempDir dir;
    write_file("rmc.par", k.par);
    write_file("rmc.ucc.1", k.ucc);
    const int rc = std::system(
        ("awk -v var=0.003 -f " + example_files::ploven_script("blur.awk") + " rmc.par rmc.ucc.1 > box 2> said")
            .c_str());
    EXPECT_NE(rc, 0);
    EXPECT_EQ(read_file("said"), "blur.awk: " + k.says + "\n");
    EXPECT_EQ(read_file("box"), "");
  }
}

// A folder starts.sh takes, holding the crystal's cell, and a stand-in for ploven that
// keeps each start's rmc.par and box (got.1, got.2, ..), reports R and writes a spectrum
// of k 3 to 13 1/A for the shell fit. The path is NiO's Ni-O, hematite's stand-in.
void starts_folder(const Crystal& c) {
  fs::create_directory("ex");
  write_file("ex/rmc.ucc.1", ucc_text(c));
  std::string par = par_text(c, 'r');
  par += "2\n-3.2\n0.8\n-0.003\n0.005\n23 1 2 0 data.chi\n";
  par.replace(par.find("\n1 2 0\n0\n"), 9, "\n1 2 1\n1 1 0\n");
  write_file("ex/rmc.par", par);
  write_file("ex/rmc.the.1", " 2  feff0001.dat\n");
  fs::copy_file(testing_support::source_file("examples/ploven/nio/feff0001.dat"), "ex/feff0001.dat");
  for (const char* f : {"ex/axs.par", "ex/data.chi"}) write_file(f, "");
  write_file("ex/shells", "1 2 1.6 radius pair\n");
  fs::create_directory("stub");
  const std::string keep = fs::current_path().string();
  write_file("stub/ploven", "#!/bin/sh\nkeep='" + keep + "'\nn=$(ls \"$keep\" | grep -c '^got')\n" +
                                "mkdir \"$keep/got.$((n + 1))\"\ncp rmc.par rmc.coo.1 \"$keep/got.$((n + 1))/\"\n" +
                                "printf '  50  0.5  100.0  12.50\\n' > rmc.cyc\n" +
                                "printf '  3.0  0.1  0.1  0.0\\n  13.0  0.1  0.1  0.0\\n' > rmc.spe.1\n");
  fs::permissions("stub/ploven", fs::perms::owner_all);
}

// starts.sh builds each start from the cell of rmc.par, with the cells given or the
// example's: its first line gives the cell and the atoms of the box built, the rmc.par of
// a start holds those cells, and its box stands on the cell's sites blurred by 0.003 A^2
// per axis (within 6 sigma of each; each start its own), its shortest pair just below the
// crystal's.
TEST(StartsScript, BuildsEachStartFromTheCellOfRmcPar) {
  struct Case {
    Crystal c;
    std::string cells, head;
  };
  const Case cases[] = {
      {hematite(), "", "cells 4 x 4 x 2 of 5.0356 x 5.0356 x 13.7489 A (90, 90, 120 degrees), atoms 960"},
      {baddeleyite(), "2x3x2", "cells 2 x 3 x 2 of 5.1505 x 5.2116 x 5.3173 A (90, 99.23, 90 degrees), atoms 144"},
  };
  for (Case k : cases) {
    SCOPED_TRACE(k.c.name);
    testing_support::TempDir dir;
    starts_folder(k.c);
    const std::string out = output_of("sh " + example_files::ploven_script("starts.sh") + " ex stub " +
                                      (k.cells.empty() ? "\"\"" : k.cells) + " 2");
    EXPECT_EQ(out.rfind(k.head + ", 0 cycles, error mode 0.005, bins 0.04 A, radius 2.5 A\n", 0), 0u) << out;
    // A start's row and the mean: R, then the shell's seven columns, the shell fit's s2 last.
    EXPECT_NE(out.find("lower, upper quarter, shell fit s2 (A^2)\n"), std::string::npos) << out;
    for (const std::string row : {"\n    1 ", "\nmean "}) {
      SCOPED_TRACE(row);
      const auto at = out.find(row);
      ASSERT_NE(at, std::string::npos) << out;
      std::istringstream line(out.substr(at + row.size(), out.find('\n', at + 1) - at - row.size()));
      std::vector<double> columns;
      for (std::string t; line >> t && !std::isalpha(static_cast<unsigned char>(t[0]));) columns.push_back(std::stod(t));
      ASSERT_EQ(columns.size(), 8u) << out;
      EXPECT_GT(columns[7], 0.001) << out;
    }
    if (!k.cells.empty()) k.c.na = 2, k.c.nb = 3, k.c.nc = 2;
    const auto sites = sites_of_box(k.c);
    const double crystal = cell_oracle::shortest_in_crystal(k.c.shape, k.c.sites);
    std::vector<Atom> first;
    for (int s = 1; s <= 2; ++s) {
      SCOPED_TRACE(s);
      const std::string got = "got." + std::to_string(s) + "/";
      const auto par = testing_support::read_lines(got + "rmc.par");
      ASSERT_GE(par.size(), 11u);
      EXPECT_EQ(par[4], "r");
      EXPECT_EQ(par[8] + " " + par[9] + " " + par[10],
                std::to_string(k.c.na) + " " + std::to_string(k.c.nb) + " " + std::to_string(k.c.nc));
      const auto atoms = atoms_of(got + "rmc.coo.1");
      ASSERT_EQ(atoms.size(), sites.size());
      const double sigma = std::sqrt(std::stod(kVar));
      for (std::size_t a = 0; a < atoms.size(); ++a) {
        ASSERT_EQ(atoms[a].type, sites[a].type);
        for (int q = 0; q < 3; ++q) ASSERT_NEAR(atoms[a].r[q], sites[a].r[q], 6 * sigma) << "atom " << a + 1;
      }
      const double shortest = cell_oracle::shortest_in_box(box_edges(k.c), positions(atoms));
      EXPECT_LT(shortest, crystal);
      EXPECT_GT(shortest, crystal - 6 * std::sqrt(2.0) * sigma);
      if (s == 1)
        first = atoms;
      else
        EXPECT_NE(atoms[0].r, first[0].r);
    }
  }
}

// A start starts.sh cannot build (several phases) is refused before any run, and a start
// whose run fails ends the script with that run's words and a non-zero status, not with
// a mean of the starts before it.
TEST(StartsScript, RefusesACellItCannotBuildAndEndsAtAFailedStart) {
  testing_support::TempDir dir;
  starts_folder(hematite());
  const std::string par = read_file("ex/rmc.par");
  write_file("ex/rmc.par", par.substr(0, par.find('\n') + 1) + "2 1 1 1 0" + par.substr(par.find("\n1 1 0\n")));
  const std::string starts = "sh " + example_files::ploven_script("starts.sh") + " ex stub \"\" 2";
  const std::string refused = output_of(starts, 1);
  EXPECT_NE(refused.find("blur.awk: "), std::string::npos) << refused;
  EXPECT_NE(refused.find("2 phases"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("cells "), std::string::npos) << refused;
  EXPECT_FALSE(fs::exists("got.1"));

  write_file("ex/rmc.par", par);
  write_file("stub/ploven", "#!/bin/sh\necho 'inpar: input error in line: 17'\nexit 1\n");
  const std::string failed = output_of(starts, 1);
  EXPECT_NE(failed.find("starts: ploven failed in start 1:\ninpar: input error in line: 17\n"), std::string::npos)
      << failed;
  EXPECT_EQ(failed.find("\nmean "), std::string::npos) << failed;
}

}  // namespace

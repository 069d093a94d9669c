// teskol run as a program: selection, display temperatures, the bond search and the PDB
// and MacMolecule files, and the parameters it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "support/e2e.h"
#include "support/empty_inputs.h"

using namespace testing_support;

namespace {

struct Par {
  std::string base = "out";
  std::string cell = "10 10 10\n90 90 90\n1 1 1\n";
  std::string ntyp = "2";
  std::string bonds = "1\n1 2 1.0 2.0\n";
  std::string dcut = "0", periodic = "F", mode = "a";
  std::string sphere = "1 0 0 0", corner1 = "-5 -5 -5", corner2 = "5 5 5";
  std::string symbols = "Cu\nO \n";
  std::string values = "1 .2 .3 .4 .5\n1 .2 .3 .4 .5\n";
  std::string text() const {
    return "teskol test\nparameters\nc.coo\n" + base + "\na title\n" + cell + ntyp + "\n" + bonds + dcut + "\n" +
           periodic + "\n" + mode + "\n" + sphere + "\n" + corner1 + "\n" + corner2 + "\n" + symbols + values;
  }
};

const std::string kAtoms = "1 1 0 0 0 0 1\n2 2 1.5 0 0 1 1\n3 2 0 0 3 2 1\n";

ProgramRun teskol(const Par& p, const std::string& atoms = kAtoms) {
  write_file("teskol.par", p.text());
  write_file("c.coo", atoms);
  return run_program(TESKOL_BIN, "");
}

std::vector<std::string> pdb_lines_of(const std::string& file, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : read_lines(file))
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

std::vector<std::string> pdb_lines(const std::string& prefix) { return pdb_lines_of("out.pdb", prefix); }

}  // namespace

TEST(Teskol, PdbAndMacMoleculeFilesOfThreeAtoms) {
  TempDir dir;
  ProgramRun run = teskol(Par{});
  EXPECT_EQ(run.status, 0) << run.screen;
  const std::string colo_cu = "COLO #######Cu################ 0.300  0.400   0.500     1.000";
  EXPECT_EQ(read_lines("out.pdb"),
            (std::vector<std::string>{"HEADER " + common::pad("a title", 60) + std::string(13, ' '),
                                      "CRYST1   10.000   10.000   10.000  90.00  90.00  90.00 P 1           1", colo_cu,
                                      "COLO #######O ################ 0.300  0.400   0.500     1.000",
                                      "ATOM      1 Cu   UNK     1       0.000   0.000   0.000  1.00  0.05          Cu",
                                      "ATOM      2 O    UNK     2       1.500   0.000   0.000  1.00  0.50           O",
                                      "ATOM      3 O    UNK     3       0.000   0.000   3.000  1.00  1.00           O",
                                      "CONECT    1    2"}));
  using common::g13;
  const std::string p = "C = " + g13(1) + "," + g13(0.2f) + "(" + g13(0.3f) + "," + g13(0.4f) + "," + g13(0.5f) + ")";
  EXPECT_EQ(
      read_lines("out.mcm"),
      (std::vector<std::string>{";" + common::pad("a title", 80), ";", "2( 0.500000    , 0.500000    , 0.500000    )",
                                "BS", p, "O" + p.substr(1), "C    1 : " + g13(0) + " " + g13(0) + " " + g13(0) + " ",
                                "O    2 : " + g13(1.5f) + " " + g13(0) + " " + g13(0) + " ",
                                "O    3 : " + g13(0) + " " + g13(0) + " " + g13(3) + " ", "C    1,O    2"}));
  EXPECT_TRUE(
      in_order(run.screen,
               {" program to analyse atomic coordinates for\n", " connectivities and write PDB and MacMolecule files\n",
                "by the orvo developers", " version: teskol 11/26/14zv", " input parameters\n",
                " created transformation matrices\n", " input coordinates:            3\n",
                " transformed coordinates\n", " number of selected atoms:            3\n",
                " calculate \"temperature\" from rmsd values\n", " analysed connectivities\n",
                " output coordinates in MacMolecule format\n", " output coordinates in PDB format\n"}))
      << run.screen;
}

// Definitions match either order of types, the first one wins, and the window is inclusive
// (4-byte distances in a 10 A box come out a little above the typed value, hence 3.0001).
TEST(Teskol, BondDefinitionsAndWindows) {
  struct Case {
    std::string bonds;
    std::vector<std::string> conect;
  };
  const Case cases[] = {
      {"1\n2 1 1.5 3.0001\n", {"CONECT    1    2    3"}},
      {"2\n1 2 2.9 3.0001\n2 1 1.0 2.0\n", {"CONECT    1    3"}},
      {"1\n2 2 3.3 3.36\n", {"CONECT    2    3"}},  // sqrt(11.25) = 3.354
      {"0\n", {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Par p;
    p.bonds = c.bonds;
    ProgramRun run = teskol(p);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(pdb_lines("CONECT"), c.conect) << c.bonds;
  }
}

// Across the faces of a periodic box: found at the minimum-image distance, and dcut
// rejects a pair that lies at opposite faces.
TEST(Teskol, PeriodicPairsAndTheBoundaryDistance) {
  const std::string atoms = "1 1 4.9 0 0 0\n2 2 -4.9 0 0 0\n";
  struct Case {
    const char *periodic, *dcut;
    bool bonded;
  };
  const Case cases[] = {{"T", "0", true}, {"T", "0.5", false}, {"F", "0", false}};
  for (const Case& c : cases) {
    TempDir dir;
    Par p;
    p.bonds = "1\n1 2 0.1 0.3\n";
    p.periodic = c.periodic;
    p.dcut = c.dcut;
    ProgramRun run = teskol(p, atoms);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(pdb_lines("CONECT").size(), c.bonded ? 1u : 0u) << c.periodic << " " << c.dcut;
  }
}

// 13 partners in the window: 12 are kept and one is counted; the twelfth goes into a
// second CONECT record of the same atom (it used to stand on a bare line without one).
TEST(Teskol, FullPartnerTableOverflows) {
  TempDir dir;
  std::string atoms = "1 1 0 0 0 0\n";
  for (int i = 0; i < 13; ++i) atoms += std::to_string(i + 2) + " 2 " + std::to_string(1.0f + 0.05f * i) + " 0 0 0\n";
  Par p;
  p.bonds = "1\n1 2 0.5 2.0\n";
  ProgramRun run = teskol(p, atoms);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find(" overflow in connectivity matrix            1\n"), std::string::npos) << run.screen;
  std::string first = "CONECT    1";
  for (int i = 2; i <= 12; ++i) first += common::fmt_i(i, 5);
  EXPECT_EQ(pdb_lines("CONECT"), (std::vector<std::string>{first, "CONECT    1   13"}));
  int bonds = 0;
  for (const std::string& l : read_lines("out.mcm")) bonds += l.find(',') == 6;
  EXPECT_EQ(bonds, 12);
}

TEST(Teskol, SelectionModes) {
  const std::string atoms = "1 1 0 0 0 0\n2 2 1.5 0 0 1\n3 2 0 0 3 2\n4 1 0 0 -4.8 3\n";
  struct Case {
    std::string mode, sphere, corner1, corner2, periodic;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {"S", "0 0 0 0", "1 1 1", "0 0 0", "F", {1, 2, 3, 4}},
      {"s", "1.5001 0 0 0", "", "", "F", {1, 2}},
      {"s", "1 0 0 4.8", "", "", "T", {4}},  // wraps across the face at +-5
      {"s", "1 0 0 4.8", "", "", "F", {}},
      {"b", "", "-1 -1 -1", "2 1 3", "F", {1, 2, 3}},
      {"b", "", "1 1 1", "-1 -1 -1", "F", {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Par p;
    p.mode = c.mode;
    if (!c.sphere.empty()) p.sphere = c.sphere;
    if (!c.corner1.empty()) p.corner1 = c.corner1, p.corner2 = c.corner2;
    p.periodic = c.periodic;
    ProgramRun run = teskol(p, atoms);
    EXPECT_EQ(run.status, 0);
    std::vector<int> rows;
    for (const std::string& l : pdb_lines("ATOM")) rows.push_back(std::stoi(l.substr(6, 5)));
    EXPECT_EQ(rows, c.rows) << c.mode << " " << c.sphere;
    EXPECT_NE(run.screen.find(" number of selected atoms:            " + std::to_string(c.rows.size()) + "\n"),
              std::string::npos);
    // No atom selected: the PDB file has its header, cell and colour records, the
    // MacMolecule file its head and type lines.
    if (c.rows.empty()) {
      EXPECT_EQ(read_lines("out.pdb").size(), 4u);
      EXPECT_EQ(read_lines("out.mcm").size(), 6u);
    }
  }
}

// Index column 10, 20, 30: the PDB file numbers rows, the MacMolecule file indices; equal
// displacements give the lowest temperature.
TEST(Teskol, NumberingAndEqualDisplacements) {
  TempDir dir;
  ProgramRun run = teskol(Par{}, "10 1 0 0 0 1\n20 2 1.5 0 0 1\n30 2 0 0 3 1\n");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> atoms = pdb_lines("ATOM");
  ASSERT_EQ(atoms.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(atoms[i].substr(6, 5), common::fmt_i(i + 1, 5));
    EXPECT_EQ(atoms[i].substr(60, 6), "  0.05");
  }
  EXPECT_EQ(pdb_lines("CONECT"), (std::vector<std::string>{"CONECT    1    2"}));
  EXPECT_EQ(read_lines("out.mcm").back(), "C   10,O   20");
}

// The base is cut, never the extension: the names stay within 31 (.mcm) and 30 (.pdb)
// characters, and each name written otherwise than typed is warned of, a base cut at a
// blank too.
TEST(Teskol, OutputNamesFromTheBaseName) {
  struct Case {
    std::string base, mcm, pdb;
    int cuts;    // names cut to their width, each warned of
    bool blank;  // the base cut at a blank, warned of
  };
  const std::string a26(26, 'a'), b27(27, 'b'), e28(28, 'e'), c30(30, 'c'), d31(31, 'd');
  const Case cases[] = {
      {"two words", "two.mcm", "two.pdb", 0, true},
      {"c u", "c.mcm", "c.pdb", 0, true},
      {a26, a26 + ".mcm", a26 + ".pdb", 0, false},
      {b27, b27 + ".mcm", b27.substr(0, 26) + ".pdb", 1, false},
      {e28, e28.substr(0, 27) + ".mcm", e28.substr(0, 26) + ".pdb", 2, false},
      {c30, c30.substr(0, 27) + ".mcm", c30.substr(0, 26) + ".pdb", 2, false},
      {d31 + "xyz", d31.substr(0, 27) + ".mcm", d31.substr(0, 26) + ".pdb", 2, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Par p;
    p.base = c.base;
    ProgramRun run = teskol(p);
    EXPECT_EQ(run.status, 0) << run.screen;
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(".")) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"teskol.par", "c.coo", c.mcm, c.pdb})) << c.base;
    const std::string typed = c.base.substr(0, c.base.find(' '));
    int cuts = 0;
    for (const auto& [ext, width, kept] : {std::tuple{".pdb", 30, c.pdb}, std::tuple{".mcm", 31, c.mcm}})
      if (run.screen.find(" WARNING: teskol.par, line 4: output file name cut to " + std::to_string(width) +
                          " characters: " + typed + ext + " is written as " + kept + "\n") != std::string::npos)
        ++cuts;
    EXPECT_EQ(cuts, c.cuts) << run.screen;
    EXPECT_EQ(count_of(run.screen, "output file name cut"), c.cuts) << run.screen;
    EXPECT_EQ(count_of(run.screen, " WARNING: teskol.par, line 4: output base name cut at its first blank: " + c.base +
                                       " is written as " + c.mcm + " and " + c.pdb + "\n"),
              c.blank ? 1 : 0)
        << run.screen;
    EXPECT_EQ(count_of(run.screen, "WARNING"), c.cuts + (c.blank ? 1 : 0)) << run.screen;
  }
}

// A row that ends after z is an atom without displacement, as the suite's readers of
// configurations take it: the same files as with its rms of 0 written.
TEST(Teskol, ARowWithoutItsDisplacementReadsZero) {
  TempDir dir;
  ASSERT_EQ(teskol(Par{}).status, 0);
  const std::string pdb = read_file("out.pdb"), mcm = read_file("out.mcm");
  ProgramRun run = teskol(Par{}, "1 1 0 0 0\n" + kAtoms.substr(kAtoms.find('\n') + 1));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(read_file("out.pdb"), pdb);
  EXPECT_EQ(read_file("out.mcm"), mcm);
}

// Every refusal: the message, exit 1, and existing output files left as they were.
TEST(Teskol, BadParametersAndConfigurationsStopAndKeepTheOutput) {
  const std::string kNoVolume =
      "teskol: the cell has no volume (below 1e-4 of a*b*c); check edges, cell counts and angles";
  struct Case {
    Par par;
    std::string atoms, message;
    bool no_par = false;
  };
  auto with = [](auto change) {
    Par p;
    change(p);
    return p;
  };
  const Case cases[] = {
      {Par{}, kAtoms, "teskol: open file error           2 (no such file) teskol.par", true},
      {with([](Par& p) { p.ntyp = "5"; }), kAtoms,
       "teskol: input error in teskol.par: line 9: number of atom types above 4: 5"},
      {with([](Par& p) { p.bonds = "5\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 10: number of bond definitions above 4: 5"},
      {with([](Par& p) { p.bonds = "1\n1 3 1.0 2.0\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 11: bond type above ntyp 2: 3"},
      {with([](Par& p) { p.bonds = "1\n1 2 2.0 1.0\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 11: longest bond below the shortest: 1.0"},
      {with([](Par& p) { p.base = " out"; }), kAtoms, "teskol: the output base name in teskol.par is empty"},
      // A NUL ended the name early: both outputs went into one file "out".
      {with([](Par& p) { p.base = std::string("out") + '\0' + "x"; }), kAtoms,
       "teskol: input error in teskol.par: the output base name holds a control character"},
      {with([](Par& p) { p.base = "out\tx"; }), kAtoms,
       "teskol: input error in teskol.par: the output base name holds a control character"},
      // A box of no cells, a negative edge, an angle outside (0, 180): CRYST1 showed them
      // as they stood, an angle of 1000 running into the field before it.
      {with([](Par& p) { p.cell = "10 10 10\n90 90 90\n0 1 1\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 8: cells na below 1: 0"},
      {with([](Par& p) { p.cell = "10 -10 10\n90 90 90\n1 1 1\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 6: cell edge b 0 or below: -10"},
      {with([](Par& p) { p.cell = "10 10 10\n90 1000 90\n1 1 1\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 7: angle beta 180 or above: 1000"},
      {with([](Par& p) { p.cell = "10 10 10\n90 90 -90\n1 1 1\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 7: angle gamma 0 or below: -90"},
      {with([](Par& p) { p.cell = "10 10 10\n1d5 90 90\n1 1 1\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 7: angle alpha 180 or above: 1d5"},
      {with([](Par& p) { p.cell = "60000 10 10\n90 90 90\n2 1 1\n"; }), kAtoms,
       "teskol: the box edge along a (120000.) does not fit its PDB field (9 columns, 3 decimals)"},
      {with([](Par& p) { p.cell = "10 10 10\n120 120 120\n1 1 1\n"; }), kAtoms, kNoVolume},
      // A line that lost a value took the next line's for its own.
      {with([](Par& p) { p.cell = "10 10\n90 90 90\n1 1 1\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 6: only 2 of 3 numbers"},
      {with([](Par& p) { p.dcut = "none"; }), kAtoms, "teskol: input error in teskol.par: line 12: not a number: none"},
      {with([](Par& p) { p.values = "1 .2 .3 .4 .5\n"; }), kAtoms,
       "teskol: end of file in teskol.par before p1 p2 p3 p4 p5 of type 2"},
      {Par{}, kAtoms + "4 3 0 0 1 0\n",
       "teskol: input error in c.coo: line 4: atom type above teskol.par's 2 atom types: 3"},
      {Par{}, "\n" + kAtoms + "4 0 0 0 1 0\n", "teskol: input error in c.coo: line 5: atom type below 1: 0"},
      {Par{}, kAtoms + "4 1 0 x 1 0\n", "teskol: input error in c.coo: line 4: not a number: x"},
      {Par{}, kAtoms + "4 1 0 nan 1 0\n", "teskol: input error in c.coo: line 4: not a finite number: nan"},
      // A quote is no part of a configuration row.
      {Par{}, "1 1 0 0 0 0\n2 2 '1.5 0 0 1\n3 2 0 0 3 2\n", "teskol: input error in c.coo: line 2: not a number: '1.5"},
      // Nor is a comma: the row would be read shifted.
      {Par{}, "1 1 0 0 0 0\n2 2, 1.5 0 0 1\n", "teskol: input error in c.coo: line 2: not a whole number: 2,"},
      // A mistyped name would replace both files by their heads.
      {Par{}, "", "teskol: open file error           2 (no such file) c.coo"},
      // A row that lost a number took it from the next row; the last one was dropped.
      {Par{}, "1 1 0 0\n2 2 1.5 0 0 1 1\n", "teskol: input error in c.coo: line 1: only 4 of 5 numbers"},
      {Par{}, kAtoms + "\n4 1 0 0\n", "teskol: input error in c.coo: line 5: only 4 of 5 numbers"},
      {with([](Par& p) { p.values = "1 .2 .3 .4 .5\n1 .2 -Inf .4 .5\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 21: not a finite number: -Inf"},
      {with([](Par& p) { p.values = "nan .2 .3 .4 .5\n1 .2 .3 .4 .5\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 20: not a finite number: nan"},
      {with([](Par& p) { p.dcut = "nan"; }), kAtoms,
       "teskol: input error in teskol.par: line 12: not a finite number: nan"},
      {with([](Par& p) { p.bonds = "1\n1 2 1.0 inf\n"; }), kAtoms,
       "teskol: input error in teskol.par: line 11: not a finite number: inf"},
      {with([](Par& p) { p.sphere = "nan 0 0 0"; }), kAtoms,
       "teskol: input error in teskol.par: line 15: not a finite number: nan"},
      // 4-byte rounding leaves angles that close the cell a small volume where there is none.
      {with([](Par& p) { p.cell = "10 10 10\n60 60 120\n1 1 1\n"; }), kAtoms, kNoVolume},
      // A last row cut short, as a run stopped while writing the file leaves it.
      {Par{}, kAtoms + "4 1 0 0",
       "teskol: input error in c.coo: line 4: the last line has no line end: the file is cut"},
      // Numbers that do not fit their PDB fields (written as asterisks).
      {with([](Par& p) { p.values = "1 .2 .3 .4 .5\n1 .2 -1 .4 .5\n"; }), kAtoms,
       "teskol: display value p3 of type 2 (-1.00000, teskol.par line 21) does not fit its PDB field (5 columns, 3 "
       "decimals)"},
      {Par{}, kAtoms + "4 1 100000 0 0 0 1\n",
       "teskol: coordinate 100000. in row 4 of c.coo does not fit its PDB field (8 columns, 3 decimals)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("out.pdb", "old\n");
    write_file("out.mcm", "old\n");
    if (!c.atoms.empty()) write_file("c.coo", c.atoms);
    if (!c.no_par) write_file("teskol.par", c.par.text());
    ProgramRun run = run_program(TESKOL_BIN, "");
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << c.message << "\n" << run.screen;
    EXPECT_EQ(read_file("out.pdb"), "old\n") << c.message;
    EXPECT_EQ(read_file("out.mcm"), "old\n") << c.message;
    EXPECT_FALSE(std::filesystem::exists("teskol.par") && c.no_par);
    EXPECT_FALSE(std::filesystem::exists("c.coo") && c.atoms.empty());
  }
}

// A configuration without atoms, or a directory in its place, wrote both files with their
// heads alone: it is refused, naming the file.
TEST(Teskol, EmptyConfigurationsAreRefusedNamingTheFile) {
  expect_empty_inputs_refused(TESKOL_BIN, "", "c.coo", "teskol: no atoms in c.coo",
                              "teskol: open file error          21 (is a directory) c.coo", {"out.pdb", "out.mcm"},
                              [] { write_file("teskol.par", Par{}.text()); });
}

// The ATOM records in the fixed columns of the PDB format: a strict reader keys an atom by
// chain, residue number, insertion code and name, and takes its element from columns
// 77-78. All atoms used to sit in residue 0 under the same name, with blank elements,
// so such a reader refused the file or kept one atom of each element.
TEST(Teskol, AtomRecordsFollowThePdbLayout) {
  TempDir dir;
  std::string atoms;
  const int n = 10002;  // past 9999 residue numbers start again with an insertion code
  for (int i = 1; i <= n; ++i)
    atoms += std::to_string(i) + " " + std::to_string(i % 2 + 1) + " " + std::to_string(i % 7) + " 0 0 0\n";
  Par p;
  p.bonds = "0\n";
  p.symbols = "Cu\n O\n";
  ProgramRun run = teskol(p, atoms);
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::vector<std::string> records = pdb_lines("ATOM");
  ASSERT_EQ(records.size(), static_cast<std::size_t>(n));
  std::set<std::string> keys;
  for (int i = 1; i <= n; ++i) {
    const std::string& l = records[static_cast<std::size_t>(i - 1)];
    ASSERT_EQ(l.size(), 78u) << l;
    auto col = [&l](std::size_t first, std::size_t last) { return l.substr(first - 1, last - first + 1); };
    const std::string element = i % 2 + 1 == 1 ? "Cu" : " O";
    EXPECT_EQ(col(1, 6), "ATOM  ");
    EXPECT_EQ(std::stoi(col(7, 11)), i);
    EXPECT_EQ(col(12, 12), " ");
    EXPECT_EQ(col(13, 16), element + "  ");  // atom name
    EXPECT_EQ(col(17, 17), " ");             // alternate location
    EXPECT_EQ(col(18, 20), "UNK");
    EXPECT_EQ(col(21, 22), "  ");  // chain
    EXPECT_EQ(col(28, 30), "   ");
    EXPECT_NEAR(std::stod(col(31, 38)), i % 7, 1e-9);
    EXPECT_EQ(col(39, 54), "   0.000   0.000");
    EXPECT_EQ(col(55, 60), "  1.00");
    EXPECT_EQ(col(67, 76), std::string(10, ' '));
    EXPECT_EQ(col(77, 78), element == "Cu" ? "Cu" : " O") << l;
    keys.insert(col(22, 22) + col(23, 26) + col(27, 27) + col(13, 16));
  }
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(records[0].substr(22, 5), "   1 ");
  EXPECT_EQ(records[9998].substr(22, 5), "9999 ");
  EXPECT_EQ(records[9999].substr(22, 5), "   1A");
  EXPECT_EQ(records[10001].substr(22, 5), "   3A");
}

// Displacements whose range lies below the smallest normal 4-byte real, or reaches the
// largest: the temperatures are still 0.05 to 1 (a range of 1e-45 gave NaN). A
// displacement, a sum of move lengths, is never below 0.
TEST(Teskol, TemperaturesOfExtremeDisplacements) {
  struct Case {
    std::string atoms;
    std::vector<std::string> temperatures;
  };
  const Case cases[] = {
      {"1 1 0 0 0 0\n2 2 1.5 0 0 1e-45\n3 2 0 0 3 0\n", {"  0.05", "  1.00", "  0.05"}},
      {"1 1 0 0 0 0\n2 2 1.5 0 0 3e38\n3 2 0 0 3 1.5e38\n", {"  0.05", "  1.00", "  0.50"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ProgramRun run = teskol(Par{}, c.atoms);
    ASSERT_EQ(run.status, 0) << run.screen;
    std::vector<std::string> got;
    for (const std::string& l : pdb_lines("ATOM")) got.push_back(l.substr(60, 6));
    EXPECT_EQ(got, c.temperatures) << c.atoms;
  }
}

// The example working directory: every pair of the block at the nearest-neighbour
// distance, counted here from the coordinates, is one bond.
TEST(Teskol, Example) {
  TempDir dir;
  copy_in("examples/tools/teskol/cu.coo");
  copy_in("examples/tools/teskol/teskol.par");
  ProgramRun run = run_program(TESKOL_BIN, "");
  EXPECT_EQ(run.status, 0) << run.screen;
  std::vector<std::array<double, 3>> xyz;
  for (const std::string& l : read_lines("cu.coo"))
    xyz.push_back({std::stod(l.substr(10, 13)), std::stod(l.substr(24, 13)), std::stod(l.substr(38, 13))});
  int pairs = 0;
  for (std::size_t i = 0; i < xyz.size(); ++i)
    for (std::size_t j = i + 1; j < xyz.size(); ++j) {
      double d2 = 0.0;
      for (int k = 0; k < 3; ++k) d2 += (xyz[i][k] - xyz[j][k]) * (xyz[i][k] - xyz[j][k]);
      pairs += d2 > 2.5 * 2.5 && d2 < 2.6 * 2.6;
    }
  int bonds = 0;
  for (const std::string& l : read_lines("cu.mcm")) bonds += l.size() == 13 && l[6] == ',';
  EXPECT_EQ(bonds, pairs);
  EXPECT_EQ(pairs, 108);
  EXPECT_EQ(pdb_lines_of("cu.pdb", "ATOM").size(), 32u);
}

// A 3 x 3 x 3 cut of fcc Cu with the first-shell window: every atom whose twelve
// neighbours lie in the cut has twelve bonds in the CONECT records, read in their fixed
// columns with serials above 99, and every line of the PDB file begins with its record name.
TEST(Teskol, InteriorAtomsOfACopperCutHaveTwelvePartners) {
  TempDir dir;
  const float a = 3.615f;
  const float site[4][3] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};
  std::vector<std::array<float, 3>> at;
  std::string atoms;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (const auto& s : site) {
          at.push_back({a * (i + s[0]), a * (j + s[1]), a * (k + s[2])});
          atoms += std::to_string(at.size()) + " 1 " + common::fmt_f(at.back()[0], 10, 5) + " " +
                   common::fmt_f(at.back()[1], 10, 5) + " " + common::fmt_f(at.back()[2], 10, 5) + " 0 1\n";
        }
  Par p;
  p.cell = "40 40 40\n90 90 90\n1 1 1\n";
  p.ntyp = "1";
  p.bonds = "1\n1 1 2.5 2.6\n";
  p.symbols = "Cu\n";
  p.values = "1 .2 .3 .4 .5\n";
  ProgramRun run = teskol(p, atoms);
  ASSERT_EQ(run.status, 0) << run.screen;
  std::vector<std::vector<int>> partners(at.size() + 1);
  for (const std::string& l : read_lines("out.pdb")) {
    const std::string head = l.substr(0, 6);
    EXPECT_TRUE(head == "HEADER" || head == "CRYST1" || head == "COLO #" || head == "ATOM  " || head == "CONECT" ||
                head == "END" || head == "END   " || head == "MASTER" || head == "TER   " || head.rfind("COLO", 0) == 0)
        << l;
    if (head != "CONECT") continue;
    // Read as PDB readers do: the serial in columns 7-11, the partners in 5-column fields.
    const int atom = std::stoi(l.substr(6, 5));
    // A bond stands in the record of one of its atoms: count it for both.
    for (std::size_t c = 11; c + 5 <= l.size(); c += 5) {
      const int other = std::stoi(l.substr(c, 5));
      partners[atom].push_back(other);
      if (std::find(partners[other].begin(), partners[other].end(), atom) == partners[other].end())
        partners[other].push_back(atom);
    }
  }
  int interior = 0;
  for (std::size_t n = 0; n < at.size(); ++n) {
    int inside = 0;
    for (std::size_t m = 0; m < at.size(); ++m) {
      const float dx = at[n][0] - at[m][0], dy = at[n][1] - at[m][1], dz = at[n][2] - at[m][2];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      inside += d > 2.5f && d < 2.6f;
    }
    if (inside < 12) continue;
    ++interior;
    std::vector<int> got = partners[n + 1];
    EXPECT_EQ(got.size(), 12u) << "atom " << n + 1;
    for (int q : got) {
      const auto& o = at[static_cast<std::size_t>(q - 1)];
      const float d = std::sqrt((o[0] - at[n][0]) * (o[0] - at[n][0]) + (o[1] - at[n][1]) * (o[1] - at[n][1]) +
                                (o[2] - at[n][2]) * (o[2] - at[n][2]));
      EXPECT_NEAR(d, a / std::sqrt(2.0f), 1e-3f) << n + 1 << " " << q;
    }
  }
  EXPECT_GT(interior, 10);
}

// The box as the PDB cell: the CRYST1 record in the standard's columns (a, b, c as F9.3
// in 7-33, the angles as F7.2 in 34-54, the space group in 56-66, Z in 67-70), the edges
// of the whole box of na x nb x nc cells.
TEST(Teskol, TheBoxIsTheCellOfThePdbFile) {
  TempDir dir;
  Par p;
  p.cell = "3.5 4.25 5\n90 100.5 120\n2 3 4\n";
  ProgramRun run = teskol(p);
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::vector<std::string> cryst = pdb_lines("CRYST1");
  ASSERT_EQ(cryst.size(), 1u);
  const std::string& c = cryst[0];
  ASSERT_EQ(c.size(), 70u);
  EXPECT_EQ(c.substr(6, 9), "    7.000");
  EXPECT_EQ(c.substr(15, 9), "   12.750");
  EXPECT_EQ(c.substr(24, 9), "   20.000");
  EXPECT_EQ(c.substr(33, 7), "  90.00");
  EXPECT_EQ(c.substr(40, 7), " 100.50");
  EXPECT_EQ(c.substr(47, 7), " 120.00");
  EXPECT_EQ(c.substr(54, 1), " ");
  EXPECT_EQ(c.substr(55, 11), "P 1        ");
  EXPECT_EQ(c.substr(66, 4), "   1");
  // Right after the header, every other record as before.
  EXPECT_EQ(read_lines("out.pdb")[1], c);

  // A PDB reader takes it for the cell.
  if (std::system("command -v gemmi > /dev/null 2>&1") != 0) GTEST_SKIP() << "gemmi missing";
  ASSERT_EQ(std::system("gemmi convert --to=mmcif out.pdb out.cif > gemmi.log 2>&1"), 0) << read_file("gemmi.log");
  std::vector<std::string> cell;
  for (const std::string& l : read_lines("out.cif"))
    if (l.rfind("_cell.length", 0) == 0 || l.rfind("_cell.angle", 0) == 0) cell.push_back(l);
  EXPECT_EQ(cell,
            (std::vector<std::string>{"_cell.length_a 7", "_cell.length_b 12.75", "_cell.length_c 20",
                                      "_cell.angle_alpha 90", "_cell.angle_beta 100.5", "_cell.angle_gamma 120"}));
}

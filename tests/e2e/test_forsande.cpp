// FORSANDE run as a program: rmc.the from feff.inp, files.dat and the path files, the
// prefix rule, and the inputs it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"

using namespace testing_support;

namespace {

// A path file head as FEFF writes it: header lines, the dashed line, three lines, and
// the first scatterer's row.
std::string path_file(const std::string& label, int ipot = 1, int z = 29, int legs = 2) {
  return " Cu  metal  fcc\n Path    1      icalc       2\n"
         " -----------------------------------------------------------------------\n"
         "   " +
         std::to_string(legs) +
         "  12.000   2.5478    2.6300   -5.53502 nleg, deg, reff, rnrmav(bohr), edge\n"
         "        x         y         z   pot at#\n"
         "      .0000     .0000     .0000  0  29 Cu       absorbing atom\n"
         "      .0000   -1.8016    1.8016  " +
         std::to_string(ipot) + "  " + std::to_string(z) + " " + label +
         "\n"
         "    k   real[2*phc]   mag[feff]  phase[feff] red factor   lambda     real[p]@#\n";
}

std::string feff_inp(const std::string& potentials, const std::string& card = " POTENTIALS") {
  return " TITLE test\n HOLE 1 1.0\n" + card + "\n *    ipot   z  label\n" + potentials + " ATOMS\n 0 0 0 0 Cu\n";
}

std::string files_dat(const std::vector<std::string>& names) {
  std::string s =
      " Cu  metal  fcc\n ---------------------------------------------\n"
      "    file        sig2   amp ratio    deg    nlegs  r effective\n";
  for (const auto& n : names) s += " " + n + "   0.00000   100.000    12.000    2   2.5478\n";
  return s;
}

// Set F: potentials Cu (0), Cu (1), O (2); paths with first scatterers Cu, O, O.
void set_f() {
  write_file("feff.inp", feff_inp("   0   29   Cu\n   1   29   Cu\n   2    8   O\n"));
  write_file("files.dat", files_dat({"feff0001.dat", "feff0002.dat", "feff0003.dat"}));
  write_file("feff0001.dat", path_file("Cu"));
  write_file("feff0002.dat", path_file("O", 2, 8));
  write_file("feff0003.dat", path_file("O", 2, 8));
}

}  // namespace

TEST(Forsande, RowsGroupedByType) {
  TempDir dir;
  set_f();
  ProgramRun run = run_program(FORSANDE_BIN, "2\n1\n../ff\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(
      run.screen,
      {" FORSANDE 01/30/26 zv\n \n", " make file \"rmc.the\" from feff files:\n",
       "   feff.inp, files.dat and feff#####.dat\n \n", " number of scatterers:            2\n \n",
       " sort scatterers:\n \n", " order number for scatterer (atom type in rmc.coo)            1          29 Cu : \n",
       " order number for scatterer (atom type in rmc.coo)            2           8 O  : \n",
       " path (../directory e.g.) for feff files in rmc.the ? \n", " path used:  \"../ff\" \n",
       " please check your result in file \"rmc.the\" ,\n", "  rename it to rmc.the.#, # = 1,2 for absorber type\n",
       "  and place it into the same folder as rmc.par\n \n"}))
      << run.screen;
  EXPECT_EQ(read_file("rmc.the"), " 1  ../ff/feff0002.dat\n 1  ../ff/feff0003.dat\n 2  ../ff/feff0001.dat\n");
}

// FEFF's own comment lines ("*" first) among the potentials are passed over as FEFF
// passes them: the same list as without them.
TEST(Forsande, FeffCommentsAmongThePotentialsArePassedOver) {
  TempDir dir;
  set_f();
  write_file("feff.inp",
             feff_inp("   0   29   Cu\n * the metal\n   1   29   Cu\n\n*   and the oxide\n   2    8   O\n"));
  ProgramRun run = run_program(FORSANDE_BIN, "2\n1\n../ff\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" number of scatterers:            2\n"), std::string::npos) << run.screen;
  EXPECT_EQ(read_file("rmc.the"), " 1  ../ff/feff0002.dat\n 1  ../ff/feff0003.dat\n 2  ../ff/feff0001.dat\n");
}

// FEFF reads the potentials from the line after the card where no heading comment
// stands there; the list is the one with the comment. The real NiO feff.inp begins with
// the absorber; the oxygen first was dropped as if it were the heading.
TEST(Forsande, ThePotentialAfterTheCardIsReadWhereNoCommentStandsThere) {
  const std::string nio = read_file(source_file("tests/rmc/fixtures/nio/feff.inp"));
  const std::string card = " POTENTIALS\n", absorber = "   0 28 Ni\n", oxygen = "   1  8 O\n";
  ASSERT_NE(nio.find(card + absorber + oxygen), std::string::npos);
  auto with = [&](const std::string& block) {
    std::string f = nio;
    f.replace(f.find(card), card.size() + absorber.size() + oxygen.size(), card + block);
    return f;
  };
  const struct {
    const char* what;
    std::string feff_inp;
  } cases[] = {
      {"as it stands", nio},
      {"with the heading comment", with(" *   ipot   z  label\n" + absorber + oxygen)},
      {"the oxygen first", with(oxygen + absorber)},
      {"the oxygen first after a blank line", with("\n" + oxygen + absorber)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file("feff.inp", c.feff_inp);
    write_file("files.dat", files_dat({"feff0001.dat", "feff0002.dat"}));
    write_file("feff0001.dat", path_file("O", 1, 8));
    write_file("feff0002.dat", path_file("Ni", 2, 28));
    ProgramRun run = run_program(FORSANDE_BIN, "2\n1\n..\n");
    EXPECT_EQ(run.status, 0) << c.what << "\n" << run.screen;
    EXPECT_NE(run.screen.find(" number of scatterers:            2\n"), std::string::npos) << c.what << "\n"
                                                                                           << run.screen;
    EXPECT_EQ(read_file("rmc.the"), " 1  ../feff0002.dat\n 2  ../feff0001.dat\n") << c.what;
  }
  // A file that ends at the card has no block to read.
  TempDir dir;
  set_f();
  write_file("feff.inp", " TITLE test\n POTENTIALS\n");
  ProgramRun run = run_program(FORSANDE_BIN, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(" forsande: input error in feff.inp: ends early\n"), std::string::npos) << run.screen;
}

// The real FEFF 6.10 path files of fcc Cu: one potential, the three two-leg paths as rows
// of one type whose names begin in column 5, as PLOVEN's list reader opens them; paths 3
// and 4, of three legs, left out and named.
TEST(Forsande, RealCopperFeffFiles) {
  TempDir dir;
  for (const char* f : {"feff.inp", "files.dat", "feff0001.dat", "feff0002.dat", "feff0003.dat", "feff0004.dat",
                        "feff0005.dat", "answers"})
    copy_in(std::string("examples/tools/forsande/") + f);
  ProgramRun run = run_program(FORSANDE_BIN, read_file("answers"));
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" number of scatterers:            1\n"), std::string::npos);
  for (const char* f : {"feff0003.dat", "feff0004.dat"})
    EXPECT_NE(run.screen.find(std::string(" WARNING: ") + f +
                              " is a path of 3 legs, left out of rmc.the: it holds no single-scattering pair\n"),
              std::string::npos)
        << run.screen;
  std::vector<std::string> rows = read_lines("rmc.the");
  ASSERT_EQ(rows.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const std::string& r = rows[i];
    EXPECT_EQ(r.substr(0, 2), " 1");
    EXPECT_EQ(r.substr(2, 2), "  ");
    EXPECT_EQ(r.substr(4), "../feff/feff000" + std::to_string(i == 2 ? 5 : i + 1) + ".dat");
  }
}

// Paths of more than two legs hold no pair of the absorber and one scatterer: a three-leg
// and a four-leg path among two-leg ones are left out, each named with its legs, whatever
// files.dat says of them; the rows of the others stand as without them.
TEST(Forsande, PathsOfMoreThanTwoLegsAreLeftOutAndNamed) {
  TempDir dir;
  set_f();
  write_file("files.dat", files_dat({"feff0001.dat", "feff0002.dat", "feff0003.dat", "feff0004.dat", "feff0005.dat"}));
  write_file("feff0004.dat", path_file("O", 2, 8, 3));
  write_file("feff0005.dat", path_file("Cu", 1, 29, 4));
  ProgramRun run = run_program(FORSANDE_BIN, "2\n1\n../ff\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(
      run.screen, {" WARNING: feff0004.dat is a path of 3 legs, left out of rmc.the: it holds no single-scattering "
                   "pair\n",
                   " WARNING: feff0005.dat is a path of 4 legs, left out of rmc.the: it holds no single-scattering "
                   "pair\n",
                   " path (../directory e.g.) for feff files in rmc.the ? \n"}))
      << run.screen;
  EXPECT_EQ(read_file("rmc.the"), " 1  ../ff/feff0002.dat\n 1  ../ff/feff0003.dat\n 2  ../ff/feff0001.dat\n");
}

// FEFF reads its cards in any column and any case; FEFF 8.5 writes POTENTIALS in column 1.
TEST(Forsande, ThePotentialsCardInAnyColumnAndCase) {
  for (const char* card : {"POTENTIALS", " potentials", "\tPotentials", "   POTENTIALS  ! the potentials"}) {
    TempDir dir;
    set_f();
    write_file("feff.inp", feff_inp("   0   29   Cu\n   1   29   Cu\n   2    8   O\n", card));
    ProgramRun run = run_program(FORSANDE_BIN, "2\n1\n../ff\n");
    EXPECT_EQ(run.status, 0) << card << "\n" << run.screen;
    EXPECT_EQ(read_file("rmc.the"), " 1  ../ff/feff0002.dat\n 1  ../ff/feff0003.dat\n 2  ../ff/feff0001.dat\n") << card;
  }
}

// The list is written for the types 1 to the count of potentials: a type beyond them, or
// below 1, would list nothing and is asked again, in the words of the table of items.
TEST(Forsande, ATypeBeyondThePotentialsIsAskedAgain) {
  TempDir dir;
  for (const char* f :
       {"feff.inp", "files.dat", "feff0001.dat", "feff0002.dat", "feff0003.dat", "feff0004.dat", "feff0005.dat"})
    copy_in(std::string("examples/tools/forsande/") + f);
  ProgramRun run = run_program(FORSANDE_BIN, "0\n-1\n2\n99\n1\n..\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(
      run.screen, {" atom type of potential 1 below 1: 0\n", " atom type of potential 1 below 1: -1\n",
                   " atom type of potential 1 above the 1 potentials of feff.inp: 2\n",
                   " atom type of potential 1 above the 1 potentials of feff.inp: 99\n", " path used:  \"..\" \n"}))
      << run.screen;
  EXPECT_EQ(count_of(run.screen, "order number for scatterer"), 5);
  EXPECT_EQ(read_lines("rmc.the").size(), 3u);
}

TEST(Forsande, LabelsDecideAndTypesOrder) {
  TempDir dir;
  // Two potentials share the label Cu; Cu1 in a path matches Cu, cu does not and is named;
  // no path has Zn's label; a blank line in files.dat is passed.
  write_file("feff.inp", feff_inp("   1   29   Cu\n\n   0   29   Cu\n   2   29   Cu\n   3   30   Zn\n"));
  write_file("files.dat", files_dat({"feff0001.dat", "feff0002.dat"}) + "\n" + " feff0003.dat\n");
  write_file("feff0001.dat", path_file("Cu1"));
  write_file("feff0002.dat", path_file("cu"));
  write_file("feff0003.dat", path_file("Cu"));
  ProgramRun run = run_program(FORSANDE_BIN, "2\n1\n3\n\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" number of scatterers:            3\n"), std::string::npos);
  EXPECT_NE(run.screen.find(" WARNING: feff0002.dat: its first scatterer, cu, matches no potential of feff.inp: left "
                            "out of rmc.the\n"),
            std::string::npos)
      << run.screen;
  EXPECT_NE(run.screen.find(" path used:  \"\" \n"), std::string::npos);
  EXPECT_EQ(read_file("rmc.the"), " 1  /feff0001.dat\n 1  /feff0003.dat\n 2  /feff0001.dat\n 2  /feff0003.dat\n");
}

// The list's type has two columns: a feff.inp of more potentials than 99 is refused before
// any question (FEFF itself keeps a few).
TEST(Forsande, MorePotentialsThanTheTypesHold) {
  TempDir dir;
  std::string pots;
  for (int i = 1; i <= 100; ++i) {
    std::string label = std::string(1, char('A' + (i - 1) / 26)) + char('a' + (i - 1) % 26);
    pots += "  " + std::to_string(i) + "  29  " + label + "\n";
  }
  write_file("feff.inp", feff_inp(pots));
  write_file("rmc.the", "old\n");
  ProgramRun run = run_program(FORSANDE_BIN, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(" forsande: input error in feff.inp: 100 potentials: rmc.the's types hold 99\n"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(count_of(run.screen, "order number for scatterer"), 0);
  EXPECT_EQ(read_file("rmc.the"), "old\n");
}

TEST(Forsande, PrefixLength) {
  const std::string ok(242, 'd'), too_long(243, 'd');
  {
    TempDir dir;
    set_f();
    ProgramRun run = run_program(FORSANDE_BIN, "2\n1\n" + ok + " and more\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_lines("rmc.the")[0], " 1  " + ok + "/feff0002.dat");
    EXPECT_EQ(read_lines("rmc.the")[0].size(), 3u + 256u);  // the reader's field, columns 4-259, filled
  }
  {
    TempDir dir;
    set_f();
    write_file("rmc.the", "old\n");
    ProgramRun run = run_program(FORSANDE_BIN, "2\n1\n" + too_long + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.screen.find(" name of rmc.the-path is too long\n"), std::string::npos);
    EXPECT_EQ(read_file("rmc.the"), "old\n");
  }
}

// Every stop: its message, exit 1, and an existing rmc.the left as it was.
TEST(Forsande, BadInputStopsAndKeepsTheList) {
  struct Case {
    const char* what;
    std::string message;
    std::string answers = "2\n1\n../ff\n";
  };
  const Case cases[] = {
      {"no card", "forsande: input error in feff.inp: no POTENTIALS card"},
      {"a comment card", "forsande: input error in feff.inp: no POTENTIALS card"},
      {"no feff.inp", "forsande: open file error           2 (no such file) feff.inp"},
      {"no files.dat", "forsande: open file error           2 (no such file) files.dat"},
      {"missing path file", "forsande: open file error           2 (no such file) feff0003.dat"},
      {"no dashed line", "forsande: input error in feff0002.dat: no dashed line"},
      {"short path file", "forsande: input error in feff0002.dat: ends early"},
      {"word in scatterer row", "forsande: input error in feff0002.dat: line 7: not a number: -one"},
      {"underflow in a scatterer row", "forsande: input error in feff0002.dat: line 7: underflows to 0: 1e-320"},
      {"one leg", "forsande: input error in feff0002.dat: line 4: nleg below 2: 1"},
      {"word for a type", "forsande: read error at the terminal: an integer type is wanted", "two\n"},
      // A quote left open would end the block there and drop every potential after it.
      {"open quote in a potential", "forsande: input error in feff.inp: line 6: a quote left open: 'Cu"},
      // A bad number or a cut record ended the block there: an empty rmc.the and exit 0.
      {"nan in a potential", "forsande: input error in feff.inp: line 6: not a finite number: nan"},
      {"potential index 1.5", "forsande: input error in feff.inp: line 6: not a whole number: 1.5"},
      {"cut potential", "forsande: input error in feff.inp: line 6: only 1 of 2 numbers"},
      {"potential without label", "forsande: input error in feff.inp: line 6: potential record 2 has no label"},
      // A record that does not begin as one (a minus sign that is no ASCII one, a "#"
      // line) ended the block there too.
      {"non-ASCII minus in a potential",
       "forsande: input error in feff.inp: line 6: not a whole number: \xe2\x88\x92"
       "1"},
      {"comment line among the potentials", "forsande: input error in feff.inp: line 6: not a whole number: #"},
      // A cut scatterer row took the next line's numbers for its own.
      {"cut scatterer row", "forsande: input error in feff0002.dat: line 7: only 3 of 5 numbers"},
      {"open quote in a scatterer row", "forsande: input error in feff0002.dat: line 7: a quote left open: 'O"},
      {"input ends", "forsande: input ended", "2\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    set_f();
    const std::string w = c.what;
    if (w == "no card") write_file("feff.inp", feff_inp("   1   29   Cu\n", " TITLE potentials"));
    if (w == "a comment card") write_file("feff.inp", feff_inp("   1   29   Cu\n", " * POTENTIALS"));
    if (w == "one leg") write_file("feff0002.dat", path_file("O", 2, 8, 1));
    if (w == "underflow in a scatterer row") {
      std::string f = path_file("O", 2, 8);
      f.replace(f.find("-1.8016"), 7, "1e-320 ");
      write_file("feff0002.dat", f);
    }
    if (w == "no feff.inp") std::filesystem::remove("feff.inp");
    if (w == "no files.dat") std::filesystem::remove("files.dat");
    if (w == "missing path file") std::filesystem::remove("feff0003.dat");
    if (w == "no dashed line") write_file("feff0002.dat", " header only\n");
    if (w == "short path file") write_file("feff0002.dat", " h\n ----\n   2 6.0 2.5 2.6 -5.5\n line\n");
    if (w == "open quote in a potential")
      write_file("feff.inp", feff_inp("   0   29   Cu\n   1   29   'Cu\n   2    8   O\n"));
    if (w == "open quote in a scatterer row") write_file("feff0002.dat", path_file("'O", 2, 8));
    for (const auto& [what, record] : {std::pair{"nan in a potential", "   nan   29   Cu\n"},
                                       {"potential index 1.5", "   1.5   29   Cu\n"},
                                       {"non-ASCII minus in a potential",
                                        "   \xe2\x88\x92"
                                        "1   29   Cu\n"},
                                       {"comment line among the potentials", "# the oxygen next\n"},
                                       {"cut potential", "   1\n"},
                                       {"potential without label", "   1   29\n"}})
      if (w == what) write_file("feff.inp", feff_inp("   0   29   Cu\n" + std::string(record) + "   2    8   O\n"));
    if (w == "cut scatterer row") {
      std::string f = path_file("O", 2, 8);
      f.replace(f.find("  2  8 O"), 8, "");
      write_file("feff0002.dat", f);
    }
    if (w == "word in scatterer row") {
      std::string f = path_file("O", 2, 8);
      f.replace(f.find("1.8016    1.8016"), 6, "one   ");
      write_file("feff0002.dat", f);
    }
    write_file("rmc.the", "old\n");
    ProgramRun run = run_program(FORSANDE_BIN, c.answers);
    EXPECT_EQ(run.status, 1) << w;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << w << "\n" << run.screen;
    EXPECT_EQ(read_file("rmc.the"), "old\n") << w;
    for (const char* f : {"feff.inp", "files.dat", "feff0003.dat"})
      if (w.find(f) != std::string::npos || (w == "missing path file" && std::string(f) == "feff0003.dat")) {
        EXPECT_FALSE(std::filesystem::exists(f)) << w;
      }
  }
}

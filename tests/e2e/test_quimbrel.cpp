// quimbrel run as a program: weights, the total, and the tables and answers it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/e2e.h"
#include "support/empty_inputs.h"

using namespace testing_support;

namespace {

std::string gtot_row(float r, float g) { return common::g13(r) + " " + common::g13(g) + " "; }

}  // namespace

TEST(Quimbrel, TwoTypesWeightsAndTotal) {
  TempDir dir;
  write_file("t.pdf", "1.0 1.0 0 2.0 0 3.0 0\n");
  ProgramRun run = run_program(QUIMBREL_BIN, "2\nt.pdf\n0.5 0.5\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(
      in_order(run.screen,
               {" QUIMBREL\n", " quimbrel 05/11/2022zv" + std::string(59, ' ') + "\n", " number of atom types: \n",
                " number of PDFs:            3\n", " input partial pair distributions from: \n",
                " rmin       1.00000    \n", " rmax       1.00000    \n", " deltar     0.00000    \n",
                " concentrations for            2 atoms: \n", "            1           1           1   0.250000    \n",
                "            2           1           2   0.250000    \n",
                "            2           2           3   0.250000    \n", " output total pair distribution: gtot.pdf"}))
      << run.screen;
  EXPECT_EQ(read_file("gtot.pdf"), "  1.00000       1.50000     \n");
}

// Each type count against a total computed here from the pair order (1,1), (1,2), ...
TEST(Quimbrel, PairOrderForOneToThreeTypes) {
  struct Case {
    int ntyp;
    std::vector<float> c;
  };
  for (const Case& k : {Case{1, {0.8f}}, Case{2, {1.0f, 1.0f}}, Case{3, {0.5f, 0.3f, 0.2f}}}) {
    TempDir dir;
    const int npdf = k.ntyp * (k.ntyp + 1) / 2;
    std::string table, conc;
    std::vector<std::string> want;
    for (int i = 1; i <= 4; ++i) {
      float r = 1.5f + 0.25f * i;
      table += common::g13(r);
      double total = 0;
      int p = 0;
      for (int a = 0; a < k.ntyp; ++a)
        for (int b = a; b < k.ntyp; ++b, ++p) {
          float g = 0.5f * i + p;  // distribution p's value at row i
          table += " " + common::g13(g) + " " + common::g13(100.0f + p);
          total += double(k.c[a]) * k.c[b] * g;
        }
      table += "\n";
      want.push_back(gtot_row(r, float(total)));
    }
    write_file("t.pdf", table);
    for (float c : k.c) conc += std::to_string(c) + "\n";  // one per line is read too
    ProgramRun run = run_program(QUIMBREL_BIN, std::to_string(k.ntyp) + "\nt.pdf\n" + conc);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_NE(run.screen.find("number of PDFs:            " + std::to_string(npdf)), std::string::npos);
    EXPECT_NE(run.screen.find(" deltar    0.250000    \n"), std::string::npos) << run.screen;
    EXPECT_EQ(read_lines("gtot.pdf"), want) << k.ntyp;
  }
}

// A last row cut short by the end of the file, as a run stopped while writing the table
// leaves it, is refused by its row; gtot.pdf stays as it was.
TEST(Quimbrel, TableWhoseLastRowIsCutShort) {
  TempDir dir;
  write_file("t.pdf", "1 1 0 2 0 3 0\n2 1 0 2 0 3 0\n3 1 0 2\n");
  write_file("gtot.pdf", "earlier\n");
  ProgramRun run = run_program(QUIMBREL_BIN, "2\nt.pdf\n0.5 0.5\n");
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_NE(run.screen.find(" inpdf: input error in t.pdf, line 3: only 4 of 7 numbers\n"), std::string::npos)
      << run.screen;
  EXPECT_EQ(read_file("gtot.pdf"), "earlier\n");
}

// A table without rows, or a directory in its place, wrote an empty gtot.pdf and ended
// well: it is refused, naming the file, and gtot.pdf stays as it was.
TEST(Quimbrel, EmptyTablesAreRefusedNamingTheFile) {
  expect_empty_inputs_refused(QUIMBREL_BIN, "2\nt.pdf\n0.5 0.5\n", "t.pdf", "quimbrel: no rows in t.pdf",
                              "inpdf: open file error          21 (is a directory) t.pdf", {"gtot.pdf"});
}

// Concentrations that are no numbers, or lie outside above 0 to 1, are asked again,
// naming the type; the weights then come from the answer taken.
TEST(Quimbrel, ConcentrationsThatAreNotFiniteAreAskedAgain) {
  TempDir dir;
  write_file("t.pdf", "1.0 1.0 0 2.0 0 3.0 0\n");
  ProgramRun run =
      run_program(QUIMBREL_BIN, "2\nt.pdf\nnan 0.5\n0.5 inf\n1e20 1\n0.5 0\n-1 0.5\n0.5 1e-320\n0.5 0.5\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, " concentrations for            2 atoms: \n"), 7);
  EXPECT_TRUE(in_order(
      run.screen,
      {" not a finite number: nan\n", " not a finite number: inf\n", " concentration of type 1 above 1: 1e20\n",
       " concentration of type 2 0 or below: 0\n", " concentration of type 1 0 or below: -1\n",
       " underflows to 0: 1e-320\n", "            2           1           2   0.250000    \n"}))
      << run.screen;
  EXPECT_EQ(count_of(run.screen, "           1           1           1"), 1);
  EXPECT_EQ(read_file("gtot.pdf"), "  1.00000       1.50000     \n");
}

// A comma joining a concentration to digits alone went on as two answers ("0.75,5 0.25"
// as 0.75 and 5): it is asked again, and so is a decimal comma; "0.75,0.25" is a list.
TEST(Quimbrel, ConcentrationsWithACommaBeforeDigitsAreAskedAgain) {
  TempDir dir;
  write_file("t.pdf", "1.0 1.0 0 2.0 0 3.0 0\n");
  ProgramRun run = run_program(QUIMBREL_BIN, "2\nt.pdf\n0.75,5 0.25\n0,75 0.25\n0.75,0.25\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(
      run.screen,
      {" concentrations for            2 atoms: \n",
       " 0.75,5 reads as two numbers, 0.75 and 5: type it again, with a blank after the comma for two numbers\n",
       " 0,75 reads as two numbers, 0 and 75: type it again with a decimal point, 0.75\n",
       "            1           1           1   0.562500    \n",
       "            2           1           2   0.187500    \n",
       "            2           2           3   0.625000E-01\n"}))
      << run.screen;
  // 0.75^2 + 0.75 x 0.25 x 2 + 0.25^2 x 3
  EXPECT_EQ(read_file("gtot.pdf"), gtot_row(1.0f, 1.125f) + "\n");
}

// More than 3 types would overflow the 6 distributions: the count is asked again.
TEST(Quimbrel, TypeCountOutsideOneToThreeIsAskedAgain) {
  TempDir dir;
  write_file("t.pdf", "1.0 2.0 0\n");
  ProgramRun run = run_program(QUIMBREL_BIN, "4\n0\n1\nt.pdf\n0.5\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.screen, {" number of atom types above 3: 4\n", " number of atom types below 1: 0\n"}))
      << run.screen;
  EXPECT_EQ(count_of(run.screen, " number of atom types: \n"), 3);
  EXPECT_EQ(read_file("gtot.pdf"), gtot_row(1.0f, 0.5f) + "\n");
}

TEST(Quimbrel, StopsKeepAnExistingTotal) {
  struct Case {
    std::string answers, message;
    int rows;
    std::string table = "";  // in place of the rows
  };
  const Case cases[] = {
      // The answer that was no number is named.
      {"2\nt.pdf\nhalf 0.5\n", "quimbrel: input error at the terminal: \"half 0.5\" is not 2 numbers", 1},
      {"two\n", "quimbrel: input error at the terminal: \"two\" is not a whole number", 1},
      {"2.5\n", "quimbrel: input error at the terminal: \"2.5\" is not a whole number", 1},
      {"2\nt.pdf\n0.5\n", "quimbrel: input ended", 1},
      {"1\nt.pdf\n1\n", "quimbrel: more than 100000 points in t.pdf", 100001},
      // A mistyped name reads no points; it must not empty gtot.pdf.
      {"1\nnothere.pdf\n1.0\n", "inpdf: open file error           2 (no such file) nothere.pdf", 1},
      {"1\nt.pdf\nnan\n", "quimbrel: input ended", 1},
      // Weights within range whose total at a row is not.
      {"2\nt.pdf\n1 1\n", "quimbrel: the weighted total at row 2 of t.pdf is too large for 4-byte reals", 0,
       "1 1 0 2 0 3 0\n2 3e38 0 3e38 0 3e38 0\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string table = c.table;
    for (int i = 0; i < c.rows; ++i) table += c.rows == 1 ? "1 1 0 2 0 3 0\n" : "1 1 0\n";
    write_file("t.pdf", table);
    write_file("gtot.pdf", "old\n");
    ProgramRun run = run_program(QUIMBREL_BIN, c.answers);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << run.screen;
    EXPECT_EQ(read_file("gtot.pdf"), "old\n") << c.message;
    EXPECT_FALSE(std::filesystem::exists("nothere.pdf"));
  }
}

// A table row that cannot be read stops the run at that row: a word among the numbers, a
// value that is no finite number, or a quote left open, which would otherwise take every
// row after it.
TEST(Quimbrel, BadTableRowsStopAndNameTheRow) {
  struct Case {
    std::string table, message;
  };
  const Case cases[] = {
      {"r g11 n11 g12 n12 g22 n22\n1 1 0 2 0 3 0\n", "inpdf: input error in t.pdf, line 1: not a number: r"},
      {"1 1 0 2 0 3 0\n2 1 0 2 0 inf 0\n", "inpdf: input error in t.pdf, line 2: not a finite number: inf"},
      {"1 1 0 2 0 3 0\n2 1 0 2 0 3 0\n3 1 0 '2 0 3 0\n4 1 0 2 0 3 0\n",
       "inpdf: input error in t.pdf, line 3: a quote left open: '2"},
      // A row that lost a number took it from the next row and dropped the rest of that
      // row (r = 2.60 vanished, g(2.55) read 1.31422 for 1.32005); a last row cut short
      // was dropped: either names its line.
      {"2.50 1.3 0 1.0 0 1.2 0\n2.55 1.32005 0 1.0 0 1.2\n2.60 1.31422 0 1.0 0 1.2 0\n",
       "inpdf: input error in t.pdf, line 2: only 6 of 7 numbers"},
      {"1 1 0 2 0 3 0\n2 1 0 2 0 3 0\n3 1 0 2\n", "inpdf: input error in t.pdf, line 3: only 4 of 7 numbers"},
      {"1 1 0 2 0 3 0\n\n2 1 0\n", "inpdf: input error in t.pdf, line 3: only 3 of 7 numbers"},
      // A row is one line: one over two lines is short on its first.
      {"1 1 0 2 0\n 3 0\n2 1 0 2 0 3 0\n", "inpdf: input error in t.pdf, line 1: only 5 of 7 numbers"},
      {"1 1 0 2 0 3,5E+00 0\n", "inpdf: input error in t.pdf, line 1: decimal comma: 3,5E+00"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("t.pdf", c.table);
    write_file("gtot.pdf", "old\n");
    ProgramRun run = run_program(QUIMBREL_BIN, "2\nt.pdf\n0.5 0.5\n");
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find("concentrations"), std::string::npos) << c.message;
    EXPECT_EQ(read_file("gtot.pdf"), "old\n") << c.message;
  }
}

TEST(Quimbrel, Example) {
  TempDir dir;
  copy_in("examples/tools/quimbrel/rmc.pdf");
  copy_in("examples/tools/quimbrel/answers");
  ProgramRun run = run_program(QUIMBREL_BIN, read_file("answers"));
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(read_lines("gtot.pdf").size(), 60u);
}

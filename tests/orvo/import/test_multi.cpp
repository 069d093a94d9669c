/*
 * Tests the readers that average several files, mmform by rows and sereme on an energy grid, and
 * the rule that a kept layout leaves orvo.pref alone. Each test writes orvo.pref, scans and a list
 * of names into a temporary directory, plays a script of answers through run, and compares the
 * set, the screen and the written files. The scans follow simple formulas, so the expected
 * averages, errors and grid energies can be worked out by hand. Blank answers in the scripts
 * accept what a question offers, so the position of each line end matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "common/format.h"
#include "common/text.h"
#include "import_fixtures.h"
#include "kernels/history.h"
#include "orvo/import/import.h"
#include "support/e2e.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"

using namespace orvo;
using common::FreeLine;
using common::rtrim;
using testing_support::count_of;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Takes a lambda or a function pointer alike. InputEnded becomes a failure that is not fatal, so
// the caller's own checks still run and report; other exceptions pass through.
template <class F>
void run(OrvoRun& s, F reader, DataSet& ds) {
  try {
    reader(s, ds);
  } catch (const common::InputEnded&) {
    ADD_FAILURE() << "input ended\n" << s.screen();
  }
}

}  // namespace

TEST(Mmform, ThreeShiftedCopiesAlignExactly) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      4", "e r t c ");
  // The same counts with energies 2 and 4 eV higher: the spectrum moved up.
  for (int k = 0; k < 3; ++k)
    fixtures::write_scan("m" + std::to_string(k) + ".dat", 1, 400, 8900.0 + 2 * k, 0.5, 8979.0 + 2 * k);
  // The order counts: the first file is the reference for the energy shifts, and the last one
  // gives the set its stem and the output files their names.
  fixtures::write_list("list", {"m0.dat", "m1.dat", "m2.dat"});
  DataSet ds;
  OrvoRun s("\nlist\n\ny\n\n\n\n\n");
  run(
      s, [](OrvoRun& r, DataSet& d) { (void)mmform(r.ctx, r.import.mm, d); }, ds);
  const std::string out = s.screen();
  // The reference edge has to be known before a shift can be printed. Each shift is the reference
  // less the file's own edge: 8979 - 8981 = -2 for m1.dat and 8979 - 8983 = -4 for m2.dat.
  EXPECT_TRUE(in_order(
      out, {"input of mutiple data in user defined format:", "read filenames from: list",
            "correct for energy shifts ? [n]", "disregarding first 10 and last 200",
            " read            1. data set from: m0.dat", "noise level: ", "edge (e0/eV) : max(dy/de)= ", "(used)",
            "reference energy (first set) is ", (FreeLine() << "data calibration by Ec " << -2.0f).str(),
            "merging of data", (FreeLine() << "data calibration by Ec " << -4.0f).str(), "normalize average",
            "save calibration data (first 2048 data)"}))
      << out;
  EXPECT_EQ(count_of(out, "edge (e0/eV) : max(dy/de)= "), 3);
  // The shortest file less one row; the average is the first copy, its errors over sqrt(3).
  ASSERT_EQ(ds.npts, 399);
  auto lines = read_lines("m0.dat");
  for (int i = 0; i < 399; ++i) {
    float e, i0, it, ic;
    std::sscanf(lines[i + 1].c_str(), "%f %f %f %f", &e, &i0, &it, &ic);
    // Exact equality holds because the half-eV energies and the whole shifts have exact float
    // values: the first row of m2.dat is 8904 - 4 = 8900.
    EXPECT_EQ(ds.x[i], e);
    EXPECT_FLOAT_EQ(ds.y[i], std::log(i0 / it)) << i;
    // The error of ln(i0/it) when both counts have square-root errors. Counts of 1000 and 500 give
    // sqrt(0.001 + 0.002) = 0.0548, and the average of three equal copies 0.0316.
    float err = std::sqrt(1.0f / i0 + 1.0f / it);
    EXPECT_FLOAT_EQ(ds.err[i], err / std::sqrt(3.0f)) << i;
  }
  const std::string h3 = ds.history(3);
  EXPECT_EQ(h3.substr(0, 31), "input: mmform; av. abs. error: ");
  // The mean error stands in columns 40-52, where the back transform reads it.
  EXPECT_EQ(h3.substr(31, 8), std::string(8, ' '));
  // Offset 39 is the 31 characters of the text plus 8 blanks; the number fills 13, which puts the
  // count of data sets at offset 52.
  EXPECT_EQ(h3.substr(39, 13), common::g13(mean_error(ds.err.data(), ds.npts)));
  EXPECT_EQ(h3.substr(52, 25), "no. of av. data sets:   3");
  EXPECT_EQ(ds.history(2).substr(0, 39), "input: myform; e0 of cal.: max(dc/de)= ");
  EXPECT_EQ(rtrim(ds.stem), "m2.dat");
  // A column data file has 23 lines ahead of its rows, here one row for each of the 399 points.
  EXPECT_EQ(read_lines("m2.dat.mym").size(), 23u + 399u);
  EXPECT_EQ(read_lines("m2.dat_cal.tra").size(), 23u + 399u);
  EXPECT_EQ(rtrim(ds.lab[1]), "calibration");
  EXPECT_EQ(rtrim(ds.lab[4]), "error");
}

TEST(Mmform, LengthsAndAlignmentOff) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      4", "e r t d ");
  fixtures::write_scan("a.dat", 1, 500, 8900.0, 0.5, 8979.0);
  fixtures::write_scan("b.dat", 1, 480, 8900.0, 0.5, 8979.0);
  fixtures::write_scan("c.dat", 1, 520, 8900.0, 0.5, 8979.0);
  fixtures::write_list("list", {"a.dat", "b.dat", "c.dat"});
  DataSet ds;
  // The script has a capital Y where the test above has y, and the run is expected to print no
  // calibration shift.
  OrvoRun s("\nlist\n\nY\n\nn\n");
  run(
      s, [](OrvoRun& r, DataSet& d) { (void)mmform(r.ctx, r.import.mm, d); }, ds);
  // The shortest file sets the length: 480 rows less one.
  EXPECT_EQ(ds.npts, 479);
  EXPECT_FALSE(s.screen().find("data calibration by Ec") != std::string::npos);
  // The edge is searched in each of the three files even though no shift follows.
  EXPECT_EQ(count_of(s.screen(), "edge (e0/eV)"), 3);
  EXPECT_EQ(rtrim(ds.lab[1]), "y=ln(I0/It)");
  EXPECT_EQ(rtrim(ds.lab[2]), "calibration");
}

// Scans taken from high to low energy average as the same scans taken upwards would,
// rows in rising order, with a warning for each file.
TEST(Mmform, FallingScansAreSortedNotHalved) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      3", "e x a ");
  std::string s = "falling scan\n";
  // Writes 300 rows from 9049.5 down to 8900 eV. The second column depends on the same i as the
  // energy, so a sort that moved energies without their values would show up below.
  for (int i = 299; i >= 0; --i)
    s += fixtures::fmt("%.2f", 8900.0 + 0.5 * i) + " " + fixtures::fmt("%.4f", 1.0 + 0.001 * i) + " 0.01\n";
  write_file("f0.dat", s);
  write_file("f1.dat", s);
  fixtures::write_list("list", {"f0.dat", "f1.dat"});
  DataSet ds;
  OrvoRun t("\nlist\n\nn\n\nn\n");
  run(
      t, [](OrvoRun& r, DataSet& d) { (void)mmform(r.ctx, r.import.mm, d); }, ds);
  EXPECT_EQ(count_of(t.screen(), "WARNING: energies not rising in "), 2) << t.screen();
  // One row fewer than the files have. The loop below starts at 8900 and ends at 9049 eV, so the
  // row missing after the sort is the highest, 9049.5.
  ASSERT_EQ(ds.npts, 299);
  for (int i = 0; i < ds.npts; ++i) {
    ASSERT_FLOAT_EQ(ds.x[i], 8900.0f + 0.5f * static_cast<float>(i)) << i;
    ASSERT_NEAR(ds.y[i], 1.0f + 0.001f * static_cast<float>(i), 1e-5f) << i;
  }
}

TEST(Mmform, ListsThatLoadNothing) {
  // Each case pairs a list with the text it must bring to the screen. Where a.dat comes first, a
  // good file has been read before the list fails, and the set must still end up empty.
  const fixtures::ListCase cases[] = {
      {"a missing file", {"a.dat", "none.dat"}, " MMFORM: open/close file error none.dat\n"},
      // Cut at its blank the name would read a.dat a second time.
      {"a name with a blank",
       {"a.dat", "a.dat b"},
       " FILOPN could not open file: a file name cannot hold a blank: a.dat b\n"
       " MMFORM: open/close file error a.dat b\n"},
      {"an empty last line", {"a.dat", ""}, " MMFORM: open/close file error \n"},
      {"an empty list", {}, "MMFORM: no data"},
      {"a file without rows", {"a.dat", "empty.dat"}, "MMFORM: no data"},
      {"a file of one row", {"one.dat"}, "MMFORM: no data"},
      {"a name with a tab", {"a.dat", "a.dat\tx"}, " MMFORM ERROR: a name in list holds a control character\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fixtures::write_pref("      1      1", "      4", "e r t c ");
    fixtures::write_scan("a.dat", 1, 30, 8900.0, 1.0, 8979.0);
    write_file("empty.dat", "title\n");
    // A single row is too few, since the average comes out one row shorter than the shortest file:
    // 1 - 1 = 0 points.
    write_file("one.dat", "title\n8900 1000 500 200\n");
    fixtures::write_list("list", c.list);
    DataSet ds;
    // Starts from a count other than zero, so that the 0 checked below must come from the reader.
    ds.npts = 12;
    OrvoRun s("\nlist\n\n\n");
    run(
        s, [](OrvoRun& r, DataSet& d) { (void)mmform(r.ctx, r.import.mm, d); }, ds);
    EXPECT_TRUE(s.screen().find(c.message) != std::string::npos) << c.name << "\n" << s.screen();
    EXPECT_EQ(ds.npts, 0) << c.name;
    EXPECT_EQ(ds.x[0], 0.0f) << c.name;
    // Files of fewer than 210 rows skip the edge search with a message.
    if (!c.list.empty() && c.list[0] == "a.dat") {
      // The search disregards the first 10 and the last 200 rows, which together make the 210;
      // a.dat has 30.
      EXPECT_TRUE(s.screen().find("edge search skipped") != std::string::npos) << c.name;
    }
  }
}

namespace {

// Scans from 8700 to 10100 eV every 0.25 eV, moved up by shift, with y linear in energy and
// the absolute error 0.01 (letters e x a).
void write_dense(const std::string& name, double shift) {
  std::string s = "dense scan\n";
  // Gives 5601 rows, since 5600 steps of 0.25 eV make 1400 eV and both ends are included.
  for (int i = 0; i <= 5600; ++i) {
    double e = 8700.0 + 0.25 * i + shift;
    // The value is computed from the shifted energy, so all copies lie on one straight line and
    // averaging them needs no shift correction. At 9079 eV the value is 0.1.
    s += fixtures::fmt("%.2f", e) + " " + fixtures::fmt("%.6f", 0.001 * (e - 8979.0)) + " 0.01\n";
  }
  write_file(name, s);
}

// Wave number in 1/A for an edge at 8979 eV; 9079 gives 5.12315. Energies below the edge would
// give NaN, so callers stay above it.
float k_of(float e) { return 0.512315f * std::sqrt(e - 8979.0f); }

}  // namespace

TEST(Sereme, DefaultGridOverThreeShiftedCopies) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      3", "e x a ");
  for (int k = 0; k < 3; ++k) write_dense("d" + std::to_string(k) + ".dat", 0.05 * k);
  fixtures::write_list("list", {"d0.dat", "d1.dat", "d2.dat"});
  DataSet ds;
  OrvoRun s("\n8979\n\n\n\nlist\n\n\n\n\n");
  run(
      s, [](OrvoRun& r, DataSet& d) { (void)sereme(r.ctx, r.import.merge, d); }, ds);
  const std::string out = s.screen();
  EXPECT_TRUE(in_order(
      out,
      {"select EXAFS spectrum by ",
       "energy of absorption edge (eV): ", (FreeLine() << "edge " << 8979.0f << " (eV) correct ? [y]").str(),
       "energy intervals relative to egde", (FreeLine() << " spectrum starts at: " << 200.0f << " eV").str(),
       (FreeLine() << " EXAFS    " << 0.025f << " 1/A").str(), "generate bins", "No correction for energy shifts !",
       (FreeLine() << "number of rebinned data is: " << 775).str(), "normalize average and remove excess bins"}))
      << out;
  // No shift correction was asked for, so no edge position may be reported as used.
  EXPECT_EQ(out.find(" (used)"), std::string::npos);
  // Grid points 2 to 774 receive data: 5 eV steps to 8924, 0.5 eV to 9079, then 0.025 in k.
  ASSERT_EQ(ds.npts, 773);
  // The grid starts 200 eV below the edge, at 8779; that first point receives no data, so the set
  // begins one step of 5 eV later.
  EXPECT_EQ(ds.x[0], 8784.0f);
  EXPECT_EQ(ds.x[28], 8924.0f);
  EXPECT_EQ(ds.x[29], 8929.0f);
  // From x[29] = 8929, 50 eV below the edge, 300 steps of 0.5 eV lead to 9079, 100 eV above it.
  EXPECT_EQ(ds.x[329], 9079.0f);
  // Compares neighbours that both lie past 9079; the step that leaves 9079 itself is not checked.
  for (int i = 331; i < 773; ++i) ASSERT_NEAR(k_of(ds.x[i]) - k_of(ds.x[i - 1]), 0.025f, 2e-4f) << i;
  EXPECT_LT(ds.x[772], 9979.0f);
  // Near 1000 eV above the edge a step of 0.025 in k is about 3.1 eV wide, so a last point within
  // 2.8 eV of 9979 leaves no room for another.
  EXPECT_GT(ds.x[772] + 2.8f, 9979.0f);
  // A pre-edge bin holds 20 points of each copy, a XANES bin 2: err = 0.01 / sqrt(N).
  EXPECT_NEAR(ds.err[5], 0.01f / std::sqrt(60.0f), 1e-8f);
  // With a row every 0.25 eV, a 5 eV bin takes 20 rows of a copy and a 0.5 eV bin 2. Over three
  // copies that gives errors of about 0.00129 and 0.00408.
  EXPECT_NEAR(ds.err[100], 0.01f / std::sqrt(6.0f), 1e-8f);
  // x holds the grid energy while y averages the rows that fell into the bin, so the two may
  // differ a little; at a slope of 0.001 per eV the tolerance amounts to 2 eV.
  for (int i = 0; i < 773; ++i) ASSERT_NEAR(ds.y[i], 0.001f * (ds.x[i] - 8979.0f), 2e-3f) << i;
  EXPECT_EQ(ds.history(3).substr(0, 31), "input: sereme; av. abs. error: ");
  EXPECT_EQ(ds.history(3).substr(39, 13), common::g13(mean_error(ds.err.data(), ds.npts)));
  EXPECT_EQ(ds.history(3).substr(52, 25), "no. of av. data sets:   3");
  EXPECT_EQ(read_lines("d2.dat.srm").size(), 23u + 773u);
  EXPECT_EQ(rtrim(ds.lab[1]), "y=If/I0");
}

TEST(Sereme, GridsThatCannotBeBuiltAreAskedAgain) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      2", "e x ");
  DataSet ds;
  // Three unusable grids come first, then one with the limits 200, 50, 100 and 1000 and the steps
  // left as offered. A k step of 0.001 alone would need about 11000 bins between 100 and 1000 eV,
  // against some 443 at 0.025.
  OrvoRun s(
      "\n8979\n\n"
      "\nn\n5\n0.5\n0.001\n\n"                          // too many bins
      "\nn\n5\n-0.5\n0.025\n\n"                         // a negative step never completes
      "n\n200\n50\n-100\n1000\n\nn\n5\n0.5\n0.025\n\n"  // limits in the wrong order
      "n\n200\n50\n100\n1000\n\n\n"
      "x\nquit\n");
  run(
      s, [](OrvoRun& r, DataSet& d) { (void)sereme(r.ctx, r.import.merge, d); }, ds);
  const std::string out = s.screen();
  // One message serves all three refusals, including the negative step and the limits out of
  // order.
  EXPECT_EQ(count_of(out, "number of bins too high"), 3) << out;
  EXPECT_TRUE(in_order(out, {"FILDIA exit", "SEREME: exit"}));
  // The file dialogue is left before any data is read, so the count is that of the accepted grid,
  // the same 775 bins as the default one.
  EXPECT_EQ(ds.npts, 775);
}

TEST(Sereme, ListsThatGiveNoData) {
  // The NUL is appended as a single character, because a string built from a literal alone would
  // end before it.
  const fixtures::ListCase cases[] = {
      {"a missing file", {"none.dat"}, " SEREME: open/close file error none.dat\n"},
      {"points outside every bin", {"far.dat"}, "SEREME: no data"},
      {"an empty list", {}, "SEREME: no data"},
      {"a name with a NUL",
       {std::string("far.dat") + '\0'},
       " SEREME ERROR: a name in list holds a control character\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fixtures::write_pref("      1      1", "      2", "e x ");
    // Energies of 100 and 200 eV lie far below a grid that starts at 8779, so the file is read but
    // no row finds a bin.
    write_file("far.dat", "title\n100 1\n200 2\n");
    fixtures::write_list("list", c.list);
    DataSet ds;
    OrvoRun s("\n8979\n\n\n\nlist\n\n\n\n");
    run(
        s, [](OrvoRun& r, DataSet& d) { (void)sereme(r.ctx, r.import.merge, d); }, ds);
    EXPECT_TRUE(s.screen().find(c.message) != std::string::npos) << c.name << "\n" << s.screen();
  }
}

// The layout of orvo.pref kept at "change (my)format settings in orvo.pref ? [n]" leaves
// the file as it is, byte for byte and the same file, whether the import is then taken or
// left at its next question: comments on every line, CR LF, lines after 8 and a last line
// without its end stay.
TEST(Layout, AKeptLayoutLeavesOrvoPrefAsItIs) {
  const std::string head =
      " 0.00000 (error mode)\r\n     20 (iterations)\n 0.100000E-02 (criterion)\n 0.100000E-02 (step)\n"
      "      2 (confidence)\n      1      1 (header, title)\n";
  const std::string tail = "# my notes\n 9 9 9\nno line end";
  using Reader = void (*)(OrvoRun&, DataSet&);
  // Lambdas without captures convert to plain function pointers, which lets one table hold all
  // three readers.
  const Reader my = [](OrvoRun& r, DataSet& d) { (void)myform(r.ctx, r.import.personal, d); };
  const Reader mm = [](OrvoRun& r, DataSet& d) { (void)mmform(r.ctx, r.import.mm, d); };
  const Reader se = [](OrvoRun& r, DataSet& d) { (void)sereme(r.ctx, r.import.merge, d); };
  // Each reader appears twice, once with the import completed and once left by "end". The single
  // file keeps its 400 rows, the row average has 399, and the grid gives 773 points.
  const struct {
    const char* what;
    Reader reader;
    std::string layout, answers;
    int rows;  // of the set after it; -1: left
  } cases[] = {
      {"my", my, "      4 (columns)\ne r t c  (letters)\n", "\nm0.dat\n\n\n\nn\n", 400},
      {"my left", my, "      4 (columns)\ne r t c  (letters)\n", "\nm0.dat\nend\n", -1},
      {"mm", mm, "      4 (columns)\ne r t c  (letters)\n", "\nlist\n\ny\n\n\n\n\n", 399},
      {"mm left", mm, "      4 (columns)\ne r t c  (letters)\n", "\nlist\nend\n", -1},
      {"se", se, "      3 (columns)\ne x a  (letters)\n", "\n8979\n\n\n\ndense\n\n\n\n\n", 773},
      {"se left", se, "      3 (columns)\ne x a  (letters)\n", "\n8979\nend\n", -1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string pref = head + c.layout + tail;
    write_file("orvo.pref", pref);
    const auto before = std::filesystem::last_write_time("orvo.pref");
    // Every case gets the files of all three readers, so the table needs no setup of its own;
    // "list" serves mmform and "dense" serves sereme.
    for (int k = 0; k < 3; ++k) {
      fixtures::write_scan("m" + std::to_string(k) + ".dat", 1, 400, 8900.0 + 2 * k, 0.5, 8979.0 + 2 * k);
      write_dense("d" + std::to_string(k) + ".dat", 0.05 * k);
    }
    fixtures::write_list("list", {"m0.dat", "m1.dat", "m2.dat"});
    fixtures::write_list("dense", {"d0.dat", "d1.dat", "d2.dat"});
    struct stat st0 {
    }, st1{};
    ASSERT_EQ(::stat("orvo.pref", &st0), 0);
    DataSet ds;
    OrvoRun s(c.answers);
    run(s, c.reader, ds);
    EXPECT_EQ(read_file("orvo.pref"), pref) << c.what << "\n" << s.screen();
    ASSERT_EQ(::stat("orvo.pref", &st1), 0);
    // The inode catches a file replaced by a new one with the same text, and the write time below
    // catches one rewritten in place; comparing the text alone would miss both.
    EXPECT_EQ(st1.st_ino, st0.st_ino) << c.what << ": orvo.pref was written anew";
    EXPECT_EQ(std::filesystem::last_write_time("orvo.pref"), before) << c.what;
    if (c.rows >= 0) {
      EXPECT_EQ(ds.npts, c.rows) << c.what << "\n" << s.screen();
    } else {
      // A reader that was left has to say so on the screen, which shows that the script really
      // took the early way out.
      EXPECT_NE(s.screen().find(": exit\n"), std::string::npos) << c.what << "\n" << s.screen();
    }
  }
}

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "common/format.h"
#include "common/text.h"
#include "import_fixtures.h"
#include "kernels/numeric.h"
#include "orvo/import/import.h"
#include "orvo/import/rules.h"
#include "orvo/shell/datafile.h"
#include "support/e2e.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"

using namespace orvo;
using common::pad;
using common::rtrim;
using fixtures::has;
using testing_support::OrvoRun;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// A screen line of a text and a count, as the free-format writer gives it.
std::string count_line(const std::string& text, int n) { return (common::FreeLine() << text << n).str(); }

// The answers that import a personal-format file whose layout is already in orvo.pref:
// keep the layout, the file name, keep the title, the plot, save, and confirm the names.
std::string keep_layout_and_save(const std::string& file) { return "\n" + file + "\n\n\n\n\n\n\n"; }

struct CuRow {
  float e, i0, it;
};

std::vector<CuRow> cu_rows() {
  std::vector<CuRow> rows;
  auto lines = read_lines("cu_metal_rt.xdi");
  for (std::size_t i = 26; i < lines.size(); ++i) {
    CuRow r;
    float mu;
    if (std::sscanf(lines[i].c_str(), "%f %f %f %f", &r.e, &r.i0, &r.it, &mu) == 4) rows.push_back(r);
  }
  return rows;
}

}  // namespace

TEST(Myform, CuFoilTransmissionWithLayoutDialogue) {
  TempDir dir;
  testing_support::copy_in("examples/orvo/cu_metal_rt.xdi");
  fixtures::write_pref();
  const std::string pref_before = read_file("orvo.pref");
  DataSet ds;
  ds.hist[0] = version_line();
  OrvoRun s("y\n26\n24\n4\ne r t d\n\ncu_metal_rt.xdi\n\n\n\n\n\n");
  EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
  const std::string out = s.screen();

  // Lines 1 to 5 byte for byte, the new layout in lines 6 to 8, nothing after them.
  auto pref = read_lines("orvo.pref");
  ASSERT_EQ(pref.size(), 8u);
  std::size_t head = 0;
  for (int i = 0; i < 5; ++i) head = pref_before.find('\n', head) + 1;
  EXPECT_EQ(read_file("orvo.pref").substr(0, head), pref_before.substr(0, head));
  EXPECT_EQ(pref[5], "           26          24");
  EXPECT_EQ(pref[6], "            4");
  EXPECT_EQ(pref[7], "e r t d ");

  auto rows = cu_rows();
  ASSERT_EQ(rows.size(), 408u);
  ASSERT_EQ(ds.npts, 408);
  float sum = 0.0f;
  for (int i = 0; i < 408; ++i) {
    EXPECT_EQ(ds.x[i], rows[i].e) << i;
    EXPECT_FLOAT_EQ(ds.y[i], std::log(rows[i].i0 / rows[i].it)) << i;
    EXPECT_FLOAT_EQ(ds.err[i], std::sqrt(1.0f / rows[i].i0 + 1.0f / rows[i].it)) << i;
    sum += ds.err[i];
  }
  EXPECT_EQ(rtrim(ds.title), "# Cu foil Room Temperature");
  EXPECT_TRUE(has(out, " number of data is:          408\n"));
  EXPECT_TRUE(has(out, " transmission spectrum\n"));
  EXPECT_FALSE(has(out, "e0 of calibration"));
  const std::string h3 = ds.history(3);
  EXPECT_EQ(h3.substr(0, 39), "input: myform; average absolute error: ");
  EXPECT_EQ(h3.substr(39, 13), common::g13(sum / 408.0f));
  EXPECT_EQ(rtrim(h3.substr(52)), "");
  EXPECT_EQ(rtrim(ds.lab[1]), "ln(I0/It)");
  EXPECT_EQ(rtrim(ds.lab[2]), "z");
  EXPECT_EQ(ds.ncol, 5);

  // The saved file reads back with the same rows, labels and history.
  auto lines = read_lines("cu_metal_rt.xdi.tra");
  ASSERT_EQ(lines.size(), 23u + 408u);
  EXPECT_EQ(lines[1], "# " + pad("# Cu foil Room Temperature", 80));
  EXPECT_EQ(lines[4], "# " + h3);
  DataSet back;
  OrvoRun r("cu_metal_rt.xdi.tra\n\n\n");
  ASSERT_EQ(readat(r.ctx, back), Outcome::taken);
  ASSERT_EQ(back.npts, 408);
  EXPECT_EQ(rtrim(back.data_type), "tra");
  EXPECT_EQ(back.history(3), h3);
  EXPECT_EQ(rtrim(back.lab[1]), "ln(I0/It)");
  for (int i = 0; i < 408; i += 37) {
    EXPECT_NEAR(back.y[i], ds.y[i], 1e-5f * std::fabs(ds.y[i]) + 1e-7f);
    EXPECT_NEAR(back.err[i], ds.err[i], 1e-5f * ds.err[i]);
  }
}

// A layout changed at "y" rewrites only the lines it changes: lines 1 to 5, a line of 6 to 8
// that says what it said (its comment too) and the lines after 8 stay byte for byte.
TEST(Myform, LayoutRewriteChangesOnlyTheLinesItChanges) {
  TempDir dir;
  // Odd but valid lines 1 to 5 (CR line ends, trailing blanks) and a stray ninth line.
  const std::string head = " 1.\r\n     30  \n  0.500000E-02\r\n 0.2E-02\n      3   trailing\n";
  write_file("orvo.pref", head + "      1      1 (header, title)\r\n      2\ne x \nstray line\n 7 7");
  // k r f f a: x in keV, the two fluorescence channels summed.
  write_file("flu.dat", "title\n8.979 1000 30 20 0.5\n8.980 2000 50 30 0.5\n8.981 0 5 5 0.5\n");
  DataSet ds;
  OrvoRun s("y\n1\n1\n5\nk r f f a\n\nflu.dat\n\n\n\n\n\n");
  EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
  const std::string pref = read_file("orvo.pref");
  EXPECT_EQ(pref, head + "      1      1 (header, title)\r\n            5\nk r f f a \nstray line\n 7 7");
  ASSERT_EQ(ds.npts, 3);
  EXPECT_EQ(ds.x[0], 8979.0f);
  EXPECT_FLOAT_EQ(ds.y[0], 50.0f / 1000.0f);
  EXPECT_FLOAT_EQ(ds.y[1], 80.0f / 2000.0f);
  EXPECT_FLOAT_EQ(ds.err[0], std::sqrt(50.0f * 50.0f / 1e9f + 50.0f / 1e6f));
  // I0 = 0: floored, no infinity; the error of that point keeps the a column.
  EXPECT_TRUE(std::isfinite(ds.y[2]));
  EXPECT_FLOAT_EQ(ds.err[2], 0.5f);
  EXPECT_EQ(rtrim(ds.lab[1]), "If/I0");
  EXPECT_TRUE(has(s.screen(), " fluorescence spectrum\n"));
  EXPECT_EQ(read_lines("flu.dat.flu").size(), 26u);
  EXPECT_TRUE(fixtures::all_finite("flu.dat.flu"));
}

// A link at orvo.pref is not replaced by a layout changed at "y": it is said, the link and
// its file stay, and the import goes on with the layout answered.
TEST(Myform, ALinkAtOrvoPrefIsLeftAsItIs) {
  TempDir dir;
  fixtures::write_pref();
  std::filesystem::rename("orvo.pref", "shared.pref");
  std::filesystem::create_symlink("shared.pref", "orvo.pref");
  const std::string before = read_file("shared.pref");
  write_file("two.dat", "title\n1 2 3\n4 5 6\n");
  DataSet ds;
  OrvoRun s("y\n1\n1\n3\ne d x\n\ntwo.dat\n\n\n\nn\n");
  EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" WARNING: orvo.pref is a link, it is left as it is: format not saved\n"),
            std::string::npos)
      << s.screen();
  EXPECT_TRUE(std::filesystem::is_symlink("orvo.pref"));
  EXPECT_EQ(read_file("shared.pref"), before);
  ASSERT_EQ(ds.npts, 2);
  EXPECT_EQ(ds.y[1], 6.0f);
}

TEST(Myform, CalibrationChannelAndCompanionFile) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      4", "e r t c ");
  fixtures::write_scan("scan.dat", 1, 60, 8950.0, 1.0, 8979.0);
  DataSet ds;
  OrvoRun s(keep_layout_and_save("scan.dat"));
  EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
  const std::string out = s.screen();
  ASSERT_EQ(ds.npts, 60);
  EXPECT_TRUE(has(out, " e0 of calibration: max(dc/de)= "));
  // The columns of the companion file: energy, calibration absorbance, its derivative,
  // zeros, the calibration's counting error.
  auto scan = read_lines("scan.dat");
  auto comp = fixtures::data_rows("scan.dat_cal.tra");
  ASSERT_EQ(comp.size(), 60u);
  std::vector<float> e(60), c(60), d(60);
  for (int i = 0; i < 60; ++i) {
    float i0, it, ic;
    std::sscanf(scan[i + 1].c_str(), "%f %f %f %f", &e[i], &i0, &it, &ic);
    c[i] = std::log(it / ic);
    EXPECT_FLOAT_EQ(ds.y[i], std::log(i0 / it));
    EXPECT_NEAR(comp[i][1], c[i], 1e-5);
    EXPECT_EQ(comp[i][3], 0.0);
    EXPECT_NEAR(comp[i][4], std::sqrt(1.0f / ic + 1.0f / it), 1e-5 * comp[i][4]);
  }
  deriv(e.data(), c.data(), 60, d.data());
  for (int i = 0; i < 60; ++i) EXPECT_FLOAT_EQ(ds.v[i], d[i]) << i;
  // The edge: largest slope at the row of the largest derivative.
  int m = 0;
  for (int i = 1; i < 60; ++i)
    if (d[i] >= d[m]) m = i;
  EXPECT_EQ(ds.history(2).substr(0, 52), "input: myform; e0 of cal.: max(dc/de)= " + common::g13(e[m]));
  EXPECT_EQ(ds.history(2).substr(52, 14), " , 0=(dc/de)= ");
  EXPECT_EQ(read_lines("scan.dat.tra").size(), 83u);
  EXPECT_EQ(read_lines("scan.dat_cal.tra")[22],
            " E/eV          calibration   dc/dE         z             error         ");
  EXPECT_EQ(rtrim(ds.lab[1]), "calibration");
  EXPECT_EQ(rtrim(ds.lab[3]), "z");
}

TEST(Myform, LayoutsAndTheirConversions) {
  struct Case {
    const char* letters;
    const char* type;
    const char* lab1;
    const char* lab2;
    float y0;  // y of the row "1 1000 50 20"
  };
  const Case cases[] = {
      {"e x", "dat", "x", "y", 1000.0f},
      {"e r t f", "flu", "E/eV", "If/I0", 70.0f / 1000.0f},  // f decides, both add
      {"e r s s", "flu", "E/eV", "If/I0", 70.0f / 1000.0f},
      {"e r t d", "tra", "E/eV", "ln(I0/It)", std::log(1000.0f / 50.0f)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string l8;
    int n = 0;
    for (const char* p = c.letters; *p; ++p)
      if (*p != ' ') l8 += std::string(1, *p) + " ", ++n;
    fixtures::write_pref("      1      1", "      " + std::to_string(n), l8);
    write_file("t.dat", "title\n1 1000 50 20\n2 1000 60 20\n");
    DataSet ds;
    OrvoRun s(keep_layout_and_save("t.dat"));
    EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
    ASSERT_EQ(ds.npts, 2) << c.letters;
    EXPECT_FLOAT_EQ(ds.y[0], c.y0) << c.letters;
    EXPECT_EQ(rtrim(ds.lab[0]), c.lab1) << c.letters;
    EXPECT_EQ(rtrim(ds.lab[1]), c.lab2) << c.letters;
    EXPECT_EQ(read_lines(std::string("t.dat.") + c.type).size(), 25u) << c.letters;
    if (std::string(c.letters) == "e x") {
      EXPECT_EQ(ds.err[0], 1.0f);
      EXPECT_EQ(rtrim(ds.lab[2]), "z");
      EXPECT_EQ(rtrim(ds.lab[4]), "error");
    }
  }
}

TEST(Myform, ZeroAndNegativeIntensitiesGiveNoNanOrInfinity) {
  TempDir dir;
  fixtures::write_pref("      0      1", "      4", "e r t c ");
  write_file("z.dat",
             "1 1000 0 20\n"    // It = 0
             "2 0 50 20\n"      // I0 = 0
             "3 1000 -50 20\n"  // It < 0
             "4 1000 50 0\n"    // Ic = 0
             "5 -1000 -50 -20\n"
             "6 1e30 1e-30 1e-36\n"
             "7 1000 50 20\n");
  DataSet ds;
  OrvoRun s(keep_layout_and_save("z.dat"));
  EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
  ASSERT_EQ(ds.npts, 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(std::isfinite(ds.y[i]) && std::isfinite(ds.u[i]) && std::isfinite(ds.v[i]) && std::isfinite(ds.err[i]))
        << i;
  }
  EXPECT_FLOAT_EQ(ds.y[0], std::log(1000.0f / 1e-35f));
  EXPECT_EQ(ds.err[0], 1.0f);  // no counting error from a zero count
  EXPECT_EQ(ds.err[1], 1.0f);
  EXPECT_FLOAT_EQ(ds.y[6], std::log(1000.0f / 50.0f));
  EXPECT_TRUE(fixtures::all_finite("z.dat.tra"));
  EXPECT_TRUE(fixtures::all_finite("z.dat_cal.tra"));
}

TEST(Myform, BadLayoutsFilesAndCounts) {
  struct Case {
    const char* name;
    std::string pref;  // empty: none
    std::string file;
    std::string answers;
    std::vector<std::string> screen;
    int npts;
  };
  const std::string rows = "1 2\n3 4\n";
  const Case cases[] = {
      {"unreadable line 7 starts the definition dialogue",
       fixtures::pref_text("      1      1", "  abc"),
       "t\n" + rows,
       "1\n1\n2\ne x\n\nt.dat\n\n\n\n\n\n",
       {" number of file header (comment &title) lines ?", " change (my)format settings"},
       2},
      {"column counts above 50 are refused",
       fixtures::pref_text(),
       "t\n" + rows,
       "y\n1\n1\n51\n2\ne x\n\nt.dat\n\n\n\n\n\n",
       {"the number of data columns must be 1 to", " number of data columns ?"},
       2},
      {"a file without rows",
       fixtures::pref_text(),
       "title only\n",
       "\nt.dat\n\n",
       {count_line("number of data is: ", 0), "MYFORM: no data"},
       0},
      {"a file ending inside its header",
       fixtures::pref_text("      5      1"),
       "a\nb\n",
       "\nt.dat\n\n",
       {"MYFORM ERROR: end of file inside the header"},
       0},
      {"a missing file",
       fixtures::pref_text(),
       "",
       "\nnone.dat\n\n",
       {" FILOPN could not open file:            2 (no such file) none.dat\n",
        " MYFORM: open/close file error none.dat\n"},
       0},
      {"leaving at the settings question", fixtures::pref_text(), "t\n" + rows, "quit\n", {"MYFORM: exit"}, 0},
      {"a preferences file of three lines",
       "1\n2\n3\n",
       "t\n" + rows,
       "1\n1\n2\ne x\n\nt.dat\n\n\n\n\n\n",
       {"format not saved", count_line("number of data is: ", 2)},
       2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.pref.empty()) write_file("orvo.pref", c.pref);
    if (!c.file.empty()) write_file("t.dat", c.file);
    DataSet ds;
    ds.npts = 99;
    OrvoRun s(c.answers);
    (void)myform(s.ctx, s.import.personal, ds);
    EXPECT_TRUE(testing_support::in_order(s.screen(), c.screen)) << c.name << "\n" << s.screen();
    EXPECT_EQ(ds.npts, c.npts) << c.name;
  }
}

// Lines 6 to 8 that do not give a whole layout are named with what is wrong, and the
// format is asked for and written back: a layout is never taken with fewer letters
// than columns, nor with counts that do not read.
TEST(Myform, ALayoutThatDoesNotReadIsNamedAndAskedFor) {
  struct Case {
    std::string pref, warning;
  };
  const std::string tail = ", the format is asked for\n";
  auto pref = [](const std::string& l6, const std::string& l7, const std::string& l8) {
    return fixtures::pref_text(l6, l7, l8);
  };
  const std::string five = fixtures::pref_text().substr(0, fixtures::pref_text().find("      1      1"));
  const Case cases[] = {
      {pref("    nan      1", "      2", "e x "), "line 6: not a finite number: nan"},
      {pref("      1", "      2", "e x "), "line 6: only 1 of 2 numbers"},
      {pref("    1,5      1", "      2", "e x "), "line 6: decimal comma: 1,5"},
      {pref("     -1      1", "      2", "e x "), "line 6: the number of header lines cannot be negative"},
      {pref("      1      1", "  1e999", "e x "), "line 7: not a finite number: 1e999"},
      {pref("      1      1", "     60", "e x "), "line 7: the number of data columns must be 1 to 50"},
      {pref("      1      1", "      4", "e r "), "line 8: only 2 of 4 column letters"},
      {pref("      1      1", "      4", "ertd"),
       "line 8: 4 letters expected, one for each column, each followed by one blank (as \"e r t d\"): got \"ertd\""},
      {five + "      1      1\n", " ends before line 7"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("orvo.pref", c.pref);
    write_file("t.dat", "t\n1 2\n3 4\n");
    DataSet ds;
    OrvoRun s("1\n1\n2\ne x\n\nt.dat\n\n\n\nn\n");
    EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
    const std::string warning = " WARNING: orvo.pref" + std::string(c.warning[0] == ' ' ? "" : ", ") + c.warning + tail;
    EXPECT_TRUE(testing_support::in_order(s.screen(), {warning, " number of file header (comment &title) lines ?"}))
        << c.warning << "\n"
        << s.screen();
    EXPECT_EQ(ds.npts, 2) << c.warning;
    EXPECT_EQ(read_lines("orvo.pref")[7], "e x ") << c.warning;
  }
  // A last line cut without its line end is said, and its letters counted.
  TempDir dir;
  std::string cut = fixtures::pref_text("      1      1", "      4", "e r t d ");
  write_file("orvo.pref", cut.substr(0, cut.size() - 6));
  write_file("t.dat", "t\n1 2\n3 4\n");
  DataSet ds;
  OrvoRun s("1\n1\n2\ne x\n\nt.dat\n\n\n\nn\n");
  EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" WARNING: orvo.pref: the last line has no line end: if the file was cut, its last row is wrong\n",
                   " WARNING: orvo.pref, line 8: only 2 of 4 column letters" + tail}))
      << s.screen();
  EXPECT_EQ(read_lines("orvo.pref")[7], "e x ");
  // Comments after the counts and letters are read as comments; a number more is warned
  // of, line 6 and 7 as the others.
  write_file("orvo.pref", fixtures::pref_text("      1      1 (header, title)", "      2 (columns)", "e x  (letters)"));
  OrvoRun c("\nt.dat\n\n\n\nn\n");
  EXPECT_EQ(myform(c.ctx, c.import.personal, ds), orvo::Outcome::taken);
  EXPECT_EQ(c.screen().find("WARNING"), std::string::npos) << c.screen();
  EXPECT_NE(c.screen().find(" column identifiers:              ex" + std::string(48, ' ') + "\n"), std::string::npos)
      << c.screen();
  EXPECT_EQ(ds.npts, 2);
  write_file("orvo.pref", fixtures::pref_text("      1      1      5", "      2      7", "e x "));
  OrvoRun m("\nt.dat\n\n\n\nn\n");
  EXPECT_EQ(myform(m.ctx, m.import.personal, ds), orvo::Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(m.screen(), {" WARNING: more items than read in line: 6 of orvo.pref\n",
                                                     " WARNING: more items than read in line: 7 of orvo.pref\n"}))
      << m.screen();
  EXPECT_EQ(ds.npts, 2);
  // Letters beyond the columns are not read: the layout stands.
  write_file("orvo.pref", fixtures::pref_text("      1      1", "      2", "e x t d "));
  OrvoRun t("\nt.dat\n\n\n\nn\n");
  EXPECT_EQ(myform(t.ctx, t.import.personal, ds), orvo::Outcome::taken);
  EXPECT_EQ(t.screen().find("WARNING"), std::string::npos) << t.screen();
  EXPECT_EQ(ds.npts, 2);
}

TEST(Myform, StopsAtTheDataSetWithAWarning) {
  TempDir dir;
  fixtures::write_pref("      0      1", "      2", "e x ");
  std::string text;
  for (int i = 0; i < 2100; ++i) text += std::to_string(i) + " 1.5\n";
  write_file("long.dat", text);
  DataSet ds;
  OrvoRun s("\nlong.dat\n\n\n\nn\n");
  EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
  EXPECT_EQ(ds.npts, 2048);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {count_line("WARNING: only the first ", 2048), count_line("number of data is: ", 2048)}));
}

TEST(Generl, HeaderClassificationAndCalibration) {
  TempDir dir;
  std::string text = "the title\n# comment\n# comment\n";
  for (int i = 0; i < 30; ++i) {
    fixtures::Counts c = fixtures::counts_at(8960.0 + i, 8979.0, i);
    text += std::to_string(8960 + i) + " " + fixtures::fmt("%.1f", c.i0) + " " + fixtures::fmt("%.1f", c.it) + " " +
            fixtures::fmt("%.1f", c.ic) + "\n";
  }
  write_file("g.dat", text);
  DataSet ds;
  // title kept, two comments, data; 11 columns refused, a wrong layout redone.
  OrvoRun s("g.dat\n\nt\n\n\n\nd\n11\n4\ne r t d\nn\n4\ne r t c\n\n\n\n\n\n");
  EXPECT_EQ(generl(s.ctx, s.import.general, ds), orvo::Outcome::taken);
  const std::string out = s.screen();
  EXPECT_TRUE(testing_support::in_order(
      out,
      {"the number of data columns must be 1 to 10", "\nis  4 e r t d" + std::string(12, ' ') + "\n", " correct [y] ?",
       "\nis  4 e r t c" + std::string(12, ' ') + "\n", count_line("number of comment or title lines:", 3),
       count_line("number of data is: ", 30), "e0 of calibration"}));
  EXPECT_FALSE(has(out, "transmission spectrum"));
  ASSERT_EQ(ds.npts, 30);
  EXPECT_EQ(rtrim(ds.title), "the title");
  EXPECT_EQ(ds.x[0], 8960.0f);
  EXPECT_EQ(ds.history(3).substr(0, 39), "input: generl; average absolute error: ");
  EXPECT_EQ(ds.history(2).substr(0, 39), "input: generl; e0 of cal.: max(dc/de)= ");
  // Saved with type dat whatever the mode; the companion has type tra.
  EXPECT_EQ(read_lines("g.dat.dat").size(), 53u);
  EXPECT_EQ(read_lines("g.dat_cal.tra").size(), 53u);
  EXPECT_EQ(rtrim(ds.lab[2]), "dc/dE");
}

TEST(Generl, DataFromTheFirstLineAsksForTheTitle) {
  TempDir dir;
  write_file("g.dat", "1 1000 50 30\n2 1000 60 40\n");
  DataSet ds;
  OrvoRun s("g.dat\n\nd\n4\ne r t f\n\nmy title\ny\nsecond title\n\n\nn\n");
  EXPECT_EQ(generl(s.ctx, s.import.general, ds), orvo::Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {count_line("number of comment or title lines:", 0), " title (80 characters maximum):", " my title",
                   " title (80 characters maximum):", " second title"}));
  EXPECT_EQ(rtrim(ds.title), "second title");
  ASSERT_EQ(ds.npts, 2);
  // t and f both set the signal: the later column, no sum.
  EXPECT_FLOAT_EQ(ds.y[0], 30.0f / 1000.0f);
  EXPECT_EQ(rtrim(ds.lab[1]), "If/I0");
}

TEST(Generl, FileEndingBeforeItsData) {
  TempDir dir;
  write_file("g.dat", "a\nb\n");
  DataSet ds;
  OrvoRun s("g.dat\n\n\n\n");
  EXPECT_EQ(generl(s.ctx, s.import.general, ds), orvo::Outcome::refused);
  EXPECT_TRUE(has(s.screen(), "GENERL ERROR: end of file before a data line"));
  EXPECT_EQ(ds.npts, 0);
}

TEST(Myform, ANumberBeyondTheRangeOfRealsEndsTheDataWithAWarning) {
  // A 46-digit count in row 3 (no 4-byte real holds it), and a "nan" in row 3 of the other
  // file: the rows before it are the data, and no infinity reaches the .flu file.
  const std::string huge = "1234567890123456789012345678901234567890123456";
  for (const std::string& bad : {huge, std::string("nan"), std::string("-inf")}) {
    TempDir dir;
    fixtures::write_pref("      1      1", "      3", "e r f ");
    write_file("flu.dat", "title\n8979 1000 30\n8980 2000 50\n8981 1500 " + bad + "\n8982 1000 40\n");
    DataSet ds;
    OrvoRun s("\nflu.dat\n\n\n\n\n\n");
    EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
    EXPECT_EQ(ds.npts, 2) << bad;
    EXPECT_TRUE(
        has(s.screen(), " WARNING: flu.dat, line 4: not a finite number: " + bad + ", the data end before it\n"))
        << s.screen();
    EXPECT_TRUE(has(s.screen(), count_line("number of data is: ", 2))) << s.screen();
    EXPECT_EQ(read_lines("flu.dat.flu").size(), 23u + 2u) << bad;
    EXPECT_TRUE(fixtures::all_finite("flu.dat.flu")) << bad;
  }
}

TEST(ImportQuestions, NanAndInfinityAreAskedAgain) {
  float e0 = 0.0f;
  OrvoRun s("nan\ninf\n8979\n");
  EXPECT_EQ(imp::ask_values(s.ctx, " energy of absorption edge (eV): ", true, {&e0}), 0);
  EXPECT_EQ(e0, 8979.0f);
  EXPECT_EQ(testing_support::count_of(s.screen(), " energy of absorption edge (eV): \n"), 3) << s.screen();
}

// Letters typed together, or not one per column, would import the wrong columns: they
// are refused with a warning and asked again.
TEST(Myform, LettersNotOnePerColumnAreAskedAgain) {
  TempDir dir;
  testing_support::copy_in("examples/orvo/cu_metal_rt.xdi");
  fixtures::write_pref();
  DataSet ds;
  ds.hist[0] = version_line();
  OrvoRun s("y\n26\n24\n4\nertd\ne r t\ne r t d x\ne  r t d\ne r t d\n\ncu_metal_rt.xdi\n\n\n\n\n\n");
  EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
  const std::string out = s.screen();
  for (const char* bad : {"\"ertd\"", "\"e r t\"", "\"e r t d x\"", "\"e  r t d\""})
    EXPECT_NE(out.find(std::string(" WARNING: 4 letters expected, one for each column, each followed by one blank "
                                   "(as \"e r t d\"): got ") +
                       bad),
              std::string::npos)
        << bad << "\n"
        << out;
  EXPECT_EQ(read_lines("orvo.pref")[7], "e r t d ");
  auto rows = cu_rows();
  ASSERT_EQ(ds.npts, 408);
  EXPECT_FLOAT_EQ(ds.y[100], std::log(rows[100].i0 / rows[100].it));
}

// orvo.pref stays as its writer wrote it: a byte order mark, tabs or NULs between the
// letters of line 8 (read as blanks), comments. A layout kept at "n" leaves the file
// byte for byte; one changed at "y" rewrites only its values, the comments after them
// and the mark stay.
TEST(Myform, OrvoPrefIsKeptAsWritten) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string nul(1, '\0');
  const std::string keep = "\nt.dat\n\n\n\nn\n";
  const std::string change = "y\n2\n1\n3\ne x d\n\nt2.dat\n\n\n\nn\n";
  const std::string six = "            2           1", seven = "            3";
  const struct {
    const char* what;
    std::string pref, answers, after;  // after: empty, the file stays as it was
  } cases[] = {
      {"a mark, kept", bom + fixtures::pref_text(), keep, ""},
      {"tabs in line 8", fixtures::pref_text("      1      1", "      2", "e\tx\t"), keep, ""},
      {"NULs in line 8", fixtures::pref_text("      1      1", "      2", "e" + nul + "x" + nul), keep, ""},
      {"comments, kept",
       bom + fixtures::pref_text("      1      1 (header, title)", "      2 (columns)", "e x  (letters)"), keep, ""},
      {"comments, changed",
       bom + fixtures::pref_text("      1      1 (header, title)", "      2 (columns)", "e\tx\t (letters)"), change,
       bom + fixtures::pref_text(six + " (header, title)", seven + " (columns)", "e x d  (letters)")},
      {"a tab where a comment would start", fixtures::pref_text("      1      1\t# h", "      2\t# c", "e x \t# l"),
       change, fixtures::pref_text(six + "\t# h", seven + "\t# c", "e x d \t# l")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file("orvo.pref", c.pref);
    write_file("t.dat", "t\n1 2 5\n3 4 6\n");
    write_file("t2.dat", "t\nu\n1 2 5\n3 4 6\n");
    DataSet ds;
    OrvoRun s(c.answers);
    EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
    EXPECT_EQ(s.screen().find("WARNING"), std::string::npos) << c.what << "\n" << s.screen();
    EXPECT_EQ(read_file("orvo.pref"), c.after.empty() ? c.pref : c.after) << c.what;
    EXPECT_EQ(ds.npts, 2) << c.what << "\n" << s.screen();
  }
  // Letters typed with tabs are read as blanks, and a refusal shows them so.
  TempDir dir;
  fixtures::write_pref();
  write_file("t.dat", "t\n1 2 5\n3 4 6\n");
  DataSet ds;
  OrvoRun s("y\n1\n1\n3\ne\tx\ne\tx\td\n\nt.dat\n\n\n\nn\n");
  EXPECT_EQ(myform(s.ctx, s.import.personal, ds), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" WARNING: 3 letters expected, one for each column, each followed by one blank (as \"e r "
                            "t d\"): got \"e x\"\n"),
            std::string::npos)
      << s.screen();
  EXPECT_EQ(read_lines("orvo.pref")[7], "e x d ");
  EXPECT_EQ(ds.npts, 2);
}

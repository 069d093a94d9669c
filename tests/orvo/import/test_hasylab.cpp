/*
 * Runs the import readers hasylb, hasylm and hasa1 on files written for each test and checks the
 * data set, the screen text and the saved file. A test makes a TempDir, writes its input there,
 * gives OrvoRun the answers to the prompts as lines of one string, and calls a reader with that
 * run's context and import state. An empty answer accepts what a prompt offers, as at "save data
 * [y] ?". Expected values are worked out from the raw columns, so the readers are not compared
 * with their own output. Failing imports are also checked for what they leave in the data set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "import_fixtures.h"
#include "kernels/numeric.h"
#include "orvo/import/import.h"
#include "orvo/import/rules.h"
#include "support/e2e.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"

using namespace orvo;
using common::FreeLine;
using common::rtrim;
using fixtures::has;
using fixtures::Hasylab;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// One row as it stands in the file, before dark offsets are taken off. The fields are float so
// that values computed from them can be compared with the reader's to within a few units in the
// last place.
struct Raw {
  float step, i0, it, ic;
};
std::vector<Raw> raw_rows(const std::string& name) {
  std::vector<Raw> rows;
  auto lines = read_lines(name);
  // The standard header has nine lines, so the first row is at index 9.
  for (std::size_t i = 9; i < lines.size(); ++i) {
    Raw r;
    // A line without four numbers is dropped, which would shift the later rows against the data
    // set; the callers' files hold full rows only.
    if (std::sscanf(lines[i].c_str(), "%f %f %f %f", &r.step, &r.i0, &r.it, &r.ic) == 4) rows.push_back(r);
  }
  return rows;
}

// Each channel's dark offset is the product of its two header values. The three products differ,
// so an offset taken from the wrong channel shows up in the ratios.
Hasylab with_offsets() {
  Hasylab h;
  h.offset_a[0] = 10.0, h.offset_a[1] = 20.0, h.offset_a[2] = 30.0;
  h.offset_b[0] = 5.0, h.offset_b[1] = 2.0, h.offset_b[2] = 1.0;  // 50, 40, 30 counts
  return h;
}

}  // namespace

TEST(Hasylb, StandardFileEitherStepDirection) {
  for (double dstep : {5.0, -5.0}) {
    TempDir dir;
    Hasylab h = with_offsets();
    // Both scans cross the reference step at row 10: 9950 + 10 * 5 = 10050 - 10 * 5 = 10000.
    fixtures::write_hasylab("r.dat", h, 30, dstep > 0 ? 9950.0 : 10050.0, dstep, 8979.0);
    DataSet ds;
    OrvoRun s("r.dat\n\n\n\n\n\n");
    EXPECT_EQ(hasylb(s.ctx, s.import.hasylab, ds), orvo::Outcome::taken);
    const std::string out = s.screen();
    ASSERT_EQ(ds.npts, 30) << out;
    auto raw = raw_rows("r.dat");
    std::vector<float> u(30);
    for (int i = 0; i < 30; ++i) {
      // Energy must rise along the rows in both directions, because the sign of the steps per
      // degree follows the direction of the scan.
      if (i > 0) {
        EXPECT_GT(ds.x[i], ds.x[i - 1]) << dstep;
      }
      EXPECT_NEAR(ds.x[i], fixtures::step_energy(h, raw[i].step, dstep > 0), 0.01) << i;
      // Dark offsets off every count before a ratio.
      float i0 = raw[i].i0 - 50.0f, it = raw[i].it - 40.0f, ic = raw[i].ic - 30.0f;
      EXPECT_FLOAT_EQ(ds.y[i], std::log(i0 / it)) << i;
      // Counting error of the logarithm: a count N has the relative variance 1 / N, and those of
      // I0 and It add up.
      EXPECT_FLOAT_EQ(ds.err[i], std::sqrt(1.0f / i0 + 1.0f / it)) << i;
      u[i] = std::log(it / ic);
      EXPECT_FLOAT_EQ(ds.u[i], u[i]) << i;
    }
    // The row at the reference step has the reference energy.
    EXPECT_NEAR(ds.x[10], 8979.0f, 0.002f);
    std::vector<float> d(30);
    deriv(ds.x.data(), u.data(), 30, d.data());
    // Finds the steepest point of the calibration signal, whose energy the screen must show. The
    // >= lets the last of several equal maxima win.
    int m = 0;
    for (int i = 1; i < 30; ++i)
      if (d[i] >= d[m]) m = i;
    EXPECT_TRUE(in_order(out, {" title: hasylab test scan", "use standard hasylab format with columns",
                               (FreeLine() << "number of data is: " << 30).str(),
                               (FreeLine() << "e0 of calibration: max(dc/de)= " << ds.x[m]).str(),
                               " average absolute error: ", " save data [y] ?", "open: r.dat.hsb"}))
        << out;
    // The first 39 characters end just before the error value, which is left out of the
    // comparison.
    EXPECT_EQ(ds.history(3).substr(0, 39), "input: hasylb; average absolute error: ");
    EXPECT_EQ(rtrim(ds.title), "hasylab test scan");
    EXPECT_EQ(rtrim(ds.stem), "r.dat");
    auto saved = read_lines("r.dat.hsb");
    // 23 header lines and 30 rows; index 22 is the last header line, the one with the column
    // labels.
    ASSERT_EQ(saved.size(), 53u);
    EXPECT_EQ(saved[22], " E/eV          ln(I0/It)     calibration(e dc/de         error(absolut ");
  }
}

TEST(Hasylb, LetteredLayouts) {
  TempDir dir;
  Hasylab h;
  h.offset_a[0] = 10.0, h.offset_a[1] = 20.0, h.offset_a[2] = 30.0;
  h.offset_b[0] = h.offset_b[1] = h.offset_b[2] = 1.0;
  std::string text = fixtures::hasylab_header(h);
  for (int i = 0; i < 12; ++i)
    text += std::to_string(9990 + 2 * i) + " " + std::to_string(1000 + i) + " 7 " + std::to_string(400 + i) + " " +
            std::to_string(100 + i) + "\n";
  write_file("l.dat", text);
  // A layout without a step column is refused, then m r d t c: channels 1, 3 and 4.
  DataSet ds;
  // The n declines the standard layout. The letters r t c d lack the m of the step column, so the
  // number of columns and the letters are given a second time.
  OrvoRun s("l.dat\n\nn\n4\nr t c d\n\n5\nm r d t c\n\n\nn\n");
  EXPECT_EQ(hasylb(s.ctx, s.import.hasylab, ds), orvo::Outcome::taken);
  const std::string out = s.screen();
  EXPECT_TRUE(in_order(
      out, {" 9990 1000 7 400 100", "the letters m, r and t or f are needed", "\nis  5 m r d t c\n", " correct [y] ?"}))
      << out;
  ASSERT_EQ(ds.npts, 12);
  for (int i = 0; i < 12; ++i) {
    // Offsets go by a column's place in the file and not by its letter: It is channel 3 and loses
    // 30, while the header holds no offset for channel 4.
    float i0 = 1000.0f + i - 10.0f, it = 400.0f + i - 30.0f, ic = 100.0f + i;  // Ic: no offset
    EXPECT_FLOAT_EQ(ds.y[i], std::log(i0 / it)) << i;
    EXPECT_FLOAT_EQ(ds.u[i], std::log(it / ic)) << i;
  }

  // m r f: fluorescence without calibration.
  OrvoRun f("l.dat\n\nn\n3\nm r f\n\n\nn\n");
  EXPECT_EQ(hasylb(f.ctx, f.import.hasylab, ds), orvo::Outcome::taken);
  EXPECT_FALSE(has(f.screen(), "e0 of calibration"));
  EXPECT_EQ(rtrim(ds.lab[1]), "If/I0");
  EXPECT_EQ(rtrim(ds.lab[2]), "");
  // No logarithm is taken here, so the negative net signal 7 - 20 = -13 stays as it is and is
  // divided by 1000 - 10 = 990.
  EXPECT_FLOAT_EQ(ds.y[0], (7.0f - 20.0f) / 990.0f);  // the signal: column 3, channel 2
}

TEST(Hasylb, BadFiles) {
  struct Case {
    const char* name;
    // A function rather than ready text, because the file may be written only once the case's own
    // TempDir exists.
    std::function<void()> write;
    std::string answers;
    const char* message;
  };
  auto file_with = [](Hasylab h, const std::string& rows) { write_file("b.dat", fixtures::hasylab_header(h) + rows); };
  const Case cases[] = {
      {"no d-spacing",
       [&] {
         Hasylab h;
         h.d_spacing = 0.0;
         file_with(h, "1 2 3 4\n5 6 7 8\n");
       },
       "b.dat\n\n\n", "HASYLB ERROR: no d-spacing of mono.crystal given !"},
      {"no reference energy",
       [&] {
         Hasylab h;
         h.reference_energy = 0.0;
         file_with(h, "1 2 3 4\n");
       },
       "b.dat\n\n\n", "HASYLB ERROR: reference energy and steps give no photon energy !"},
      {"letters in line 3", [] { write_file("b.dat", "a\nb\n   x  y  zzz\n"); }, "b.dat\n\n",
       "HASYLB ERROR: read format error"},
      {"a short header", [] { write_file("b.dat", "a\nb\n"); }, "b.dat\n\n", "HASYLB ERROR: read format error"},
      // A row that does not read ends the data before it, as in every import.
      {"a row of letters", [&] { file_with(Hasylab{}, "10000 1 2 3\nten 1 2 3\n"); }, "b.dat\n\n\n\nquit\n",
       " WARNING: b.dat, line 11: not a number: ten, the data end before it\n number of data is:            1\n"},
      {"no rows", [&] { file_with(Hasylab{}, ""); }, "b.dat\n\n\n", "HASYLB: no data"},
      // A header field or a row that breaks the number rule, and a row short of its
      // numbers, are named with their line.
      {"a decimal comma in the header",
       [] {
         std::string text = fixtures::hasylab_header(Hasylab{}) + "1 2 3 4\n";
         // The replacement has the same seven characters as the number, so the fixed-width fields
         // behind it stay in their columns.
         text.replace(text.find("3.13551"), 7, "3,13551");
         write_file("b.dat", text);
       },
       "b.dat\n\n", " HASYLB ERROR: b.dat, line 3: decimal comma: 3,13551\n HASYLB ERROR: read format error\n"},
      {"a dark offset that is no finite number",
       [] {
         Hasylab h;
         h.offset_a[1] = 12.0;
         std::string text = fixtures::hasylab_header(h) + "1 2 3 4\n";
         text.replace(text.find("     12.00"), 10, "       nan");
         write_file("b.dat", text);
       },
       "b.dat\n\n", " HASYLB ERROR: b.dat, line 7: not a finite number: nan\n HASYLB ERROR: read format error\n"},
      {"a short row", [&] { file_with(Hasylab{}, "10000 1 2 3\n10002 1 2\n10004 1 2 3\n"); }, "b.dat\n\n\n\nquit\n",
       " WARNING: b.dat, line 11: only 3 of 4 numbers, the data end before it\n"},
      {"a short first row in the lettered layout", [&] { file_with(Hasylab{}, "10000 1 2\n10002 1 2 3\n"); },
       "b.dat\n\nn\n4\nm r t c\n\n",
       " HASYLB ERROR: b.dat, line 10: only 3 of 4 numbers\n HASYLB ERROR: read format error\n"},
      {"a missing file", [] {}, "b.dat\n\n", " HASYLB: open/close file error b.dat\n"},
      {"left at the layout question", [&] { file_with(Hasylab{}, "1 2 3 4\n"); }, "b.dat\n\nquit\n", "HASYLB: exit"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.write();
    DataSet ds;
    // Seven rows and a marker value stand for a set loaded earlier, which a failed import must not
    // overwrite.
    ds.npts = 7;
    ds.x[0] = 42.0f;
    OrvoRun s(c.answers);
    // Both other outcomes are accepted, since some cases are refused by the reader and others are
    // left by answering quit.
    EXPECT_NE(hasylb(s.ctx, s.import.hasylab, ds), orvo::Outcome::taken);
    EXPECT_TRUE(has(s.screen(), c.message)) << c.name << "\n" << s.screen();
    // Nothing half-loaded: the set keeps its rows.
    EXPECT_EQ(ds.x[0], 42.0f) << c.name;
    // An upper bound only: a failed import may lower the count here, but must not raise it above
    // the rows the set had.
    EXPECT_LE(ds.npts, 7) << c.name;
  }
}

// Leaving at the save question keeps the set as it was, its count and errors with its
// rows, rather than the new count and errors beside the old rows.
TEST(Hasylb, LeftAtTheSaveQuestionKeepsTheSet) {
  TempDir dir;
  fixtures::write_hasylab("r.dat", Hasylab{}, 40, 9950.0, 2.0, 8979.0);
  DataSet ds;
  ds.npts = 7;
  ds.x[0] = 42.0f;
  ds.err[0] = 0.5f;
  // The quit comes at the save question, when the 40 new rows have already been read and worked
  // out, so they must have been kept apart from the set until then.
  OrvoRun s("r.dat\n\n\n\nquit\n");
  EXPECT_EQ(hasylb(s.ctx, s.import.hasylab, ds), orvo::Outcome::left);
  EXPECT_TRUE(in_order(s.screen(), {"save data [y] ?", "HASYLB: exit"})) << s.screen();
  EXPECT_EQ(ds.npts, 7);
  EXPECT_EQ(ds.x[0], 42.0f);
  EXPECT_EQ(ds.err[0], 0.5f);
}

TEST(Hasylb, ZeroCountsGiveFiniteRows) {
  TempDir dir;
  // One row each with I0, It and Ic at zero and one with all counts negative. The header's offsets
  // are zero, so the counts reach the logarithms unchanged.
  write_file("z.dat",
             fixtures::hasylab_header(Hasylab{}) + "9990 0 100 50\n9992 1000 0 50\n9994 1000 100 0\n9996 -5 -5 -5\n");
  DataSet ds;
  OrvoRun s("z.dat\n\n\n\n\n\n");
  EXPECT_EQ(hasylb(s.ctx, s.import.hasylab, ds), orvo::Outcome::taken);
  ASSERT_EQ(ds.npts, 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(std::isfinite(ds.y[i]) && std::isfinite(ds.u[i]) && std::isfinite(ds.v[i])) << i;
  // The formula would give sqrt(1 / 0 + 1 / 100), which is infinite; a row without I0 counts gets
  // the error 1 instead.
  EXPECT_EQ(ds.err[0], 1.0f);
  EXPECT_TRUE(fixtures::all_finite("z.dat.hsb"));
}

TEST(Hasylb, LongScanGoesThroughSplida) {
  TempDir dir;
  fixtures::write_hasylab("long.dat", Hasylab{}, 3000, 9000.0, 1.0, 8979.0);
  DataSet ds;
  OrvoRun s("long.dat\n\n\n\na\n\n\n\n\n");
  // Running out of scripted answers ends in an exception. Catching it here puts the screen text
  // into the failure, which shows the prompt that was reached.
  try {
    EXPECT_EQ(hasylb(s.ctx, s.import.hasylab, ds), orvo::Outcome::taken);
  } catch (const common::InputEnded&) {
    FAIL() << s.screen();
  }
  const std::string out = s.screen();
  EXPECT_TRUE(in_order(out, {"number of data exceeds 2048", "number of averaged data points: "})) << out;
  EXPECT_GT(ds.npts, 0);
  EXPECT_LE(ds.npts, 2048);
  // How many rows remain after averaging is not fixed by the test, so the file's length is checked
  // against the count in the set: 23 header lines and one line per row.
  EXPECT_EQ(read_lines("long.dat.hsb").size(), 23u + ds.npts);
  for (int i = 1; i < ds.npts; ++i) ASSERT_GT(ds.x[i], ds.x[i - 1]);
}

TEST(Hasylm, ThreeShiftedCopiesAlignedAndAveraged) {
  TempDir dir;
  Hasylab h;
  // Steps of about 0.5 eV around the edge.
  for (int k = 0; k < 3; ++k)
    fixtures::write_hasylab("s" + std::to_string(k) + ".dat", h, 300, 9950.0, 1.0, 8979.0, 2.0 * k);
  // The three spectra lie 0, 2 and 4 eV up on the same step grid, so aligning them on the first
  // must give shifts near -2 and -4.
  fixtures::write_list("list", {"s0.dat", "s1.dat", "s2.dat"});
  DataSet ds;
  OrvoRun s("list\n\ny\n\n\n\n");
  EXPECT_EQ(hasylm(s.ctx, s.import.hasylab_average, ds), orvo::Outcome::taken);
  const std::string out = s.screen();
  ASSERT_EQ(ds.npts, 300) << out;
  EXPECT_TRUE(in_order(
      out, {"read filenames from: list", "disregarding first 10 and last 200", "reference energy (first set) is ",
            "data calibration by Ec ", "merging of data", "data calibration by Ec ", "normalize average"}));
  // Each later copy is moved down by its shift, to within the row spacing.
  std::vector<float> ec;
  // The searched text is 23 characters long, so the number is read right behind it. The first set
  // is the reference and has no such line, hence two values from three files.
  for (std::size_t p = out.find("data calibration by Ec "); p != std::string::npos;
       p = out.find("data calibration by Ec ", p + 1))
    ec.push_back(std::strtof(out.c_str() + p + 23, nullptr));
  ASSERT_EQ(ec.size(), 2u);
  EXPECT_NEAR(ec[0], -2.0f, 0.75f);
  EXPECT_NEAR(ec[1], -4.0f, 0.75f);
  // The average lies on the first copy; the errors are those of one copy over sqrt(3).
  DataSet one;
  // The first copy is imported alone as the yardstick; the n declines saving it.
  OrvoRun o("s0.dat\n\n\n\nn\n");
  EXPECT_EQ(hasylb(o.ctx, o.import.hasylab, one), orvo::Outcome::taken);
  // Twenty rows are left out at each end, because the copies moved down in energy no longer reach
  // the last few rows of the first one.
  for (int i = 20; i < 280; ++i) {
    EXPECT_NEAR(ds.x[i], one.x[i], 1e-3f);
    // Away from the edge, where a shift by less than a row spacing hardly shows.
    if (i < 40 || i > 120) {
      EXPECT_NEAR(ds.y[i], one.y[i], 0.02f) << i;
    }
  }
  // Before the edge the three copies have nearly the same error e, and their mean has sqrt(3 e^2)
  // / 3 = e / sqrt(3).
  for (int i = 20; i < 40; ++i) EXPECT_NEAR(ds.err[i], one.err[i] / std::sqrt(3.0f), 0.02f * one.err[i]);
  // History lines are filled with blanks to 80 characters, so a comparison of the whole line needs
  // the padding.
  EXPECT_EQ(ds.history(4), common::pad("input: hasylm: no. of averaged data sets:   3", 80));
  EXPECT_EQ(ds.history(3).substr(0, 39), "input: hasylm; average absolute error: ");
  // The name for the saved file comes from the last file in the list, not from the first.
  EXPECT_EQ(rtrim(ds.stem), "s2.dat");
  EXPECT_EQ(read_lines("s2.dat.hsm").size(), 323u);
  EXPECT_EQ(rtrim(ds.lab[1]), "y=ln(I0/It)");
}

TEST(Hasylm, ListFailures) {
  const fixtures::ListCase cases[] = {
      {"a missing file", {"s0.dat", "none.dat"}, " HASYLM: open/close file error: none.dat\n"},
      {"an empty line", {"s0.dat", ""}, " HASYLM: open/close file error: \n"},
      {"an empty list", {}, "HASYLM: no data"},
      {"a short file", {"s0.dat", "short.dat"}, "HASYLM ERROR: read format error"},
      // A NUL would end the name early and open s0.dat again.
      {"a name with a NUL",
       {"s0.dat", std::string("s0.dat") + '\0' + "x"},
       " HASYLM ERROR: a name in list holds a control character\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fixtures::write_hasylab("s0.dat", Hasylab{}, 40, 9900.0, 5.0, 8979.0);
    // Three lines are fewer than the nine of the header, so reading fails before any row.
    write_file("short.dat", "only\nthree\nlines\n");
    fixtures::write_list("list", c.list);
    DataSet ds;
    OrvoRun s("list\n\n\n\n\n\n");
    EXPECT_EQ(hasylm(s.ctx, s.import.hasylab_average, ds), orvo::Outcome::refused);
    EXPECT_TRUE(has(s.screen(), c.message)) << c.name << "\n" << s.screen();
    // The set stays empty even where s0.dat, the first file in the list, could be read.
    EXPECT_EQ(ds.npts, 0) << c.name;
  }
}

TEST(Hasa1, EncoderEnergiesAndRecord) {
  TempDir dir;
  fixtures::write_a1("a1.dat", 401, true);
  DataSet ds;
  OrvoRun s("a1.dat\n\n\n\n\n\n");
  EXPECT_EQ(hasa1(s.ctx, s.import.a1, ds), orvo::Outcome::taken);
  const std::string out = s.screen();
  EXPECT_TRUE(in_order(out, {"input from a1.dat", (FreeLine() << "heidenhain offset = " << 50.0f).str(),
                             (FreeLine() << "number of header lines: " << 56).str(),
                             (FreeLine() << "number of data columns: " << 13).str(),
                             (FreeLine() << "number of data is: " << 401).str(), "A1 test title", "e0 of calibration"}))
      << out;
  ASSERT_EQ(ds.npts, 401);
  // h = offset - 14 degrees (row 201): about 8172.2 eV.
  EXPECT_NEAR(ds.x[200], 8172.2f, 0.1f);
  // Over 400 steps of 0.005 degrees the Bragg angle falls from 15 to 13 degrees, and a smaller
  // angle means a higher energy.
  for (int i = 1; i < 401; ++i) ASSERT_GT(ds.x[i], ds.x[i - 1]);
  // I0, It and Ic are the last three of the 13 columns, which start at 100000, 30000 and 10000.
  EXPECT_FLOAT_EQ(ds.y[0], std::log(100000.0f / 30000.0f));
  EXPECT_FLOAT_EQ(ds.u[0], std::log(30000.0f / 10000.0f));
  EXPECT_EQ(ds.history(3).substr(0, 39), " input: hasa1; average absolute error: ");
  EXPECT_EQ(rtrim(ds.lab[2]), "calibration(e)");
  EXPECT_EQ(read_lines("a1.dat.ha1").size(), 23u + 401u);

  // Without an offset line the offset of the file before is taken, with a warning.
  fixtures::write_a1("b1.dat", 3, false);
  OrvoRun t("b1.dat\n\n\n\nn\n");
  EXPECT_EQ(hasa1(t.ctx, t.import.a1, ds), orvo::Outcome::taken);
  EXPECT_TRUE(has(t.screen(), "WARNING: no HHE1_OFF line")) << t.screen();
  EXPECT_EQ(ds.npts, 3);
}

TEST(Hasa1, BadFiles) {
  TempDir dir;
  // Every energy hangs on the offset: one that breaks the number rule ends the import,
  // never taken for a file without one.
  for (const auto& [value, why] :
       {std::pair{"50,0000", "decimal comma: 50,0000"}, std::pair{"    nan", "not a finite number: nan"}}) {
    fixtures::write_a1("off.dat", 3, true);
    std::string text = testing_support::read_file("off.dat");
    text.replace(text.find("50.0000"), 7, value);
    write_file("off.dat", text);
    DataSet ds;
    OrvoRun o("off.dat\n\n");
    EXPECT_EQ(hasa1(o.ctx, o.import.a1, ds), orvo::Outcome::refused);
    EXPECT_TRUE(has(o.screen(), std::string(" HASA1 ERROR: off.dat, line 7: ") + why + "\n")) << o.screen();
    // The warning belongs to files without an offset line; seeing it here would mean that a
    // malformed offset had been passed over.
    EXPECT_FALSE(has(o.screen(), "no HHE1_OFF line"));
    EXPECT_EQ(ds.npts, 0);
  }
  write_file("none.dat", "a\nb\nc\n");
  DataSet ds;
  // A refused hasa1 sets the count to 0, so the 5 given here must be gone afterwards.
  ds.npts = 5;
  OrvoRun s("none.dat\n\n");
  EXPECT_EQ(hasa1(s.ctx, s.import.a1, ds), orvo::Outcome::refused);
  EXPECT_TRUE(has(s.screen(), "HASA1 ERROR: no \" Col\" lines"));
  EXPECT_EQ(ds.npts, 0);

  fixtures::write_a1("empty.dat", 0, true);
  OrvoRun e("empty.dat\n\n");
  EXPECT_EQ(hasa1(e.ctx, e.import.a1, ds), orvo::Outcome::refused);
  EXPECT_TRUE(has(e.screen(), "HASA1: no data"));
  EXPECT_EQ(ds.npts, 0);

  // More rows than the set holds: the first 2048 and a warning; no hand-over.
  fixtures::write_a1("long.dat", 2100, true);
  OrvoRun l("long.dat\n\n\n\nn\n");
  EXPECT_EQ(hasa1(l.ctx, l.import.a1, ds), orvo::Outcome::taken);
  // The last 2100 - 2048 = 52 rows are dropped, whereas hasylb goes on to average a scan that is
  // too long.
  EXPECT_EQ(ds.npts, 2048);
  EXPECT_TRUE(has(l.screen(), "WARNING: only the first "));
  EXPECT_FALSE(has(l.screen(), "exceeds 2048"));
}

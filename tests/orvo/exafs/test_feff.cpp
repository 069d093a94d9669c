#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/format.h"
#include "common/text.h"
#include "exafs_fixtures.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/feff.h"
#include "orvo/shell/files.h"
#include "support/e2e.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using namespace orvo;
using namespace exafs_test;
using common::pad;
using testing_support::in_order;
using testing_support::OrvoSession;
using testing_support::read_lines;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// "ma" with every question at its default; the save question answered as given.
std::string ma_answers(const std::string& name, const std::string& params = "\n\n\n\n\n",
                       const std::string& save = "n\n") {
  return file_answer(name) + "\n" + params + "\n" + save;
}

// A set that shows what a refused import leaves.
DataSet earlier_set() {
  DataSet ds;
  ds.npts = 17;
  ds.set_title("the set before");
  ds.set_history(3, "input: earlier");
  return ds;
}

}  // namespace

TEST(PathImport, RealCopperFirstShell) {
  TempDir dir;
  copy_fixture("feff0001.dat");
  DataSet ds;
  OrvoSession s(ma_answers("feff0001.dat", "\n\n\n\n\n", "\n\n"));
  EXPECT_EQ(fefchi(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_EQ(ds.history(3), "input: fefchi: deg= 9.0 reff= 2.548 s02= 1.000 sig2=  0.5000E-02 lambda(k) = var");
  ASSERT_EQ(ds.npts, 401);
  EXPECT_FLOAT_EQ(ds.x[400], 20.0f);
  EXPECT_EQ(common::rtrim(ds.title), " Cu  metal  fcc a=3.603                                           Feff XX 6.10");
  EXPECT_EQ(common::rtrim(ds.stem), "feff0001.dat");
  EXPECT_TRUE(in_order(s.screen(), {" input of feffnnn.dat (5.x) to calculate chi:\n \n",
                                    " do you want to change this title [n] ?\n \n number of points:           59\n \n",
                                    " WARNING: degeneracy above 9.0, set to 9.0\n parameters:\n \n",
                                    " change degeneracy (coord. number):       9.00000     ? [n]\n",
                                    " change effective radius / \x81:             2.54780     ? [n]\n",
                                    " change amplitude reduction factor s02:   1.00000     ? [n]\n",
                                    " change debye-waller factor s**2/\x81**2:   0.500000E-02 ? [n]\n",
                                    " use feff electron mean free path lambda ? [y]\n", " save data [y] ?\n",
                                    " open: feff0001.dat.ffc\n"}));
  // The first shell of copper: |chi| within its magnitude, and a continuous phase whose
  // slope lies a little below 2 R (the scattering phase falls with k).
  for (int j = 1; j < ds.npts; ++j) {
    ASSERT_LT(std::fabs(ds.v[j] - ds.v[j - 1]), 0.5f) << j;
    ASSERT_LE(std::fabs(ds.y[j]), ds.u[j] * 1.000001f) << j;
  }
  float slope = (ds.v[300] - ds.v[100]) / (ds.x[300] - ds.x[100]);
  EXPECT_GT(slope, 2.0f * 2.5478f - 0.8f);
  EXPECT_LT(slope, 2.0f * 2.5478f);

  auto lines = read_lines("feff0001.dat.ffc");
  ASSERT_EQ(lines.size(), 23u + 401u);
  EXPECT_EQ(lines[4], "# " + ds.history(3));
  EXPECT_EQ(lines[22], " k*A\x81          chi(feff)     magnitude     phase         0             ");
}

TEST(PathImport, PlainPathGivesTheTextbookChi) {
  TempDir dir;
  write_file("feff0001.dat", path_file(plain_rows()));
  DataSet ds;
  OrvoSession s(ma_answers("feff0001.dat"));
  EXPECT_EQ(fefchi(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_EQ(ds.history(3), "input: fefchi: deg= 9.0 reff= 2.553 s02= 1.000 sig2=  0.5000E-02 lambda(k) = var");
  ASSERT_EQ(ds.npts, 401);
  EXPECT_FALSE(file_exists("feff0001.dat.ffc"));
  const double r = 2.5527;
  for (int j : {100, 200}) {
    double k = ds.x[j];
    double chi = 9.0 * std::exp(-0.01 * k * k) / (r * r * k) * std::sin(2.0 * k * r);
    EXPECT_NEAR(ds.y[j], chi, 1e-4 * std::fabs(chi) + 1e-6) << k;
    EXPECT_NEAR(ds.v[j], 2.0 * k * r, 1e-4 * 2.0 * k * r) << k;
  }
  // The row at k = 0 takes the amplitude of the straight line through the next two.
  double a1 = 9.0 * std::exp(-0.01 * 0.0625) / (r * r * 0.25), a2 = 9.0 * std::exp(-0.01 * 0.25) / (r * r * 0.5);
  EXPECT_NEAR(ds.u[0], 2.0 * a1 - a2, 1e-3);
  EXPECT_EQ(ds.err[0], 1.0f);
  EXPECT_EQ(ds.x[401], 0.0f);
}

TEST(PathImport, TypedParametersAndTheirRecord) {
  TempDir dir;
  write_file("feff0001.dat", path_file(plain_rows(0.5, 35.0), "6.000", "2.5527"));
  DataSet ds;
  // Degeneracy 10 (kept at 9), -1 refused, then 4; a radius of 0 and one of 100 (more
  // than the record holds) refused, then 10.5, which the record holds whole; s02 0.8,
  // sigma^2 0.008; no mean free path.
  OrvoSession s(file_answer("feff0001.dat") + "\n" + "y\n10\ny\n-1\ny\n4\n\n" + "y\n0\ny\n100\ny\n10.5\n\n" +
                "y\n0.8\n\n" + "y\n0.008\n\n" + "n\n" + "\n" + "n\n");
  EXPECT_EQ(fefchi(s.ctx, ds), orvo::Outcome::taken);
  const std::string screen = s.screen();
  EXPECT_NE(screen.find(" degeneracy (coord. number):     \n WARNING: degeneracy above 9.0, set to 9.0\n"
                        " change degeneracy (coord. number):       9.00000     ? [n]\n"),
            std::string::npos);
  EXPECT_NE(screen.find(" FEFCHI: the radius must be positive\n"), std::string::npos);
  EXPECT_NE(screen.find(" FEFCHI: the radius must be below 100\n"), std::string::npos);
  EXPECT_NE(screen.find(" FEFCHI: the degeneracy must not be negative\n"), std::string::npos);
  EXPECT_NE(screen.find(" electron mean free path: lambda(k) = 1.0 \n"), std::string::npos);
  EXPECT_EQ(ds.history(3), "input: fefchi: deg= 4.0 reff=10.500 s02= 0.800 sig2=  0.8000E-02 lambda(k) = 1.0");
  // A table reaching 30 1/A beyond its first k fills the whole grid.
  EXPECT_EQ(ds.npts, 601);
  const double k = ds.x[200];
  EXPECT_NEAR(ds.y[200], 4.0 * 0.8 * std::exp(-0.016 * k * k) / (10.5 * 10.5 * k) * std::sin(2.0 * k * 10.5), 1e-5);
}

TEST(PathImport, LongShortAndBrokenFiles) {
  TempDir dir;
  // 101 rows: the table stops at 100 with a warning.
  write_file("long.dat", path_file(plain_rows(0.2, 20.0)));
  DataSet ds;
  OrvoSession s(ma_answers("long.dat"));
  EXPECT_EQ(fefchi(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" WARNING: the k table is full at 100 rows; the rows after them are not used\n"),
            std::string::npos);
  EXPECT_EQ(ds.npts, 397);  // 0 .. 19.8 in steps of 0.05
  EXPECT_EQ(ds.history(3).substr(0, 20), "input: fefchi: deg= ");

  // A row short of its seven numbers, or with a token that is no number, ends the k table
  // before it, named by its line: read on, it would take the next row's k. The last row of
  // a file cut inside it so; a table left with fewer than 2 rows is refused.
  std::string text = path_file(plain_rows());
  const std::string cut = text.substr(0, text.size() - 30);
  const std::string last = cut.substr(cut.rfind('\n') + 1);
  std::istringstream words(last);
  int numbers = 0;
  for (std::string w; words >> w;) ++numbers;
  const std::string at = "line " + std::to_string(std::count(cut.begin(), cut.end(), '\n') + 1);

  struct Broken {
    std::string text, why;
    std::string ends = "";  // the row the table ends before, when it is one
  };
  const std::string head = text.substr(0, text.find(" -----"));
  const std::string to_table = text.substr(0, text.find("    k   real"));
  const Broken broken[] = {
      {"", "the file is empty"},
      {head, "the file ends before the dashed line"},
      {head + " -----\n    nleg, deg\n", "no number of legs, degeneracy and distance after the dashed line"},
      {head + " -----\n    2  twelve 2.5 nleg, deg\n",
       "bad.dat, line " + std::to_string(std::count(head.begin(), head.end(), '\n') + 2) + ": not a number: twelve"},
      {to_table, "the file ends before the k table"},
      {to_table + "    k   r\n 0.0 0 1 0 1 1e6 0\n 0.25 0 1 x 1 1e6 0.25\n", "fewer than 2 rows in the k table",
       "bad.dat, line " + std::to_string(std::count(to_table.begin(), to_table.end(), '\n') + 3) + ": not a number: x"},
      {to_table + "    k   r\n 0.0 0 1 0 1 1e6 0\n 0.25 0 1 0 1 0 0.25\n",
       "bad.dat, line " + std::to_string(std::count(to_table.begin(), to_table.end(), '\n') + 3) +
           ": the mean free path is 0"},
      // FEFF's 4-byte reals: one below their least is no 0 written.
      {to_table + "    k   r\n 0.0 0 1 0 1 1e6 0\n 0.25 0 1e-320 0 1 1e6 0.25\n", "fewer than 2 rows in the k table",
       "bad.dat, line " + std::to_string(std::count(to_table.begin(), to_table.end(), '\n') + 3) +
           ": underflows to 0: 1e-320"},
      {head + " -----\n    2  12.000 2.5478 1e-320 -5.5 nleg, deg\n",
       "bad.dat, line " + std::to_string(std::count(head.begin(), head.end(), '\n') + 2) + ": underflows to 0: 1e-320"},
      {to_table + "    k   r\n 0.0 0 1 0 1 1e6 0\n", "fewer than 2 rows in the k table"},
      {to_table + "    k   r\n 0.0 0 1 0 1 1e6 0\n 0.25 0 1 0 1\n 0.5 0 1 0 1 1e6 0\n",
       "fewer than 2 rows in the k table",
       "bad.dat, line " + std::to_string(std::count(to_table.begin(), to_table.end(), '\n') + 3) +
           ": only 5 of 7 numbers"},
      {head + " -----\n    2  12.000 2.5478\n",
       "bad.dat, line " + std::to_string(std::count(head.begin(), head.end(), '\n') + 2) + ": only 3 of 5 numbers"},
  };
  for (const Broken& b : broken) {
    write_file("bad.dat", b.text);
    DataSet e = earlier_set();
    OrvoSession u(file_answer("bad.dat") + "\n");
    EXPECT_EQ(fefchi(u.ctx, e), orvo::Outcome::refused);
    EXPECT_NE(u.screen().find(" FEFCHI: " + b.why + "\n FEFCHI: input error\n"), std::string::npos) << b.why;
    if (!b.ends.empty()) {
      EXPECT_NE(u.screen().find(" WARNING: " + b.ends + ", the data end before it\n"), std::string::npos) << u.screen();
    }
    EXPECT_EQ(e.npts, 17);
    EXPECT_EQ(common::rtrim(e.title), "the set before");
    EXPECT_EQ(common::rtrim(e.history(3)), "input: earlier");
  }
  write_file("bad.dat", cut);
  DataSet c;
  OrvoSession v(ma_answers("bad.dat"));
  EXPECT_EQ(fefchi(v.ctx, c), orvo::Outcome::taken);
  EXPECT_NE(v.screen().find(" WARNING: bad.dat, " + at + ": only " + std::to_string(numbers) +
                            " of 7 numbers, the data end before it\n"),
            std::string::npos)
      << v.screen();
  EXPECT_EQ(c.history(3).substr(0, 20), "input: fefchi: deg= ");
}

TEST(PathImport, LeavingAndMissingFiles) {
  TempDir dir;
  write_file("feff0001.dat", path_file(plain_rows()));
  struct Case {
    std::string answers, line;
  };
  const Case cases[] = {
      {"x\nend\n", " FEFCHI: exit\n"},
      {"nofile.dat\n\n",
       " FILOPN could not open file:            2 (no such file) nofile.dat\n FEFCHI: open file error nofile.dat\n"},
      {file_answer("feff0001.dat") + "quit\n", " FEFCHI: exit\n"},
      {file_answer("feff0001.dat") + "\n\ny\nend\n", " FEFCHI: exit\n"},
  };
  for (const Case& c : cases) {
    DataSet ds = earlier_set();
    ds.x[3] = 5.0f;
    OrvoSession s(c.answers);
    EXPECT_NE(fefchi(s.ctx, ds), orvo::Outcome::taken);
    EXPECT_NE(s.screen().find(c.line), std::string::npos) << c.answers;
    EXPECT_EQ(ds.x[3], 0.0f);
    EXPECT_EQ(ds.err[3], 1.0f);
    EXPECT_EQ(ds.npts, 17);
    EXPECT_EQ(common::rtrim(ds.history(3)), "input: earlier");
  }
  EXPECT_FALSE(file_exists("nofile.dat"));
}

TEST(PathImport, TerpAndPijump) {
  std::istringstream none;
  std::ostringstream out;
  common::Console con(none, out);
  const double xt[] = {1.0, 2.0, 3.0, 3.0}, yt[] = {10.0, 20.0, 30.0, 40.0};
  double y0 = -1.0;
  terp(con, xt, yt, 3, 0.5, y0);
  EXPECT_DOUBLE_EQ(y0, 5.0);
  terp(con, xt, yt, 3, 2.0, y0);
  EXPECT_DOUBLE_EQ(y0, 20.0);
  terp(con, xt, yt, 3, 4.0, y0);
  EXPECT_DOUBLE_EQ(y0, 40.0);
  terp(con, xt, yt, 4, 3.5, y0);
  EXPECT_DOUBLE_EQ(y0, 40.0);
  EXPECT_EQ(out.str(), " TERP: error\n");

  const double turn = 2.0 * static_cast<double>(3.1415927f);
  double ph = 1.0 + 3.0 * turn;
  pijump(con, ph, 1.2);
  EXPECT_NEAR(ph, 1.0, 1e-9);
  ph = 0.5 - turn;
  pijump(con, ph, 0.0);
  EXPECT_NEAR(ph, 0.5, 1e-9);
  ph = std::nan("");
  pijump(con, ph, 0.0);
  EXPECT_TRUE(std::isnan(ph));
  EXPECT_EQ(out.str(), " TERP: error\n PIJUMP error\n");
}

TEST(ChiImport, HashAndDashedHeaders) {
  TempDir dir;
  struct Case {
    std::string text;
    int comments, rows;
    float first_k;
  };
  const std::string rows = "  1.00  0.100  0.200  0.300\n  1.05  -0.100 0.250 0.400\n  1.10  0.050  0.300  0.500\n";
  const Case cases[] = {
      // "#" lines, then a column-title line.
      {"# test\n# feff chi\n   k   chi   mag   phase\n" + rows, 3, 3, 1.0f},
      // The column titles are a "#" line too: the first data row is kept.
      {"# test\n#  k  chi  mag  phase\n" + rows, 2, 3, 1.0f},
      // Dashes after one blank do not end the header; " - -" does.
      {" feff chi\n some header\n ---------------\n - - - - - - -\n   k   chi   mag   phase\n" + rows, 4, 3, 1.0f},
  };
  for (const Case& c : cases) {
    write_file("chi.dat", c.text);
    DataSet ds;
    OrvoSession s(file_answer("chi.dat") + "\nn\n0.9\n\n\nn\n");
    EXPECT_EQ(feffin(s.ctx, ds), orvo::Outcome::taken);
    EXPECT_NE(s.screen().find(" number of comment lines: " + common::fmt_i(c.comments, 12) + "\n"), std::string::npos)
        << c.text;
    EXPECT_EQ(ds.npts, c.rows) << c.text;
    EXPECT_EQ(ds.x[0], c.first_k);
    EXPECT_FLOAT_EQ(ds.y[0], 0.9f * 0.1f);
    EXPECT_FLOAT_EQ(ds.u[1], 0.9f * 0.25f);
    EXPECT_EQ(ds.v[2], 0.5f);
    EXPECT_EQ(ds.history(3), pad("input: feffin:  s02=  0.9000", 80));
    EXPECT_TRUE(in_order(
        s.screen(), {" input of feff5.x output (chi.dat):\n \n", " number of data:            3\n",
                     " additional amplitude reduction factor:     1.00000     correct [y] ?\n",
                     " constant amplitude reduction factor: \n",
                     " additional amplitude reduction factor:    0.900000     correct [y] ?\n", " save data [y] ?\n"}));
  }
}

TEST(ChiImport, SavesAsFefAndRefusesBrokenFiles) {
  TempDir dir;
  write_file("chi.dat", "# test\n   k chi mag phase\n 1 2 3 4\n 2 3 4 5\n");
  DataSet ds;
  OrvoSession s(file_answer("chi.dat") + "\n\n\n\n\n");
  EXPECT_EQ(feffin(s.ctx, ds), orvo::Outcome::taken);
  auto lines = read_lines("chi.dat.fef");
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[22], " k*A\x81          chi(feff)     magnitude     phase         0             ");
  EXPECT_EQ(ds.history(3).substr(39, 13), std::string(13, ' '));

  // A file without a row is refused as a whole: the sub-menu then keeps the set it had.
  // A row that does not read, as in every import, ends the data before it, named by its
  // line; a first row so leaves no data.
  struct Broken {
    std::string text, line;
    int rows = 0;  // the rows before the one the data end at
  };
  const Broken broken[] = {
      {"# only a header\n# and more\n", " FEFFIN: error: the file ends inside its header\n"},
      {" title\n no dashed line\n", " FEFFIN: error: the file ends inside its header\n"},
      {"# t\n k\n 1 2 3 4\n 2 x 4 5\n", " WARNING: bad.dat, line 4: not a number: x, the data end before it\n", 1},
      // A first row with a token glued to a number is no line of column titles.
      {"# t\n 1 2abc 3 4\n", " WARNING: bad.dat, line 2: not a number: 2abc, the data end before it\n"},
      // A NaN, in a row after the column titles or in the first row itself.
      {"# t\n k\n 1 2 3 4\n 2 nan 4 5\n",
       " WARNING: bad.dat, line 4: not a finite number: nan, the data end before it\n", 1},
      {"# t\n 1 inf 3 4\n", " WARNING: bad.dat, line 2: not a finite number: inf, the data end before it\n"},
      {"# t\n k\n 1 2 3 4\n 2 3,5 4 5\n", " WARNING: bad.dat, line 4: decimal comma: 3,5, the data end before it\n", 1},
      // A row short of its four numbers, in the file or cut at its end, never takes the
      // next row's k; nor is a first row so cut taken for the column titles.
      {"# t\n k\n 1 2 3 4\n 2 3 4\n 3 4 5 6\n",
       " WARNING: bad.dat, line 4: only 3 of 4 numbers, the data end before it\n", 1},
      {"# t\n k\n 1 2 3 4\n 2 3\n", " WARNING: bad.dat, line 4: only 2 of 4 numbers, the data end before it\n", 1},
      {"# t\n 1 2 3\n 2 3 4 5\n", " WARNING: bad.dat, line 2: only 3 of 4 numbers, the data end before it\n"},
  };
  for (const Broken& b : broken) {
    write_file("bad.dat", b.text);
    DataSet e = earlier_set();
    OrvoSession u(file_answer("bad.dat") + "\n\n\n\n\n\n\n");
    const Outcome done = feffin(u.ctx, e);
    EXPECT_NE(u.screen().find(b.line), std::string::npos) << b.text << u.screen();
    if (b.rows == 0) {
      EXPECT_EQ(done, Outcome::refused) << b.text;
      EXPECT_EQ(common::rtrim(e.history(3)), "input: earlier");
      continue;
    }
    EXPECT_EQ(e.npts, b.rows) << b.text;
    EXPECT_TRUE(read_only_in_part(u.ctx, "bad.dat")) << b.text;
  }
}

TEST(PathImport, ParametersThatWouldOverflowTheColumnsAreRefused) {
  TempDir dir;
  // A negative sigma^2 typed is refused at its question; 0.008 is then taken.
  write_file("feff0001.dat", path_file(plain_rows()));
  DataSet ds;
  OrvoSession s(file_answer("feff0001.dat") + "\n" + "\n\n\n" + "y\n-1\ny\n0.008\n\n" + "\n" + "\n" + "y\n\n");
  EXPECT_EQ(fefchi(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" FEFCHI: the debye-waller factor must not be negative\n"), std::string::npos)
      << s.screen();
  EXPECT_EQ(ds.history(3), "input: fefchi: deg= 9.0 reff= 2.553 s02= 1.000 sig2=  0.8000E-02 lambda(k) = var");
  const std::string ffc = testing_support::read_file("feff0001.dat.ffc");
  ASSERT_FALSE(ffc.empty());
  EXPECT_EQ(ffc.find("NaN"), std::string::npos);
  EXPECT_EQ(ffc.find("Infinity"), std::string::npos);

  // A radius of 1e-25 in the file: chi would overflow, nothing is made or saved.
  write_file("tiny.dat", path_file(plain_rows(), "12.000", "1e-25"));
  DataSet e = earlier_set();
  OrvoSession t(ma_answers("tiny.dat", "\n\n\n\n\n", "\n\n"));
  EXPECT_EQ(fefchi(t.ctx, e), orvo::Outcome::refused);
  EXPECT_NE(t.screen().find(" FEFCHI: chi(k) is not finite from k=   0.00000     on: radius too small or"
                            " factors too large\n FEFCHI: input error\n"),
            std::string::npos)
      << t.screen();
  EXPECT_EQ(e.npts, 17);
  EXPECT_FALSE(file_exists("tiny.dat.ffc"));
}

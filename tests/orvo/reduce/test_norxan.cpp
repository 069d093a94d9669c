#include <gtest/gtest.h>

#include <cmath>

#include "orvo/reduce/reduce.h"
#include "reduce_fixtures.h"
#include "support/e2e.h"
#include "support/orvo_session.h"
#include "support/record_forms.h"

using namespace orvo;
using namespace reduce_test;
using testing_support::OrvoSession;
using testing_support::TempDir;

namespace {

// The edge fit's record of E0 = 8979 eV and step 1: (a11,g13.6,a7,g13.6,1x,a6,a20).
const std::string EDGE_RECORD =
    std::string("E0fit: E0= ") + "  8979.00    " + " step= " + "  1.00000    " + " " + "mode: " + "e00";

// A smooth closed form that the tests can evaluate at any energy above the edge; both files are
// built from it, so their rows agree apart from the XANES offset.
float chi_of(float de) { return 0.1f * std::sin(de / 10.0f); }

// Normalised XANES from E0 - 50 to E0 + 200 eV (1 eV, 251 rows), relative to E0: an
// edge, then 1 + chi plus an offset that vanishes at E0 + 20 eV only.
Columns xanes() {
  Columns c;
  for (int i = -50; i <= 200; ++i) {
    float de = static_cast<float>(i);
    // The offset from 1 + chi is 0.01 * |de - 20| / 30: 0.005 at 5 eV, 0 at 20 eV and 0.01 at 50
    // eV. The closest point in the search window is therefore E0 + 20, or 8999 eV.
    float mu =
        de <= 0.0f ? 0.5f * (1.0f + std::erf(de / 3.0f)) : 1.0f + chi_of(de) + 0.01f * std::abs(de - 20.0f) / 30.0f;
    c.add(de, mu, 0.002f);
  }
  return c;
}

// chi(k) at the wave numbers of E0 + from .. E0 + to eV in 1-eV steps.
Columns chi_rows(int from, int to) {
  // from must not be negative, since the wave number is a square root. Row n belongs to E0 + from
  // + n eV.
  Columns c;
  for (int i = from; i <= to; ++i) {
    float de = static_cast<float>(i);
    c.add(KCONV * std::sqrt(de), chi_of(de), 0.003f);
  }
  return c;
}

void write_inputs(int chi_from, int chi_to, const std::string& line6 = EDGE_RECORD) {
  write_data("cu.xan", xanes(), {{6, EDGE_RECORD}}, "xanes title");
  write_data("cu.chi", chi_rows(chi_from, chi_to), {{6, line6}, {9, "bkg: the chi file's record"}}, "chi title");
}

// The order matters: the command asks for the XANES file first and the chi file second.
std::string both_files() { return read_answers("cu.xan") + read_answers("cu.chi"); }

}  // namespace

TEST(Norxan, JoinsXanesAndChiAtTheClosestPointAboveTheEdge) {
  TempDir dir;
  write_inputs(0, 200);
  DataSet ds;
  // Of the two blank answers after the file dialogues, the first comes before the join question
  // and the second accepts the proposed energy.
  OrvoSession s(both_files() + "\n\n");
  EXPECT_EQ(norxan(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(),
      {" \n generate normalized XANES from e0- and spline-fits\n \n input XANES data from *.xan file: \n \n",
       " \n input CHI data from *.chi file: \n \n", " \n join *.xan and *.chi at: e/eV =     8999.00     [y] ?\n"}));
  // 251 rows less the last one.
  ASSERT_EQ(ds.npts, 250);
  Columns x = xanes();
  // Row i lies at 8979 - 50 + i eV, which gives 8929 for the first row and 9178 for row 249.
  EXPECT_EQ(ds.x[0], 8929.0f);
  EXPECT_EQ(ds.x[249], 9178.0f);
  for (int i = 0; i <= 70; ++i) ASSERT_EQ(ds.y[i], x.y[i]) << i;  // up to E0 + 20
  // The XANES offset would show here: at row 150 it is 0.01 * 80 / 30 = 0.027, far above the
  // tolerance of 1e-4.
  for (int i = 71; i < 250; ++i) ASSERT_NEAR(ds.y[i], 1.0f + chi_of(static_cast<float>(i - 50)), 1e-4f) << i;
  // u is the wave number with a sign: negative below the edge, 0 at row 50 and KCONV * sqrt(100)
  // at row 150.
  EXPECT_FLOAT_EQ(ds.u[0], -KCONV * std::sqrt(50.0f));
  EXPECT_EQ(ds.u[50], 0.0f);
  EXPECT_FLOAT_EQ(ds.u[150], KCONV * 10.0f);
  for (int i = 0; i < 250; ++i) ASSERT_EQ(ds.v[i], ds.y[i] - 1.0f) << i;
  // The error of this row below the join is the XANES value 0.002, not the 0.003 of the chi file.
  EXPECT_EQ(ds.err[3], x.err[3]);
  // Title, history and name are the chi file's.
  EXPECT_EQ(common::rtrim(ds.title), "chi title");
  EXPECT_EQ(common::rtrim(ds.history(9)), "bkg: the chi file's record");
  EXPECT_EQ(common::rtrim(ds.stem), "cu");
  EXPECT_EQ(ds.data_type, "   ");  // the command loop sets "nxa"
}

TEST(Norxan, TypedJoinAndXanesKeptWhereChiIsMissing) {
  TempDir dir;
  write_inputs(0, 150);
  DataSet ds;
  // "n" turns down the proposal, 8970 is typed, and the last blank accepts it when the question
  // comes again.
  OrvoSession s(both_files() + "\nn\n8970\n\n");
  EXPECT_EQ(norxan(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" energy above which *.chi should be used: \n \n"
                            " join *.xan and *.chi at: e/eV =     8970.00     [y] ?\n"),
            std::string::npos);
  Columns x = xanes();
  // The join at 8970 is row 41, 9 eV below the edge, while chi starts at row 50 and ends at row
  // 200.
  ASSERT_EQ(ds.npts, 250);
  // Between the join and the first chi energy, and beyond the last, the XANES stays.
  for (int i = 41; i <= 49; ++i) EXPECT_EQ(ds.y[i], x.y[i]) << i;
  // The XANES itself is 0.0033 higher at this row, so the tolerance tells the two sources apart.
  EXPECT_NEAR(ds.y[60], 1.0f + chi_of(10.0f), 1e-4f);
  for (int i = 201; i < 250; ++i) {
    ASSERT_EQ(ds.y[i], x.y[i]) << i;
    ASSERT_EQ(ds.v[i], x.y[i] - 1.0f) << i;
  }
}

TEST(Norxan, BlankEdgeRecordMeansEnergiesAsRead) {
  TempDir dir;
  write_inputs(0, 200, "");
  DataSet ds;
  OrvoSession s(both_files() + "\n\n");
  EXPECT_EQ(norxan(s.ctx, ds), orvo::Outcome::taken);
  // chi energies (k/0.512315)^2 and the window 5 to 50 eV: the join at 20 eV as read.
  EXPECT_NE(s.screen().find(" WARNING: history line 6 of the chi data holds no E0: E0 = 0.0 taken\n"),
            std::string::npos);
  EXPECT_NE(s.screen().find(" join *.xan and *.chi at: e/eV =     20.0000     [y] ?\n"), std::string::npos);
  // With E0 = 0 nothing is added, and the axis keeps the relative energies of the file.
  EXPECT_EQ(ds.x[0], -50.0f);
  EXPECT_FLOAT_EQ(ds.u[150], KCONV * 10.0f);
}

TEST(Norxan, NoProposalWithoutChiInTheWindow) {
  TempDir dir;
  // Chi starts 100 eV above the edge, outside the window of E0 + 5 to E0 + 50. The proposal falls
  // to the last XANES point, 8979 + 200 = 9179, so no kept row lies above the join.
  write_inputs(100, 200);
  DataSet ds;
  OrvoSession s(both_files() + "\n\n");
  EXPECT_EQ(norxan(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" no XANES point with chi data between E0+5 and E0+50 eV: the last one is proposed\n",
                   " \n join *.xan and *.chi at: e/eV =     9179.00     [y] ?\n"}));
  Columns x = xanes();
  for (int i = 0; i < 250; ++i) ASSERT_EQ(ds.y[i], x.y[i]) << i;
}

TEST(Norxan, UnusableInputLeavesTheDataSet) {
  struct Case {
    const char* name;
    std::string line6;
    std::string answers;
    const char* message;
  };
  const Case cases[] = {
      {"E0 field not a number", "E0fit: E0= ************* step=", both_files(),
       " READAT ERROR: wrong file format: cu.chi, line 8: not a number: *************\n NORXAN: exit\n"},
      // A blank E0 would join at 49 eV above nothing; one of 0 or below is no edge.
      {"E0 field blank", "E0fit: E0=               step=", both_files(),
       " READAT ERROR: wrong file format: cu.chi, line 8: a blank field in columns 11-24\n NORXAN: exit\n"},
      {"E0 below 0", "E0fit: E0=      -8979.0  step=", both_files(),
       " READAT ERROR: wrong file format: cu.chi, line 8: E0 0 or below: -8979.0\n NORXAN: exit\n"},
      {"E0 past its room", "E0fit: E0=    8979.00   5step=", both_files(),
       " READAT ERROR: wrong file format: cu.chi, line 8: runs past columns 11-24: 8979.00   5\n NORXAN: exit\n"},
      {"no E0 record", "no edge fit: see notes", both_files(),
       " NORXAN ERROR: cu.chi, line 8: history line 6 gives no E0: no edge fit: see notes, data unchanged\n"
       " NORXAN: exit\n"},
      {"no chi file", EDGE_RECORD, read_answers("cu.xan") + "none.chi\n\n",
       " READAT ERROR: open/close file error none.chi\n NORXAN: exit\n"},
      {"file dialogue left", EDGE_RECORD, "cu.xan\nquit\n", " FILDIA exit\n READAT: exit\n NORXAN: exit\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_inputs(0, 200, c.line6);
    // The set starts with five rows and a title of its own, so a partial overwrite by either file
    // would show.
    DataSet ds = data_set(chi_rows(1, 5));
    ds.set_title("before");
    const DataSet entry = ds;
    OrvoSession s(c.answers);
    // Bad input and a left dialogue end differently, so this asks only that the command did not
    // succeed.
    EXPECT_NE(norxan(s.ctx, ds), orvo::Outcome::taken);
    EXPECT_NE(s.screen().find(c.message), std::string::npos) << c.name << "\n" << s.screen();
    EXPECT_EQ(ds.npts, 5) << c.name;
    EXPECT_EQ(ds.x, entry.x) << c.name;
    EXPECT_EQ(ds.title, entry.title) << c.name;
  }
}

// E0 is read whole in its columns in any number form, or the chi file is refused naming
// its line and the token.
TEST(Norxan, TheEdgeEnergyInItsNumberForms) {
  const struct {
    testing_support::RecordForm form;
    std::string message;
  } cases[] = {
      {{"8979.000000000", 1, 0, ""}, " join *.xan and *.chi at: e/eV =     8999.00     [y] ?\n"},
      {{"0.8979D+04", 0, 0, ""}, " join *.xan and *.chi at: e/eV =     8999.00     [y] ?\n"},
      {{"8979.0x", 0, 0, ""}, " READAT ERROR: wrong file format: cu.chi, line 8: not a number: 8979.0x\n"},
      {{"8979.0000000000", 1, 0, ""},
       " READAT ERROR: wrong file format: cu.chi, line 8: runs past columns 11-24: 8979.0000000000\n"},
      {{"1e999", 0, 0, ""}, " READAT ERROR: wrong file format: cu.chi, line 8: not a finite number: 1e999\n"},
      {{"8979 0", 0, 0, ""}, " READAT ERROR: wrong file format: cu.chi, line 8: a blank inside a number: 8979 0\n"},
  };
  // An accepted form shows as the join at 8979 + 20 = 8999 eV; 0.8979D+04 is the same number with
  // a D exponent. A refused form shows as the message with its token.
  for (const auto& c : cases) {
    TempDir dir;
    write_inputs(0, 200, testing_support::with_form(EDGE_RECORD, kernels::fields::edge_e0, c.form));
    DataSet ds;
    OrvoSession s(both_files() + "\n\n");
    (void)norxan(s.ctx, ds);
    EXPECT_NE(s.screen().find(c.message), std::string::npos) << c.form.text << "\n" << s.screen();
  }
}

// Leaving at the join comes after both files were read, so unlike a refused file it changes the
// set: the columns hold the plotted data while the row count stays 5.
TEST(Norxan, EscapeAtTheJoinLeavesTheWorkingColumns) {
  TempDir dir;
  write_inputs(0, 200);
  DataSet ds = data_set(chi_rows(1, 5));
  OrvoSession s(both_files() + "\nend\n");
  EXPECT_EQ(norxan(s.ctx, ds), orvo::Outcome::left);
  EXPECT_NE(s.screen().find(" NORXAN: exit\n"), std::string::npos);
  Columns x = xanes();
  EXPECT_EQ(ds.npts, 5);  // as before the command
  EXPECT_EQ(ds.x[0], 8929.0f);
  EXPECT_EQ(ds.y[100], x.y[100]);
  // v holds 1 + chi by the chi file's own rows, so index 10 is E0 + 10 eV here, not row 60 of the
  // XANES.
  EXPECT_FLOAT_EQ(ds.v[10], 1.0f + chi_rows(0, 200).y[10]);
  // u: mu_c of the plotted rows E0 - 30 .. E0 + 70 (101 rows), zeros below them.
  EXPECT_NEAR(ds.u[80], 1.0f + chi_of(50.0f), 1e-4f);
  EXPECT_EQ(ds.u[101], 0.0f);
  EXPECT_EQ(common::rtrim(ds.title), "chi title");
}

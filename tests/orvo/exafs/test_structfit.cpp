// The steps every structure fit shares, driven through "st" (and "nu" where its layout
// differs): type check, weighting, k range, independent points, shells, references,
// the fit's columns and files, the residual transform and the results block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/format.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "test_structfit_fixture.h"

using namespace orvo;
using namespace structfit_test;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

const exafs_test::Shell SHELL{8.0f, 2.55f, 0.006f, 0.0f};

// The shell's chi on k = 0, 0.05 .. 18 as a back-transformed set.
DataSet ksp_set(const std::string& line15 = back_transform_record(1.0f, 3.0f, 0.0f)) {
  DataSet ds = exafs_test::shell_chi(SHELL);
  ds.set_type("ksp");
  ds.set_history(15, line15);
  return ds;
}

// A reference on k = first, first + 0.05 .. last: 9 neighbours at 2.55 A with sigma^2
// 0.005, the FEFF record in history line 3 when asked for.
void write_reference(const std::string& name, float first, float last, bool record) {
  DataSet ref;
  ref.hist[0] = version_line();
  const exafs_test::Shell s{9.0f, 2.55f, 0.005f, 0.0f};
  for (int i = 0; first + 0.05f * static_cast<float>(i) <= last + 1e-4f; ++i) {
    const float k = first + 0.05f * static_cast<float>(i);
    ref.x[i] = k;
    ref.u[i] = s.envelope(k);
    ref.v[i] = 2.0f * k * s.r;
    ref.y[i] = s.chi(k);
    ref.err[i] = 0.5f;
    ref.npts = i + 1;
  }
  if (record) ref.set_history(3, feff_record(9.0, 2.55, 1.0, 0.005, true));
  exafs_test::write_column_file(name, ref);
}

// Up to the shell count: power and plot accepted, the k range typed.
std::string to_shells(const std::string& range = "3 13") { return "\n\nn\n" + range + "\n\n"; }
// One shell against the reference file, its constants from its record.
std::string one_shell(const std::string& ref) { return to_shells() + "1\n" + read_set(ref) + "\n"; }

}  // namespace

TEST(StructureFit, OpeningWeightsTheDataAndCountsIndependentPoints) {
  TempDir dir;
  struct Case {
    std::string line15;
    int nind;
    std::string after;  // the line after the count
  };
  // Without the back transform's record a window of 5 A is taken, and said.
  const Case cases[] = {
      {back_transform_record(1.0f, 3.0f, 0.0f), 12, ""},
      {"", 30, " WARNING: history line 15 holds no r window of a back transform: Rmax - Rmin = 5.0 A taken\n"}};
  for (const auto& c : cases) {
    DataSet ds = ksp_set(c.line15);
    const DataSet before = ds;
    OrvoRun s("n\n2\n\n\n" + std::string("n\n3 13\n\n") + "end\n");
    EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::left);
    EXPECT_TRUE(in_order(
        s.screen(), {" semi empirical EXAFS fit\n \n power of k:     3.00000     [y] ?\n"
                     " power of k for fit: \n \n power of k:     2.00000     [y] ?\n",
                     " kmin=    0.500000E-01 and kmax=     17.9500     correct [y] ?\n"
                     " kmin and kmax for fit: \n",
                     " there are          201 data selected \n"
                     " number of independend data: " +
                         common::fmt_i(c.nind, 12) + "\n number of free parameters should be smaller !\n" + c.after,
                     " (for 4 free parameters/shell): \n EXAFIT: exit\n"}))
        << s.screen();
    // The data stay weighted by k^2, the row at k = 0 as it was; u and v cleared.
    EXPECT_EQ(ds.y[0], before.y[0]);
    EXPECT_FLOAT_EQ(ds.y[100], before.y[100] * 25.0f);
    EXPECT_FLOAT_EQ(ds.err[100], 25.0f);
    EXPECT_EQ(ds.u[100], 0.0f);
    EXPECT_EQ(ds.v[100], 0.0f);
  }
  // A record whose window does not read, or lies outside its range, ends the command
  // (which the command loop then takes back).
  for (const auto& [line15, why] :
       {std::pair<std::string, std::string>{
            "bft: Rpower: 0.0 Rmin=   x.xx      Rmax=   3.000    hanning fract.:   0.000", "not a number: x.xx"},
        {back_transform_record(1.0f, -2.9f, 0.0f), "Rmax not above Rmin (1): -2.900"}}) {
    DataSet ds = ksp_set(line15);
    OrvoRun s("n\n2\n\n\n" + std::string("n\n3 13\n\n") + "end\n");
    EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), Outcome::refused);
    EXPECT_NE(s.screen().find(" there are          201 data selected \n"
                              " EXAFIT ERROR: history line 15 gives no r window: " +
                              why + "\n"),
              std::string::npos)
        << s.screen();
    EXPECT_EQ(s.screen().find("number of independend data"), std::string::npos);
  }
}

TEST(StructureFit, DataNotOfTypeKsp) {
  TempDir dir;
  // Declined: no exit line, the data unweighted.
  DataSet ds = ksp_set();
  ds.set_type("chi");
  const float y = ds.y[100];
  OrvoRun s("n\n");
  EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::no_result);
  EXPECT_NE(s.screen().find(" semi empirical EXAFS fit\n \n WARNING: data not of type ksp !\n"
                            " are these the data to fit [y] ?\n input new data set\n"),
            std::string::npos);
  EXPECT_EQ(s.screen().find("EXAFIT: exit"), std::string::npos);
  EXPECT_EQ(ds.y[100], y);
  // Accepted; "nu" asks both questions without an empty line before them.
  OrvoRun t("\nend\n");
  EXPECT_EQ(exafit(t.ctx, t.fit, t.forward, ds), orvo::Outcome::left);
  EXPECT_NE(t.screen().find(" are these the data to fit [y] ?\n \n power of k:     3.00000     [y] ?\n EXAFIT: exit\n"),
            std::string::npos);
  OrvoRun u("\nend\n");
  EXPECT_EQ(nudfit(u.ctx, u.fit, u.forward, ds), orvo::Outcome::left);
  EXPECT_NE(u.screen().find(" \n numerical distribution EXAFS fit\n \n WARNING: data not of type ksp !\n"
                            " are these the data to fit [y] ?\n power of k:     3.00000     [y] ?\n NUDFIT: exit\n"),
            std::string::npos);
}

TEST(StructureFit, RangesWithoutDataAndSetsTooShort) {
  TempDir dir;
  DataSet ds = ksp_set();
  OrvoRun s(to_shells("30 40") + "n\n5 5.05\n\nend\n");
  EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::left);
  EXPECT_TRUE(in_order(s.screen(),
                       {" there are            0 data selected \n"
                        " EXAFIT ERROR: fewer than two data between kmin and kmax\n"
                        " kmin=     30.0000     and kmax=     40.0000     correct [y] ?\n",
                        " there are            2 data selected \n number of independend data: ", " EXAFIT: exit\n"}));
  DataSet two = ksp_set();
  two.npts = 2;
  const float y1 = two.y[1];
  OrvoRun t("");
  EXPECT_EQ(exafit(t.ctx, t.fit, t.forward, two), orvo::Outcome::refused);
  EXPECT_EQ(t.screen(), " semi empirical EXAFS fit\n EXAFIT ERROR: fewer than 3 data to fit\n");
  EXPECT_EQ(two.y[1], y1);
}

TEST(StructureFit, ShellCountAndReferenceReading) {
  TempDir dir;
  write_reference("late.ksp", 5.0f, 20.0f, true);
  DataSet ds = ksp_set();
  // 8 and 0 shells refused, a word asked again saying why; a missing reference file read again, with no
  // model to confirm; a
  // reference from k = 5 narrows the range and starts the questions again.
  OrvoRun s(to_shells() + "8\n0\nx\n1\n" + read_set("missing.ksp").substr(0, 13) + read_set("late.ksp") + "\n" + "\n" +
            "1\n" + "end\nend\nend\n");
  EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::left);
  EXPECT_TRUE(in_order(
      s.screen(),
      {" (for 4 free parameters/shell): \n number of shells too high!\n"
       " number of shells: maximum: 7, recommended:            3\n",
       " number of shells too low!\n",
       " (for 4 free parameters/shell): \n \"x\" is not a whole number\n (for 4 free parameters/shell): \n",
       " input reference data (.ksp) for shell            1\n", " READAT ERROR: open/close file error missing.ksp\n",
       " EXAFIT ERROR: no reference data read\n"
       " input reference data (.ksp) for shell            1\n",
       " is this the correct model [y] ?\n adjust k range of data to fit to k range of  reference data !\n"
       " kmin=     5.00000     and kmax=     13.0000     correct [y] ?\n",
       " there are          161 data selected \n", " input reference data (.ksp) for shell            1\n",
       " READAT: exit\n"}))
      << s.screen();
  // The reference's chi, errors and type stand in the scratch columns.
  const exafs_test::Shell ref{9.0f, 2.55f, 0.005f, 0.0f};
  EXPECT_NEAR(ds.v[0], ref.chi(5.0f), 1e-5f);
  EXPECT_EQ(ds.u[0], 0.5f);
  EXPECT_EQ(ds.data_type, "ksp");
}

TEST(StructureFit, TypedConstantsFitAndEveryOutput) {
  TempDir dir;
  write_reference("plain.ref", 0.0f, 20.0f, false);
  DataSet ds = ksp_set();
  const auto history = ds.hist;
  // N: 0 refused, then 9 changed and typed again; R and s2 as typed; one fit; the fit
  // saved; the residual transformed with the defaults.
  OrvoRun s(one_shell("plain.ref") + "0\n9\ny\n9\n\n" + "2.55\n\n" + "0.005\n\n" + FIT + "\n\n\n" + RESIDUAL_FFT);
  EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
  EXPECT_TRUE(
      in_order(s.screen(), {" input reference parameter for shell            1 : \n \n N(1)                 = \n",
                            " EXAFIT ERROR: N and R of a reference must not be 0\n N(1)                 = \n",
                            " N(1)                 =     9.00000     change [n] ?\n N(1)                 = \n",
                            " R(1) /A \x81            = \n", " s2(1) /A2            = \n",
                            " s2(1) /A2            =    0.500000E-02 change [n] ?\n", "orvo/fit> ",
                            " save fit, data and (data - fit) [y] ?\n", " open: shell.exa\n",
                            " calculate fft of residuals [y] ?\n power weighting from residual removed\n"
                            " fourier transform of difference between data and fit\n"}))
      << s.screen();
  // The model is exact for these data: N, R, s2 and E come back.
  auto v = fitted_values("shell.exa.res");
  EXPECT_NEAR(v[1].value, 8.0f, 0.01f);
  EXPECT_NEAR(v[2].value, 2.55f, 1e-4f);
  EXPECT_NEAR(v[3].value, 0.006f, 1e-5f);
  EXPECT_NEAR(v[4].value, 0.0f, 0.01f);
  // The saved fit: 201 rows of k, fit, data, residual, error, k^3-weighted.
  auto exa = read_lines("shell.exa");
  ASSERT_EQ(exa.size(), 23u + 201u);
  EXPECT_EQ(exa[22], " k*A\x81          chi(fit)      chi(data)     residual_chi( error(absolut ");
  float k0 = 0.0f, data = 0.0f;
  common::read_real(common::column(exa[23], 2, 13), 6, k0);
  common::read_real(common::column(exa[23], 30, 13), 6, data);
  EXPECT_NEAR(k0, 3.0f, 1e-4f);
  EXPECT_NEAR(data, SHELL.chi(k0) * k0 * k0 * k0, 1e-3f);
  // The residual's transform; the rows past the fitted points repeat the last k and
  // the last residual, without the weighting.
  EXPECT_EQ(ds.npts, 907);
  EXPECT_EQ(ds.data_type, "exr");
  EXPECT_NEAR(ds.u[906], 20.02f, 1e-3f);
  EXPECT_NEAR(ds.x[200], 13.0f, 1e-4f);
  EXPECT_EQ(ds.x[500], ds.x[200]);
  EXPECT_EQ(ds.y[500], ds.y[200]);
  EXPECT_LT(std::fabs(ds.y[200]), 1e-4f);
  EXPECT_EQ(ds.hist, history);
  // The results block with the typed constants.
  const auto block = lines_from("shell.exa.res", " power of k used in fit:     3.00000    ");
  EXPECT_EQ(block, one_shell_block("plain", "N(1)                 =   9.00000    ",
                                   "R(1) /A \x81            =   2.55000    ", "s2(1) /A2            =  0.500000E-02"));
}

TEST(StructureFit, ResultsFileAndLateExits) {
  TempDir dir;
  write_reference("ref.ksp", 0.0f, 20.0f, true);
  // No fit: no result, nothing saved or appended; the report of an earlier run stays.
  {
    const DataSet entry = ksp_set();
    DataSet ds = entry;
    testing_support::write_file("shell.exa.res", " an earlier report\n");
    OrvoRun s(one_shell("ref.ksp") + "end\n" + "\n" + "n\n" + "n\n");
    EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), Outcome::no_result);
    EXPECT_EQ(read_file("shell.exa.res"), " an earlier report\n");
    std::remove("shell.exa.res");
    EXPECT_NE(s.screen().find("orvo/fit>  EXAFIT: no fit made: data unchanged\n"), std::string::npos) << s.screen();
    EXPECT_EQ(s.screen().find("save fit, data"), std::string::npos);
  }
  // Saved under a new name: that names the data file and the set; the block follows the
  // fit's report.
  {
    DataSet ds = ksp_set();
    OrvoRun s(one_shell("ref.ksp") + FIT + "\n" + "\nn\nother\n\n" + "n\n");
    EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
    EXPECT_TRUE(file_exists("other.exa"));
    EXPECT_FALSE(file_exists("other.exa.res"));
    EXPECT_EQ(s.screen().find("EXAFIT ERROR"), std::string::npos) << s.screen();
    EXPECT_NE(read_file("shell.exa.res").find("power of k used"), std::string::npos);
    EXPECT_EQ(common::rtrim(ds.stem), "other");
  }
  // Leaving the residual's transform leaves the command, as any of its questions: the
  // loop gives the set back, and no block is added for it.
  {
    DataSet ds = ksp_set();
    OrvoRun s(one_shell("ref.ksp") + FIT + "\n" + "n\n" + "\nend\n");
    EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), Outcome::left);
    EXPECT_NE(s.screen().find(" do you want a phase corrected transform [n] ?\n FFT: exit\n EXAFIT: exit\n"),
              std::string::npos);
    EXPECT_EQ(read_file("shell.exa.res").find(" power of k used in fit:"), std::string::npos);
  }
  // The results file gone by the end of the fit, a directory in its place: the fit's
  // result stays, and the screen says its block was not added.
  {
    DataSet ds = ksp_set();
    OrvoRun s(one_shell("ref.ksp") + "fi\n\n!swap\n\nend\n" + "\n" + "n\n" + "n\n");
    s.ctx.run_shell = [](const std::string&) {
      std::filesystem::remove("shell.exa.res");
      std::filesystem::create_directory("shell.exa.res");
    };
    EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), Outcome::taken);
    EXPECT_NE(s.screen().find(" EXAFIT ERROR: results not added to shell.exa.res\n"), std::string::npos) << s.screen();
    EXPECT_EQ(ds.data_type, "exa");
    std::filesystem::remove("shell.exa.res");
  }
  // Leaving at the save question appends nothing.
  {
    DataSet ds = ksp_set();
    OrvoRun s(one_shell("ref.ksp") + FIT + "\n" + "quit\n");
    EXPECT_EQ(exafit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::left);
    EXPECT_NE(s.screen().find(" save fit, data and (data - fit) [y] ?\n EXAFIT: exit\n"), std::string::npos);
    EXPECT_EQ(read_file("shell.exa.res").find(" power of k used in fit:"), std::string::npos);
    EXPECT_EQ(ds.data_type, "exa");
  }
}

TEST(StructureFit, EndOfInputAtAnyAnswerEndsTheCommand) {
  TempDir dir;
  write_reference("plain.ref", 0.0f, 20.0f, false);
  const std::string script = one_shell("plain.ref") + "9\n\n2.55\n\n0.005\n\n" + FIT + "\n\n\n" + RESIDUAL_FFT;
  // Every answer script cut after one of its lines: the console's end of input reaches
  // the caller, and nothing loops on it.
  for (std::size_t end = script.find('\n'); end + 1 < script.size(); end = script.find('\n', end + 1)) {
    DataSet ds = ksp_set();
    OrvoRun s(script.substr(0, end + 1));
    EXPECT_THROW((void)exafit(s.ctx, s.fit, s.forward, ds), common::InputEnded) << end;
  }
}

// The transforms on the real copper foil and its FEFF first-shell path.
#include <gtest/gtest.h>

#include <cmath>

#include "common/text.h"
#include "exafs_fixtures.h"
#include "orvo/exafs/exafs.h"
#include "support/e2e.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"

using namespace orvo;
using namespace exafs_test;
using testing_support::OrvoRun;
using testing_support::TempDir;

namespace {

// r of the largest magnitude between 1.5 and 3 A: the first shell.
float first_shell(const DataSet& ds) {
  int best = 0;
  for (int i = 0; i < ds.npts; ++i)
    if (ds.x[i] > 1.5f && ds.x[i] < 3.0f && ds.y[i] > ds.y[best]) best = i;
  return ds.x[best];
}

// The first-shell reference "feff0001.dat.ffc", made by "ma" with its defaults.
void make_reference() {
  copy_fixture("feff0001.dat");
  DataSet ref;
  ref.hist[0] = version_line();
  OrvoRun s(file_answer("feff0001.dat") + "\n\n\n\n\n\n\n\n\n");
  EXPECT_EQ(fefchi(s.ctx, ref), orvo::Outcome::taken);
  ASSERT_TRUE(file_exists("feff0001.dat.ffc"));
}

// "y" to the phase question, the reference read (its plot declined) and accepted.
std::string phase_answers(const std::string& ref) { return "y\n" + file_answer(ref) + "\n" + "\n"; }

}  // namespace

TEST(CopperTransforms, UncorrectedPeakLiesBelowTheDistance) {
  TempDir dir;
  DataSet ds = cu_chi();
  OrvoRun s(FF_DEFAULTS);
  ASSERT_EQ(fft_run(s.ctx, s.forward, ds, 'n'), Outcome::taken);
  EXPECT_EQ(ds.npts, 907);
  float r = first_shell(ds);
  EXPECT_GT(r, 2.55f - 0.45f);
  EXPECT_LT(r, 2.55f - 0.2f);
  EXPECT_EQ(ds.history(12).substr(0, 23), "fft: kpower: 3.0 kmin= ");
  EXPECT_EQ(ds.history(12).substr(52, 27), "bessel wheight:   4.000    ");
  EXPECT_EQ(ds.history(13)[18], 'n');
}

TEST(CopperTransforms, PhaseCorrectionAgainstFeffPutsThePeakAtTheDistance) {
  TempDir dir;
  make_reference();
  DataSet ds = cu_chi();
  OrvoRun s(phase_answers("feff0001.dat.ffc") + "\n" + FF_DEFAULTS.substr(1));
  ASSERT_EQ(fft_run(s.ctx, s.forward, ds, 'n'), Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(s.screen(),
                                        {" input of phase for correction\n", " FFT warning: data not of type ksp\n",
                                         " ft window should be inside [     0.00000     ,     20.0000     ]\n \n"
                                         " is this the correct phase [y] ?\n"
                                         " are r / A     2.54800     and e0 / eV =     0.00000     correct ? [y]\n"}));
  EXPECT_EQ(s.screen().find("distorted"), std::string::npos);
  EXPECT_NEAR(first_shell(ds), 2.55f, 0.03f);
  EXPECT_EQ(ds.history(13), common::pad("fft: phase corr.: y", 80));
}

TEST(CopperTransforms, ReferenceProblems) {
  TempDir dir;
  make_reference();
  // A reference that ends at k = 8 does not cover the window: the transform warns and
  // goes on.
  {
    OrvoRun r("feff0001.dat.ffc\n\n\n");
    DataSet ref;
    ASSERT_EQ(readat(r.ctx, ref), Outcome::taken);
    ref.npts = 161;
    ref.hist[0] = version_line();
    write_column_file("short.ffc", ref);
  }
  DataSet ds = cu_chi();
  OrvoRun s(phase_answers("short.ffc") + "\n" + FF_DEFAULTS.substr(1));
  ASSERT_EQ(fft_run(s.ctx, s.forward, ds, 'n'), Outcome::taken);
  EXPECT_NE(s.screen().find(" \n transform may be distorted because reference phase is too short !\n"),
            std::string::npos);

  // No reference read: the phase question again; "n" transforms without correction.
  DataSet d2 = cu_chi();
  OrvoRun t("y\n" + file_answer("missing.ffc") + "n\n" + FF_DEFAULTS.substr(1));
  ASSERT_EQ(fft_run(t.ctx, t.forward, d2, 'n'), Outcome::taken);
  EXPECT_TRUE(testing_support::in_order(
      t.screen(), {" FFT ERROR: no phase reference read\n do you want a phase corrected transform [n] ?\n",
                   " processing output of fft routine\n"}));
  EXPECT_EQ(d2.history(13)[18], 'n');

  // A reference without a FEFF record asks for R and e0; "n" asks again.
  {
    OrvoRun r("feff0001.dat.ffc\n\n\n");
    DataSet ref;
    ASSERT_EQ(readat(r.ctx, ref), Outcome::taken);
    ref.set_history(3, "input: myform; average absolute error:  0.100000E-02");
    ref.set_type("ksp");
    ref.hist[0] = version_line();
    write_column_file("plain.ksp", ref);
  }
  DataSet d3 = cu_chi();
  OrvoRun u(phase_answers("plain.ksp") + "2.6\n1\nn\n2.548\n0\n\n" + FF_DEFAULTS.substr(1));
  ASSERT_EQ(fft_run(u.ctx, u.forward, d3, 'n'), Outcome::taken);
  EXPECT_EQ(u.screen().find("not of type ksp"), std::string::npos);
  EXPECT_TRUE(testing_support::in_order(
      u.screen(), {" coordination distance of reference [\x81]A: \n inner potential shift eo/eV: \n",
                   " are r / A     2.60000     and e0 / eV =     1.00000     correct ? [y]\n",
                   " coordination distance of reference [\x81]A: \n"}));
  EXPECT_NEAR(first_shell(d3), 2.55f, 0.03f);

  // Leaving at the phase confirmation leaves the set untouched.
  DataSet d4 = cu_chi();
  OrvoRun w(phase_answers("plain.ksp").substr(0, phase_answers("plain.ksp").size() - 1) + "end\n");
  EXPECT_EQ(fft_run(w.ctx, w.forward, d4, 'n'), Outcome::left);
  EXPECT_NE(w.screen().find(" is this the correct phase [y] ?\n FFT: exit\n"), std::string::npos);
  EXPECT_EQ(d4.y[100], cu_chi().y[100]);
}

TEST(CopperTransforms, FilteredFirstShellFollowsTheFeffPhase) {
  TempDir dir;
  // "ff" then "bf" over the first shell: the filtered phase is 2 k R plus a scattering
  // phase that falls with k.
  DataSet ds = cu_chi();
  OrvoRun s(FF_DEFAULTS + bf_window("1.8 3.0 0"));
  EXPECT_EQ(fft(s.ctx, s.forward, ds, 'n'), orvo::Outcome::taken);
  EXPECT_EQ(bft(s.ctx, s.back, ds), orvo::Outcome::taken);
  ASSERT_GT(ds.npts, 400);
  EXPECT_EQ(ds.history(15).substr(0, 52), "bft: Rpower: 0.0 Rmin=   1.800     Rmax=   3.000    ");
  int a = 0, b = 0;
  for (int j = 0; j < ds.npts; ++j) {
    if (ds.x[j] < 5.0f) a = j;
    if (ds.x[j] < 12.0f) b = j;
  }
  float slope = (ds.v[b] - ds.v[a]) / (ds.x[b] - ds.x[a]);
  EXPECT_GT(slope, 2.0f * 2.55f - 0.8f);
  EXPECT_LT(slope, 2.0f * 2.55f);
}

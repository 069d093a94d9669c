// "di": the distribution of the Cu first shell reconstructed from chi against the FEFF
// path reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/text.h"
#include "exafs_fixtures.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/transform.h"
#include "support/e2e.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"
#include "test_cumfit_data.h"

using namespace orvo;
using namespace cumulant_test;
using exafs_test::file_answer;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::TempDir;

namespace {

// The answers: reference read and accepted, the unknown's six values accepted, the
// plot, the reduction accepted, the splice point, kmax accepted, the last two plots.
std::string answers(const std::string& unknown = "6\n2.548\n0.008\n0\n0\n0\n", const std::string& ks = "3",
                    const std::string& kmax = "\n") {
  return file_answer("ref.ksp") + "\n\n" + unknown + "\n" + "\n" + "\n" + ks + "\n" + kmax + "\n\n";
}

struct Fixture {
  DataSet data;  // N 6, sigma^2 0.008 on the path of the reference
  Fixture() {
    exafs_test::write_column_file("ref.ksp", feff_path());
    data = feff_path("6", "0.008");
  }
};

// The distribution rows: y = P dr, u = its running integral.
struct Peak {
  float r = 0.0f, integral = 0.0f, variance = 0.0f;
};
Peak peak_of(const DataSet& ds) {
  int best = 0;
  for (int j = 0; j < ds.npts; ++j)
    if (ds.y[j] > ds.y[best]) best = j;
  double w = 0.0, m = 0.0, m2 = 0.0;
  for (int j = 0; j < ds.npts; ++j) {
    if (std::fabs(ds.x[j] - ds.x[best]) > 0.5f) continue;
    w += ds.y[j];
    m += ds.y[j] * ds.x[j];
    m2 += ds.y[j] * ds.x[j] * ds.x[j];
  }
  m /= w;
  return {ds.x[best], ds.u[ds.npts - 1], static_cast<float>(m2 / w - m * m)};
}

}  // namespace

TEST(Splice, ReconstructsTheShellOfKnownN_R_Sigma2) {
  TempDir dir;
  Fixture f;
  DataSet ds = f.data;
  ds.set_history(5, "kept");
  OrvoRun s(answers());
  EXPECT_EQ(splice(s.ctx, s.splice, ds), orvo::Outcome::taken);
  const std::string screen = s.screen();
  EXPECT_TRUE(in_order(
      screen, {" \n splice reconstruction of the distribution\n  by fourier sine transform\n input reference data "
               "(.ksp)\n",
               " is this the correct model [y] ?\n coordination number of unknown: \n"
               " coordination distance of unknown [A]: \n debye waller factor of unknown [A**2]: \n"
               " e0/eV of unknown: \n c3/A**3 of unknown: \n c4/A**4 of unknown: \n"
               " are n=     6.00000     r/A =     2.54800     s**2/A**2 =    0.800000E-02 and\n"
               " e0/eV=     0.00000     c3/A**3 =     0.00000     c4/A**4 =     0.00000     correct ? [y]\n"
               " input parameter of reference\n"
               " n=     9.00000     r/A =     2.54800     s**2/A**2 =    0.500000E-02\n"
               " \n reduce and reconstruct chi \n \n",
               "pause graphics ",
               " \n are reduction parameters correct ? [y]\n \n"
               " splice point (k below which reconstructed chi is used):\n \n is kmax=     15.4807     correct for "
               "fourier"
               " transform ? [y]\n \n",
               "pause graphics ", " \n fourier sine transform of reconstructed distribution\n", "pause graphics "}))
      << screen;
  EXPECT_EQ(screen.find("SPLICE"), std::string::npos);
  // The default kmax is the upper point of the last sign change at or below k = 16.
  const float dk = grid_step();
  EXPECT_LT(std::sin(2.0f * 2.548f * 15.4807f) * std::sin(2.0f * 2.548f * (15.4807f - dk)), 0.0f);
  for (float k = 15.4807f + dk; k <= 16.0f; k += dk)
    EXPECT_GT(std::sin(2.0f * 2.548f * k) * std::sin(2.0f * 2.548f * (k - dk)), 0.0f) << k;

  ASSERT_EQ(ds.npts, 1024);
  EXPECT_EQ(ds.x[0], 0.0f);
  EXPECT_NEAR(ds.x[1], 0.0220971f, 1e-6f);
  EXPECT_NEAR(ds.x[1023], 1023 * 0.0220971f, 1e-3f);
  Peak p = peak_of(ds);
  EXPECT_NEAR(p.r, 2.548f, 0.03f);
  EXPECT_NEAR(p.integral, 6.0f, 0.5f);
  EXPECT_NEAR(p.variance, 0.008f, 0.2f * 0.008f);
  EXPECT_EQ(ds.u[0], 0.0f);
  EXPECT_EQ(ds.u[1023], ds.u[1022]);
  EXPECT_EQ(std::count(ds.v.begin(), ds.v.end(), 0.0f), NDIM);
  EXPECT_EQ(std::count(ds.err.begin(), ds.err.end(), 1.0f), NDIM);
  EXPECT_EQ(common::rtrim(ds.history(5)), "kept");
}

TEST(Splice, ReducedChiIsTheModelOfTheShell) {
  TempDir dir;
  Fixture f;
  // A shell of N 6, R 2.548, sigma^2 0.008 from k = 1 to 18 on the reference's own
  // amplitude and phase. Left at the reduction question, the set holds the reduced chi
  // by grid index; a second pass with the same values gives the same.
  Truth t;
  t.r = 2.548f;
  t.c3 = 0.0f;
  DataSet ref;
  {
    OrvoRun r(file_answer("ref.ksp") + "\n");
    ASSERT_EQ(readat(r.ctx, ref), Outcome::taken);
  }
  const DataSet entry = shell_from(ref, t, 1.0f, 18.0f);
  DataSet once = entry, twice = entry;
  const std::string start = file_answer("ref.ksp") + "\n\n" + "6\n2.548\n0.008\n0\n0\n0\n\n" + "\n";
  OrvoRun s(start + "end\n");
  EXPECT_EQ(splice(s.ctx, s.splice, once), orvo::Outcome::left);
  EXPECT_NE(s.screen().find(" are reduction parameters correct ? [y]\n SPLICE: exit\n"), std::string::npos);
  OrvoRun u(start + "n\n" + "6\n2.548\n0.008\n0\n0\n0\n\n" + "\n" + "end\n");
  EXPECT_EQ(splice(u.ctx, u.splice, twice), orvo::Outcome::left);
  EXPECT_EQ(once.y, twice.y);

  // Grid point 15 (k = 0.972) is the last below the start of the data: 0.0 there.
  const float dk = grid_step();
  for (int i = 0; i < NDIM; ++i) {
    const float k = static_cast<float>(i) * dk;
    if (k > 1.0f && k < 18.0f) {
      ASSERT_NEAR(once.y[i], 6.0f * std::exp(-0.016f * k * k) * std::sin(2.0f * 2.548f * k), 2e-4f) << k;
    } else {
      ASSERT_EQ(once.y[i], 0.0f) << k;
      if (i != 14) {
        ASSERT_EQ(once.u[i], 0.0f) << k;
      }
    }
  }
  EXPECT_EQ(once.u[14], entry.u[14]);
  EXPECT_EQ(once.u[100], entry.u[100]);
  EXPECT_EQ(once.npts, entry.npts);
  EXPECT_EQ(once.x, entry.x);
  EXPECT_EQ(std::count(once.err.begin(), once.err.end(), 1.0f), NDIM);
}

TEST(Splice, SplicePointAndKmax) {
  TempDir dir;
  Fixture f;
  auto run = [&](const std::string& ks, const std::string& kmax) {
    DataSet ds = f.data;
    OrvoRun s(answers("6\n2.548\n0.008\n0\n0\n0\n", ks, kmax));
    EXPECT_EQ(splice(s.ctx, s.splice, ds), orvo::Outcome::taken);
    return std::vector<float>(ds.y.begin(), ds.y.begin() + 1024);
  };
  // The model is used below the splice point even beyond kmax, nothing at or above the
  // larger of the two; a splice point at or below 0 uses no model value.
  EXPECT_EQ(run("25", "n\n1\n\n"), run("25", "\n"));
  EXPECT_EQ(run("0", "\n"), run("-1", "\n"));
  EXPECT_NE(run("0", "\n"), run("3", "n\n3\n\n"));

  // kmax stays from the previous "di" of the run when no sign change is found (a
  // distance of 0 reduces chi to 0).
  DataSet a = f.data, b = f.data;
  OrvoRun s(answers("6\n0\n0.008\n0\n0\n0\n", "3", "n\n12\n\n"));
  EXPECT_EQ(splice(s.ctx, s.splice, a), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" is kmax=     0.00000     correct for fourier transform ? [y]\n"), std::string::npos);
  s.answer(answers("6\n0\n0.008\n0\n0\n0\n"));
  EXPECT_EQ(splice(s.ctx, s.splice, b), orvo::Outcome::taken);
  EXPECT_NE(s.screen().find(" is kmax=     12.0000     correct for fourier transform ? [y]\n"), std::string::npos);
  EXPECT_EQ(b.npts, 1024);
}

TEST(Splice, ReferenceDialogue) {
  TempDir dir;
  Fixture f;
  DataSet ref = feff_path();
  ref.set_history(3, import_error_record("input: measured foil", 0.002f));
  for (int i = 0; i < ref.npts; ++i) ref.err[i] = 0.5f;
  exafs_test::write_column_file("plain.ksp", ref);

  // Without a FEFF record the reference values are asked, "n" asks them again.
  DataSet ds = f.data;
  OrvoRun s(file_answer("plain.ksp") + "\n\n" + "6\n2.548\n0.008\n0\n0\n0\n\n" + "9\n2.6\n0.005\nn\n" +
            "9\n2.548\n0.005\n\n" + "\n\n3\n\n\n\n");
  EXPECT_EQ(splice(s.ctx, s.splice, ds), orvo::Outcome::taken);
  EXPECT_TRUE(in_order(s.screen(), {" coordination number of reference: \n coordination distance of reference [A]: \n"
                                    " debye waller factor of reference [A**2]: \n"
                                    " are n=     9.00000     r/A =     2.60000     s**2/A**2 =    0.500000E-02"
                                    " correct ? [y]\n coordination number of reference: \n",
                                    " reduce and reconstruct chi \n"}));
  EXPECT_NEAR(peak_of(ds).integral, 6.0f, 0.5f);

  struct Case {
    std::string answers, shown;
    float err;  // of the set afterwards
  };
  const Case cases[] = {
      {file_answer("plain.ksp") + "\nend\n", " is this the correct model [y] ?\n SPLICE: exit\n", 0.5f},
      {file_answer("missing.ksp") + file_answer("plain.ksp") + "\nquit\n",
       " READAT ERROR: open/close file error missing.ksp\n"
       " SPLICE ERROR: no reference data read\n input reference data (.ksp)\n",
       0.5f},
      {file_answer("plain.ksp") + "\nn\n" + file_answer("ref.ksp") + "\n\nend\n",
       " is this the correct model [y] ?\n input reference data (.ksp)\n", 1.0f},
      {file_answer("ref.ksp") + "\n\n6\nend\n", " coordination distance of unknown [A]: \n SPLICE: exit\n", 1.0f},
  };
  for (const auto& c : cases) {
    DataSet d = f.data;
    OrvoRun t(c.answers);
    EXPECT_EQ(splice(t.ctx, t.splice, d), orvo::Outcome::left);
    EXPECT_NE(t.screen().find(c.shown), std::string::npos) << c.answers << t.screen();
    EXPECT_EQ(d.err[7], c.err) << c.answers;
    EXPECT_EQ(d.x, f.data.x);
  }

  // Too few rows to reduce.
  DataSet one = f.data;
  one.npts = 1;
  OrvoRun u("");
  EXPECT_EQ(splice(u.ctx, u.splice, one), orvo::Outcome::refused);
  EXPECT_NE(u.screen().find(" SPLICE ERROR: fewer than 2 data\n"), std::string::npos);
}

TEST(Splice, AModelThatIsNotFiniteIsRefused) {
  TempDir dir;
  Fixture f;
  DataSet ds = f.data;
  // c4 = 4 overflows exp(2/3 c4 k^4) from k = 3 on: the values are asked again.
  OrvoRun s(file_answer("ref.ksp") + "\n\n" + "6\n2.548\n0.008\n0\n0\n4\n\n" + "6\n2.548\n0.008\n0\n0\n0\n" + "\n" +
            "\n" + "\n" + "3\n" + "\n" + "\n\n");
  EXPECT_EQ(splice(s.ctx, s.splice, ds), orvo::Outcome::taken);
  EXPECT_EQ(testing_support::count_of(s.screen(), " SPLICE ERROR: the reconstructed chi is not finite from k= "), 1)
      << s.screen();
  EXPECT_EQ(testing_support::count_of(s.screen(), " c4/A**4 of unknown: \n"), 2);
  ASSERT_EQ(ds.npts, 1024);
  for (int j = 0; j < ds.npts; ++j) ASSERT_TRUE(std::isfinite(ds.y[j]) && std::isfinite(ds.u[j])) << j;
  EXPECT_NEAR(peak_of(ds).r, 2.548f, 0.03f);

  // c4 = 1e-4 stays finite over the data but not up to a splice point of 40.
  DataSet other = f.data;
  OrvoRun t(file_answer("ref.ksp") + "\n\n" + "6\n2.548\n0.008\n0\n0\n0.0001\n" + "\n" + "\n" + "\n" + "40\n3\n" +
            "\n" + "\n\n");
  EXPECT_EQ(splice(t.ctx, t.splice, other), orvo::Outcome::taken);
  EXPECT_EQ(testing_support::count_of(t.screen(), " SPLICE ERROR: the reconstructed chi is not finite from k= "), 1)
      << t.screen();
  EXPECT_EQ(testing_support::count_of(t.screen(), " splice point (k below which reconstructed chi is used):\n"), 2);
  ASSERT_EQ(other.npts, 1024);
  for (int j = 0; j < other.npts; ++j) ASSERT_TRUE(std::isfinite(other.y[j])) << j;
}

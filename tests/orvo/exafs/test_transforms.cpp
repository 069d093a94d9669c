#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "common/format.h"
#include "common/text.h"
#include "exafs_fixtures.h"
#include "kernels/exafs_numerics.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "support/e2e.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"

using namespace orvo;
using namespace exafs_test;
using common::pad;
using testing_support::OrvoRun;
using testing_support::TempDir;

namespace {

// r of the first local maximum of the magnitude above r_from that reaches half the
// largest magnitude.
float first_peak(const DataSet& ds, float r_from = 1.0f) {
  // The result is a grid point, not an interpolated maximum, so it can only be as exact as the r
  // step, 20.01996 / 906 = 0.0221. The half-height condition passes over small ripples in front of
  // the shell.
  float top = 0.0f;
  for (int i = 0; i < ds.npts; ++i) top = std::max(top, ds.y[i]);
  // Both ends are left out because each candidate is compared with its two neighbours.
  for (int i = 1; i + 1 < ds.npts; ++i)
    if (ds.x[i] > r_from && ds.y[i] >= 0.5f * top && ds.y[i] >= ds.y[i - 1] && ds.y[i] >= ds.y[i + 1]) return ds.x[i];
  // No distance is negative, so -1 fails any comparison with a real shell distance.
  return -1.0f;
}

// The answers of "ff" with the window typed at the confirmation.
std::string ff_window(const std::string& values) { return "\n\n\n\n\nn\n" + values + "\n\n\n\n"; }

// An empty answer accepts the default at each prompt of the forward transform.
const std::string SEVEN_BLANKS = "\n\n\n\n\n\n\n";

}  // namespace

TEST(ForwardTransform, OneShellGivesItsGridRecordsAndPeak) {
  TempDir dir;
  Shell shell;
  DataSet ds = shell_chi(shell);
  OrvoRun s(ff_window("3 3 15 4"));
  ASSERT_EQ(fft_run(s.ctx, s.forward, ds, 'n'), Outcome::taken);
  EXPECT_EQ(ds.npts, 907);
  EXPECT_EQ(common::g13(ds.x[906]), "  20.0200    ");
  EXPECT_NEAR(ds.x[906], 20.01996f, 2e-5f);
  EXPECT_EQ(ds.history(12), "fft: kpower: 3.0 kmin=   3.000     kmax=   15.00    bessel wheight:   4.000     ");
  EXPECT_EQ(ds.history(13), pad("fft: phase corr.: n", 80));
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" fast fourier forward transformation\n \n do you want a phase corrected transform [n] ?\n",
                   " normalization\n \n expanding number of data to power of 2\n call fft routine (forward)\n \n"
                   " processing output of fft routine\n"}));
  // Without a phase shift the shell peaks at its distance, with the height of half the
  // integral of k^3 w(k) A(k).
  EXPECT_NEAR(first_peak(ds), 2.55f, 0.025f);
  // A rectangle sum over 240 steps of 0.05. Half of it is expected because a real oscillation
  // splits equally between positive and negative frequencies. The integral holds no normalization
  // factor, so the transform must have undone the scaling the window step applied.
  double integral = 0.0;
  const float dk = 0.05f;
  for (float k = 3.0f; k < 15.0f; k += dk)
    integral += std::pow(k, 3.0f) * kaibes(3.0f, 15.0f, 4.0f, k) * shell.envelope(k) * dk;
  float top = 0.0f;
  for (int i = 0; i < ds.npts; ++i) top = std::max(top, ds.y[i]);
  EXPECT_NEAR(top / (0.5 * integral), 1.0, 0.02);
  // The tolerance follows the highest peak, since rows near zero would make a relative one
  // meaningless.
  for (int i = 0; i < ds.npts; ++i) EXPECT_NEAR(ds.y[i], std::hypot(ds.u[i], ds.v[i]), 1e-3f * top);
}

TEST(ForwardTransform, HistoryLinesOnlyForTheCommandOnNonKspData) {
  TempDir dir;
  struct Case {
    const char* type;
    char mode;
    bool written;
  };
  // The second and third cases each change one thing from the first, the type or the mode, and
  // either change alone must suppress the records.
  for (Case c : {Case{"chi", 'n', true}, Case{"ksp", 'n', false}, Case{"chi", 'r', false}}) {
    DataSet ds = shell_chi(Shell{});
    ds.set_type(c.type);
    // Marker texts tell a line left alone from one that was rewritten or blanked.
    ds.set_history(12, "old line 12");
    ds.set_history(13, "old line 13");
    OrvoRun s(SEVEN_BLANKS);
    ASSERT_EQ(fft_run(s.ctx, s.forward, ds, c.mode), Outcome::taken);
    EXPECT_EQ(ds.npts, 907);
    EXPECT_EQ(common::rtrim(ds.history(12)) == "old line 12", !c.written) << c.type << c.mode;
    EXPECT_EQ(common::rtrim(ds.history(13)) == "old line 13", !c.written) << c.type << c.mode;
  }
}

TEST(ForwardTransform, EscapesAndUnusableDataLeaveWithTheirLines) {
  TempDir dir;
  DataSet ds = shell_chi(Shell{});
  const float y10 = ds.y[10], x10 = ds.x[10];
  OrvoRun s("end\n");
  EXPECT_EQ(fft_run(s.ctx, s.forward, ds, 'n'), Outcome::left);
  // This escape answers the phase correction question, before the window dialogue has begun, so
  // only the transform's own exit line appears.
  EXPECT_EQ(s.screen().find("HANSEL"), std::string::npos);
  EXPECT_NE(s.screen().find(" FFT: exit\n"), std::string::npos);
  EXPECT_EQ(ds.y[10], y10);

  // Three defaults lead into the window dialogue before the escape, so the inner exit line comes
  // first and the outer one follows.
  OrvoRun t("\n\n\nquit\n");
  EXPECT_EQ(fft_run(t.ctx, t.forward, ds, 'n'), Outcome::left);
  EXPECT_NE(t.screen().find(" HANSEL: exit\n FFT: exit\n"), std::string::npos);
  EXPECT_EQ(ds.x[10], x10);
  EXPECT_EQ(ds.npts, 361);
  EXPECT_TRUE(common::rtrim(ds.history(12)).empty());

  // The upper limit 0.05 leaves just the rows at k = 0 and 0.05, one short of the minimum of
  // three.
  DataSet two = shell_chi(Shell{}, 0.05f);
  OrvoRun u("");
  EXPECT_EQ(fft_run(u.ctx, u.forward, two, 'n'), Outcome::refused);
  EXPECT_NE(u.screen().find(" FFT ERROR: fewer than 3 data to transform\n"), std::string::npos);
  EXPECT_EQ(two.npts, 2);

  // A window that ends at the second data point leaves nothing to grid: the columns
  // come back as they were.
  DataSet ds2 = shell_chi(Shell{});
  // Row 40 lies at k = 2, where a power of 3 multiplies y by 8 and the window 0 to 0.05 then cuts
  // it off. An unchanged value shows that the columns were put back.
  const float y40 = ds2.y[40];
  OrvoRun w("\n\n\nh\n\nn\n3 0 0.05 0\n\n\n");
  EXPECT_EQ(fft_run(w.ctx, w.forward, ds2, 'n'), Outcome::refused);
  EXPECT_NE(w.screen().find(" FFT ERROR: fewer than 3 data inside the window\n"), std::string::npos);
  EXPECT_EQ(ds2.y[40], y40);
  EXPECT_EQ(ds2.npts, 361);
}

TEST(BackTransform, RoundTripReturnsTheShellWithItsPhase) {
  TempDir dir;
  Shell shell;
  DataSet ds = shell_chi(shell);
  OrvoRun s(ff_window("3 3 15 4") + bf_window("1.6 3.5 0"));
  EXPECT_EQ(fft(s.ctx, s.forward, ds, 'n'), orvo::Outcome::taken);
  EXPECT_EQ(bft(s.ctx, s.back, ds), orvo::Outcome::taken);
  EXPECT_EQ(ds.history(15), "bft: Rpower: 0.0 Rmin=   1.600     Rmax=   3.500    hanning fract.:   0.000     ");
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" fast fourier back transformation\n", " xmin, xmax and bessel wheight: \n",
                   " call fft routine (backward)\n processing output of bft routine\n",
                   " fft power, window limits and bessel wheight were:\n", " fft power and window removed\n"}));
  // Without a minimum row count the loops below could pass on an empty set.
  ASSERT_GT(ds.npts, 500);
  for (int j = 0; j < ds.npts; ++j) {
    ASSERT_GT(ds.x[j], 3.0f);
    ASSERT_LT(ds.x[j], 15.0f);
    EXPECT_EQ(ds.err[j], 0.0f);  // history line 3 holds no mean error
    if (j > 0) {
      // Over 500 rows on a span of 12 are about 0.024 apart, so the phase 2kr with r near 2.55
      // advances some 0.12 per row. A step of 0.5 or more would mean a jump of 2 pi left in the
      // phase.
      EXPECT_LT(std::fabs(ds.v[j] - ds.v[j - 1]), 0.5f) << ds.x[j];
    }
  }
  // Away from the window edges, where the divided-out window is small, the filtered
  // chi and its amplitude are the input.
  int inside = 0;
  for (int j = 0; j < ds.npts; ++j) {
    float k = ds.x[j];
    if (k < 4.5f || k > 13.5f) continue;
    ++inside;
    EXPECT_NEAR(ds.y[j], shell.chi(k), 0.04f * shell.envelope(k)) << k;
    EXPECT_NEAR(ds.u[j] / shell.envelope(k), 1.0f, 0.04f) << k;
  }
  EXPECT_GT(inside, 350);
  // The rows nearest below k = 5 and k = 13 give the phase slope, in which a constant offset
  // cancels, leaving 2r. This relies on the continuous phase checked above.
  int a = 0, b = 0;
  for (int j = 0; j < ds.npts; ++j) {
    if (ds.x[j] < 5.0f) a = j;
    if (ds.x[j] < 13.0f) b = j;
  }
  EXPECT_NEAR((ds.v[b] - ds.v[a]) / (ds.x[b] - ds.x[a]), 2.0f * shell.r, 0.01f);
}

TEST(BackTransform, HanningForwardWindowStaysAndTheErrorComesFromHistoryLine3) {
  TempDir dir;
  Shell shell;
  struct Case {
    std::string line3;
    float err;
    std::string warning;  // what stands in for a mean error line 3 does not hold
  };
  // Padding to 39 characters puts the number in columns 40 to 52, where the mean error is read.
  const Case cases[] = {
      {pad("input: myform", 39) + common::g13(0.025f), 0.025f, ""},
      {feff_record(9.0, 2.548, 1.0, 0.005, true), 1.0f,
       " WARNING: history line 3 holds a FEFF record, no mean error: every error is 1.0\n"},
      {"", 0.0f, " WARNING: history line 3 holds no mean error: every error is 0.0\n"},
      {feffin_record(0.9f), 0.0f, " WARNING: history line 3 holds no mean error: every error is 0.0\n"}};
  for (const Case& c : cases) {
    DataSet ds = shell_chi(shell);
    ds.set_history(3, c.line3);
    OrvoRun s("\n\n\nh\n\nn\n3 3 15 0.5\n\n\n\n" + bf_window("1.6 3.5 0"));
    EXPECT_EQ(fft(s.ctx, s.forward, ds, 'n'), orvo::Outcome::taken);
    // Offset 52 is column 53, whose letter, h or b, tells the back transform which window was
    // used.
    EXPECT_EQ(ds.history(12).substr(52, 16), "hanning fract.: ");
    EXPECT_EQ(bft(s.ctx, s.back, ds), orvo::Outcome::taken);
    ASSERT_GT(ds.npts, 0);
    for (int j = 0; j < ds.npts; ++j) {
      EXPECT_EQ(ds.err[j], c.err);
      float k = ds.x[j];
      // With fraction 0.5 on a window 12 wide, each taper takes 3, so the window is flat from 6 to
      // 12 and the amplitude there is the plain envelope.
      if (k > 6.0f && k < 12.0f) {
        EXPECT_NEAR(ds.u[j], shell.envelope(k), 0.04f * shell.envelope(k)) << k;
      }
      // Inside the taper the Hanning window is still in the amplitude.
      if (k > 3.5f && k < 5.5f) {
        float w = hansq(3.0f, 15.0f, 0.5f, k);
        EXPECT_NEAR(ds.u[j], w * shell.envelope(k), 0.06f * shell.envelope(k)) << k;
      }
    }
    EXPECT_EQ(s.screen().find(" WARNING: history line 3"),
              c.warning.empty() ? std::string::npos : s.screen().find(c.warning))
        << s.screen();
  }
  // A record that holds a mean error and has none to read refuses the command untouched.
  DataSet ds = shell_chi(shell);
  {
    OrvoRun s(ff_window("3 3 15 4"));
    EXPECT_EQ(fft(s.ctx, s.forward, ds, 'n'), Outcome::taken);
  }
  // The label is exactly 39 characters long, so the padding leaves columns 40 to 52 blank: the
  // label is there, but its number is not.
  ds.set_history(3, pad("input: myform; average absolute error: ", 80));
  const DataSet before = ds;
  OrvoRun s(bf_window("1.6 3.5 0"));
  EXPECT_EQ(bft(s.ctx, s.back, ds), Outcome::refused);
  EXPECT_NE(s.screen().find(" BFT ERROR: history line 3 gives no mean error: a blank field in columns 40-52\n"),
            std::string::npos)
      << s.screen();
  EXPECT_EQ(ds.y, before.y);
  EXPECT_EQ(ds.err, before.err);
}

TEST(BackTransform, RecordsOfLine12DecideWhatIsKept) {
  TempDir dir;
  // An r-space set made by "ff", then line 12 replaced.
  DataSet base = shell_chi(Shell{});
  {
    OrvoRun s(ff_window("3 3 15 4"));
    EXPECT_EQ(fft(s.ctx, s.forward, base, 'n'), orvo::Outcome::taken);
  }
  // A line 12 without the record, one whose field does not read, lies outside its range
  // or is blank, and one that names no window type, are refused untouched, saying what
  // stands there: without them no row could be kept.
  const std::string no_record = " BFT ERROR: history line 12 holds no forward transform record: ";
  const std::string unknown = "fft: kpower: 3.0 kmin=   3.000     kmax=   15.00    ??????????????:   4.000";
  // Both arguments must be 12 characters wide: kmin then fills columns 23 to 34, kmax 41 to 52,
  // and the window letter b falls in column 53.
  auto record = [](const std::string& kmin, const std::string& kmax) {
    return "fft: kpower: 3.0 kmin=" + kmin + " kmax=" + kmax + "bessel wheight:   4.000";
  };
  for (const auto& [line12, why] : {std::pair<std::string, std::string>{"", "the line is blank"},
                                    {"fft: phase corr.: n", "fft: phase corr.: n"},
                                    {record("   abc      ", "   15.00    "), "not a number: abc"},
                                    {record("  -2.500    ", "   15.00    "), "kmin below 0: -2.500"},
                                    {record("   3.000    ", "  -13.50    "), "kmax not above kmin (3): -13.50"},
                                    {record("   3.000    ", "            "), "a blank field in columns 41-52"},
                                    {unknown, "no window letter (h or b) in column 53: " + unknown}}) {
    // A fresh copy for each case keeps one bad record from affecting the next.
    DataSet bad = base;
    bad.set_history(12, line12);
    OrvoRun t("");
    EXPECT_EQ(bft(t.ctx, t.back, bad), orvo::Outcome::refused);
    EXPECT_NE(t.screen().find(no_record + why + "\n"), std::string::npos) << t.screen();
    EXPECT_EQ(bad.npts, 907);
    EXPECT_EQ(bad.y[100], base.y[100]);
    EXPECT_TRUE(common::rtrim(bad.history(15)).empty());
  }

  DataSet left = base;
  OrvoRun e("end\n");
  EXPECT_EQ(bft(e.ctx, e.back, left), orvo::Outcome::left);
  EXPECT_NE(e.screen().find(" HANSEL: exit\n BFT: exit\n"), std::string::npos);
  EXPECT_EQ(left.err[0], 1.0f);
  EXPECT_TRUE(common::rtrim(left.history(15)).empty());
}

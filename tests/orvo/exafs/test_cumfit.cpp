// "cu": the cumulant-ratio analysis against the real Cu first-shell FEFF path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "exafs_fixtures.h"
#include "orvo/exafs/cumulant.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "orvo/shell/files.h"
#include "support/e2e.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"
#include "test_cumfit_data.h"

using namespace orvo;
using namespace cumulant_test;
using common::pad;
using exafs_test::file_answer;
using testing_support::count_of;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// Answers from the reference on: read and accepted, the plot, the proposed bounds, a
// fit of each part, no E0 shift, no saves, no mean free path and the pause.
struct Script {
  std::string ref = file_answer("ref.ksp") + "\n\n", plot = "\n", bounds = "\n", phase_fit = "fi\n\nend\n",
              shift = "\n", save_phase = "n\n", amp_fit = "fi\n\nend\n", save_amp = "n\n", lambda = "0\n\n";
  std::string text() const {
    return ref + plot + bounds + phase_fit + shift + save_phase + amp_fit + save_amp + lambda + "\n";
  }
};

// The reference "ref.ksp": the FEFF path with its defaults (N 9, R 2.548, sigma^2 0.005).
DataSet write_reference() {
  DataSet ref = feff_path();
  exafs_test::write_column_file("ref.ksp", ref);
  return ref;
}

// The value of a free-format screen line that starts with the text.
float shown_after(const std::string& screen, const std::string& text, std::size_t from = 0) {
  const auto p = screen.find(text, from);
  return p == std::string::npos ? NAN : std::stof(screen.substr(p + text.size(), 15));
}

void expect_within_error(const std::string& screen, const char* name, float truth) {
  Result r = result(screen, name);
  ASSERT_FALSE(std::isnan(r.error)) << name;
  EXPECT_GT(r.error, 0.0f) << name;
  EXPECT_LE(std::fabs(r.value - truth), r.error) << name << " " << r.value << " +- " << r.error;
}

}  // namespace

TEST(CumfitBasis, PolynomialsInKSquared) {
  float f[3];
  lcpha(3, f, nullptr, 4.0f);
  EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{1.0f, 4.0f, 16.0f}));
  lcamp(3, f, nullptr, 4.0f);
  EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{1.0f, -8.0f, 0.6666667f * 16.0f}));
}

TEST(Cumfit, RecoversAKnownShellWithinItsErrors) {
  TempDir dir;
  DataSet ref = write_reference();
  Truth t;
  t.noise = 0.01f;
  DataSet ds = shell_from(ref, t);
  const DataSet entry = ds;
  OrvoRun s(Script{}.text());
  EXPECT_EQ(cumfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  const std::string screen = s.screen();
  expect_within_error(screen, "N", t.n);
  // The phase gives the apparent distance; the distance of the shell lies 2 s2 / R above it.
  expect_within_error(screen, "R/A\x81", t.r + 2.0f * t.s2 / t.r);
  expect_within_error(screen, "s2/A2", t.s2);
  expect_within_error(screen, "c3/A3", t.c3);
  expect_within_error(screen, "c4/A4", t.c4);
  expect_within_error(screen, "e0/eV", t.e0);
  EXPECT_TRUE(in_order(
      screen, {" cumulant expansion up to the 4th cumulant\n \n \n input reference data (.ksp)\n",
               " graphics ? [n] \n is this the correct model [y] ?\n input reference parameter \n \n"
               " n=     9.00000     r/\x81=     2.54800     s^2/\x81^2=    0.500000E-02\n",
               "pause graphics ",
               " kmin=     4.20250     and kmax=     320.411     correct [y] ?\n there are          318 data "
               "selected \n"
               " \n number of free parameters should be smaller than\n number of independend data:           12\n"
               " \n fit of phase difference\n \n",
               "orvo/fit> ", "orvo/fit> ", " shift by E0= ",
               " / eV and fit again ? [n]\n \n save phase difference and fit [y] ?\n \n \n"
               " fit of logarithm of amplitude ratio\n \n",
               "orvo/fit> ", "orvo/fit> ",
               " save ln(amplitude ratio) and fit [y] ?\n mean free path (A\x81) (if unknown: 0): \n"
               " change mean free path:     0.00000     ? [n]\n \n parameter of unknown:\n \nN                    = ",
               "\nR/A\x81                 = ", "\ns2/A2                = ", "\nc3/A3                = ",
               "\nc4/A4                = ", "\ne0/eV                = ", "pause results "}))
      << screen;
  EXPECT_EQ(screen.find("phase shift will be removed"), std::string::npos);
  EXPECT_EQ(screen.find("CUMFIT"), std::string::npos);

  // The result set: the points of the amplitude fit, from the first grid point to the
  // third from last, with the chi of the data at each point's k.
  ASSERT_EQ(ds.npts, 318);
  EXPECT_EQ(ds.data_type, "cum");
  EXPECT_EQ(ds.stem, entry.stem);
  EXPECT_NEAR(ds.x[0], 4.0f, 1e-4f);
  EXPECT_NEAR(ds.x[317], 17.85f * 17.85f, 0.01f);
  for (int i : {0, 100, 317}) {
    const int row = static_cast<int>(std::lround((std::sqrt(ds.x[i]) - 2.0f) / 0.05f));
    EXPECT_NEAR(ds.v[i], entry.y[row], 1e-4f) << i;
    EXPECT_NEAR(ds.u[i], std::log(entry.u[row] / ref.u[row + 40]), 1e-4f) << i;
    EXPECT_NEAR(ds.err[i], 0.01f / entry.u[row], 1e-3f * ds.err[i]) << i;
  }

  // The block after the engine's report of the amplitude fit.
  auto lines = read_lines("data.acu.res");
  auto at = std::find(lines.begin(), lines.end(), " parameter of unknown:");
  ASSERT_NE(at, lines.end());
  const std::vector<std::string> block(at, lines.end());
  ASSERT_EQ(block.size(), 15u);
  const char* names[] = {"N", "R/A\x81", "s2/A2", "c3", "c4", "e0/eV"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(block[2 + i].substr(0, 23), pad(names[i], 20) + " = ");
    EXPECT_EQ(block[2 + i].size(), 48u);
    EXPECT_EQ(block[2 + i].substr(36, 4), " +- ");
  }
  EXPECT_EQ(block[1], " ");
  EXPECT_EQ(block[8], " ");
  EXPECT_EQ(block[9], " parameter of reference data set: " + pad("ref", 256));
  EXPECT_EQ(block[10], " ");
  EXPECT_EQ(block[11], "N                    =   9.00000    ");
  EXPECT_EQ(block[12], "R/A\x81                 =   2.54800    ");
  EXPECT_EQ(block[13], "s2/A2                =  0.500000E-02");
  EXPECT_EQ(block[14], "mean free path       =  0.100000E+36");
}

TEST(Cumfit, ShiftByE0AndFitAgain) {
  TempDir dir;
  DataSet ref = write_reference();
  // The shifted axis starts at 2 - c E0 / 4 and gives a second E0 close to 0.
  Truth t;
  t.e0 = 3.0f;
  DataSet ds = shell_from(ref, t);
  Script sc;
  sc.shift = "y\n" + sc.plot + sc.bounds + sc.phase_fit + "\n";
  OrvoRun s(sc.text());
  EXPECT_EQ(cumfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  const std::string screen = s.screen();
  ASSERT_EQ(count_of(screen, " shift by E0= "), 2);
  const float first = shown_after(screen, " shift by E0= ");
  const float second = shown_after(screen, " shift by E0= ", screen.find(" shift by E0= ") + 1);
  EXPECT_NEAR(first, 3.0f, 0.05f);
  EXPECT_LT(std::fabs(second), 0.2f * first);
  const float k0 = 2.0f - 0.262467f * first / 4.0f;
  EXPECT_NEAR(ds.x[0], k0 * k0, 1e-3f);
  EXPECT_EQ(count_of(screen, "pause graphics "),
            5);  // per pass the plot and the fit's, then the amplitude fit's  // plot and fit plot of each
                 // pass and the amplitude fit

  // Shifted by a negative E0 the rows near k = 0.5 would change order: no shift.
  t.e0 = -3.0f;
  DataSet low = shell_from(ref, t, 0.5f);
  sc.shift = "y\n";
  OrvoRun u(sc.text());
  EXPECT_EQ(cumfit(u.ctx, u.fit, low), orvo::Outcome::taken);
  EXPECT_TRUE(in_order(u.screen(), {" shift by E0= ",
                                    " / eV and fit again ? [n]\n"
                                    " CUMFIT ERROR: the shifted k axis would not ascend; no shift made\n \n"
                                    " save phase difference and fit [y] ?\n"}));
  EXPECT_NEAR(low.x[0], 0.25f, 1e-5f);
}

TEST(Cumfit, SavesBothFitsUnderTheBaseName) {
  TempDir dir;
  DataSet ref = write_reference();
  DataSet ds = shell_from(ref, Truth{});
  Script sc;
  sc.save_phase = sc.save_amp = "\n\n";  // yes, and the proposed name
  OrvoRun s(sc.text());
  EXPECT_EQ(cumfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  struct File {
    const char* name;
    const char* labels;
  };
  for (File f : {File{"data.pcu", " k2*A2         phase(data-re cumulant(fit) residual      error(absolut "},
                 File{"data.acu", " k2*A2         ln(amplitude( cumulant(ampl residual      error(absolut "}}) {
    auto lines = read_lines(f.name);
    ASSERT_EQ(lines.size(), 23u + 318u) << f.name;
    EXPECT_EQ(lines[1], "# " + pad("shell of known cumulants", 80));
    EXPECT_EQ(lines[16], "# " + ds.history(15));
    EXPECT_EQ(lines[22], f.labels);
    // x = k^2, y, the fit, y minus the fit, the error.
    const float x = std::stof(lines[23].substr(1, 13)), y = std::stof(lines[23].substr(15, 13)),
                fit = std::stof(lines[23].substr(29, 13)), res = std::stof(lines[23].substr(43, 13));
    EXPECT_NEAR(x, 4.0f, 1e-4f);
    EXPECT_NEAR(res, y - fit, 1e-5f + 1e-5f * std::fabs(y)) << f.name;
  }
  EXPECT_NE(read_lines("data.acu.res").back().find("mean free path"), std::string::npos);
  EXPECT_EQ(read_lines("data.pcu.res").back().find("mean free path"), std::string::npos);
  EXPECT_EQ(ds.stem, pad("data", 256));

  // A name changed in the last save dialogue names the data file only: the block follows
  // the fit's report.
  DataSet again = shell_from(ref, Truth{});
  sc.save_phase = "n\n";
  sc.save_amp = "\nn\nother\n\n";
  std::filesystem::remove("data.acu.res");
  OrvoRun t(sc.text());
  EXPECT_EQ(cumfit(t.ctx, t.fit, again), orvo::Outcome::taken);
  EXPECT_TRUE(file_exists("other.acu"));
  EXPECT_FALSE(file_exists("other.acu.res"));
  EXPECT_NE(read_lines("data.acu.res").back().find("mean free path"), std::string::npos);
  EXPECT_EQ(t.screen().find("CUMFIT ERROR"), std::string::npos) << t.screen();
  EXPECT_EQ(again.data_type, "cum");
  EXPECT_EQ(again.npts, 318);
}

TEST(Cumfit, RefusalsAndEarlyEnds) {
  TempDir dir;
  DataSet ref = write_reference();
  const DataSet entry = shell_from(ref, Truth{});
  struct Case {
    const char* type;
    std::string answers;
    std::string shown;
  };
  const Case cases[] = {
      {"chi", "n\n", " WARNING: data not of type ksp !\n are these the data to fit [y] ?\n input new data set\n"},
      {"chi", "end\n", " are these the data to fit [y] ?\n CUMFIT: exit\n"},
      // A reference that was not read is refused, with no model to confirm, and read again.
      {"ksp", file_answer("missing.ksp") + file_answer("ref.ksp") + "\nend\n",
       " READAT ERROR: open/close file error missing.ksp\n"
       " CUMFIT ERROR: no reference data read\n \n input reference data (.ksp)\n"},
      {"ksp", file_answer("ref.ksp") + "\nn\n" + file_answer("ref.ksp") + "\nquit\n",
       " is this the correct model [y] ?\n \n input reference data (.ksp)\n"},
      {"ksp", file_answer("ref.ksp") + "\n\n\nend\n", " correct [y] ?\n CUMFIT: exit\n"},
      {"ksp", file_answer("ref.ksp") + "\n\n\nn\nend\n", " kmin^2 and kmax^2 for fit: \n CUMFIT: exit\n"},
  };
  for (const auto& c : cases) {
    DataSet ds = entry;
    ds.set_type(c.type);
    OrvoRun s(c.answers);
    EXPECT_NE(cumfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
    EXPECT_NE(s.screen().find(c.shown), std::string::npos) << c.answers << s.screen();
    EXPECT_EQ(ds.npts, entry.npts);
    EXPECT_EQ(ds.x, entry.x);
    EXPECT_EQ(ds.y, entry.y);
    EXPECT_EQ(ds.err, entry.err);
  }

  // Fewer than 5 points between the bounds are refused; the bounds are asked again.
  {
    DataSet ds = entry;
    Script sc;
    sc.bounds = "n\n4.1 4.3\n\nn\n4 400\n\n";
    OrvoRun s(sc.text());
    EXPECT_EQ(cumfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
    EXPECT_TRUE(in_order(s.screen(), {" kmin=     4.10000     and kmax=     4.30000     correct [y] ?\n"
                                      " CUMFIT ERROR: fewer than 5 data between kmin^2 and kmax^2\n",
                                      " there are          320 data selected \n"}));
  }
  // Ending the phase fit's dialogue without fitting, or the amplitude's after the phase
  // fit: no result, no results file.
  for (const auto& [phase, amplitude] : {std::pair{"end\n", ""}, std::pair{"fi\n\nend\n", "end\n"}}) {
    std::remove("data.acu.res");
    DataSet ds = entry;
    Script sc;
    sc.phase_fit = phase;
    sc.amp_fit = amplitude;
    OrvoRun s(sc.text());
    EXPECT_EQ(cumfit(s.ctx, s.fit, ds), Outcome::no_result) << phase;
    EXPECT_NE(s.screen().find(" CUMFIT: no fit made: data unchanged\n"), std::string::npos) << s.screen();
    EXPECT_FALSE(file_exists("data.acu.res"));
  }
}

TEST(Cumfit, IndependentPointsAndWholeTurns) {
  TempDir dir;
  DataSet ref = write_reference();
  // The whole turns of the phase difference at the tenth grid point (about 0.055 for
  // the shell) are removed toward zero: 2 of 4 pi + 0.055, 1 of 7.055, -1 of -6.945.
  struct Case {
    std::string line15;
    float turn;  // added to the data phase
    int nind;
    std::string removed;
  };
  const std::string bft = back_transform_record(1.8f, 3.0f, 0.0f);
  const float four_pi = 4.0f * 3.1415927f;
  const Case cases[] = {
      {"", 0.0f, 40, ""},  // no window: 4 A
      {bft, four_pi, 12, " a n*(2*pi) phase shift will be removed:     12.5664    \n"},
      {bft, 7.0f, 12, " a n*(2*pi) phase shift will be removed:     6.28319    \n"},
      {bft, -7.0f, 12, " a n*(2*pi) phase shift will be removed:    -6.28319    \n"},
  };
  for (const auto& c : cases) {
    DataSet ds = shell_from(ref, Truth{});
    ds.set_history(15, c.line15);
    for (int i = 0; i < ds.npts; ++i) ds.v[i] += c.turn;
    OrvoRun s(Script{}.text());
    EXPECT_EQ(cumfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
    const std::string screen = s.screen();
    EXPECT_NE(screen.find(" number of independend data: " + common::fmt_i(c.nind, 12) + "\n"), std::string::npos)
        << c.line15;
    EXPECT_EQ(screen.find(" WARNING: history line 15 holds no r window of a back transform: Rmax - Rmin = 4.0 A "
                          "taken\n") != std::string::npos,
              c.line15.empty())
        << screen;
    if (c.removed.empty())
      EXPECT_EQ(screen.find("phase shift will be removed"), std::string::npos);
    else
      EXPECT_TRUE(in_order(screen, {c.removed, "pause graphics ", " kmin= "})) << c.turn;
    if (c.turn == 0.0f || c.turn == four_pi) {
      EXPECT_NEAR(result(screen, "N").value, 6.0f, 1e-3f) << c.turn;
      EXPECT_NEAR(result(screen, "c3/A3").value, 2.0e-4f, 2e-6f) << c.turn;
    }
  }
}

// A back transform's record whose window does not read ends the command before its
// reference is asked for.
TEST(Cumfit, AWindowThatDoesNotReadEndsIt) {
  TempDir dir;
  DataSet ref = write_reference();
  DataSet ds = shell_from(ref, Truth{});
  ds.set_history(15, "bft: Rpower: 0.0 Rmin=   ???       Rmax=   3.000");
  OrvoRun s(Script{}.text());
  EXPECT_EQ(cumfit(s.ctx, s.fit, ds), Outcome::refused);
  EXPECT_NE(s.screen().find(" CUMFIT ERROR: history line 15 gives no r window: not a number: ???\n"), std::string::npos)
      << s.screen();
  EXPECT_EQ(s.screen().find("input reference data"), std::string::npos);
}

TEST(Cumfit, PointsFollowARangeNarrowedInTheFit) {
  TempDir dir;
  DataSet ref = write_reference();
  Truth t;
  const DataSet entry = shell_from(ref, t);
  DataSet ds = entry;
  Script sc;
  sc.phase_fit = "ra\n50 200\n\n\nfi\n\nend\n";
  OrvoRun s(sc.text());
  EXPECT_EQ(cumfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  ASSERT_GT(ds.npts, 100);
  EXPECT_LT(ds.npts, 200);
  const float b0 = std::log(t.n / 9.0f * (2.548f / t.r) * (2.548f / t.r));
  for (int i = 0; i < ds.npts; ++i) {
    ASSERT_GE(ds.x[i], 50.0f);
    ASSERT_LE(ds.x[i], 200.0f);
    // Each point keeps its own logarithm of the amplitude ratio and its own chi.
    EXPECT_NEAR(ds.u[i], b0 - 2.0f * (t.s2 - 0.005f) * ds.x[i], 2e-4f) << i;
    const int row = static_cast<int>(std::lround((std::sqrt(ds.x[i]) - 2.0f) / 0.05f));
    EXPECT_NEAR(ds.v[i], entry.y[row], 1e-4f) << i;
  }
}

TEST(Cumfit, TypedReferenceParameters) {
  TempDir dir;
  DataSet ref = feff_path();
  ref.set_history(3, import_error_record("input: measured foil", 0.002f));
  exafs_test::write_column_file("ref.ksp", ref);
  DataSet ds = shell_from(ref, Truth{});
  Script sc;
  sc.ref += "9\n2.6\n0.005\nn\n9\n2.548\n0.005\n\n";
  OrvoRun s(sc.text());
  EXPECT_EQ(cumfit(s.ctx, s.fit, ds), orvo::Outcome::taken);
  EXPECT_TRUE(in_order(s.screen(), {" input reference parameter \n \n N (coordination number of reference): \n"
                                    " R/A\x81 (coordination distance of reference): \n"
                                    " s2/A2 (debye-waller factor of reference): \n"
                                    " are the following reference parameters correct ? [y]\n"
                                    " N=     9.00000     R/A\x81=     2.60000    s2/A2=    0.500000E-02\n",
                                    " N (coordination number of reference): \n", " kmin= "}));
  EXPECT_NEAR(result(s.screen(), "N").value, 6.0f, 1e-3f);
}

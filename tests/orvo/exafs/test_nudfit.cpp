// "nu": the histogram model, the histogram dialogue and the distribution it fits.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "orvo/exafs/exafs.h"
#include "orvo/exafs/fitmodels.h"
#include "orvo/exafs/records.h"
#include "test_structfit_fixture.h"

using namespace orvo;
using namespace structfit_test;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// Scale, shift, s2, E and 25 equal heights; the constants of a reference and the bin
// centres around its distance.
struct Histogram {
  // The height of bin j is p[4 + j] and its centre con[3 + j], as con has no entry for E. The
  // tests index by these offsets, so one more leading entry in either list would shift them.
  std::vector<float> p, con;
  Histogram(float nref, float rref, float s2ref, float width = 0.02f) {
    p = {1.0f, 0.0f, s2ref, 0.0f};
    con = {nref, rref, s2ref};
    for (int j = 0; j < 25; ++j) {
      p.push_back(nref / 25.0f);
      // Bin j = 12 falls on rref itself. With rref 2.5 and width 0.02 the centres run from 2.26 to
      // 2.74, and the 25 heights add up to nref.
      con.push_back(rref - 12.0f * width + static_cast<float>(j) * width);
    }
    con.push_back(0.0f);
    con.push_back(0.0f);
  }
};

}  // namespace

TEST(Nudfun, BinsAreReferenceWavesAtTheirCentres) {
  const Table t(30, 2);
  const Histogram h(9.0f, 2.5f, 0.005f);
  const auto y = t.run(nudfun, h.p, h.con, "nun nonli. num. dist");
  for (int m = 0; m < 30; ++m) {
    const float k = t.k[m];
    float want = 0.0f;
    for (int j = 0; j < 25; ++j) {
      const float r = h.con[3 + j];
      // Each height is 9/25 against a reference N of 9, which leaves the factor 1/25. The
      // amplitude scales with the squared ratio of the distances and the phase moves by 2k times
      // their difference. No damping term appears because s2 equals that of the reference.
      want += (2.5f / r) * (2.5f / r) / 25.0f * t.amp(m, 1) * std::sin(t.phase(m, 1) + 2.0f * k * (r - 2.5f));
    }
    EXPECT_NEAR(y[m], want, 1e-4f) << m;
  }
  // Bin 13 alone, at the reference's distance: the reference wave over 25.
  Histogram one = h;
  for (int j = 0; j < 25; ++j)
    if (j != 12) one.p[4 + j] = 0.0f;
  const auto y13 = t.run(nudfun, one.p, one.con, "nun nonli. num. dist");
  for (int m = 0; m < 30; ++m) EXPECT_NEAR(y13[m], t.amp(m, 1) * std::sin(t.phase(m, 1)) / 25.0f, 1e-5f);
  // Negative heights and scale count as their sizes.
  Histogram neg = one;
  neg.p[0] = -1.0f;
  neg.p[16] = -neg.p[16];
  // p[16] is p[4 + 12], the one height that is not zero. Both signs are turned at once and the
  // curve must still match bit for bit, so this is an exact comparison.
  EXPECT_EQ(t.run(nudfun, neg.p, neg.con, "nun nonli. num. dist"), y13);
}

TEST(HistogramFit, HistogramDialogueAndTypedReference) {
  TempDir dir;
  DataSet ref;
  ref.hist[0] = version_line();
  ref.npts = 401;
  for (int i = 0; i < ref.npts; ++i) {
    ref.x[i] = 0.05f * static_cast<float>(i);
    ref.u[i] = 1.0f;
    // A phase of 5k is 2kR for R = 2.5, the distance that the FEFF record below also states.
    ref.v[i] = 5.0f * ref.x[i];
  }
  ref.set_history(3, feff_record(1.0, 2.5, 1.0, 0.005, true));
  exafs_test::write_column_file("one.ffc", ref);
  ref.set_history(3, "");
  exafs_test::write_column_file("plain.ksp", ref);
  DataSet ds = model_data(ref, nudfun, Histogram(1.0f, 2.5f, 0.005f).p, Histogram(1.0f, 2.5f, 0.005f).con, "nun");
  // Blank answers accept the power and the plot, "n" declines the offered k range, 3 to 13 is
  // typed in its place and the last blank accepts it. The next question is then the reference
  // file.
  const std::string to_reference = "\n\nn\n3 13\n\n";
  // From the FEFF record: the default histogram, then a bin width of 0.04; the bin names
  // show the unshifted centres.
  OrvoRun s(to_reference + read_set("one.ffc") + "\n" + "n\n2.5 0.04\n\n" + "sa\nend\n");
  // The fit is left with "end" and never started, so the command reports no_result instead of
  // showing a distribution.
  EXPECT_EQ(nudfit(s.ctx, s.fit, s.forward, ds), Outcome::no_result);
  EXPECT_TRUE(
      in_order(s.screen(), {" number of free parameters should be smaller !\n \n input reference data\n",
                            " graphics ? [n] \n \n is this the correct model [y] ?\n input reference parameter: \n \n"
                            " n=     1.00000     r/\x81=     2.50000     s^2/\x81^2=    0.500000E-02\n \n",
                            " average coordination radius (estimated):    2.50000     [\x81]\n"
                            " histogram start at:                         2.26000     [\x81]\n"
                            " histogram end at:                           2.74000     [\x81]\n"
                            " and bin width:                             0.200000E-01 [\x81] correct ? [y] \n"
                            " average coordination radius, bin width:\n \n",
                            " histogram start at:                         2.02000     [\x81]\n",
                            " and bin width:                             0.400000E-01 [\x81] correct ? [y] \n",
                            " nonlinear numerical distribution fit\n \n", "orvo/fit> ",
                            "orvo/fit>  NUDFIT: no fit made: no distribution\n"}))
      << s.screen();
  EXPECT_EQ(s.screen().find(" save distribution [y] ?"), std::string::npos);
  const std::string res = testing_support::read_file("data.nun.res");
  // Four parameters come before the bins, so the bins are numbers 5 to 29. With the typed width of
  // 0.04 their centres run from 2.5 - 0.48 = 2.02 to 2.5 + 0.48 = 2.98.
  EXPECT_TRUE(in_order(
      res, {"\nNfactor              ( 1)", "\nRshift/A\x81            ( 2)", "\ns2/A2                ( 3)",
            "\nE/eV                 ( 4)", "\nN @   2.02     / \x81   ( 5)", "\nN @   2.98     / \x81   (29)"}))
      << res;
  // Typed constants, asked again after "n"; N of 0 refused.
  DataSet d2 = model_data(ref, nudfun, Histogram(1.0f, 2.5f, 0.005f).p, Histogram(1.0f, 2.5f, 0.005f).con, "nun");
  OrvoRun t(to_reference + read_set("plain.ksp") + "\n" + "0\n2.5\n0.005\n" + "1\n2.4\n0.005\nn\n" +
            "1\n2.5\n0.005\n\n" + "quit\n");
  // The zero is refused only after all three constants have been typed, so each round of the
  // script needs three values. The final "quit" answers the question about the histogram, which
  // makes the outcome left.
  EXPECT_EQ(nudfit(t.ctx, t.fit, t.forward, d2), orvo::Outcome::left);
  EXPECT_TRUE(in_order(t.screen(), {" input reference parameter: \n \n coordination number: \n"
                                    " coordination distance [\x81]: \n debye waller factor [\x81^2]: \n"
                                    " NUDFIT ERROR: N and R of a reference must not be 0\n coordination number: \n",
                                    " are n=     1.00000     r/\x81=     2.40000     s^2/\x81^2=    0.500000E-02"
                                    " correct ? [y]\n coordination number: \n",
                                    " average coordination radius (estimated):    2.50000     [\x81]\n",
                                    " correct ? [y] \n NUDFIT: exit\n"}))
      << t.screen();
}

TEST(HistogramFit, FilteredFeffShellGivesItsNumberAndDistance) {
  TempDir dir;
  // Data and reference differ in N and in sigma^2. With s2 held at 0.005 the bins must supply the
  // missing 0.003, a spread of about 0.055 A, which the default 0.24 A on either side of the
  // centre covers more than four times.
  DataSet ds = filtered_feff("6", "0.008");
  ds.set_stem("data");
  filtered_feff("9", "0.005", "ref.ksp");
  // Scale, shift and s2 fixed at their start values: the bins take the extra disorder.
  const std::string fix = "va\nn\nf\n\nn\nf\n\nn\nf\n\nju 26\n";
  OrvoRun s("\n\nn\n3.5 13\n\n" + read_set("ref.ksp") + "\n" + "\n" + fix + FIT_ANYWAY + "\n\n" + "\n\n" + "\n\n" +
            RESIDUAL_FFT);
  s.ctx.fitcon.max_iterations = 100;
  EXPECT_EQ(nudfit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::taken);
  const std::string screen = s.screen();
  const auto total_at = screen.find(" total coordination number:     ");
  const auto mean_at = screen.find(" average coordination distance: ");
  ASSERT_NE(total_at, std::string::npos) << screen;
  // Both labels are 32 characters long and the number after them takes 15, so one offset serves
  // the total and the mean.
  const float total = std::stof(screen.substr(total_at + 32, 15));
  const float mean = std::stof(screen.substr(mean_at + 32, 15));
  EXPECT_NEAR(total, 6.0f, 0.5f);
  EXPECT_NEAR(mean, 2.548f, 0.02f);
  // The outline: 50 rows, two per bin, each bin's content twice.
  auto nud = read_lines("data.nud");
  ASSERT_EQ(nud.size(), 23u + 50u);
  EXPECT_EQ(nud[22], " r/A\x81          distribution_ integral_dist                             ");
  // Only characters 14 to 41, the distribution and its integral, are compared between the two rows
  // of the first bin. The r column before them may differ, and the tail is taken from the same row
  // on both sides.
  EXPECT_EQ(nud[23].substr(14), nud[24].substr(14, 28) + nud[23].substr(42));
  EXPECT_EQ(read_lines("data.num").size(), 23u + 430u);
  // The residual's transform is the last step, so its type is what the set keeps, as "exr" is
  // after "st".
  EXPECT_EQ(ds.data_type, "nur");
  // The results block with the reference, total and mean as shown.
  const auto block = lines_from("data.nun.res", " power of k used in fit:     3.00000    ");
  ASSERT_EQ(block.size(), 13u);
  EXPECT_EQ(block[4], " reference data set: " + common::pad("ref", 256));
  EXPECT_EQ(block[6], "N                    =   9.00000    ");
  EXPECT_EQ(block[7], "R/A                  =   2.54800    ");
  EXPECT_EQ(block[8], "  s2/A2              =  0.500000E-02");
  // 47 characters are the 32 of the label and the 15 of the number. Comparing text instead of
  // values shows that file and screen carry the same digits.
  EXPECT_EQ(block[10], screen.substr(total_at, 47));
  EXPECT_EQ(block[11], screen.substr(mean_at, 50));
  EXPECT_EQ(block[12], " ");
}

// Fewer independent points than parameters: declining the fit (or only simulating) leaves
// the bins at their start values, which are no distribution, and no results file exists.
TEST(HistogramFit, NoFitMadeEndsTheCommandThere) {
  // "fi" followed by "n" declines the warning about too few independent points, while "si" never
  // reaches that question. Both paths have to end alike.
  for (const char* engine : {"fi\nn\nend\n", "si\n\nend\n"}) {
    SCOPED_TRACE(engine);
    TempDir dir;
    DataSet ds = filtered_feff("6", "0.008");
    ds.set_stem("data");
    filtered_feff("9", "0.005", "ref.ksp");
    // The blank answers at the end are spares. If the command wrongly went on to its save
    // questions they would be answered, and the extra text would show up in the screen check
    // below.
    OrvoRun s("\n\nn\n3.5 13\n\n" + read_set("ref.ksp") + "\n" + "\n" + engine + "\n\n\n\n");
    EXPECT_EQ(nudfit(s.ctx, s.fit, s.forward, ds), orvo::Outcome::no_result);
    const std::string screen = s.screen();
    const std::string last_prompt = "orvo/fit> ";
    // Nothing but this message may follow the last prompt, so no question about saving or about
    // the residuals was asked.
    EXPECT_EQ(screen.substr(screen.rfind(last_prompt) + last_prompt.size()), " NUDFIT: no fit made: no distribution\n")
        << screen;
    if (engine[0] == 'f') {
      EXPECT_NE(screen.find(" do you want to proceed anyway (dof=1) [n] ?\n"), std::string::npos) << screen;
    }
    for (const char* file : {"data.nun.res", "data.nud", "data.num"}) EXPECT_FALSE(std::filesystem::exists(file));
  }
}

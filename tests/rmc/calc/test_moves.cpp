/*
 * Checks the random displacement of a single atom and the Metropolis decision that follows it. The
 * first two tests drive trial_move and metropolis separately with scripted random numbers, so both
 * the results and the number of draws can be compared exactly. The last test chains them over
 * repeated passes through 256 atoms, with histogram_move in between to turn away moves that bring
 * atoms too close. One Trial carries the state through a move: trial_move fills in the new
 * position and displacement, and metropolis replaces the old position on acceptance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "rmc/calc/moves.h"
#include "rmc/calc/pdf.h"
#include "tests/rmc/calc/run_fixture.h"

namespace {

// A stream that plays given numbers and counts what was drawn.
struct Script {
  std::vector<float> values;
  std::size_t drawn = 0;
  // at() throws once the list is used up, so a draw too many ends the test instead of reading past
  // the values.
  float operator()() { return values.at(drawn++); }
};

TEST(Movei, UniformDisplacementWrappedIntoTheBox) {
  Script s{{0.75f, 0.0f, 1.0f}};
  rmc::Ranf random_uniform = [&] { return s(); };
  rmc::Trial t{0.1f, 0.0f, 0.45f};
  // Each draw u in 0..1 becomes (2u - 1) times the axis maximum: 0.75 with 0.1 gives 0.05, 0 with
  // 0.2 gives -0.2.
  rmc::trial_move(random_uniform, 0.1f, 0.2f, 0.4f, t);
  const float &xn = t.xnew, &yn = t.ynew, &zn = t.znew, &dx = t.dx, &dy = t.dy, &dz = t.dz;
  EXPECT_EQ(s.drawn, 3u);
  EXPECT_FLOAT_EQ(dx, 0.05f);
  EXPECT_FLOAT_EQ(dy, -0.2f);
  // The displacement stays unwrapped although the position it leads to is wrapped.
  EXPECT_FLOAT_EQ(dz, 0.4f);
  EXPECT_FLOAT_EQ(xn, 0.15f);
  EXPECT_FLOAT_EQ(yn, -0.2f);
  EXPECT_NEAR(zn, -0.15f, 1e-6f);  // 0.85 wraps

  // halves go away from zero: 0.5 is stored as -0.5, -0.5 as 0.5; a zero move still draws
  struct Case {
    float start, u, max, expect;
  };
  for (Case c : {Case{0.25f, 1.0f, 0.25f, -0.5f}, Case{-0.25f, 0.0f, 0.25f, 0.5f}, Case{0.3f, 0.9f, 0.0f, 0.3f}}) {
    Script draws{{c.u, 0.5f, 0.5f}};
    rmc::Ranf r = [&] { return draws(); };
    rmc::Trial u{c.start, 0, 0};
    rmc::trial_move(r, c.max, 0, 0, u);
    EXPECT_EQ(u.xnew, c.expect) << c.start;
    EXPECT_EQ(draws.drawn, 3u);
  }
}

TEST(Monte, MetropolisWithoutTemperature) {
  auto cart = [](float x, float y, float z, float& u, float& v, float& w) {
    u = 10 * x;
    v = 10 * y;
    w = 10 * z;
  };
  struct Case {
    float chisqtry, chisq;
    std::vector<float> draws;
    bool accept;
    std::size_t drawn;
  };
  const float e = std::exp(-0.5f);
  // The chi-square rise of 0.5 is accepted only if exp(-0.5) is strictly above the draw, hence the
  // next float below it passes. Cases with no draws would throw if metropolis asked for one.
  for (const Case& c : {Case{3.0f, 3.0f, {}, true, 0}, Case{1.0f, 3.0f, {}, true, 0},
                        Case{3.5f, 3.0f, {e}, false, 1},  // exp(-delta) equal to the draw
                        Case{3.5f, 3.0f, {std::nextafter(e, 0.0f)}, true, 1}, Case{3.5f, 3.0f, {0.9f}, false, 1}}) {
    Script s{c.draws};
    rmc::Ranf random_uniform = [&] { return s(); };
    std::int64_t ntry = 4, nacc = 2;
    // The -1 shows that dstep is written on both outcomes, since a refusal must leave 0.
    float dstep = -1, chisq = c.chisq;
    // the atom crossed the boundary: stored 0.45 -> -0.47, displacement 0.08
    rmc::Trial t{0.1f, 0.2f, 0.3f, -0.47f, 0.2f, 0.3f, 0.08f, 0.0f, 0.06f};
    const float& xo = t.x;
    const bool ok = rmc::metropolis(ntry, nacc, random_uniform, cart, t, dstep, c.chisqtry, chisq);
    EXPECT_EQ(ok, c.accept) << c.chisqtry;
    EXPECT_EQ(s.drawn, c.drawn);
    EXPECT_EQ(ntry, 5);
    if (c.accept) {
      EXPECT_EQ(nacc, 3);
      EXPECT_EQ(xo, -0.47f);
      EXPECT_EQ(chisq, c.chisqtry);
      // The length comes from dx, dy, dz times 10, not from the stored positions, whose x differs
      // by 0.57 and would give about 5.7.
      EXPECT_NEAR(dstep, 1.0f, 1e-6f);  // |(0.8, 0, 0.6)|, the short step
    } else {
      EXPECT_EQ(nacc, 2);
      EXPECT_EQ(xo, 0.1f);
      EXPECT_EQ(chisq, c.chisq);
      EXPECT_EQ(dstep, 0.0f);
    }
  }
}

// No data and no constraints: every move that passes the closeness test is accepted, so
// the accepted and the too-close moves make up all tries (ratio + toocr = 1).
TEST(Sweep, WithoutDataEveryMoveIsAcceptedOrTooClose) {
  fixture::Run run = fixture::f1();
  const int nr = run.nrx;
  std::vector<int> IPDFE = run.IPDFEX;
  run.histogram(run.GIJ, IPDFE, nr);
  run.GIJTRY = run.GIJ;
  stub::Uniform uni;
  rmc::Ranf random_uniform = [&] { return uni(); };
  const double* h = run.box[0].H;
  rmc::ToCartesian cart = [h](float x, float y, float z, float& u, float& v, float& w) {
    stub::box_to_cartesian(h, x, y, z, u, v, w);
  };
  const float dmax = 0.5f / 14.46f;  // large enough for some too-close trials
  std::int64_t ntry = 0, nacc = 0, ntoo = 0, nvisit = 0;
  float chisq = 0.0f, dispsum = 0.0f;
  for (int cycle = 0; cycle < 3; ++cycle)
    for (int a = 0; a < 256; ++a) {
      ++nvisit;
      rmc::Trial t{run.XCO(a, 0), run.YCO(a, 0), run.ZCO(a, 0)};
      float &xo = t.x, &yo = t.y, &zo = t.z, &xn = t.xnew, &yn = t.ynew, &zn = t.znew, dstep;
      rmc::trial_move(random_uniform, dmax, dmax, dmax, t);
      if (rmc::histogram_move(
              0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
              {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 256, run.RHO[0]},
              stub::Dist{run.box[0].G}, run.g_change, rmc::Trial{xo, yo, zo, xn, yn, zn}, a) != 0) {
        // metropolis counts its own tries, so a move that never reaches it is counted here;
        // otherwise ntry would fall behind nvisit.
        ++ntry;
        ++ntoo;
        continue;
      }
      fixture::add_change(run.GIJTRY, run.g_change, run.IPDFA[0], IPDFE[0], nr);
      // Both chi-squares are 0, so the move is accepted without a draw, and GIJTRY never needs a
      // change taken back.
      if (rmc::metropolis(ntry, nacc, random_uniform, cart, t, dstep, 0.0f, chisq)) {
        // After acceptance xo, yo, zo already hold the new wrapped position, which becomes the
        // atom's place for later moves.
        run.XCO(a, 0) = xo;
        run.YCO(a, 0) = yo;
        run.ZCO(a, 0) = zo;
        dispsum += dstep;
        // The farthest reach is the corner of the move cube, 0.5 along each of the three axes.
        EXPECT_LE(dstep, 0.5f * std::sqrt(3.0f) + 1e-5f);
      }
    }
  // Both outcomes must occur, or the sum of the ratios would hold trivially.
  EXPECT_GT(ntoo, 0);
  EXPECT_GT(nacc, 0);
  EXPECT_EQ(nvisit, ntry);
  const float ratio = static_cast<float>(nacc) / static_cast<float>(ntry);
  const float toocr = static_cast<float>(ntoo) / static_cast<float>(nvisit);
  EXPECT_FLOAT_EQ(ratio + toocr, 1.0f);
  EXPECT_GT(dispsum, 0.0f);
}

}  // namespace

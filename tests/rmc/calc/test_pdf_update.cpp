#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "common/constants.h"
#include "rmc/calc/lanes.h"
#include "rmc/calc/moves.h"
#include "rmc/calc/pdf.h"
#include "tests/rmc/calc/run_fixture.h"

namespace {

// Counts behind g of bin k of pPDF l (the normalisation undone).
long counts(const fixture::Run& run, const common::Array<float>& G, int k, int l, int natom, float rho) {
  const float r1 = run.deltar * static_cast<float>(k - 1) + run.r0, r2 = r1 + run.deltar;
  const float v = (r2 * r2 * r2 - r1 * r1 * r1) * (4.0f * rho * static_cast<float>(natom) * common::kPi / 3.0f) *
                  run.CONC[run.LTYPES(0, l - 1) - 1] * run.CONC[run.LTYPES(1, l - 1) - 1];
  return std::lround(G(k - 1, l - 1) * v);
}

// Random moves of a two-type box, each added to the trial histograms through the one-atom
// update and accepted: after every move the trial histograms hold the counts of a full
// recount of the moved configuration, and the values agree to rounding.
TEST(PdfUpdate, OneAtomUpdateMatchesFullRecountOverManyMoves) {
  fixture::Run run({2}, {1}, {1, 0}, 1, 256);
  run.box[0] = stub::make_box(14.46, 14.46, 14.46, 90, 90, 90);
  run.NATOM[0] = stub::fcc_box(4, run.XCO, run.YCO, run.ZCO, run.TYP);
  for (int a = 0; a < 256; a += 3) run.TYP(a, 0) = 2;
  run.RHO[0] = 256.0f / (14.46f * 14.46f * 14.46f);
  run.CLOSE = {2.0f, 1.9f, 2.1f};
  run.rmax = run.rmaxd = 7.0f;
  run.map();
  run.setup();
  const int nr = run.nrd;
  std::vector<int> IPDFE = run.IPDFED;  // all three pPDFs in use
  run.histogram(run.GIJ, IPDFE, nr);
  run.GIJTRY = run.GIJ;
  common::Array<float> fresh(run.mr, run.mpair);
  stub::Uniform uni;
  rmc::Ranf random_uniform = [&] { return uni(); };
  const float dmax = 0.3f / 14.46f;
  int moved = 0, too_close = 0;
  for (int step = 0; step < 400; ++step) {
    const int ia = static_cast<int>(uni() * 256.0f) % 256;
    rmc::Trial t{run.XCO(ia, 0), run.YCO(ia, 0), run.ZCO(ia, 0)};
    float &xo = t.x, &yo = t.y, &zo = t.z, &xn = t.xnew, &yn = t.ynew, &zn = t.znew;
    rmc::trial_move(random_uniform, dmax, dmax, dmax, t);
    int flag = rmc::histogram_move(
        0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
        {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 256, run.RHO[0]},
        stub::Dist{run.box[0].G}, run.g_change, rmc::Trial{xo, yo, zo, xn, yn, zn}, ia);
    if (flag != 0) {
      ++too_close;
      continue;
    }
    fixture::add_change(run.GIJTRY, run.g_change, run.IPDFA[0], IPDFE[0], nr);
    run.XCO(ia, 0) = xn;
    run.YCO(ia, 0) = yn;
    run.ZCO(ia, 0) = zn;
    ++moved;
    float dmn, dmx;
    rmc::histogram_phase(0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
                         {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 256, run.RHO[0]},
                         stub::Dist{run.box[0].G}, fresh, dmn, dmx);
    for (int l = 1; l <= 3; ++l)
      for (int k = 1; k <= nr; ++k) {
        ASSERT_EQ(counts(run, run.GIJTRY, k, l, 256, run.RHO[0]), counts(run, fresh, k, l, 256, run.RHO[0]))
            << "move " << step << " bin " << k << " pPDF " << l;
        ASSERT_NEAR(run.GIJTRY(k - 1, l - 1), fresh(k - 1, l - 1), 1e-4f * (1.0f + fresh(k - 1, l - 1)));
      }
  }
  EXPECT_GT(moved, 200);
  EXPECT_GT(too_close, 0);
}

// Boxes far smaller or far larger than the cut-off (cell edges of 1e-30 and 1e30 A): the
// grid sizes itself without overflowing a conversion, and still finds the atom beside.
TEST(PdfUpdate, NeighbourGridOfExtremeBoxes) {
  for (double edge : {1e-30, 1e30}) {
    const double g[9] = {edge * edge, 0, 0, 0, edge * edge, 0, 0, 0, edge * edge};
    const float x[2] = {0.1f, 0.1f}, y[2] = {-0.2f, -0.2f}, z[2] = {0.3f, 0.3f};
    rmc::NeighbourGrid grid;
    grid.build(g, 6.0f, 2, x, y, z);
    EXPECT_EQ(grid.useful(), edge > 1.0) << edge;
    std::vector<int> met;
    grid.for_near(0.1f, -0.2f, 0.3f, [&](int j) {
      met.push_back(j);
      return false;
    });
    EXPECT_EQ(met.size(), 2u) << edge;
  }
}

// The grid of nearby atoms only narrows the search: over random moves of a box large
// enough for it to skip atoms, the update and the too-close verdict equal those of the
// full search bit for bit, in a skewed box (as boxes may be) and in a plain one, where
// the cells passed over lie closest to the cut-off; and in a box whose positions were
// read a box length off (beyond +-0.75, where the grid measures each pair the long way).
// The changed bins noted with it give the same update, and the pair counts kept with
// the accepted moves give the full search's histograms of the moved box.
void grid_gives_the_full_search_result(double alpha, double beta, double gamma, bool shifted) {
  fixture::Run run({2}, {2}, {1, 1}, 1, 2048);
  const float edge = 8 * 3.615f;
  run.box[0] = stub::make_box(edge, edge, edge, alpha, beta, gamma);
  run.NATOM[0] = stub::fcc_box(8, run.XCO, run.YCO, run.ZCO, run.TYP);
  if (shifted)
    for (int a = 0; a < 2048; a += 3) run.XCO(a, 0) += 1.0f;
  for (int a = 0; a < 2048; a += 5) run.TYP(a, 0) = 2;
  run.RHO[0] = 2048.0f / (edge * edge * edge);
  run.CLOSE = {2.3f, 2.0f, 2.4f};
  run.rmax = run.rmaxd = 7.0f;
  run.map();
  run.setup();
  const int nr = run.nrx;
  std::vector<int> IPDFE = run.IPDFEX;
  rmc::NeighbourGrid grid;
  const stub::Dist dist{run.box[0].G};
  grid.build(run.box[0].G, rmc::pdf_cutoff(run.bins(nr), run.CLOSE), 2048, run.XCO.column(0), run.YCO.column(0),
             run.ZCO.column(0));
  ASSERT_TRUE(grid.useful());
  common::Array<float> full(run.mr, run.mpair), noted(run.mr, run.mpair);
  common::Array<int> counts(run.mr, run.mpair);
  {
    common::Array<float> g0(run.mr, run.mpair);
    float dmn, dmx;
    rmc::histogram_phase(0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
                         {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 2048, run.RHO[0]},
                         dist, g0, dmn, dmx, &grid, &counts);
  }
  rmc::BinChanges changes;
  changes.reset(noted.size());
  stub::Uniform uni;
  rmc::Ranf random_uniform = [&] { return uni(); };
  const float dmax = 0.4f / edge;
  int flags = 0;
  for (int step = 0; step < 600; ++step) {
    const int ia = static_cast<int>(uni() * 2048.0f) % 2048;
    rmc::Trial t{run.XCO(ia, 0), run.YCO(ia, 0), run.ZCO(ia, 0)};
    const float &xo = t.x, &yo = t.y, &zo = t.z, &xn = t.xnew, &yn = t.ynew, &zn = t.znew;
    rmc::trial_move(random_uniform, dmax, dmax, dmax, t);
    auto dif = [&](common::Array<float>& out, const rmc::NeighbourGrid* g, rmc::BinChanges* c) {
      return rmc::histogram_move(
          0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
          {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 2048, run.RHO[0]}, dist, out,
          rmc::Trial{xo, yo, zo, xn, yn, zn}, ia, g, c);
    };
    changes.clear();
    const int a = dif(full, nullptr, nullptr), b = dif(run.g_change, &grid, nullptr), c = dif(noted, &grid, &changes);
    ASSERT_EQ(a, b) << "move " << step;
    ASSERT_EQ(a, c) << "move " << step;
    flags += a;
    if (a != 0) continue;
    for (int l = 0; l < 2; ++l)
      for (int k = 0; k < nr; ++k) {
        ASSERT_EQ(full(k, l), run.g_change(k, l)) << "move " << step;
        ASSERT_EQ(full(k, l), noted(k, l)) << "move " << step;
      }
    for (std::size_t u = 0; u < changes.bins().size(); ++u) counts.data()[changes.bins()[u]] += changes.counts()[u];
    run.XCO(ia, 0) = xn;
    run.YCO(ia, 0) = yn;
    run.ZCO(ia, 0) = zn;
    grid.move(ia, xn, yn, zn);
  }
  EXPECT_GT(flags, 0);

  // The rebuild through the grid gives the full search's histograms of the moved box.
  common::Array<float> g_full(run.mr, run.mpair), g_grid(run.mr, run.mpair);
  float dmn, dmx;
  rmc::histogram_phase(0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
                       {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 2048, run.RHO[0]},
                       dist, g_full, dmn, dmx);
  const float full_min = dmn;
  rmc::histogram_phase(0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
                       {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 2048, run.RHO[0]},
                       dist, g_grid, dmn, dmx, &grid);
  EXPECT_EQ(dmn, full_min);
  common::Array<float> g_kept(run.mr, run.mpair);
  ASSERT_TRUE(rmc::pdf_from_counts(
      0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
      {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 2048, run.RHO[0]}, counts, g_kept));
  for (int l = 0; l < 2; ++l)
    for (int k = 0; k < nr; ++k) {
      ASSERT_EQ(g_full(k, l), g_grid(k, l)) << k << " " << l;
      ASSERT_EQ(g_full(k, l), g_kept(k, l)) << k << " " << l;
    }
}

TEST(PdfUpdate, NeighbourGridGivesTheFullSearchResult) {
  const bool was = rmc::wide_lanes();
  for (bool wide : {true, false}) {
    rmc::use_wide_lanes(wide);
    for (const auto& a : {std::array<double, 3>{80, 95, 100}, std::array<double, 3>{90, 90, 90}})
      for (bool shifted : {false, true}) {
        SCOPED_TRACE(testing::Message() << a[0] << (shifted ? " shifted" : "") << (wide ? " wide" : " narrow"));
        grid_gives_the_full_search_result(a[0], a[1], a[2], shifted);
      }
  }
  rmc::use_wide_lanes(was);
}

// A count beyond those the 4-byte histograms hold exactly is not taken for a rebuild.
TEST(PdfUpdate, CountsBeyondTheExactOnesAreRefused) {
  fixture::Run run({2}, {1}, {1, 0}, 1, 4);
  run.box[0] = stub::make_box(10, 10, 10);
  run.NATOM[0] = 4;
  for (int a = 0; a < 4; ++a) {
    run.XCO(a, 0) = 0.2f * static_cast<float>(a) - 0.3f;
    run.YCO(a, 0) = run.ZCO(a, 0) = 0.0f;
    run.TYP(a, 0) = 1 + a % 2;
  }
  run.RHO[0] = 0.004f;
  run.CLOSE = {2.0f, 2.0f, 2.0f};
  run.rmax = run.rmaxd = 4.0f;
  run.map();
  run.setup();
  std::vector<int> IPDFE = run.IPDFEX;
  common::Array<int> counts(run.mr, run.mpair);
  common::Array<float> g(run.mr, run.mpair);
  g.fill(-1.0f);
  counts(3, 0) = rmc::kExactCount + 1;
  EXPECT_FALSE(rmc::pdf_from_counts(
      0, run.bins(run.nrx), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
      {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 4, run.RHO[0]}, counts, g));
  EXPECT_EQ(g(0, 0), -1.0f);
  counts(3, 0) = rmc::kExactCount;
  EXPECT_TRUE(rmc::pdf_from_counts(
      0, run.bins(run.nrx), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
      {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 4, run.RHO[0]}, counts, g));
  EXPECT_GT(g(3, 0), 0.0f);
}

// The closest-approach test: strict, applied to every pPDF of the phase (also one not in
// use), and applied to the new position only.
TEST(PdfUpdate, ClosestApproachIsStrictAndCoversPairsNotInUse) {
  fixture::Run run({2}, {1}, {1, 0}, 1, 3);
  run.box[0] = stub::make_box(10, 10, 10);
  run.NATOM[0] = 3;
  run.RHO[0] = 3.0f / 1000.0f;
  run.CLOSE = {2.0f, 2.0f, 2.5f};  // pPDF 3 = (2,2) is not needed for EXAFS
  run.rmax = run.rmaxd = 4.0f;
  // atom 1 type 1 at x 0; atoms 2 and 3 type 2 at x = 0.3 and 0.6 box units (3 A, 6 A)
  const int typ[3] = {1, 2, 2};
  const float x[3] = {0.0f, 0.3f, -0.4f};
  for (int a = 0; a < 3; ++a) {
    run.XCO(a, 0) = x[a];
    run.YCO(a, 0) = run.ZCO(a, 0) = 0.0f;
    run.TYP(a, 0) = typ[a];
  }
  run.map();
  run.setup();
  std::vector<int> IPDFE = run.IPDFEX;  // pPDFs 1 and 2 in use
  ASSERT_EQ(IPDFE[0], 1);
  auto dif = [&](int ia, float xn) {
    return rmc::histogram_move(
        0, run.bins(run.nrx), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
        {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 3, run.RHO[0]},
        stub::Dist{run.box[0].G}, run.g_change, rmc::Trial{run.XCO(ia, 0), 0, 0, xn, 0, 0}, ia);
  };
  struct Case {
    int atom;
    float xnew;
    int flag;
  };
  // atom 3 (type 2) towards atom 2 (type 2, CLOSE 2.5): 2.5 A allowed, a hair closer not;
  // atom 3 towards atom 1 (unlike, CLOSE 2.0) likewise.
  for (Case c : {Case{2, 0.55f, 0}, Case{2, 0.549f, 1}, Case{2, -0.2f, 0}, Case{2, -0.199f, 1}, Case{0, 0.15f, 1},
                 Case{0, -0.05f, 0}}) {
    EXPECT_EQ(dif(c.atom, c.xnew), c.flag) << c.atom << " to " << c.xnew;
  }
  // Starting too close does not matter: atom 2 moved from 0.3 onto 0.32 with atom 1 at
  // 0.1 (2 A exactly) is judged only at its new place.
  run.XCO(0, 0) = 0.1f;
  EXPECT_EQ(dif(1, 0.32f), 0);
}

}  // namespace

// The grid's cells are fine enough that the atoms it offers for a position are a few
// times those within the cut-off, in a plain and in a skewed box.
TEST(PdfUpdate, NeighbourGridOffersFewAtomsBeyondTheCutoff) {
  const int cells = 10, natom = 4 * cells * cells * cells;
  common::Array<float> X(natom), Y(natom), Z(natom);
  common::Array<int> T(natom);
  stub::fcc_box(cells, X, Y, Z, T);
  const double edge = cells * 3.615;
  const float cutoff = 6.2f;
  for (double angle : {90.0, 80.0}) {
    const stub::Box box = stub::make_box(edge, edge, edge, angle, 90, 90);
    rmc::NeighbourGrid grid;
    grid.build(box.G, cutoff, natom, X.column(0), Y.column(0), Z.column(0));
    ASSERT_TRUE(grid.useful());
    stub::Uniform uni;
    long offered = 0, within = 0;
    for (int q = 0; q < 200; ++q) {
      const float x = uni() - 0.5f, y = uni() - 0.5f, z = uni() - 0.5f;
      grid.for_near(x, y, z, [&](int j) {
        ++offered;
        within += stub::minimum_image_distance(box.G, x, y, z, X(j), Y(j), Z(j)) < cutoff ? 1 : 0;
        return false;
      });
    }
    EXPECT_LT(offered, 4 * within) << angle;
  }
}

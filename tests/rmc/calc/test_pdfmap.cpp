#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/console.h"
#include "rmc/calc/pdf.h"
#include "tests/rmc/calc/run_fixture.h"

namespace {

std::vector<int> first(const std::vector<int>& v, std::size_t n) { return {v.begin(), v.begin() + n}; }

TEST(PairMap, NumbersPairsPhaseByPhaseAndLogsTheMap) {
  // one phase, types 1 and 2, one absorber
  fixture::Run one({2}, {1}, {1, 0}, 1, 4);
  one.map();
  EXPECT_EQ(one.npdf, 3);
  EXPECT_EQ(one.LPAIR(0, 0), 0);
  EXPECT_EQ(one.LPAIR(0, 1), 1);
  EXPECT_EQ(one.LPAIR(1, 0), 1);
  EXPECT_EQ(one.LPAIR(1, 1), 2);
  const int types[3][2] = {{1, 1}, {2, 1}, {2, 2}};
  for (int l = 0; l < 3; ++l) {
    EXPECT_EQ(one.LTYPES(0, l), types[l][0]);
    EXPECT_EQ(one.LTYPES(1, l), types[l][1]);
  }
  EXPECT_EQ(one.NTPA, (std::vector<int>{1, 1}));
  EXPECT_EQ(one.NTPE, (std::vector<int>{2, 2}));
  EXPECT_EQ(one.log.str(),
            " total number of pPDFs:            3\n \n matrix (i,j) of indices (l) of pPDFs \n \n"
            "  1  2\n \n  2  3\n \n \n matrix to correlate pPDF indices (l) back to sites (i,j)\n \n"
            "  l  i  j\n --------- \n  1  1  1\n  2  2  1\n  3  2  2\n \n");

  // two phases with 2 and 1 types: the third type pairs only with itself
  fixture::Run two({2, 1}, {1, 1}, {1, 0, 2}, 2, 4);
  two.map();
  EXPECT_EQ(two.npdf, 4);
  EXPECT_EQ(two.LPAIR(0, 2), rmc::kNoPdf);
  EXPECT_EQ(two.LPAIR(1, 2), rmc::kNoPdf);
  EXPECT_EQ(two.LPAIR(2, 2), 3);
  EXPECT_EQ(two.NTPA[2], 3);
  EXPECT_EQ(two.NTPE[2], 3);
  EXPECT_EQ(two.NTPE[0], 2);
}

TEST(PairMap, RowsOfMoreThanTwentyTypesWrap) {
  fixture::Run run({21}, {1}, std::vector<int>(21, 0), 0, 4);
  run.map();
  const std::string log = run.log.str();
  // row 1: 20 numbers on one line, the 21st on the next
  const auto at = log.find("\n  1  2  3");
  ASSERT_NE(at, std::string::npos);
  const auto end = log.find('\n', at + 1);
  EXPECT_EQ(end - at - 1, 60u);
  EXPECT_EQ(log.substr(end + 1, 4), " 21\n");
}

// One phase, two types: ranges, lists, origin, bins and centres.
TEST(PairBookkeeping, RangesListsOriginAndBins) {
  fixture::Run run({2}, {1}, {1, 0}, 1, 4);
  run.NATOM[0] = 4;
  run.RHO[0] = 0.08f;
  for (int a = 0; a < 4; ++a) run.TYP(a, 0) = a == 0 ? 1 : 2;
  run.CLOSE = {2.5f, 2.0f, 1.5f};  // the smallest is a pair not needed for EXAFS
  run.deltar = 0.25f;
  run.rmax = 3.5f;  // (3.5 - 1.5) / 0.25 = 8 exactly: one bin more
  run.rmaxd = 4.0f;
  run.map();
  run.setup();
  EXPECT_EQ(run.IPDFA[0], 0);
  EXPECT_EQ(run.IPDFEX[0], 1);
  EXPECT_EQ(run.IPDFED[0], 2);
  EXPECT_EQ(first(run.LPDFX, 2), (std::vector<int>{0, 1}));
  EXPECT_EQ(first(run.LPDFD, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(run.LABSTY, (std::vector<int>{1, 0}));
  EXPECT_FLOAT_EQ(run.r0, 1.5f);
  EXPECT_EQ(run.nrx, 9);
  EXPECT_EQ(run.nrd, 11);
  EXPECT_FLOAT_EQ(run.RAD[0], 1.625f);
  EXPECT_FLOAT_EQ(run.RAD[10], 1.5f + 10.5f * 0.25f);
  EXPECT_FLOAT_EQ(run.CONC[0], 0.25f);
  EXPECT_FLOAT_EQ(run.CONC[1], 0.75f);
  EXPECT_FLOAT_EQ(run.DENS[1], 0.75f * 0.08f);
  const float r0 = run.r0;
  run.setup(0);
  EXPECT_EQ(run.r0, r0);
  // Mode d without sets lets the EXAFS grid, the one in use, reach beyond rmaxd: its
  // centres are those of every bin, not 0.
  run.rmaxd = 2.0f;
  std::fill(run.RAD.begin(), run.RAD.end(), 0.0f);
  run.setup(0);
  EXPECT_EQ(run.nrd, 3);
  EXPECT_FLOAT_EQ(run.RAD[8], 1.5f + 8.5f * 0.25f);
}

// Weights of absorbers: one per spectrum counts 1.0 whatever its fraction; one element in
// two phases keeps its phase fractions; two absorbers of one phase share by concentration.
TEST(PairBookkeeping, AbsorberWeightsAndShares) {
  // two one-type phases of 10 atoms with molar fractions 0.3 and 0.7
  auto phases = [](std::vector<int> nabs, std::vector<int> lspec) {
    fixture::Run run({1, 1}, nabs, lspec, 1, 10);
    run.molar_fractions = {0.3f, 0.7f};
    run.NATOM = {10, 10};
    run.RHO = {0.08f, 0.08f};
    for (int a = 0; a < 10; ++a) {
      run.TYP(a, 0) = 1;
      run.TYP(a, 1) = 2;
    }
    run.map();
    run.setup();
    return run;
  };
  auto two = phases({1, 1}, {1, 1});
  EXPECT_FLOAT_EQ(two.WEIGHT[0], 0.3f);
  EXPECT_FLOAT_EQ(two.WEIGHT[1], 0.7f);

  auto single = phases({1, 0}, {1, 0});
  EXPECT_EQ(single.WEIGHT[0], 1.0f);

  fixture::Run shared({3}, {2}, {1, 1, 0}, 1, 10);
  shared.NATOM = {10};
  shared.RHO = {0.08f};
  const int typ[10] = {1, 1, 2, 2, 2, 2, 2, 2, 3, 3};
  for (int a = 0; a < 10; ++a) shared.TYP(a, 0) = typ[a];
  shared.map();
  shared.setup();
  EXPECT_FLOAT_EQ(shared.spectrum_share[0], 0.25f);
  EXPECT_FLOAT_EQ(shared.spectrum_share[1], 0.75f);
  EXPECT_FLOAT_EQ(shared.spectrum_share[2], 1.0f);
  EXPECT_NE(shared.log.str().find("weights of multiple absorbers"), std::string::npos);

  // a spectrum number beyond the run's spectra feeds no spectrum and indexes no sum
  auto beyond = phases({1, 1}, {1, 40});
  EXPECT_FLOAT_EQ(beyond.WEIGHT[0], 1.0f);
  EXPECT_FLOAT_EQ(beyond.WEIGHT[1], 0.7f);
  EXPECT_EQ(beyond.spectrum_share[1], 1.0f);

  // no spectra: WEIGHT is the phase fraction and spectrum_share untouched
  fixture::Run none({1}, {0}, {0}, 0, 10);
  none.NATOM = {10};
  none.RHO = {0.08f};
  for (int a = 0; a < 10; ++a) none.TYP(a, 0) = 1;
  none.spectrum_share = {-7.0f};
  none.map();
  none.setup();
  EXPECT_EQ(none.spectrum_share[0], -7.0f);
  EXPECT_FLOAT_EQ(none.WEIGHT[0], 1.0f);
}

std::string stop_of(fixture::Run& run) {
  try {
    run.setup();
  } catch (const common::RunStop& s) {
    return s.message;
  }
  return "";
}

TEST(PairBookkeeping, StopsOnCapacitiesAndTypesOutsideTheirPhase) {
  auto base = [] {
    fixture::Run run({1, 1}, {1, 1}, {1, 2}, 2, 4);
    run.NATOM = {4, 4};
    run.RHO = {0.08f, 0.08f};
    for (int a = 0; a < 4; ++a) {
      run.TYP(a, 0) = 1;
      run.TYP(a, 1) = 2;
    }
    run.map();
    return run;
  };
  {
    auto run = base();
    run.nspec = 11;
    EXPECT_EQ(stop_of(run), "WARNING: nspec > mspec in inipdf");
  }
  {
    auto run = base();
    run.mtyp = 21;
    EXPECT_EQ(stop_of(run), "WARNING: mtyp > maxtyp in inipdf");
  }
  {
    auto run = base();
    run.nphas = 6;
    EXPECT_EQ(stop_of(run), "WARNING: mphas > maxphas in inipdf");
  }
  {
    auto run = base();
    run.mr = 10;  // (6 - 2.2) / 0.05 + 1 = 77 bins
    EXPECT_EQ(stop_of(run), "inipdf error: number of bins exceeds physical storage:           77 >           10");
    EXPECT_NE(run.log.str().find(" inipdf error: exafs\n number of bins exceeds physical storage:           77 >"),
              std::string::npos);
  }
  {
    auto run = base();
    run.rmaxd = 7.0f;
    run.mr = 80;
    EXPECT_NE(stop_of(run), "");
    EXPECT_NE(run.log.str().find(" inipdf error: diffraction\n"), std::string::npos);
  }
  {
    // Radii far beyond the storage, or below the origin, stop before any conversion.
    auto run = base();
    run.rmax = 1e30f;
    EXPECT_EQ(stop_of(run), "inipdf error: number of bins exceeds physical storage:    0.200000E+32 >          121");
    auto low = base();
    low.rmax = -1e30f;
    EXPECT_EQ(stop_of(low).substr(0, 49), "inipdf error: radius below the closest approach: ");
  }
  {
    // type 2 belongs to phase 2: in phase 1 it would index another phase's tables
    auto run = base();
    run.TYP(3, 0) = 2;
    EXPECT_EQ(stop_of(run), "inipdf error: atom type           2 of atom           4 outside phase           1");
  }
  {
    auto run = base();
    run.TYP(0, 1) = 0;
    EXPECT_NE(stop_of(run), "");
  }
}

}  // namespace

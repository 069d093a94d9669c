#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "rmc/f1.h"
#include "rmc/rmc_test.h"
#include "rmc/run/run.h"
#include "rmc/run/startup.h"
#include "rmc/run/structure.h"

namespace {

using rmc_test::Io;
using rmc_test::stop_of;

TEST(RunSizing, CapacitiesAndArraysOfF1) {
  testing_support::TempDir dir;
  rmc_test::f1_files();
  Io io;
  rmc::Run run;
  rmc::begin_run(run, io.term);
  EXPECT_EQ(run.cyc.konst.pi, 3.1415927f);
  EXPECT_EQ(run.cyc.seed, 1);
  // The stream stands after its 100,000 warm-up draws.
  rmc::RandomStream copy = run.cyc.rs;
  int seed = run.cyc.seed;
  EXPECT_EQ(rmc::random_uniform(copy, seed), static_cast<float>(782966807) * 1.0e-9f);
  EXPECT_EQ(run.cyc.chisqmin, 1.0e35f);
  rmc::size_run(run, io.io);
  const rmc::Capacities& c = run.cap;
  EXPECT_EQ(c.mphas, 1);
  EXPECT_EQ(c.mtyp, 1);
  EXPECT_EQ(c.mspec, 1);
  EXPECT_EQ(c.mdiff, 0);
  EXPECT_EQ(c.mr, 121);
  EXPECT_EQ(c.mucell, 4);
  EXPECT_EQ(c.matom, 256);
  EXPECT_EQ(c.mpx, 500);  // cu.chi: 516 lines, 16 of them header
  EXPECT_EQ(c.mpd, 0);
  EXPECT_EQ(c.mpair, 1);
  EXPECT_EQ(c.mpar, 10);
  EXPECT_EQ(c.mrie, 34);
  EXPECT_EQ(c.mspar, 3);
  EXPECT_EQ(run.spectra[0].NDAT, 500);
  EXPECT_EQ(run.structure.phase(0).nu, 4);
  EXPECT_EQ(run.exafs.AMP.size(), 500u * 121u);
  EXPECT_EQ(run.pairs.GIJ.extent(0), 121u);
  EXPECT_EQ(run.structure.phase(0).x().size(), 256u);
  EXPECT_EQ(run.sets.QV.size(), 0u);
  EXPECT_EQ(run.structure.nphas(), 1);
  // Every array starts at zero, so no path reads an unset element.
  for (float v : std::vector<float>(run.pairs.GIJTRY.data(), run.pairs.GIJTRY.data() + run.pairs.GIJTRY.size()))
    EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(testing_support::in_order(io.log.str(), {" PLOVEN: ", " PID: ", " INPUT PARAMETERS: "}));

  rmc::assemble_structure(run, io.io);
  const rmc::Phase& ph = run.structure.phase(0);
  EXPECT_EQ(ph.natom(), 256);
  EXPECT_FLOAT_EQ(ph.x()[0], 0.5f);
  EXPECT_FLOAT_EQ(ph.x()[1], -0.375f);
  EXPECT_EQ(ph.lsite()[3], 4);
  EXPECT_NEAR(ph.rho, 256.0 / (14.46 * 14.46 * 14.46), 1e-7);
  EXPECT_FLOAT_EQ(ph.dxmax, 0.1f / 14.46f);
  EXPECT_NEAR(run.structure.box, 14.46f, 1e-4f);
  EXPECT_FLOAT_EQ(ph.xfrac, 1.0f);
  // Sites at x = 0 sit at 0.5 (wrapped), -0.25, 0, 0.25 of the box, those at x = 1/2 average 0.
  EXPECT_FLOAT_EQ(ph.cogx, 0.0625f);
  EXPECT_FLOAT_EQ(ph.cogz, 0.0625f);
  EXPECT_EQ(ph.tmove()[255], 1.0f);
  // The metric tensor's rows: three fields of 13 columns, each after a blank, so that
  // exponent forms with their sign do not run together.
  const auto lines = testing_support::split_lines(io.log.str());
  const auto head = std::find(lines.begin(), lines.end(), " MAKEGM: initial metric matrix of phase            1");
  ASSERT_LT(head + 3, lines.end());
  EXPECT_EQ(head[1], "   209.092      0.128032E-13  0.128032E-13 ");
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(head[k].size(), 43u) << head[k];
    for (std::size_t col : {0u, 14u, 28u, 42u}) EXPECT_EQ(head[k][col], ' ') << head[k];
  }
}

TEST(RunSizing, AbsurdSizesAreRefused) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  par[8] = "100000";
  par[9] = "100000";
  par[10] = "1000";
  rmc_test::f1_files(par);
  Io io;
  rmc::Run run;
  // A generated box visits each of its cells: their number is bounded as the atoms are.
  EXPECT_EQ(stop_of([&] { rmc::size_run(run, io.io); }),
            "ERROR: # unit cells of phase           1 10000000000000 >      1000000");
  par[8] = par[9] = par[10] = "63";
  rmc_test::f1_files(par);
  rmc::Run many;
  EXPECT_EQ(stop_of([&] { rmc::size_run(many, io.io); }), "ERROR: # atoms per phase 1000188 >      1000000");
  // Type pairs times points and bins beyond any memory.
  rmc::Run big;
  big.cap = rmc::Capacities{1, 3000, 1, 0, 121, 4, 256, 0, 500, 3000 * 3001 / 2, 10, 34, 3};
  EXPECT_EQ(rmc::check_storage(big), "ERROR: storage too large for array AMP (elements) >   2147483648");
  rmc::Run large;
  large.cap = rmc::Capacities{1, 4, 1, 0, 100000, 4, 256, 0, 1000, 10, 10, 34, 3};
  EXPECT_EQ(rmc::check_storage(large).substr(0, 45), "ERROR: storage of the run too large (bytes): ");
  EXPECT_EQ(rmc_test::tokens(rmc::check_storage(large)).back(), "8589934592");
  rmc::Run fits;
  fits.cap = rmc::Capacities{1, 2, 1, 0, 121, 4, 256, 0, 500, 3, 10, 34, 3};
  EXPECT_EQ(rmc::check_storage(fits), "");
}

}  // namespace

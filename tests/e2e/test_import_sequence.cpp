// Imports that keep working columns of their own, one after the other in one run: each
// keeps its own records, whatever ran before it.
#include <gtest/gtest.h>

#include "orvo/import/import_fixtures.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

TEST(ImportSequence, HasylabAverageAndPersonalAverageInOneRun) {
  const std::string mu = "mu\nhlist\n\ny\n\n\n\n";
  const std::string mm = "mm\n\nlist\n\ny\n\n\n\n\n";
  for (const std::string& order : {mu + mm, mm + mu}) {
    TempDir dir;
    fixtures::write_pref("      1      1", "      4", "e r t c ");
    for (int k = 0; k < 2; ++k) {
      fixtures::write_hasylab("h" + std::to_string(k) + ".dat", fixtures::Hasylab{}, 300, 9990.0, 1.0, 8979.0);
      fixtures::write_scan("m" + std::to_string(k) + ".dat", 1, 300, 8950.0, 1.0, 8979.0);
    }
    fixtures::write_list("hlist", {"h0.dat", "h1.dat"});
    fixtures::write_list("list", {"m0.dat", "m1.dat"});
    ProgramRun run = run_orvo("\nin\n" + order + "end\nend\n");
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(count_of(run.screen, "read filenames from: hlist"), 1) << run.screen;
    EXPECT_EQ(count_of(run.screen, "read filenames from: list"), 1) << run.screen;
    EXPECT_EQ(count_of(run.screen, "merging of data"), 2) << run.screen;
  }
}

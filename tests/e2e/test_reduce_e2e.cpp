// The reduction commands run in the built orvo: a file read with "re", the command, and
// the file that "wr" (or the command itself) writes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "common/text.h"
#include "orvo/reduce/reduce_fixtures.h"
#include "support/e2e.h"

using namespace testing_support;
using namespace reduce_test;

namespace {

// The start-up question, then "re" of a file.
std::string start_and_read(const std::string& name) { return "\nre\n" + read_answers(name); }

// chi(k) of the copper foil at 10 K (the repository's example), as orvo's data file.
void write_copper_chi(const std::string& name) {
  std::ifstream in(source_file("examples/orvo/cu10k.chi"));
  Columns c;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    float k = 0.0f, chi = 0.0f;
    if (row >> k >> chi) c.add(k, chi, 0.002f);
  }
  write_data(name, c, {{11, "McMaster correction: no"}}, "Cu foil 10 K");
}

}  // namespace

TEST(ReduceE2E, DeglitchThenWrite) {
  TempDir dir;
  Columns c = foil();
  c.y[321] = as_stored(c.y[321] + 0.3f);  // 9100 eV
  write_data("foil.raw", c);
  ProgramRun run = run_orvo(start_and_read("foil.raw") + "de\n\n8800 8900\n\nn\n0.2\n\n9000\n\nwr\n\nend\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(
      in_order(run.screen, {" glitch #            3 found at     9101.00     eV\n",
                            " number of deglitched data:         1098\n", "orvo(foil.dgl)> ", " open: foil.dgl\n"}))
      << run.screen;
  auto lines = read_lines("foil.dgl");
  ASSERT_EQ(lines.size(), 23u + 1098u);
  EXPECT_EQ(lines[5], "# " + common::pad("dgltch: found    3 glitches", 80));
  EXPECT_EQ(lines[22].substr(0, 57), " E/eV          ln(I0/I)                                  ");
  Columns out = read_rows("foil.dgl");
  EXPECT_EQ(out.x[320], 9102.0f);
  EXPECT_EQ(out.y[320], c.y[323]);
  EXPECT_EQ(count_of(run.plots, "load 'gnuorvo'"), 2);
}

TEST(ReduceE2E, AverageAndDifferenceOfAFileWithItself) {
  TempDir dir;
  Columns c = foil();
  write_data("foil.xan", c);
  ProgramRun run =
      run_orvo("\nav\n" + read_answers("foil.xan") + "\n" + read_answers("foil.xan") + "\n\n\n\n\n\n" + "su\n" +
               read_answers("foil.xan") + "\n" + read_answers("foil.xan") + "\n\n1\n1\n\n\n\nend\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.screen,
                       {"orvo(foil.avg)> ", " number of data in difference set:         1094\n", "orvo(foil.dff)> "}))
      << run.screen;
  Columns avg = read_rows("foil.avg");
  ASSERT_EQ(avg.size(), 1101);
  for (int i = 0; i < avg.size(); ++i) {
    ASSERT_EQ(avg.y[i], c.y[i]) << i;
    ASSERT_EQ(avg.err[i], as_stored(c.err[i] / std::sqrt(2.0f))) << i;
  }
  EXPECT_EQ(read_lines("foil.avg")[9], "# " + common::pad("avg: no. of averaged data sets:   2", 80));
  Columns dff = read_rows("foil.dff");
  ASSERT_EQ(dff.size(), 1094);
  for (int i = 0; i < dff.size(); ++i) ASSERT_EQ(dff.y[i], 0.0f) << i;
  EXPECT_EQ(dff.x[0], c.x[2]);
}

TEST(ReduceE2E, McMasterAndSmoothingOfCopperChi) {
  TempDir dir;
  copy_in("examples/orvo/McMaster.dat");
  write_copper_chi("cu.chi");
  ProgramRun run = run_orvo(start_and_read("cu.chi") + "mc\ncu\nk\n\n\n\nwr\n\n" + "re\n" + read_answers("cu.chi") +
                            "sm\n\nwr\n\nend\n");
  EXPECT_EQ(run.status, 0);
  auto mcm = read_lines("cu.mcm");
  ASSERT_EQ(mcm.size(), 23u + 500u);
  EXPECT_EQ(mcm[12],
            "# " + common::pad("McMa: cuk  8.979/keV and ai   14.6      -1.18     -0.414      0.312E-01 ", 80));
  EXPECT_EQ(mcm[22], " k*\x81" + std::string(10, ' ') + " chi(McMasterc chi           McMaster      error(absolut ");
  Columns corrected = read_rows("cu.mcm");
  EXPECT_EQ(corrected.v[0], 1.0f);  // k = 0: no correction
  // k = 10: E = 9.360 keV, where ln sigma falls with a slope of -2.55 in ln E.
  EXPECT_NEAR(corrected.v[200], 1.112f, 0.001f);
  EXPECT_NEAR(corrected.y[200], corrected.u[200] * corrected.v[200], 1e-6f);

  // A 0.05 grid is sparser than 0.04: every row but the last is kept as it is.
  auto ksm = read_lines("cu.ksm");
  ASSERT_EQ(ksm.size(), 23u + 499u);
  EXPECT_EQ(ksm[11], "# " + common::pad("ksmooth: interval of k-space grid:  0.4000E-01", 80));
  Columns smooth = read_rows("cu.ksm"), orig = read_rows("cu.chi");
  for (int i = 0; i < smooth.size(); ++i) ASSERT_EQ(smooth.x[i], orig.x[i]) << i;
  EXPECT_EQ(ksm[22].substr(0, 44), " k*A           chi(averaged) 0             0");
}

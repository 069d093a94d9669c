// PLOVEN against the measured room-temperature copper foil: the example of
// examples/ploven/exafs run as it stands, its first shell read back from rmc.pdf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;

const std::vector<std::string> kExample = {"rmc.par",      "rmc.ucc.1",    "rmc.the.1",    "axs.par",
                                           "feff0001.dat", "feff0002.dat", "feff0005.dat", "cu_metal_rt.xdi.chi"};

testing_support::ProgramRun foil_run() {
  for (const auto& f : kExample) testing_support::copy_in("examples/ploven/exafs/" + f);
  return run_program(PLOVEN_BIN, "");
}

struct Row {
  double r, g, n;
};

std::vector<Row> pdf_rows(const std::string& file) {
  std::vector<Row> rows;
  for (const auto& line : read_lines(file)) {
    auto t = rmc_test::tokens(line);
    if (t.size() < 3) continue;
    rows.push_back({std::stod(t[0]), std::stod(t[1]), std::stod(t[2])});
  }
  return rows;
}

// Peak, first minimum (lowest g between the peak and 3.3 A, short of the second shell
// at 3.615 A) and the moments of the distances up to it, each bin weighted by the
// neighbours it adds to the running coordination.
struct FirstShell {
  double peak = 0, minimum = 0, coordination = 0, mean = 0, variance = 0;
};

FirstShell first_shell(const std::vector<Row>& rows) {
  FirstShell s;
  std::size_t ip = 0;
  for (std::size_t i = 0; i < rows.size() && rows[i].r < 3.0; ++i)
    if (rows[i].g > rows[ip].g) ip = i;
  std::size_t im = ip;
  for (std::size_t i = ip; i < rows.size() && rows[i].r <= 3.3; ++i)
    if (rows[i].g < rows[im].g) im = i;
  double sum = 0, first = 0, second = 0;
  for (std::size_t i = 0; i <= im; ++i) {
    const double w = rows[i].n - (i > 0 ? rows[i - 1].n : 0.0);
    sum += w;
    first += w * rows[i].r;
  }
  s.mean = first / sum;
  for (std::size_t i = 0; i <= im; ++i) {
    const double w = rows[i].n - (i > 0 ? rows[i - 1].n : 0.0);
    second += w * (rows[i].r - s.mean) * (rows[i].r - s.mean);
  }
  s.peak = rows[ip].r;
  s.minimum = rows[im].r;
  s.coordination = rows[im].n;
  s.variance = second / sum;
  return s;
}

TEST(PlovenFoil, RunAgainstTheMeasuredFoilKeepsItsFirstShell) {
  testing_support::TempDir dir;
  auto run = foil_run();
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("STOP AFTER          100 RMC CYCLES"), std::string::npos) << run.screen;

  // Every data row of orvo's file is one spectrum point: none lies beyond the FEFF tables.
  int data_rows = 0;
  for (const auto& line : read_lines("cu_metal_rt.xdi.chi"))
    if (!line.empty() && line[0] != '#') ++data_rows;
  EXPECT_EQ(static_cast<int>(read_lines("rmc.spe.1").size()), data_rows - 1);

  // Rxafs, the fourth column of the progress table, falls from output to output.
  auto cyc = read_lines("rmc.cyc");
  ASSERT_EQ(cyc.size(), 7u);
  double prev = 1e30;
  for (std::size_t i = 1; i < cyc.size(); ++i) {
    const double rx = std::stod(rmc_test::tokens(cyc[i]).at(3));
    EXPECT_LT(rx, prev) << cyc[i];
    prev = rx;
  }
  EXPECT_LT(prev, 0.5 * std::stod(rmc_test::tokens(cyc[1]).at(3)));

  // Published for this foil: 12 Cu at 2.542 A, sigma^2 0.0087 A^2. The box of 256 atoms
  // fitted over the whole k range of the file comes out somewhat broader (0.0135 A^2).
  const FirstShell s = first_shell(pdf_rows("rmc.pdf"));
  EXPECT_GE(s.peak, 2.53 - 1e-6);
  EXPECT_LE(s.peak, 2.57 + 1e-6);
  EXPECT_GT(s.minimum, 2.8);
  EXPECT_NEAR(s.coordination, 12.0, 0.1);
  EXPECT_NEAR(s.mean, 2.556, 0.015);
  EXPECT_GT(s.variance, 0.006);
  EXPECT_LT(s.variance, 0.016);

  const std::string pdf = read_file("rmc.pdf"), spe = read_file("rmc.spe.1"), coo = read_file("rmc.coo.1"),
                    cycs = read_file("rmc.cyc");
  ASSERT_EQ(foil_run().status, 0);
  EXPECT_EQ(read_file("rmc.pdf"), pdf);
  EXPECT_EQ(read_file("rmc.spe.1"), spe);
  EXPECT_EQ(read_file("rmc.coo.1"), coo);
  EXPECT_EQ(read_file("rmc.cyc"), cycs);
}

}  // namespace

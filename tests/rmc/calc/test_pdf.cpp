#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/constants.h"
#include "rmc/calc/pdf.h"
#include "rmc/input/constraints.h"
#include "tests/rmc/calc/run_fixture.h"
#include "tests/rmc/rmc_test.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("rmc_pdf_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> v;
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

// The perfect fcc box: every shell in one bin, and the running coordination number
// steps through the cumulative shell counts 12, 12+6, 12+6+24, 12+6+24+12.
TEST(PdfPerfectFcc, ShellsInOneBinAndCoordinationPlateaus) {
  fixture::Run run = fixture::f1();
  EXPECT_FLOAT_EQ(run.r0, 2.2f);
  EXPECT_EQ(run.nrx, 77);
  EXPECT_FLOAT_EQ(run.RAD[0], 2.225f);
  const int nr = run.nrx;
  std::vector<int> IPDFE = run.IPDFEX;
  float dmin, dmax;
  rmc::histogram_phase(0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
                       {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 256, run.RHO[0]},
                       stub::Dist{run.box[0].G}, run.GIJ, dmin, dmax);
  const double a = 3.615;
  EXPECT_NEAR(dmin, a / std::sqrt(2.0), 1e-4);
  // The largest distance of a full periodic cube: half its body diagonal.
  EXPECT_NEAR(dmax, 2 * a * std::sqrt(3.0), 1e-3);

  // Shell radii and the bin each must fill alone.
  const double shells[] = {a / std::sqrt(2.0), a, a * std::sqrt(1.5), a * std::sqrt(2.0)};
  std::vector<int> shell_bin;
  for (double r : shells) shell_bin.push_back(static_cast<int>((r - 2.2) / 0.05) + 1);
  EXPECT_EQ(shell_bin[0], 8);
  EXPECT_FLOAT_EQ(run.RAD[7], 2.575f);
  for (int k = 1; k <= shell_bin[3]; ++k) {
    bool is_shell = std::find(shell_bin.begin(), shell_bin.end(), k) != shell_bin.end();
    if (is_shell)
      EXPECT_GT(run.GIJ(k - 1, 0), 0.0f) << "bin " << k;
    else
      EXPECT_EQ(run.GIJ(k - 1, 0), 0.0f) << "bin " << k;
  }

  std::vector<int> LPDFU = {0};
  rmc::coordination_numbers(run.bins(nr), LPDFU, run.GIJ, run.CON, run.DENS, run.LTYPES);
  struct Plateau {
    float from, to, cn;
  };
  for (const Plateau& pl :
       {Plateau{2.6f, 3.5f, 12}, Plateau{3.7f, 4.35f, 18}, Plateau{4.5f, 5.05f, 42}, Plateau{5.2f, 5.6f, 54}}) {
    for (int k = 1; k <= nr; ++k) {
      const float r = run.RAD[k - 1];
      if (r < pl.from || r > pl.to) continue;
      EXPECT_NEAR(run.CON(k - 1, 0), pl.cn, 0.001 * pl.cn) << "r " << r;
    }
  }
  EXPECT_EQ(run.CON(0, 0), 0.0f);
  EXPECT_EQ(run.CON(nr - 1, 0), run.CON(nr - 2, 0));

  // The table: 77 rows of r, g, CN in 14-character fields.
  TempDir dir;
  const fs::path file = dir.path / "rmc.pdf";
  std::ofstream(file) << std::string(200, 'x') << "\n" << std::string(100 * 43, 'y');  // a longer old table
  const std::span<const float> r_rows(run.RAD.data(), static_cast<std::size_t>(nr));
  rmc::write_pdf_table(r_rows, LPDFU, run.GIJ, run.CON, file.string());
  const auto rows = lines_of(file);
  ASSERT_EQ(rows.size(), 77u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 42u);
  EXPECT_EQ(rows[0], "  2.22500       0.00000       0.00000     ");
  EXPECT_EQ(rows[7].substr(0, 14), "  2.57500     ");
  EXPECT_NE(rows[7].substr(14, 14), "  0.00000     ");
  for (int k : {6, 8}) EXPECT_EQ(rows[k].substr(14, 14), "  0.00000     ") << k;
  const float cn = std::stof(rows[15].substr(28, 13));  // r = 2.975
  EXPECT_NEAR(cn, 12.0f, 0.01f);

  // The first-shell constraint of the run's rmc.con holds exactly on the perfect box.
  std::ofstream(dir.path / "rmc.con") << "1 2.3 3.0 12.0 0.5\n";
  int ncst = 0;
  std::vector<int> lc(1), b1(1), b2(1);
  std::vector<float> target(1), sigma(1);
  std::ostringstream term;
  rmc::read_constraints(r_rows, 1, ncst, {lc, b1, b2, target, sigma}, (dir.path / "rmc.con").string(), run.log, term);
  ASSERT_EQ(ncst, 1);
  EXPECT_NEAR(rmc::constraint_penalty(ncst, lc, b1, b2, run.CON, target, sigma), 0.0f, 1e-4f);

  // A table that cannot be opened stops the run naming it.
  const std::string missing = (dir.path / "no" / "rmc.pdf").string();
  EXPECT_EQ(rmc_test::stop_of([&] { rmc::write_pdf_table(r_rows, LPDFU, run.GIJ, run.CON, missing); }),
            "outpdf: open file error           2 (no such file) " + missing);
}

// Counting rules on hand-made pairs in a cubic box of 20 A: like pairs count 2, unlike 1,
// beyond the last bin nothing (but the extremes see it), and a pair closer than one bin
// below the origin is dropped instead of landing in another pPDF's column.
// Bins count from r0 = 0.5, 0.25 wide, 4 of them: [0.5, 1.5); outside, no bin.
TEST(BinAxis, EdgesOfTheRangeAndDistancesWithoutABin) {
  const rmc::BinAxis bins(0.5f, 0.25f, 4);
  struct Case {
    float r;
    int bin;
  } cases[] = {{0.5f, 0},   {0.74f, 0},  {0.75f, 1},  {1.49f, 3},         {1.5f, -1},
               {0.49f, -1}, {-3.0f, -1}, {1e30f, -1}, {std::nanf(""), -1}};
  for (const Case& c : cases) EXPECT_EQ(bins.bin(c.r), c.bin) << "r = " << c.r;
  // Each bin's edges and centre, and the distance it holds, agree.
  EXPECT_EQ(bins.centres(), (std::vector<float>{0.625f, 0.875f, 1.125f, 1.375f}));
  for (int k = 0; k < bins.count(); ++k) {
    EXPECT_FLOAT_EQ(bins.lower(k), 0.5f + 0.25f * static_cast<float>(k));
    EXPECT_FLOAT_EQ(bins.upper(k), bins.lower(k + 1));
    EXPECT_EQ(bins.bin(bins.centre(k)), k);
  }
  EXPECT_FLOAT_EQ(bins.end(), 1.5f);
  // Fewer bins of the same axis: the same edges, the rest outside.
  const rmc::BinAxis two = bins.with_count(2);
  EXPECT_EQ(two.bin(0.9f), 1);
  EXPECT_EQ(two.bin(1.1f), -1);
  EXPECT_FLOAT_EQ(two.centre(1), bins.centre(1));
  EXPECT_TRUE(rmc::BinAxis().centres().empty());
}

TEST(PdfCounts, LikeUnlikeOutOfRangeAndBelowOrigin) {
  fixture::Run run({2}, {2}, {1, 1}, 1, 4);
  run.box[0] = stub::make_box(20, 20, 20);
  run.NATOM[0] = 4;
  run.RHO[0] = 4.0f / 8000.0f;
  run.CLOSE = {1.0f, 0.1f, 1.0f};  // r0 = 0.1
  run.deltar = 0.1f;
  run.rmax = run.rmaxd = 3.0f;
  // atoms: 1 (type 1) at the origin, 2 (type 1) at 2.02 A, 3 (type 2) at 1.05 A along y,
  // 4 (type 2) at 9 A along z.
  const float u = 1.0f / 20.0f;
  float pos[4][3] = {{0, 0, 0}, {2.02f * u, 0, 0}, {0, 1.05f * u, 0}, {0, 0, 9.0f * u}};
  int typ[4] = {1, 1, 2, 2};
  for (int a = 0; a < 4; ++a) {
    run.XCO(a, 0) = pos[a][0];
    run.YCO(a, 0) = pos[a][1];
    run.ZCO(a, 0) = pos[a][2];
    run.TYP(a, 0) = typ[a];
  }
  run.map();
  run.setup();
  ASSERT_FLOAT_EQ(run.r0, 0.1f);
  const int nr = run.nrx;
  std::vector<int> IPDFE = run.IPDFED;
  float dmin, dmax;
  rmc::histogram_phase(0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
                       {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 4, run.RHO[0]},
                       stub::Dist{run.box[0].G}, run.GIJ, dmin, dmax);
  EXPECT_NEAR(dmax, std::hypot(9.0, 2.02), 1e-4);  // pair 2-4, beyond the last bin
  EXPECT_NEAR(dmin, 1.05f, 1e-5);
  // Undo the normalisation to read counts.
  auto count = [&](int k, int l) {
    const float r1 = run.deltar * static_cast<float>(k - 1) + run.r0, r2 = r1 + run.deltar;
    const float v = (r2 * r2 * r2 - r1 * r1 * r1) * (4.0f * run.RHO[0] * 4.0f * common::kPi / 3.0f) *
                    run.CONC[run.LTYPES(0, l - 1) - 1] * run.CONC[run.LTYPES(1, l - 1) - 1];
    return std::lround(run.GIJ(k - 1, l - 1) * v);
  };
  const int k2 = 20;           // bin of 2.02 A: 2.0 <= r < 2.1
  EXPECT_EQ(count(k2, 1), 2);  // like pair 1-2
  EXPECT_EQ(count(10, 2), 1);  // unlike pair 1-3 at 1.05 A: bin 10
  long total = 0;
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= nr; ++k) total += count(k, l);
  // pairs within range: 1-2 (like, 2), 1-3 (1), 2-3 at 2.28 A (1); 3-4 at 7.9 A and
  // everything with atom 4 lie beyond the last bin
  EXPECT_EQ(total, 4);

  // Now atom 3 sits 0.95 A closer to atom 1 than the origin, a bin number below 1.
  run.YCO(2, 0) = 0.0f;
  run.XCO(2, 0) = 0.0f;
  run.ZCO(2, 0) = 0.0f;
  for (int l = 0; l < 3; ++l)
    for (int k = 0; k < run.mr; ++k) run.GIJ(k, l) = 0.0f;
  rmc::histogram_phase(0, run.bins(nr), {run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE},
                       {run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 4, run.RHO[0]},
                       stub::Dist{run.box[0].G}, run.GIJ, dmin, dmax);
  EXPECT_EQ(dmin, 0.0f);
  // Column 1's top bins (where bin 0 of column 2 would land) and the unused capacity stay 0.
  for (int k = nr; k < run.mr; ++k) EXPECT_EQ(run.GIJ(k, 0), 0.0f) << k;
  EXPECT_EQ(count(k2, 1), 2);

  // Atom 3 at 0.06 A from atom 1, less than one bin below the origin: bin 1 starts at r0,
  // so the pair is in no bin, and it is the one pair closer than its closest approach
  // (0.1 A for pPDF 2). Moving atom 3 back to 1.05 A adds it to bin 10 and takes nothing
  // from bin 1.
  run.YCO(2, 0) = 0.06f * u;
  const rmc::PairMap map{run.IPDFA, IPDFE, run.LPAIR, run.LTYPES, run.CONC, run.CLOSE};
  const rmc::PhaseAtoms atoms{run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 4,
                              run.RHO[0]};
  rmc::histogram_phase(0, run.bins(nr), map, atoms, stub::Dist{run.box[0].G}, run.GIJ, dmin, dmax);
  EXPECT_NEAR(dmin, 0.06f, 1e-6);
  EXPECT_EQ(count(1, 2), 0);
  total = 0;
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= nr; ++k) total += count(k, l);
  EXPECT_EQ(total, 3);  // 1-2 (like, 2) and 2-3 at 2.02 A (1)
  EXPECT_EQ(rmc::pairs_too_close(map, atoms, stub::Dist{run.box[0].G}), 1);
  EXPECT_EQ(rmc::histogram_move(0, run.bins(nr), map, atoms, stub::Dist{run.box[0].G}, run.g_change,
                                rmc::Trial{0, 0.06f * u, 0, 0, 1.05f * u, 0}, 2),
            0);
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= nr; ++k) run.GIJ(k - 1, l - 1) += run.g_change(k - 1, l - 1);
  EXPECT_EQ(count(1, 2), 0);
  EXPECT_EQ(count(10, 2), 1);
  run.YCO(2, 0) = 1.05f * u;
  EXPECT_EQ(rmc::pairs_too_close(map, atoms, stub::Dist{run.box[0].G}), 0);
}

// A type pair the map gives no pPDF (kNoPdf) feeds no histogram, limits no distance and
// sets none of the extremes, while the pairs that have one are counted as before.
TEST(PdfPairsWithoutAPdf, AreNeverBinnedNorTooClose) {
  fixture::Run run({2}, {2}, {1, 1}, 1, 4);
  run.box[0] = stub::make_box(20, 20, 20);
  run.NATOM[0] = 4;
  run.RHO[0] = 4.0f / 8000.0f;
  run.CLOSE = {0.5f, 0.5f, 0.5f};
  const float u = 1.0f / 20.0f;
  // types 1, 1, 2, 2: 1-2 at 2.02 A, 1-3 at 1.05 A, 2-3 at 2.28 A, 3-4 at 9.06 A
  const float pos[4][3] = {{0, 0, 0}, {2.02f * u, 0, 0}, {0, 1.05f * u, 0}, {0, 0, 9.0f * u}};
  const int typ[4] = {1, 1, 2, 2};
  for (int a = 0; a < 4; ++a) {
    run.XCO(a, 0) = pos[a][0], run.YCO(a, 0) = pos[a][1], run.ZCO(a, 0) = pos[a][2];
    run.TYP(a, 0) = typ[a];
  }
  run.map();
  run.setup();
  ASSERT_EQ(run.IPDFED[0], 2);
  run.LPAIR(0, 1) = run.LPAIR(1, 0) = rmc::kNoPdf;  // the unlike pair: pPDF 1 is fed by none
  const int nr = run.nrd;
  const rmc::BinAxis bins = run.bins(nr);
  // The closest approaches behind a value that would refuse every move: a lookup of
  // "no pPDF" as an index would meet it.
  const std::vector<float> close = {1e30f, 0.5f, 0.5f, 0.5f};
  const rmc::PairMap map{run.IPDFA, run.IPDFED, run.LPAIR, run.LTYPES, run.CONC, std::span(close).subspan(1)};
  const rmc::PhaseAtoms atoms{run.XCO.column(0), run.YCO.column(0), run.ZCO.column(0), run.TYP.column(0), 4,
                              run.RHO[0]};
  const stub::Dist dist{run.box[0].G};
  common::Array<int> counts(run.mr, run.mpair);
  float dmin, dmax;
  rmc::histogram_phase(0, bins, map, atoms, dist, run.GIJ, dmin, dmax, nullptr, &counts);
  long total[3] = {0, 0, 0};
  for (int l = 0; l < 3; ++l)
    for (int k = 0; k < nr; ++k) total[l] += counts(k, l);
  EXPECT_EQ(total[0], 2);  // the like pair 1-2, counted twice
  EXPECT_EQ(total[1], 0);
  EXPECT_EQ(total[2], 0);           // 3-4 lies beyond the last bin
  EXPECT_NEAR(dmin, 2.02f, 1e-4f);  // not the unlike 1.05 A
  EXPECT_NEAR(dmax, std::hypot(9.0f, 1.05f), 1e-3f);

  // Atom 3 moved onto atom 1: no closest approach holds the pair, nothing is binned; onto
  // atom 4, a like pair of pPDF 2, the move is refused.
  auto dif = [&](float y, float z) {
    return rmc::histogram_move(0, bins, map, atoms, dist, run.g_change, rmc::Trial{0, 1.05f * u, 0, 0, y, z}, 2);
  };
  EXPECT_EQ(dif(0.01f * u, 0), 0);
  for (int l = 0; l < 3; ++l)
    for (int k = 0; k < nr; ++k) EXPECT_EQ(run.g_change(k, l), 0.0f) << k << " " << l;
  EXPECT_EQ(dif(0, 8.8f * u), 1);
  run.YCO(2, 0) = 0.01f * u;
  EXPECT_EQ(rmc::pairs_too_close(map, atoms, dist), 0);
}

}  // namespace

// One scattering-model update of a 1,000-point X-ray set (Debye intensity of mode d and
// structure factor of mode s, from the histograms of fcc Cu boxes of 256 and 4,000
// atoms), one evaluation of the P1 Rietveld model for fcc Cu cells and for a laboratory
// pattern of rock salt's sharp lines, and PLOVEN's whole cycle in mode s with that set:
// one iteration is one sweep (every atom once through the one-atom update, the trial
// model and chi-square, and the accept/reject), after the cycle's scale-and-background
// refinement, so items per second are moves per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ploven_sweeps.h"
#include "common/array.h"
#include "rmc/calc/rietveld.h"
#include "rmc/calc/scattering.h"
#include "tests/rmc/calc/run_fixture.h"

namespace {

constexpr int kPoints = 1000;

struct Set {
  fixture::Run run;
  common::Array<float> AFF1{1, kPoints}, QV1{kPoints}, DS1{kPoints}, CONC{1};
  common::Array<int> LTYPES{2, 1}, IPDFA{1}, IPDFED{1}, TYP;
  explicit Set(int cells) : run({1}, {1}, {1}, 1, 4 * cells * cells * cells) {
    const double edge = cells * 3.615;
    run.box[0] = stub::make_box(edge, edge, edge);
    run.NATOM[0] = stub::fcc_box(cells, run.XCO, run.YCO, run.ZCO, run.TYP);
    run.RHO[0] = static_cast<float>(run.NATOM[0] / (edge * edge * edge));
    run.map();
    run.setup();
    run.histogram(run.GIJ, run.IPDFED, run.nrx);
    CONC(0) = run.CONC[0];
    LTYPES(0, 0) = LTYPES(1, 0) = 1;
    IPDFA(0) = IPDFED(0) = 0;
    TYP = run.TYP;
    for (int i = 0; i < kPoints; ++i) {
      QV1(i) = 0.5f + 11.5f * static_cast<float>(i) / kPoints;
      // Cu X-ray amplitude, Cromer-Mann coefficients
      const float s = QV1(i) * QV1(i) / (16 * 3.1415927f * 3.1415927f);
      AFF1(0, i) = 13.338f * std::exp(-3.5828f * s) + 7.1676f * std::exp(-0.247f * s) +
                   5.6158f * std::exp(-11.3966f * s) + 1.6735f * std::exp(-64.8126f * s) + 1.191f;
    }
  }
};

void BM_Debye(benchmark::State& state) {
  Set s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rmc::debye({kPoints, 1, kPoints, s.QV1.data(), s.AFF1.data()}, {s.run.exafs, s.run.GIJ, s.LTYPES, s.CONC}, 0,
               s.IPDFA, s.IPDFED, s.TYP.data(), s.run.NATOM[0], s.run.RHO[0], s.DS1.data());
    benchmark::DoNotOptimize(s.DS1.data());
  }
  state.counters["atoms"] = s.run.NATOM[0];
}

void BM_StructureFactor(benchmark::State& state) {
  Set s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rmc::structure_factor_model({kPoints, 1, kPoints, s.QV1.data(), s.AFF1.data()},
                                {s.run.exafs, s.run.GIJ, s.LTYPES, s.CONC}, 1, 1, 0, 0, s.run.RHO[0], s.DS1.data());
    benchmark::DoNotOptimize(s.DS1.data());
  }
  state.counters["atoms"] = s.run.NATOM[0];
}

// The Rietveld model of set 1 of the set-up from the rows par at the points q, timed.
void time_model(benchmark::State& state, const rmc::ScatteringSetup& setup, const std::vector<float>& par,
                const std::vector<float>& q) {
  const int n = static_cast<int>(q.size());
  std::vector<float> aux(q.size()), y(q.size());
  std::ostringstream log;
  rmc::RietveldWork work;
  work.mpts = n;
  for (auto _ : state) {
    int first = 0;
    rmc::rietveld_model(work, setup, 1, par, {n, q.data(), aux.data(), y.data()}, first, log);
    benchmark::DoNotOptimize(y.data());
  }
}

// The P1 cell of n x n x n fcc cells (4 n^3 sites, at most 100), 1,000 points.
void BM_Rietveld(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const float a = 3.615f * static_cast<float>(n);
  rmc::ScatteringSetup setup{1, {{1.5405929f, 1, 1, rmc::FormFactorCoefficients(1)}}};
  auto& [a1, a2, a3, a4, b1, b2, b3, b4, c] = setup.sets[0].ff;
  a1(0) = 13.338f, b1(0) = 3.5828f, a2(0) = 7.1676f, b2(0) = 0.247f, a3(0) = 5.6158f, b3(0) = 11.3966f;
  a4(0) = 1.6735f, b4(0) = 64.8126f, c(0) = 1.191f;
  std::vector<float> par(20, 0.0f);
  par[0] = 100, par[4] = 0.01f, par[6] = 0.01f, par[7] = 10, par[19] = 30;
  const int nsit = 4 * n * n * n;
  for (float v : {1.0f, 100.0f, 0.001f, a, a, a, 90.0f, 90.0f, 90.0f, static_cast<float>(nsit)}) par.push_back(v);
  const float site[4][3] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (const auto& s : site)
          for (float v : {1.0f, 1.0f, (i + s[0]) / n, (j + s[1]) / n, (k + s[2]) / n, 0.002f}) par.push_back(v);
  std::vector<float> q(kPoints);
  for (int i = 0; i < kPoints; ++i) q[i] = 2.5f + 3.7f * static_cast<float>(i) / kPoints;
  time_model(state, setup, par, q);
  state.counters["sites"] = nsit;
}

// A laboratory pattern of sharp lines: rock salt's 8 sites for the Cu tube (K-alpha-1
// and -2), lines 0.03 to 0.06 degrees wide, 3,868 points from 20 to 120 degrees 2-theta.
void BM_RietveldLabPattern(benchmark::State& state) {
  const int n = 3868;
  rmc::ScatteringSetup setup{1, {{-1.54f, 1, 2, rmc::FormFactorCoefficients(2)}}};
  auto& [a1, a2, a3, a4, b1, b2, b3, b4, c] = setup.sets[0].ff;
  // Na and Cl (Cromer-Mann).
  a1(0) = 4.7626f, b1(0) = 3.285f, a2(0) = 3.1736f, b2(0) = 8.8422f, a3(0) = 1.2674f, b3(0) = 0.3136f;
  a4(0) = 1.1128f, b4(0) = 129.424f, c(0) = 0.676f;
  a1(1) = 11.4604f, b1(1) = 0.0104f, a2(1) = 7.1964f, b2(1) = 1.1662f, a3(1) = 6.2556f, b3(1) = 18.5194f;
  a4(1) = 1.6455f, b4(1) = 47.7784f, c(1) = -9.5574f;
  std::vector<float> par(20, 0.0f);
  par[0] = 200, par[4] = 0.0003f, par[5] = -0.0002f, par[6] = 0.0004f, par[7] = 100, par[19] = 60;
  for (float v : {1.0f, 3000.0f, 1e-6f, 5.6402f, 5.6402f, 5.6402f, 90.0f, 90.0f, 90.0f, 8.0f}) par.push_back(v);
  const float fcc[4][3] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};
  for (int type = 1; type <= 2; ++type)
    for (const auto& s : fcc)
      for (float v : {static_cast<float>(type), 1.0f, s[0] + 0.5f * (type - 1), s[1], s[2], 0.015f}) par.push_back(v);
  std::vector<float> q(n);
  const double pi = 3.14159265358979;
  for (int i = 0; i < n; ++i)
    q[i] = static_cast<float>(4 * pi * std::sin((20.0 + 100.0 * i / (n - 1)) * pi / 360) / 1.5418711);
  time_model(state, setup, par, q);
  state.counters["points"] = n;
}

// The X-ray example with a box of n cells per edge, one cycle per call and kPoints q
// values from 1 to 14 1/A, in a scratch directory for the run's life.
struct XrayDirectory {
  std::filesystem::path old = std::filesystem::current_path(), dir;
  explicit XrayDirectory(int cells) {
    namespace fs = std::filesystem;
    dir = fs::temp_directory_path() / ("bench-ploven-xray." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string ex = std::string(SUITE_SOURCE_DIR) + "/examples/ploven/xray/";
    for (const char* f : {"rmc.ucc.1", "rmc.aff.1", "deb.par"})
      fs::copy_file(ex + f, dir / f, fs::copy_options::overwrite_existing);
    std::ifstream in(ex + "rmc.par");
    std::ofstream par(dir / "rmc.par");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (n >= 9 && n <= 11) line = std::to_string(cells);
      if (n == 22) line = "1";
      if (n == 23) line = "1000";
      if (n == 26) line = "0 1 2 0 bench.sq";
      par << line << '\n';
    }
    std::ofstream sq(dir / "bench.sq");
    for (int i = 0; i < kPoints; ++i) {
      const float q = 1.0f + 13.0f * static_cast<float>(i) / static_cast<float>(kPoints - 1);
      char row[64];
      std::snprintf(row, sizeof row, "%.6f %.6e\n", q, 2.0f * std::sin(2.55f * q) / q);
      sq << row;
    }
    fs::current_path(dir);
  }
  ~XrayDirectory() {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
};

void BM_PlovenScatteringSweep(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  XrayDirectory d(cells);
  auto run = bench_support::ploven_sweeps(state, 4 * cells * cells * cells);
  state.counters["qpoints"] = run->sets.NDATD(0);
  state.counters["bins"] = run->pairs.axis().count();
}

}  // namespace

BENCHMARK(BM_PlovenScatteringSweep)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Debye)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructureFactor)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rietveld)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RietveldLabPattern)->Unit(benchmark::kMillisecond);

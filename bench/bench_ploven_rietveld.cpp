// PLOVEN's Rietveld mode through the driver, for the Rietveld example's fcc Cu box of
// 4 x 4 x 4 cells (256 atoms, a P1 cell of 4 sites) and an X-ray pattern of 1,000 points
// measured with the Cu tube (two source lines):
// - Evaluation: the initial model of the set with its table, as at set-up.
// - Block: one in-loop refinement of one fitter cycle over scale, background and cell
//   (five model evaluations), the coupling back into a regenerated box and the renewed
//   pair-distribution bookkeeping; at coupling level 1 (the example's) and 3 (the box
//   folded into the cell first, the rebuilt box blurred).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/ploven_setup.h"
#include "rmc/run/rietveld.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPoints = 1000;

// The example's files with one RMC cycle, one fitter cycle and a pattern of kPoints
// points from 2.6 to 6.2 1/A, in a scratch directory for the run's life.
struct Directory {
  fs::path old = fs::current_path(), dir;
  explicit Directory(int coupling = 1) {
    dir = fs::temp_directory_path() / ("bench-ploven-rietveld." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string ex = std::string(SUITE_SOURCE_DIR) + "/examples/ploven/rietveld/";
    fs::copy_file(ex + "rmc.aff.1", dir / "rmc.aff.1", fs::copy_options::overwrite_existing);
    auto edit = [&](const char* name, auto&& change) {
      std::ifstream in(ex + name);
      std::ostringstream out;
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) out << change(n, line) << '\n';
      std::ofstream(dir / name) << out.str();
    };
    edit("rmc.par", [coupling](int n, const std::string& l) -> std::string {
      if (n == 4) return "1 x r " + std::to_string(coupling);
      if (n == 22 || n == 23) return "1";  // one cycle, so the set-up refines nothing
      if (n == 26) return "0 1 2 0 bench.xrd";
      return l;
    });
    edit("rie.par", [](int n, const std::string& l) -> std::string { return n == 1 ? " 1 ngmcyc" : l; });
    std::ofstream xrd(dir / "bench.xrd");
    for (int i = 0; i < kPoints; ++i) {
      char row[64];
      std::snprintf(row, sizeof row, "%.6f 1000.0\n", 2.6 + 3.6 * i / (kPoints - 1));
      xrd << row;
    }
    fs::current_path(dir);
  }
  ~Directory() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

// A run of the directory set up to its first cycle.
struct Setup {
  explicit Setup(int coupling = 1) : d(coupling) {}
  Directory d;
  bench::PlovenSetUp p;
  std::unique_ptr<rmc::Run>& run = p.run;
  rmc::RunIO& io = p.io;
};

void BM_PlovenRietveldEvaluation(benchmark::State& state) {
  Setup s;
  rmc::RietveldTerm term(*s.run);
  for (auto _ : state) {
    term.initial(s.io);
    benchmark::DoNotOptimize(s.run->rietveld.set_chisq);
  }
  state.counters["points"] = s.run->sets.NDATD(0);
  state.counters["atoms"] = s.run->structure.phase(0).natom();
}
BENCHMARK(BM_PlovenRietveldEvaluation)->Unit(benchmark::kMillisecond);

void BM_PlovenRietveldBlock(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)));
  rmc::RietveldTerm term(*s.run);
  for (auto _ : state) {
    benchmark::DoNotOptimize(term.refine_structure(s.io, 1).regenerated);
  }
  state.counters["points"] = s.run->sets.NDATD(0);
  state.counters["atoms"] = s.run->structure.phase(0).natom();
}
BENCHMARK(BM_PlovenRietveldBlock)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

// PLOVEN's Reverse Monte Carlo cycle fitting one EXAFS spectrum of 400 k points with the
// three single-scattering Cu shells, in fcc Cu boxes of 256 to 953,312 atoms. One
// iteration is one sweep: every atom once through the one-atom update of the pair
// distribution, the recomputed spectrum and chi-square, and the accept/reject, after the
// cycle's rebuild of the pair distribution. Items per second are moves per second.
// BM_PlovenExafsEndCount: the count of every absorber's neighbours within the radius that
// the run makes at its start and at its end, on the same boxes (items: atoms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/ploven_sweeps.h"
#include "rmc/calc/coordination.h"

namespace {

namespace fs = std::filesystem;
constexpr int NK = 400;

// The foil example's files with a box of n cells per edge, one cycle per call and a
// spectrum of NK points from 2 to 18 1/A, all in a scratch directory for the run's life.
struct Directory {
  fs::path old = fs::current_path(), dir;
  explicit Directory(int cells) {
    dir = fs::temp_directory_path() / ("bench-ploven-exafs." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string ex = std::string(SUITE_SOURCE_DIR) + "/examples/ploven/exafs/";
    for (const char* f : {"rmc.ucc.1", "rmc.the.1", "axs.par", "feff0001.dat", "feff0002.dat", "feff0005.dat"})
      fs::copy_file(ex + f, dir / f, fs::copy_options::overwrite_existing);
    std::ifstream in(ex + "rmc.par");
    std::ostringstream par;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (n >= 9 && n <= 11) line = std::to_string(cells);
      if (n == 22) line = "1";
      if (n == 23) line = "1000";
      if (n == 29) line = "0 1 2 0 bench.chi";
      par << line << '\n';
    }
    std::ofstream(dir / "rmc.par") << par.str();
    std::ofstream chi(dir / "bench.chi");
    for (int j = 0; j < NK; ++j) {
      const float k = 2.0f + 16.0f * static_cast<float>(j) / static_cast<float>(NK - 1);
      char row[64];
      std::snprintf(row, sizeof row, "%.6f %.6e\n", k,
                    8.0f * std::exp(-2.0f * 0.0087f * k * k) / (k * 2.55f * 2.55f) * std::sin(2.0f * k * 2.55f));
      chi << row;
    }
    fs::current_path(dir);
  }
  ~Directory() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

void BM_PlovenExafsSweep(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  Directory d(cells);
  auto run = bench_support::ploven_sweeps(state, 4 * cells * cells * cells);
  state.counters["kpoints"] = run->spectra[0].NDAT;
}
BENCHMARK(BM_PlovenExafsSweep)->Arg(4)->Arg(10)->Arg(16)->Arg(20)->Arg(62)->Unit(benchmark::kMillisecond);

void BM_PlovenExafsEndCount(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  Directory d(cells);
  bench::PlovenSetUp s;
  const rmc::Run& run = *s.run;
  const rmc::Phase& ph = run.structure.phase(0);
  const rmc::BinAxis& axis = run.pairs.exafs_axis();
  const rmc::BinAxis seen = axis.with_count(std::min(axis.count(), run.pairs.axis().count()));
  for (auto _ : state) {
    const std::vector<int> sample = rmc::shell_sample(ph.atoms(), 1);
    auto c = rmc::sample_counts(seen, ph.atoms(), ph.grid(), sample, 1, 1);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * ph.natom());
  state.counters["atoms"] = ph.natom();
}
BENCHMARK(BM_PlovenExafsEndCount)->Arg(16)->Arg(62)->Unit(benchmark::kMillisecond);

}  // namespace

// PLOVEN's EXAFS costs for 400 k points and 150 r bins of one Cu-Cu pair: reading the
// FEFF path tables, building the kernel once, and one spectrum update as every trial
// move repeats it (kernel sum and chi-square).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/array.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/feff_paths.h"

namespace {

constexpr int NK = 400, NR = 150, MTYP = 1;
constexpr float DR = 0.02f;

struct Run {
  common::Array<float> vec{NK, 1}, amp{NK, NR, MTYP, MTYP}, pha{NK, NR, MTYP, MTYP}, lamff{NK, NR, MTYP, MTYP};
  common::Array<float> gam{NK, NR, MTYP, MTYP}, tail{NK, MTYP, MTYP}, g{NR, 1}, kpow{NK, 1}, sitsim{NK, MTYP};
  common::Array<float> dat{NK, 1};
  common::Array<int> lpair{MTYP, MTYP, 1, 1, 1};
  std::vector<float> rad = std::vector<float>(NR);
  int ndat[1] = {NK}, lspec[1] = {1}, labsty[1] = {1};
  float s02[1] = {0.9f}, sig2[1] = {0.0f}, dens[1] = {0.0847f}, wspc[1] = {1.0f}, resq[1] = {1.0f};
  Run() {
    for (int j = 0; j < NK; ++j) {
      vec(j, 0) = 2.0f + 0.04f * static_cast<float>(j);
      kpow(j, 0) = vec(j, 0);
      dat(j, 0) = std::sin(5.1f * vec(j, 0));
    }
    for (int m = 0; m < NR; ++m) {
      rad[m] = 2.2f + (static_cast<float>(m) + 0.5f) * DR;
      g(m, 0) = 1.0f + std::sin(static_cast<float>(m));
    }
  }
  void tables() {
    ndat[0] = NK;
    std::ostringstream log;
    rmc::ff2chi(log, 1, 1, NR, lspec, labsty, NK, ndat, s02, sig2, vec, rad.data(), amp, pha, lamff);
  }
  void kernel() {
    rmc::gamx(ndat[0], NR, 1, 1, 1, 1, rad.data(), vec, amp, pha, lamff, gam, DR);
    rmc::gamt(ndat[0], NR, 1, 1, 1, 1, vec, rad.data(), amp, pha, lamff, tail, DR);
  }
};

// The path list and the two Cu path files in a scratch directory, for the run's life.
struct Directory {
  std::filesystem::path old = std::filesystem::current_path(), dir;
  Directory() {
    dir = std::filesystem::temp_directory_path() / ("bench-rmc-exafs." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const char* f : {"feff0001.dat", "feff0002.dat"})
      std::filesystem::copy_file(std::string(SUITE_SOURCE_DIR) + "/tests/rmc/fixtures/" + f, dir / f,
                                 std::filesystem::copy_options::overwrite_existing);
    std::ofstream(dir / "rmc.the.1") << " 1  feff0001.dat\n 1  feff0002.dat\n";
    std::filesystem::current_path(dir);
  }
  ~Directory() {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
};

void BM_FeffTables(benchmark::State& state) {
  Directory d;
  Run run;
  for (auto _ : state) {
    run.tables();
    benchmark::DoNotOptimize(run.amp.data());
  }
}
BENCHMARK(BM_FeffTables)->Unit(benchmark::kMillisecond);

void BM_KernelBuild(benchmark::State& state) {
  Directory d;
  Run run;
  run.tables();
  for (auto _ : state) {
    run.kernel();
    benchmark::DoNotOptimize(run.gam.data());
  }
}
BENCHMARK(BM_KernelBuild)->Unit(benchmark::kMillisecond);

void BM_SpectrumUpdate(benchmark::State& state) {
  Directory d;
  Run run;
  run.tables();
  run.kernel();
  for (auto _ : state) {
    rmc::xafscw(run.ndat[0], NR, 1, 1, run.lpair, run.dens, run.wspc, 1, 1, run.g, run.gam, run.tail, run.kpow,
                run.sitsim);
    float chi = rmc::estima(run.ndat[0], 1, run.dat, run.sitsim, run.resq);
    benchmark::DoNotOptimize(chi);
  }
}
BENCHMARK(BM_SpectrumUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

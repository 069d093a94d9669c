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
// Sizes shared by all three benchmarks; DR is the width of one r bin.
constexpr float DR = 0.02f;

// One absorber type, one spectrum and one pair, filled with made-up values by the constructor.
// Call tables() before kernel(), because the kernels are built from the tables in tab, and call
// both before a spectrum update.
struct Run {
  std::vector<rmc::Spectrum> spectra = std::vector<rmc::Spectrum>(1);
  rmc::ExafsTables tab;
  common::Array<float> g{NR, 1};
  common::Array<int> lpair{MTYP, MTYP, 1, 1, 0};
  std::vector<float> rad = std::vector<float>(NR);
  int lspec[1] = {1}, labsty[1] = {1};
  float dens[1] = {0.0847f}, wspc[1] = {1.0f};
  Run() {
    rmc::Spectrum& sp = spectra[0];
    sp.allocate(NK);
    sp.S02 = 0.9f;
    sp.RESQ = 1.0f;
    tab.allocate(NK, NR, MTYP);
    for (int j = 0; j < NK; ++j) {
      // k runs from 2.0 to 2.0 + 0.04 x 399 = 17.96, and KPOW is k to the first power.
      sp.VEC[j] = 2.0f + 0.04f * static_cast<float>(j);
      sp.KPOW[j] = sp.VEC[j];
      sp.DAT[j] = std::sin(5.1f * sp.VEC[j]);
    }
    for (int m = 0; m < NR; ++m) {
      // Bin centres: bin 0 lies at 2.21 and bin 149 at 5.19, so the bins cover 2.2 to 5.2.
      rad[m] = 2.2f + (static_cast<float>(m) + 0.5f) * DR;
      g(m, 0) = 1.0f + std::sin(static_cast<float>(m));
    }
  }
  void tables() {
    // Set again on each call, so that a repeated read starts from all 400 points whatever the last
    // one left in NDAT.
    spectra[0].NDAT = NK;
    std::ostringstream log;
    rmc::feff_tables(spectra, lspec, labsty, 1, rad, tab, log);
  }
  void kernel() {
    rmc::bin_kernels(spectra[0], 1, 1, 1, rad, DR, tab);
    rmc::tail_kernels(spectra[0], 1, 1, 1, rad, DR, tab);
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
    // The temporary stream closes at the end of this statement, so the list is complete on disc
    // before it is read.
    std::ofstream(dir / "rmc.the.1") << " 1  feff0001.dat\n 1  feff0002.dat\n";
    // feff_tables is given no directory, so a Directory must exist before tables() is called.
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
    benchmark::DoNotOptimize(run.tab.AMP.data());
  }
}
BENCHMARK(BM_FeffTables)->Unit(benchmark::kMillisecond);

void BM_KernelBuild(benchmark::State& state) {
  Directory d;
  Run run;
  // Read once outside the loop, so that only the kernel build is timed.
  run.tables();
  for (auto _ : state) {
    run.kernel();
    benchmark::DoNotOptimize(run.tab.GAM.data());
  }
}
BENCHMARK(BM_KernelBuild)->Unit(benchmark::kMillisecond);

void BM_SpectrumUpdate(benchmark::State& state) {
  Directory d;
  Run run;
  run.tables();
  run.kernel();
  for (auto _ : state) {
    rmc::Spectrum& sp = run.spectra[0];
    rmc::absorber_spectrum(sp, 1, 1, 1, NR, run.lpair, run.dens, run.wspc, run.g, run.tab);
    // spectrum_chisq is given only the spectrum, so the computed column must first be copied into
    // TSIM; the copy is part of the timed update.
    for (int j = 0; j < sp.NDAT; ++j) sp.TSIM[j] = run.tab.SITSIM(j, 0);
    float chi = rmc::spectrum_chisq(sp);
    benchmark::DoNotOptimize(chi);
  }
}
BENCHMARK(BM_SpectrumUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

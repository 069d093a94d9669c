// PLOVEN's cycles as a benchmark: a run set up from the files of the current directory,
// then one call of the cycles per iteration (its rmc.par holds one cycle and no output).
// Items per second are moves per second.
#pragma once
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ploven_setup.h"
#include "rmc/run/progress.h"

namespace bench_support {

// The run of the current directory's files, swept once per iteration; the run is
// handed back for its counters.
inline std::unique_ptr<rmc::Run> ploven_sweeps(benchmark::State& state, int natom) {
  bench::PlovenSetUp s;
  rmc::create_progress(*s.run, s.io);
  for (auto _ : state) {
    rmc::run_cycles(*s.run, s.io);
    benchmark::DoNotOptimize(s.run->cyc.chisq);
  }
  state.SetItemsProcessed(state.iterations() * natom);
  state.counters["atoms"] = natom;
  return std::move(s.run);
}

}  // namespace bench_support

// PLOVEN's cycles as a benchmark: a run set up from the files of the current directory,
// then one call of the cycles per iteration (its rmc.par holds one cycle and no output).
// Items per second are moves per second.
#pragma once
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "rmc/run/cycle.h"
#include "rmc/run/data.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/progress.h"
#include "rmc/run/run.h"
#include "rmc/run/startup.h"
#include "rmc/run/structure.h"

namespace bench_support {

// The run of the current directory's files, swept once per iteration; the run is
// handed back for its counters.
inline std::unique_ptr<rmc::Run> ploven_sweeps(benchmark::State& state, int natom) {
  std::ofstream log("rmc.log");
  std::ostringstream term;
  rmc::RunIO io{log, term};
  auto run = std::make_unique<rmc::Run>();
  rmc::begin_run(*run, term);
  rmc::size_run(*run, io);
  rmc::assemble_structure(*run, io);
  rmc::assemble_data(*run, io);
  rmc::setup_pdfs(*run, io);
  rmc::initial_chisq(*run, io);
  rmc::create_progress(*run, io);
  for (auto _ : state) {
    rmc::run_cycles(*run, io);
    benchmark::DoNotOptimize(run->chisq);
  }
  state.SetItemsProcessed(state.iterations() * natom);
  state.counters["atoms"] = natom;
  return run;
}

}  // namespace bench_support

// rieerr's pass on the worked powder refinement of docs/ploven-powder.md: the rock-salt
// pattern examples/ploven/powder/nacl.q (2,001 points, the Cu tube's two lines), its
// rmc.par and rmc.aff.1, and as rie.par the fit the refinement's step 5 leaves
// (bench/nacl-step5.rie, 14 free rows):
// - Pass: the model at the rows, each free row moved alone (scaled until the chi-square
//   changes by 1/16 to 4), the curvature, the minimum within the limits, the errors and
//   the corrected error, and the minimum judged by the model, as one run of rieerr
//   computes them after reading its inputs. The counter evaluations is the number of
//   model evaluations a pass makes.
// - Evaluation: one evaluation of the model of the pattern at the rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "rmc/calc/curvature.h"
#include "rmc/calc/rietveld_errors.h"
#include "rmc/input/runio.h"

namespace {

namespace fs = std::filesystem;

// The worked case's inputs read in a scratch directory.
struct WorkedCase {
  fs::path old = fs::current_path(), dir;
  std::ostringstream quiet;
  rmc::RunIO io{quiet, quiet};
  rmc::RietveldRefinement in;
  WorkedCase() {
    dir = fs::temp_directory_path() / ("bench-rietveld-errors." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string top = SUITE_SOURCE_DIR;
    for (const char* f : {"rmc.par", "rmc.aff.1", "nacl.q"})
      fs::copy_file(top + "/examples/ploven/powder/" + f, dir / f, fs::copy_options::overwrite_existing);
    fs::copy_file(top + "/bench/nacl-step5.rie", dir / "rie.par", fs::copy_options::overwrite_existing);
    fs::current_path(dir);
    rmc::read_rietveld_refinement(io, in);
  }
  ~WorkedCase() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

void BM_RieerrPass(benchmark::State& state) {
  WorkedCase w;
  int evaluations = 0, rows = 0;
  for (auto _ : state) {
    rmc::RietveldCurvature rc(w.in.rie.setup, w.in.rie.table, w.in.rie.nrie, w.in.sets);
    const rmc::Pass p = rmc::least_squares_pass(rc.problem());
    const rmc::Judged j = rmc::judge_minimum(rc.problem(), p, 0.0);
    benchmark::DoNotOptimize(j.chisq);
    evaluations = rc.evaluations(), rows = static_cast<int>(rc.free_rows().size());
  }
  state.counters["evaluations"] = evaluations;
  state.counters["free_rows"] = rows;
}

void BM_RieerrEvaluation(benchmark::State& state) {
  WorkedCase w;
  rmc::RietveldCurvature rc(w.in.rie.setup, w.in.rie.table, w.in.rie.nrie, w.in.sets);
  const rmc::LeastSquares& ls = rc.problem();
  std::vector<double> values, y(ls.data.size());
  for (const rmc::PassRow& r : ls.rows) values.push_back(r.value);
  for (auto _ : state) {
    ls.model(values, y);
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["points"] = static_cast<double>(y.size());
}

}  // namespace

BENCHMARK(BM_RieerrPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RieerrEvaluation)->Unit(benchmark::kMillisecond);

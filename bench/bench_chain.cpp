// The whole chain on the measured copper foil, in one orvo run in this process: import
// in the personal format, "pr", "e0", "ba", "ff", "bf" and the first-shell "st" against
// the FEFF path made by "ma", every answer a default where the chain allows one, plots
// written but gnuplot not run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/console.h"
#include "orvo/program/program.h"
#include "orvo/shell/context.h"

namespace {

namespace fs = std::filesystem;

const std::string FIT = "fi\n\nend\n";
std::string file_answer(const std::string& name) { return name + "\n\n"; }

std::string chain_answers() {
  std::string a = "\nin\nma\n" + file_answer("feff0001.dat") + "\n\n\n\n\n\n\n\n\n";
  a += "my\n\ncu_metal_rt.xdi\n\n\n\nn\nend\n";
  a += "pr\np\n\n" + FIT + "\n" + "e0\n\n\n\n" + FIT + "\n\n\n\n" + "ba\n\n\n\n\n\n\n" + FIT + "\n\nn\n";
  a += "ff\n\n\n\n\n\nn\n3 2.5 14 4\n\n\n\n";
  a += "bf\n\n\nn\n1.5 3.0 0\n\n\n\n\n";
  a += "st\n\n\nn\n3 13\n\n1\nfeff0001.dat.ffc\n\n\n\n" + FIT + "\nn\nn\n";
  a += "end\n";
  return a;
}

void BM_CopperChain(benchmark::State& state) {
  const fs::path example = fs::path(SUITE_SOURCE_DIR) / "examples" / "orvo";
  const fs::path dir = fs::temp_directory_path() / ("bench-chain-" + std::to_string(::getpid()));
  const fs::path old = fs::current_path();
  const std::string answers = chain_answers();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : {"cu_metal_rt.xdi", "feff0001.dat"}) fs::copy_file(example / f, dir / f);
    std::ofstream(dir / "orvo.pref")
        << " 0.00000    \n     20\n 0.100000E-02\n 0.100000E-02\n      2\n     26     24\n      4\ne r t d \n";
    fs::current_path(dir);
    std::istringstream in(answers);
    std::ostringstream out;
    common::Console con(in, out);
    orvo::Context ctx(con);
    ctx.run_shell = [](const std::string&) {};
    ctx.gnuplot = [](const std::string&) { return std::string(); };
    state.ResumeTiming();
    benchmark::DoNotOptimize(orvo::run_orvo(ctx));
    state.PauseTiming();
    fs::current_path(old);
    if (out.str().find("orvo(cu_metal_rt.xdi.exr)> ") == std::string::npos) {
      state.SkipWithError("chain did not reach the fit");
      break;
    }
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_CopperChain)->Unit(benchmark::kMillisecond);

}  // namespace

// One forward plus one back transform: the numerical cores alone, and the "ff" and "bf"
// commands with their dialogues answered and plots written (gnuplot not run).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "kernels/dataset.h"
#include "kernels/exafs_numerics.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/transform.h"
#include "orvo/shell/context.h"
#include "orvo/shell/files.h"

namespace {

// chi(k) of one shell at 2.55 A on k = 0, 0.05 .. 18.
kernels::DataSet one_shell() {
  kernels::DataSet ds;
  ds.npts = 361;
  for (int i = 0; i < ds.npts; ++i) {
    float k = 0.05f * static_cast<float>(i);
    ds.x[i] = k;
    ds.y[i] = k == 0.0f ? 0.0f : 8.0f * std::exp(-0.012f * k * k) / k * std::sin(5.1f * k);
  }
  ds.set_type("chi");
  return ds;
}

void BM_TransformCores(benchmark::State& state) {
  const kernels::DataSet shell = one_shell();
  std::vector<float> x(orvo::FFT_N), y(orvo::FFT_N), u(orvo::FFT_N), v(orvo::FFT_N), work(2 * orvo::FFT_N);
  for (auto _ : state) {
    std::copy(shell.x.begin(), shell.x.end(), x.begin());
    for (int i = 0; i < shell.npts; ++i)
      y[i] = std::pow(shell.x[i], 3.0f) * shell.y[i] * kernels::kaibes(3.0f, 15.0f, 4.0f, shell.x[i]);
    int rows = orvo::forward_transform(301, x.data(), y.data(), u.data(), v.data(), 1.0f, nullptr, work.data());
    std::fill(work.begin(), work.end(), 0.0f);
    for (int i = 0; i < rows; ++i) {
      float w = kernels::hansq(1.8f, 3.2f, 0.0f, x[i]);
      u[i] *= w;
      v[i] *= w;
    }
    orvo::back_transform(rows, x.data(), y.data(), u.data(), v.data(), 1.0f, work.data());
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_TransformCores);

void BM_ForwardBackCommands(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench-transform-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  const kernels::DataSet shell = one_shell();
  // "ff" and "bf" with every default, the back window typed.
  const std::string answers = std::string(7, '\n') + "\n\nn\n1.8 3.2 0\n\n\n\n\n";
  for (auto _ : state) {
    std::istringstream in(answers);
    std::ostringstream out;
    common::Console con(in, out);
    orvo::Context ctx(con);
    ctx.paths.home_directory = ctx.paths.data_directory = dir.string();
    ctx.run_shell = [](const std::string&) {};
    ctx.gnuplot = [](const std::string&) { return std::string(); };
    kernels::DataSet ds = shell;
    orvo::FftState forward;
    orvo::BftState back;
    // A command that stops short would time a shorter path.
    if (orvo::fft(ctx, forward, ds, 'n') != orvo::Outcome::taken || orvo::bft(ctx, back, ds) != orvo::Outcome::taken) {
      state.SkipWithError("ff or bf not taken");
      break;
    }
    benchmark::DoNotOptimize(ds.y.data());
  }
  fs::current_path(old);
  fs::remove_all(dir);
}
BENCHMARK(BM_ForwardBackCommands);

}  // namespace

// One evaluation of the shell-fit model: 430 selected points (k 3.5 to 13 1/A in the
// back transform's steps) for one and for seven shells, as the fit engine calls it for
// every trial and every numerical derivative.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orvo/exafs/fitmodels.h"

namespace {

void BM_ShellModel(benchmark::State& state) {
  const int shells = static_cast<int>(state.range(0));
  const int n = 430, ld = 14;
  std::vector<float> k(n), aux(static_cast<std::size_t>(n) * ld), y(n);
  std::vector<float> p, con;
  for (int m = 0; m < n; ++m) {
    k[m] = 3.5f + 0.0220971f * static_cast<float>(m);
    for (int s = 0; s < 7; ++s) {
      aux[m * ld + 2 * s] = 9.0f * std::exp(-0.01f * k[m] * k[m]) / (6.5f * k[m]) * k[m] * k[m] * k[m];
      aux[m * ld + 2 * s + 1] = 2.0f * k[m] * (2.5f + 0.3f * static_cast<float>(s)) - 1.5f;
    }
  }
  for (int s = 0; s < shells; ++s) {
    const float r = 2.5f + 0.3f * static_cast<float>(s);
    p.insert(p.end(), {6.0f, r + 0.01f, 0.008f, 1.0f});
    con.insert(con.end(), {9.0f, r, 0.005f, 0.0f});
  }
  const int np = 4 * shells;
  for (auto _ : state) {
    orvo::exafun(n, np, np, ld, 2 * shells, aux.data(), con.data(), p.data(), k.data(), y.data(),
                 "exafs semi empirical");
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * shells);
}
BENCHMARK(BM_ShellModel)->Arg(1)->Arg(7);

}  // namespace

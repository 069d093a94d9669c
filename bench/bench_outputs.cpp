// What replacing an output whole costs: one configuration written by write_configuration (beside its
// name, renamed over it), synced to the disk before the rename (sync:1) or not (sync:0),
// for boxes of 256, 2,048 and 32,000 atoms, in a fresh directory under TMPDIR (default
// /tmp); beside it (sync:-1) the same rows written over the old file in place, as the
// configurations were written before they were replaced whole. The sync is what decides
// how often PLOVEN's periodic outputs may take it (rmc/run/cycle.cpp). BM_IncooRows reads
// such a configuration back as PLOVEN's start does (read_configuration), every row through
// the number rule, for 2,048 to 500,000 atoms. BM_PeriodicOutput is one periodic output of
// the EXAFS example (its box and lowest box of 256 atoms, rmc.pdf, a spectrum, the fit file)
// with a progress table of 100 to 100,000 rows: as one group with its record, the table
// rewritten whole (group:1), beside each file replaced alone and the table's row appended
// (group:0).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/outfile.h"
#include "rmc/input/coofile.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory under TMPDIR made the working directory; the one before returned.
fs::path enter_fresh_directory(const char* stem, fs::path& old) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
  std::vector<char> t(tmpl.begin(), tmpl.end());
  t.push_back('\0');
  const fs::path dir = mkdtemp(t.data());
  old = fs::current_path();
  fs::current_path(dir);
  return dir;
}

void BM_OutcooWhole(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool sync = state.range(1) > 0;
  fs::path old;
  const fs::path dir = enter_fresh_directory("suite-bench-out", old);
  std::vector<int> typ(static_cast<std::size_t>(n), 1);
  std::vector<float> x(typ.size()), y(typ.size()), z(typ.size()), rms(typ.size(), 0.01f), flag(typ.size(), 1.0f);
  for (int i = 0; i < n; ++i) x[i] = 0.1f * i, y[i] = 0.2f * i, z[i] = 0.3f * i;
  std::ostringstream log, term;
  rmc::RunIO io{log, term};
  const rmc::AtomRows rows{typ.data(), x.data(), y.data(), z.data(), rms.data(), flag.data()};
  common::set_output_sync(sync);
  if (state.range(1) >= 0) {
    for (auto _ : state) rmc::write_configuration(io, n, rows, "rmc.coo.1");
  } else {
    for (auto _ : state) {
      std::ofstream f("rmc.coo.1", std::ios::binary | std::ios::trunc);
      for (int i = 0; i < n; ++i) f << rmc::coo_row(i + 1, typ[i], x[i], y[i], z[i], rms[i], flag[i]) << '\n';
    }
  }
  common::set_output_sync(true);
  fs::current_path(old);
  fs::remove_all(dir);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n) * 80);
}
BENCHMARK(BM_OutcooWhole)
    ->ArgsProduct({{256, 2048, 32000}, {-1, 0, 1}})
    ->ArgNames({"atoms", "sync"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PeriodicOutput(benchmark::State& state) {
  const std::size_t rows = static_cast<std::size_t>(state.range(0));
  const bool grouped = state.range(1) > 0;
  fs::path old;
  const fs::path dir = enter_fresh_directory("suite-bench-group", old);
  const std::pair<const char*, std::size_t> files[] = {
      {"rmc.coo.1", 20480}, {"rmc.coo.min.1", 20480}, {"rmc.pdf", 2838}, {"rmc.spe.1", 33264}, {"axs.fit", 915}};
  const std::string row = std::string(79, '1') + "\n";
  std::string table;
  for (std::size_t k = 0; k < rows; ++k) table += row;
  {
    std::ofstream f("rmc.cyc", std::ios::binary);
    f << table;
  }
  common::set_output_sync(state.range(2) > 0);
  auto write = [](const char* name, std::string_view bytes) {
    common::OutputFile f(name, "bench");
    f.open_or_stop();
    f.write(bytes);
    f.commit_or_stop();
  };
  for (auto _ : state) {
    if (grouped) {
      common::HeldOutputs group("bench");
      for (const auto& [name, size] : files) write(name, std::string(size, 'x'));
      write("rmc.cyc", table);
      group.commit_or_stop("bench");
    } else {
      for (const auto& [name, size] : files) write(name, std::string(size, 'x'));
      if (common::append_whole("rmc.cyc", row) != 0) state.SkipWithError("append");
    }
  }
  common::set_output_sync(true);
  fs::current_path(old);
  fs::remove_all(dir);
}
BENCHMARK(BM_PeriodicOutput)
    ->ArgsProduct({{100, 10000, 100000}, {0, 1}, {0, 1}})
    ->ArgNames({"rows", "group", "sync"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_IncooRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  fs::path old;
  const fs::path dir = enter_fresh_directory("suite-bench-in", old);
  {
    std::ofstream f("rmc.coo.1", std::ios::binary);
    for (int i = 0; i < n; ++i)
      f << rmc::coo_row(i + 1, 1 + i % 2, 0.1f * static_cast<float>(i % 97), -0.2f * static_cast<float>(i % 89),
                        0.3f * static_cast<float>(i % 83), 0.01f, 1.0f)
        << '\n';
  }
  std::vector<int> typ(static_cast<std::size_t>(n));
  std::vector<float> x(typ.size()), y(typ.size()), z(typ.size()), rms(typ.size()), flag(typ.size());
  const rmc::AtomRows rows{typ.data(), x.data(), y.data(), z.data(), rms.data(), flag.data()};
  std::ostringstream log, term;
  rmc::RunIO io{log, term};
  for (auto _ : state) {
    log.str("");
    benchmark::DoNotOptimize(rmc::read_configuration(io, n, 1, 2, rows, "rmc.coo.1"));
  }
  fs::current_path(old);
  fs::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_IncooRows)->Arg(2048)->Arg(32000)->Arg(500000)->ArgNames({"atoms"})->Unit(benchmark::kMillisecond);

}  // namespace

// Whole PLOVEN runs as a user makes them: the built program started in a fresh working
// directory holding one of the examples scaled to 256, 2,048, 16,384, 32,000 and 500,000
// atoms, with one output at the end. Each iteration runs the directory twice, each time in
// a fresh copy: once with 0 cycles (the set-up alone) and once with its cycles. The time
// of an iteration is the wall time of the run with cycles; the counters split it:
// - setup_s: wall time of the run with 0 cycles;
// - moves/s: atoms x cycles over the difference of the two wall times, so that the
//   cycles' own costs (the rebuilds, the new minima, the output at the end) count
//   against the moves;
// - cpu_s, setup_cpu_s, cpu_moves/s, cpu_us/move: the same from the user and system times
//   of the two runs; well below the wall times when a run waits for the disc or the
//   machine is busy;
// - peak_MB: the largest resident set of the run with cycles.
// Mode xray-half fits its S(q) with the pair distributions to half the box width, as a
// liquid is fitted: a move then costs in proportion to the pairs within that radius.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct Size {
  int cells, ncyc;
};
// At least two cycles everywhere; more in the small boxes, whose cycles are short.
constexpr Size kSizes[] = {{4, 40}, {8, 10}, {16, 2}, {20, 2}, {50, 1}};
const char* const kModes[] = {"constraints", "exafs", "xray", "xray-i"};
constexpr Size kHalfSizes[] = {{8, 4}, {13, 2}};

struct Child {
  double wall = 0.0, cpu = 0.0, peak_mb = 0.0;
  std::string error;  // empty when the run ended as it should
};

std::string last_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// The program measured: the tree's own, or another build named by PLOVEN_WHOLE_BIN (to
// measure two builds in one session).
const char* ploven_bin() {
  const char* other = std::getenv("PLOVEN_WHOLE_BIN");
  return other != nullptr && *other != '\0' ? other : PLOVEN_BIN;
}

// Runs ploven in dir with no input and its terminal output in dir/screen; the run must
// end with the closing line expected.
Child run_ploven(const fs::path& dir, const std::string& closing) {
  Child c;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open((dir / "screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execl(ploven_bin(), "ploven", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    c.error = "fork failed";
    return c;
  }
  int status = 0;
  rusage ru{};
  const pid_t waited = wait4(pid, &status, 0, &ru);
  c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  c.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
  c.peak_mb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    c.error = "ploven did not end normally in " + dir.string();
  else if (last_line(dir / "rmc.log").find(closing) == std::string::npos)
    c.error = "ploven stopped early in " + dir.string() + ": " + last_line(dir / "screen");
  return c;
}

// A fresh scratch directory for one iteration, removed with it.
struct Scratch {
  fs::path dir;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "bench-ploven-whole.XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr)
      throw fs::filesystem_error("mkdtemp", t, std::error_code(errno, std::generic_category()));
    dir = t;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

bool make_workdir(const std::string& mode, const Size& s, const fs::path& dir, bool setup) {
  const std::string cmd = "bash '" + std::string(SUITE_SOURCE_DIR) + "/scripts/ploven-workdir.sh' " + mode + " " +
                          std::to_string(s.cells) + " " + std::to_string(s.ncyc) + " '" + dir.string() + "'" +
                          (setup ? " setup" : "");
  return std::system(cmd.c_str()) == 0;
}

void BM_PlovenWholeRun(benchmark::State& state, const std::string& mode, Size s) {
  const double moves = 4.0 * s.cells * s.cells * s.cells * s.ncyc;
  double setup = 0.0, cycling = 0.0, cpu = 0.0, setup_cpu = 0.0, peak = 0.0;
  for (auto _ : state) {
    Scratch scratch;
    const fs::path pre = scratch.dir / "setup", run = scratch.dir / "run";
    if (!make_workdir(mode, s, pre, true) || !make_workdir(mode, s, run, false)) {
      state.SkipWithError("could not make the working directories");
      break;
    }
    const Child a = run_ploven(pre, "PLOVEN END (initialization only)");
    const Child b = run_ploven(run, "STOP AFTER");
    if (!a.error.empty() || !b.error.empty()) {
      state.SkipWithError((a.error.empty() ? b.error : a.error).c_str());
      break;
    }
    state.SetIterationTime(b.wall);
    setup += a.wall;
    cycling += b.wall - a.wall;
    cpu += b.cpu;
    setup_cpu += a.cpu;
    peak = std::max(peak, b.peak_mb);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["atoms"] = 4 * s.cells * s.cells * s.cells;
  state.counters["cycles"] = s.ncyc;
  state.counters["setup_s"] = n > 0 ? setup / n : 0.0;
  state.counters["moves/s"] = cycling > 0 ? moves * n / cycling : 0.0;
  state.counters["cpu_s"] = n > 0 ? cpu / n : 0.0;
  state.counters["setup_cpu_s"] = n > 0 ? setup_cpu / n : 0.0;
  state.counters["cpu_moves/s"] = cpu > setup_cpu ? moves * n / (cpu - setup_cpu) : 0.0;
  state.counters["cpu_us/move"] = cpu > setup_cpu ? (cpu - setup_cpu) * 1e6 / (moves * n) : 0.0;
  state.counters["peak_MB"] = peak;
}

void add(const std::string& mode, const Size& s) {
  const std::string name = "BM_PlovenWholeRun/" + mode + "/" + std::to_string(4 * s.cells * s.cells * s.cells);
  benchmark::RegisterBenchmark(name.c_str(), BM_PlovenWholeRun, mode, s)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
  for (const char* mode : kModes)
    for (const Size& s : kSizes) add(mode, s);
  for (const Size& s : kHalfSizes) add("xray-half", s);
  return true;
}();

}  // namespace

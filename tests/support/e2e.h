// Runs a built program in the current (fresh) working directory with scripted terminal
// answers. A recording stand-in for gnuplot comes first on PATH unless the real one is
// wanted.
#pragma once
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/orvo_gnuplot.h"
#include "support/tempdir.h"

namespace testing_support {

// A program under test: the one this build made (its path given), or, when SUITE_PROGRAMS
// names the directory of another build, the program of the same name there; so the test
// command runs these tests of its sanitizer build on the programs of its normal build too.
inline const char* program_under_test(const char* built) {
  const char* other = std::getenv("SUITE_PROGRAMS");
  if (!other || !*other) return built;
  static std::map<std::string, std::string> paths;
  std::string& path = paths[built];
  if (path.empty()) path = std::string(other) + "/" + std::filesystem::path(built).filename().string();
  return path.c_str();
}

// Whether the programs under test carry the sanitizers, which make long runs longer.
inline bool sanitized_programs() {
#ifdef SUITE_SANITIZED
  const char* other = std::getenv("SUITE_PROGRAMS");
  return !other || !*other;
#else
  return false;
#endif
}

}  // namespace testing_support

#define SUITE_PROGRAM(built) testing_support::program_under_test(built)
#ifdef ORVO_BUILT
#define ORVO_BIN SUITE_PROGRAM(ORVO_BUILT)
#endif
#ifdef PLOVEN_BUILT
#define PLOVEN_BIN SUITE_PROGRAM(PLOVEN_BUILT)
#endif
#ifdef DULMET_BUILT
#define DULMET_BIN SUITE_PROGRAM(DULMET_BUILT)
#endif
#ifdef LORVANE_BUILT
#define LORVANE_BIN SUITE_PROGRAM(LORVANE_BUILT)
#endif
#ifdef REBIN_BUILT
#define REBIN_BIN SUITE_PROGRAM(REBIN_BUILT)
#endif
#ifdef QUIMBREL_BUILT
#define QUIMBREL_BIN SUITE_PROGRAM(QUIMBREL_BUILT)
#endif
#ifdef HOLMIDRAN_BUILT
#define HOLMIDRAN_BIN SUITE_PROGRAM(HOLMIDRAN_BUILT)
#endif
#ifdef FORSANDE_BUILT
#define FORSANDE_BIN SUITE_PROGRAM(FORSANDE_BUILT)
#endif
#ifdef TRANSFORMATION_BUILT
#define TRANSFORMATION_BIN SUITE_PROGRAM(TRANSFORMATION_BUILT)
#endif
#ifdef SUBSTITUTE_BUILT
#define SUBSTITUTE_BIN SUITE_PROGRAM(SUBSTITUTE_BUILT)
#endif
#ifdef CYLINDER_BUILT
#define CYLINDER_BIN SUITE_PROGRAM(CYLINDER_BUILT)
#endif
#ifdef PANDREL_BUILT
#define PANDREL_BIN SUITE_PROGRAM(PANDREL_BUILT)
#endif
#ifdef TESKOL_BUILT
#define TESKOL_BIN SUITE_PROGRAM(TESKOL_BUILT)
#endif
#ifdef VOSKIRA_BUILT
#define VOSKIRA_BIN SUITE_PROGRAM(VOSKIRA_BUILT)
#endif
#ifdef RIEERR_BUILT
#define RIEERR_BIN SUITE_PROGRAM(RIEERR_BUILT)
#endif

namespace testing_support {

struct ProgramRun {
  int status = -1;     // exit status; 124 when the run had to be stopped
  std::string screen;  // standard output and error
  std::string plots;   // what the gnuplot stand-in recorded
};

// The repository's files, e.g. source_file("examples/orvo/orvo.help").
inline std::string source_file(const std::string& rel) { return std::string(SUITE_SOURCE_DIR) + "/" + rel; }

// Copies a repository file into the working directory (under its own name by default).
inline void copy_in(const std::string& rel, const std::string& as = "") {
  std::filesystem::path src = source_file(rel);
  std::filesystem::copy_file(src, as.empty() ? src.filename() : std::filesystem::path(as),
                             std::filesystem::copy_options::overwrite_existing);
}

// With SUITE_GOLDEN_DIR set, every run leaves a copy of its working directory, screen and
// status below that folder (one folder per test and run), so that two builds' runs can be
// compared file by file (scripts/golden.sh).
inline void keep_golden(const ProgramRun& run) {
  namespace fs = std::filesystem;
  const char* top = std::getenv("SUITE_GOLDEN_DIR");
  if (!top || !*top) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  static std::map<std::string, int> runs;
  fs::path dir = fs::path(top) / test / std::to_string(++runs[test]);
  std::error_code ec;
  fs::create_directories(dir / "files", ec);
  fs::copy(fs::current_path(), dir / "files", fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  write_file((dir / "screen").string(), run.screen);
  write_file((dir / "status").string(), std::to_string(run.status) + "\n");
}

inline ProgramRun run_program(const std::string& program, const std::string& answers, bool real_gnuplot = false,
                              const std::string& env = "") {
  namespace fs = std::filesystem;
  const std::string side = fresh_directory("suite-run");
  write_file(side + "/answers", answers);
  std::string path = "$PATH";
  if (!real_gnuplot) {
    path = gnuplot_stub(side, side + "/plots") + ":$PATH";
  }
  std::string cmd =
      "PATH=\"" + path + "\" " + env + " timeout 120 " + program + " < " + side + "/answers > " + side + "/screen 2>&1";
  int rc = std::system(cmd.c_str());
  ProgramRun run;
  run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  run.screen = read_file(side + "/screen");
  run.plots = read_file(side + "/plots");
  std::error_code ec;
  fs::remove_all(side, ec);
  keep_golden(run);
  return run;
}

#ifdef ORVO_BIN
inline ProgramRun run_orvo(const std::string& answers, bool real_gnuplot = false, const std::string& env = "") {
  const char* other = std::getenv("ORVO_UNDER_TEST");
  return run_program(other ? other : ORVO_BIN, answers, real_gnuplot, env);
}
#endif

}  // namespace testing_support

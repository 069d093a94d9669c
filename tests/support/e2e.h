// Runs a built program in the current (fresh) working directory with scripted terminal
// answers. A recording stand-in for gnuplot comes first on PATH unless the real one is
// wanted.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/orvo_gnuplot.h"
#include "support/tempdir.h"

namespace testing_support {

struct ProgramRun {
  int status = -1;       // exit status; 124 when the run had to be stopped
  std::string screen;    // standard output and error
  std::string plots;     // what the gnuplot stand-in recorded
};

// The repository's files, e.g. source_file("examples/orvo/orvo.help").
inline std::string source_file(const std::string& rel) { return std::string(SUITE_SOURCE_DIR) + "/" + rel; }

// Copies a repository file into the working directory (under its own name by default).
inline void copy_in(const std::string& rel, const std::string& as = "") {
  std::filesystem::path src = source_file(rel);
  std::filesystem::copy_file(src, as.empty() ? src.filename() : std::filesystem::path(as),
                             std::filesystem::copy_options::overwrite_existing);
}

inline ProgramRun run_program(const std::string& program, const std::string& answers,
                              bool real_gnuplot = false, const std::string& env = "") {
  namespace fs = std::filesystem;
  std::string side = fs::temp_directory_path().string() + "/suite-run.XXXXXX";
  std::vector<char> t(side.begin(), side.end());
  t.push_back('\0');
  side = mkdtemp(t.data());
  write_file(side + "/answers", answers);
  std::string path = "$PATH";
  if (!real_gnuplot) {
    path = gnuplot_stub(side, side + "/plots") + ":$PATH";
  }
  std::string cmd = "PATH=\"" + path + "\" " + env + " timeout 120 " + program + " < " + side +
                    "/answers > " + side + "/screen 2>&1";
  int rc = std::system(cmd.c_str());
  ProgramRun run;
  run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  run.screen = read_file(side + "/screen");
  run.plots = read_file(side + "/plots");
  std::error_code ec;
  fs::remove_all(side, ec);
  return run;
}

#ifdef ORVO_BIN
inline ProgramRun run_orvo(const std::string& answers, bool real_gnuplot = false,
                           const std::string& env = "") {
  const char* other = std::getenv("ORVO_UNDER_TEST");
  return run_program(other ? other : ORVO_BIN, answers, real_gnuplot, env);
}
#endif

}  // namespace testing_support

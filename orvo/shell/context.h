// The process-wide records of one orvo run, owned by the main program and handed by
// reference to every routine. A fresh Context is a fresh run, so tests can run many.
// What a command keeps between calls lives in the state records of its own library.
#pragma once
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/outfile.h"
#include "orvo/shell/outcome.h"

namespace orvo {

// Directories: where orvo's own files lie, and where the user works. Held as the
// absolute names of the moment they were set.
struct PathBlock {
  std::string home_directory;
  std::string data_directory;
};

// Fit settings, loaded from "orvo.pref" lines 1 to 5, never written back.
struct FitCon {
  float error_mode = 0.0f;
  int max_iterations = 20;
  float finite_difference = 0.001f;
  float convergence_criterion = 0.001f;
  int confidence_limit = 2;
};

class CommandFiles;

struct Context {
  explicit Context(common::Console& console);

  common::Console& con;
  PathBlock paths;
  FitCon fitcon;
  // Version number of the last data file read; used when a file's version is unreadable.
  float readat_version = 0.0f;
  bool readat_version_known = false;
  // Files taken with rows or columns left out: no default answer writes over them.
  std::vector<common::FileId> read_in_part;
  // The files of the command that runs, its saves held until it is taken (none between
  // commands).
  CommandFiles* files = nullptr;

  // Local time for stamps; replaceable so that tests get fixed stamps.
  std::function<std::tm()> clock;
  // Runs a command line through the system shell and waits; its status is ignored.
  std::function<void(const std::string&)> run_shell;
  // Hands the commands of one plot to the run's one gnuplot, which works in the home
  // directory, and returns what it drew on a text terminal; a plot that failed (gnuplot
  // ended, or gave no answer in time) is said on the screen.
  std::function<std::string(const std::string& commands)> gnuplot;
};

}  // namespace orvo

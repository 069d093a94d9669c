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

struct Context {
  explicit Context(common::Console& console);

  common::Console& con;
  PathBlock paths;
  FitCon fitcon;
  // Version number of the last data file read; used when a file's version is unreadable.
  float readat_version = 0.0f;
  bool readat_version_known = false;
  // What became of the data file read last in the command that runs: the command loop
  // leaves the set as it was before a command whose last read was refused.
  enum class LastRead { none, taken, refused };
  LastRead last_read = LastRead::none;
  // Files taken with rows or columns left out: no default answer writes over them.
  std::vector<common::FileId> read_in_part;
  // The answer that last left a dialogue (an escape word), by its number among the
  // console's answers; 0 none. A command whose last answer left it has been left, and the
  // loop gives back everything it changed; so does a fit dialogue for its sub-commands.
  std::size_t left_at = 0;
  bool left() const { return left_at != 0 && left_at == con.answers(); }
  // The answer count when a command last ended its work in an error or a refusal, its
  // message written by `fail`. A command that ends there, no answer read since, has no
  // result: the loop gives back everything it changed, as after a command left; so does
  // the import sub-menu for its imports.
  static constexpr std::size_t NOT_FAILED = static_cast<std::size_t>(-1);
  std::size_t failed_at = NOT_FAILED;
  bool failed() const { return failed_at == con.answers(); }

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

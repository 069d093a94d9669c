// The start of a run: constants, banner, process id, the random warm-up, the run log
// and the sizing of every array.
#pragma once
#include "common/logfile.h"
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

// Constants, banner and process id on the terminal, and the random warm-up.
void begin_run(Run& run, std::ostream& term);
// Opens rmc.log from its start (an earlier log is replaced): 0, or the errno.
int open_run_log(common::LogFile& log);
// Banner and process id on the log, then the pre-scans, the capacities and the
// allocation of every array.
void size_run(Run& run, RunIO& io);

}  // namespace rmc

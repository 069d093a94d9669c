// The initial chi-square of a run and its Reverse Monte Carlo cycles.
#pragma once
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

// The total chi-square of the starting configuration; false when the run has no
// cycles and ends after its initialization.
bool initial_chisq(Run& run, RunIO& io);

// Every cycle: the rebuild of the pair distributions, the sweep over all atoms and the
// periodic output.
void run_cycles(Run& run, RunIO& io);

}  // namespace rmc

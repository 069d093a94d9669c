// The initial chi-square of a run and its Reverse Monte Carlo cycles.
#pragma once
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

// The total chi-square of the starting configuration; false when the run has no
// cycles and ends after its initialization.
bool initial_chisq(Run& run, RunIO& io);

// The trial chi-square from GIJTRY: the terms of the data and the constraint penalty.
// moved: the phase (0-based) whose pair distributions the trial changed, -1 when not
// known.
float trial_chisq(Run& run, int moved = -1);

// Every cycle: the rebuild of the pair distributions, the sweep over all atoms and the
// periodic output.
void run_cycles(Run& run, RunIO& io);

}  // namespace rmc

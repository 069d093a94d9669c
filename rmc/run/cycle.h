// The initial chi-square of a run and its Reverse Monte Carlo cycles.
#pragma once
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

// The total chi-square of the starting configuration; false when the run has no
// cycles and ends after its initialization.
bool initial_chisq(Run& run, RunIO& io);

// The terms of a trial's chi-square and their sum.
struct ChisqTerms {
  float spectra = 0.0f, scattering = 0.0f, constraints = 0.0f, total = 0.0f;
};

// The trial chi-square from GIJTRY: the terms of the data and the constraint penalty.
// moved: the phase (0-based) whose pair distributions the trial changed, -1 when not
// known. The models of the spectra and sets hold the trial's afterwards.
ChisqTerms trial_terms(Run& run, int moved = -1);
// The same, its terms kept as the run's latest (chisqx, chisqd, chisqc) and the sum returned.
float trial_chisq(Run& run, int moved = -1);

// Every cycle: the rebuild of the pair distributions, the sweep over all atoms and the
// periodic output.
void run_cycles(Run& run, RunIO& io);

}  // namespace rmc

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

// The trial chi-square of a move that changed the pair counts by changes (and GIJTRY
// with them): the terms of the data and the constraint penalty. moved: the phase
// (0-based) whose pair distributions the trial changed, -1 when not known. The trial's
// models are written to their trial storage only: the models kept, and chisqx, chisqd
// and chisqc, stay the accepted configuration's.
ChisqTerms trial_terms(Run& run, const BinChanges& changes, int moved = -1);
// The trial evaluated last, whose terms are c, accepted: its models become the kept
// ones, its terms chisqx, chisqd and chisqc.
void keep_trial(Run& run, const ChisqTerms& c);

// Every cycle: the rebuild of the pair distributions, the sweep over all atoms and the
// periodic output.
void run_cycles(Run& run, RunIO& io);

}  // namespace rmc

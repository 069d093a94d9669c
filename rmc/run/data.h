// The measured data of a run: every scattering set and spectrum read, checked against
// the pair-distribution grid and the smallest box, with its zero-model chi-square.
#pragma once
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

void assemble_data(Run& run, RunIO& io);

// Stops the run when the chi-square scale of spectrum s (0-based) is no number.
void check_chisq_scale(const Spectrum& sp, int s);

}  // namespace rmc

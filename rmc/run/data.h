// The measured data of a run: every scattering set and spectrum read, checked against
// the pair-distribution grid and the smallest box, with its zero-model chi-square.
#pragma once
#include <string>
#include <vector>

#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

void assemble_data(Run& run, RunIO& io);

// The phase (0-based) of the narrowest of the boxes, the first of equals.
int narrowest_box(const std::vector<Cell>& cells);
// The stop of a pPDF radius beyond half the width of phase p's box, after head.
common::FreeLine radius_beyond_box(const std::string& head, float radius, int p, float half);

// Stops the run when the chi-square scale of spectrum s (0-based) is no number.
void check_chisq_scale(const Spectrum& sp, int s);

}  // namespace rmc

// The structural model of a run: rmc.par read in full, the cell matrices, every
// phase's box generated or read and written back as its initial configuration, and
// the per-phase quantities derived from it.
#pragma once
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

void assemble_structure(Run& run, RunIO& io);

}  // namespace rmc

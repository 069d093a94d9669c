// The EXAFS spectra of a run: FEFF tables and kernels once, the spectra of the
// starting configuration, the spectra of every trial and of every output.
#pragma once
#include <string>

#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

// Path tables, kernels, the initial spectra with their chi-squares, tables and R
// values; sets chisqx.
void initial_spectra(Run& run, RunIO& io);

// The AXAFS part GSIM of every spectrum against the data less SIM: refined with the
// fitter cycles of "axs.par" inside its window of RMC cycles icyc, else evaluated.
void axafs_parts(Run& run, RunIO& io, int icyc);

// SIM, TSIM and CHISQX1 of every spectrum from the pair distributions g; the sum of
// the chi-squares.
float spectra_chisq(Run& run, const Arr<float>& g);

// The same of a trial from GIJTRY into SIMTRY, TSIMTRY and CHISQTRY: the model kept is
// left as it was.
float trial_spectra_chisq(Run& run);
// The trial's models become the spectra's (an accepted move).
void keep_trial_spectra(Run& run);

// The spectra from GIJ written as "rmc.spe." + digit + suffix, their R values in RAG.
void output_spectra(Run& run, RunIO& io, const std::string& suffix);

}  // namespace rmc

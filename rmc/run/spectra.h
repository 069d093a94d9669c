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

// Every spectrum's model is a sum over the pair counts of the accepted configuration,
// kept exactly (CountSums): a trial adds the count changes of its move.

// The sums afresh from the pair counts (after a rebuild of the pair distributions, and
// made anew when the cells, atoms or densities changed); SIM and TSIM from them.
void count_spectra_afresh(Run& run);

// SIM, TSIM and CHISQX1 of every spectrum of the accepted configuration; the sum of the
// chi-squares.
float spectra_chisq(std::vector<Spectrum>& spectra, ExafsTables& exafs, int nspec);

// The same of a trial, the move's count changes, into SIMTRY, TSIMTRY and CHISQTRY: the
// model kept is left as it was.
float trial_spectra_chisq(std::vector<Spectrum>& spectra, ExafsTables& exafs, int nspec, const BinChanges& changes);
// The trial's models become the spectra's (an accepted move).
void keep_trial_spectra(std::vector<Spectrum>& spectra, ExafsTables& exafs, int nspec);

// The spectra of the accepted configuration written as "rmc.spe." + digit + suffix, their R values in RAG.
void output_spectra(std::vector<Spectrum>& spectra, ExafsTables& exafs, int nspec, RunIO& io,
                    const std::string& suffix);

}  // namespace rmc

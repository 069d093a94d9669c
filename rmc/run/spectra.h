// The EXAFS spectra of a run: FEFF tables and kernels once, the spectra of the
// starting configuration, the spectra of every trial and of every output.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "rmc/calc/coordination.h"
#include "rmc/calc/feff_paths.h"
#include "rmc/input/runio.h"
#include "rmc/run/data_terms.h"
#include "rmc/run/run.h"

namespace rmc {

// Every spectrum's model is a sum over the pair counts of the accepted configuration,
// kept exactly (CountSums): a trial adds the count changes of its move.

// The sums afresh from the pair counts (after a rebuild of the pair distributions, and
// made anew when the cells, atoms or densities changed); SIM and TSIM from them.
void count_spectra_afresh(const ModelSource& src, std::vector<Spectrum>& spectra, ExafsTables& exafs);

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

// The EXAFS spectra as a term of the chi-square: their AXAFS parts GSIM refined against
// the data less the RMC part SIM, with the fitter cycles of "axs.par" inside its window
// of RMC cycles, else evaluated.
class SpectraTerm final : public DataTerm {
 public:
  // The spectra of run, its FEFF tables, its axs.par fit and its random numbers.
  explicit SpectraTerm(Run& run);

  // Path tables, kernels, the initial spectra with their chi-squares, tables and R values.
  float initial(RunIO& io) override;
  // The sums afresh from the pair counts, then the AXAFS parts of cycle icyc.
  void refine(RunIO& io, int icyc) override;
  float trial(const BinChanges& changes, int moved) override;
  void keep() override;
  void write(RunIO& io, const std::string& suffix) override;
  void r_values(std::vector<float>& v) const override;
  void r_labels(std::vector<std::string>& v) const override;
  // The AXAFS parameters with their errors, "axs.fit", the final chi-square and R values.
  void close(Closing section, RunIO& io) override;

 private:
  int nspec() const { return src_.par.nspec; }
  void axafs_part(RunIO& io, int s, int ncyc);
  // A warning for each pair of an absorber whose list gives no path though the box holds
  // such pairs within the radius.
  void warn_pairs_without_path(RunIO& io, const PathCoverage& covered) const;
  // Around each absorber type, the neighbours of each type of its phase in the bins the
  // spectra see, in the box as it stands; absorber by absorber those of start's samples
  // (new samples where start holds none).
  std::vector<ShellTally> shell_tallies_now(std::span<const ShellTally> start) const;

  ModelSource src_;
  std::vector<Spectrum>& spectra_;
  ExafsTables& exafs_;
  ParameterFile& axs_;
  McFitMemory& memory_;  // the fitter's memory of its last call, one for all its fits
  Draws draws_;
  const bool snapshot_;  // snapshot runs write no initial tables
  float chisq_ = 0.0f, trial_ = 0.0f;
  PathCoverage covered_;                   // which pairs the path lists give a path
  std::vector<ShellTally> start_tallies_;  // shell_tallies_now of the starting box, of a run with cycles
};

}  // namespace rmc

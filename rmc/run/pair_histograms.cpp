/*
 * Keeps two sets of pair histograms in step, the accepted one and the trial's, so that a move
 * costs work only in the bins it changes. A trial adds its changes to GIJTRY, and then either
 * accept or reject must follow before the next trial, which assumes both sets are equal. A rebuild
 * starts GIJ afresh and ends by making them equal again.
 */
#include "rmc/run/pair_histograms.h"

#include "rmc/input/constants.h"

namespace rmc {

void PairHistograms::set_bins(const BinAxis& histogrammed, const BinAxis& exafs, const BinAxis& scattering) {
  axis_ = histogrammed;
  exafs_axis_ = exafs;
  scattering_axis_ = scattering;
}

void PairHistograms::histogram(const StructureModel& s, int p) {
  const Phase& ph = s.phase(p);
  const Cell& cell = ph.cell();
  // The histograms from the pairs near each atom, the extremes from a few cell pairs.
  histogram_phase(p, axis_, map(s.types), ph.atoms(), PhaseDistance{cell}, GIJ, dmin, dmax, &ph.grid(),
                  counted ? &COUNT : nullptr);
  pdf_extremes(p, map(s.types), ph.atoms(), PhaseDistance{cell}, cell.gmet().data(), dmin, dmax);
}

void PairHistograms::rebuild(const StructureModel& s, bool cells_changed) {
  GIJ.fill(0.0f);
  for (int p = 0; p < s.nphas(); ++p) {
    const Phase& ph = s.phase(p);
    // A false result from the counts falls through to the full count below.
    if (counted && !cells_changed && pdf_from_counts(p, axis_, map(s.types), ph.atoms(), COUNT, GIJ)) continue;
    // Local extremes leave dmin and dmax as histogram set them.
    float near = 0.0f, far = 0.0f;
    histogram_phase(p, axis_, map(s.types), ph.atoms(), PhaseDistance{ph.cell()}, GIJ, near, far, &ph.grid(),
                    counted ? &COUNT : nullptr);
  }
  trial_from_kept();
}

void PairHistograms::trial_from_kept() {
  for (const int l : used.in_use()) {
    const float* f = GIJ.column(l);
    float* t = GIJTRY.column(l);
    for (int j = 0; j < axis_.count(); ++j) t[j] = f[j];
  }
}

bool PairHistograms::trial(const StructureModel& s, int p, const Trial& t, int a) {
  if (changes_.size() != g_change.size()) changes_.reset(g_change.size());
  changes_.clear();
  const Phase& ph = s.phase(p);
  // A refused move returns before GIJTRY is altered, so it still equals GIJ and there is nothing
  // to undo.
  if (histogram_move(p, axis_, map(s.types), ph.atoms(), PhaseDistance{ph.cell()}, g_change, t, a, &ph.grid(),
                     &changes_) != 0)
    return false;
  // GIJTRY += g_change in the bins the trial changed (the others add 0).
  float* trial = GIJTRY.data();
  const float* d = g_change.data();
  for (std::size_t b : changes_.bins()) trial[b] = trial[b] + d[b];
  return true;
}

void PairHistograms::accept() {
  // The accepted configuration's pair counts follow its atoms.
  if (counted) {
    // Bins are flat column-major offsets, shared by all the tables: with 100 rows, row 5 of pPDF 2
    // is 205.
    int* n = COUNT.data();
    for (std::size_t c = 0; c < changes_.bins().size(); ++c) n[changes_.bins()[c]] += changes_.counts()[c];
  }
  for (std::size_t b : changes_.bins()) GIJ.data()[b] = GIJTRY.data()[b];
}

void PairHistograms::reject() {
  // Copied back rather than subtracted, since float rounding could leave a residue: 1e-8 + 1 - 1
  // gives 0.
  for (std::size_t b : changes_.bins()) GIJTRY.data()[b] = GIJ.data()[b];
}

void PairHistograms::coordination(const AtomTypes& types, const Arr<float>& g, Arr<float>& con) const {
  coordination_numbers(axis_, used.in_use(), g, con, {types.DENS.data(), types.DENS.size()}, LTYPES);
}

void PairHistograms::write_table(const AtomTypes& types, const std::string& name) const {
  Arr<float> cn(GIJ.extent(0), GIJ.extent(1));
  coordination(types, GIJ, cn);
  write_pdf_table(axis_.centres(), used.in_use(), GIJ, cn, name);
}

}  // namespace rmc

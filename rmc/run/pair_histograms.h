// The pair histograms of a run: the bins along r (one axis for every table), the pair map
// of the type pairs, and per pair distribution (pPDF) the pair counts and g(r) of the
// accepted configuration, a trial's g(r) with the change of its move, and the running
// coordination numbers. A trial move yields the bins it changed; accepted, they enter the
// kept histograms and counts, refused, the trial's histograms return to the kept ones.
// Tables are (bin, pPDF), column-major, both indexed from 0.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "common/array.h"
#include "rmc/calc/bin_axis.h"
#include "rmc/calc/moves.h"
#include "rmc/calc/pdf.h"
#include "rmc/run/structure_model.h"

namespace rmc {

// Minimum-image distance in a phase's box, between positions in box units.
struct PhaseDistance {
  explicit PhaseDistance(const Cell& cell) : g(cell.gmet().data()) {}
  const double* g;
  float operator()(float x1, float y1, float z1, float x2, float y2, float z2) const {
    return metric_distance(g, x1, y1, z1, x2, y2, z2);
  }
};

// The pPDFs histogrammed, chosen once at set-up for the run's mode (EXAFS, or
// diffraction when there are scattering sets), indexed from 0 as LPAIR holds them.
struct PairSet {
  int n = 0;             // pPDFs in use
  Arr<int> first, last;  // per phase: its first and last pPDF histogrammed
  Arr<int> list;         // the pPDFs in use, phase by phase
  std::span<const int> in_use() const { return {list.data(), static_cast<std::size_t>(n > 0 ? n : 0)}; }
};

class PairHistograms {
 public:
  // The pair map: set once at set-up.
  int npdf = 0;     // pPDFs of all phases
  Arr<int> LPAIR;   // (mtyp, mtyp): pPDF of a type pair, kNoPdf none
  Arr<int> LTYPES;  // (2, mpair): the two types of a pPDF
  PairSet used;

  // The tables, (bins kept, mpair) each.
  Arr<float> GIJ;       // the pPDFs g(r) of the accepted configuration
  Arr<float> GIJTRY;    // the pPDFs with the trial move
  Arr<float> g_change;  // change of the moving atom's phase by the trial move
  Arr<int> COUNT;       // GIJ's bins as pair counts, 2 a like pair (counted: kept up to date)
  bool counted = false;
  float dmin = 0.0f, dmax = 0.0f;  // shortest and longest distance met by the last phase histogrammed (A)

  // The bins histogrammed, those the spectra's kernels span and those the scattering sets
  // sum over (the same origin and width, as many bins as rmax and rmaxd need; the
  // histograms reach the larger of the radii the run's data use): set once, at set-up.
  void set_bins(const BinAxis& histogrammed, const BinAxis& exafs, const BinAxis& scattering);
  const BinAxis& axis() const { return axis_; }
  const BinAxis& exafs_axis() const { return exafs_axis_; }
  const BinAxis& scattering_axis() const { return scattering_axis_; }
  // The closest approach of each of the npdf pPDFs, as rmc.par gives them.
  void set_closest(std::span<const float> close) { close_.assign(close.begin(), close.end()); }
  std::span<const float> closest() const { return close_; }

  // The map as the histogram routines read it, with the types' concentrations.
  PairMap map(const AtomTypes& types) const {
    return {{used.first.data(), used.first.size()},
            {used.last.data(), used.last.size()},
            LPAIR,
            LTYPES,
            {types.CONC.data(), types.CONC.size()},
            close_};
  }
  // The radius a phase's neighbour grid reaches.
  float grid_cutoff() const { return pdf_cutoff(axis_, close_); }

  // Phase p's histograms from its atoms, through its grid, into GIJ and its pair counts;
  // dmin and dmax over the pairs met.
  void histogram(const StructureModel& s, int p);
  // Every phase's histograms afresh: from the pair counts kept with the accepted moves
  // where the cells stayed as they were, else from the atoms (refreshing the counts);
  // the trial's histograms then equal them.
  void rebuild(const StructureModel& s, bool cells_changed);
  // GIJTRY := GIJ over the pPDFs in use.
  void trial_from_kept();

  // The trial move t of atom a of phase p (0-based): false when it brings a pair closer
  // than its closest approach; else GIJTRY holds the trial's histograms, changes() the
  // bins it changed.
  bool trial(const StructureModel& s, int p, const Trial& t, int a);
  const BinChanges& changes() const { return changes_; }
  // The trial's changes become the kept histograms and counts, or are undone.
  void accept();
  void reject();

  // The running coordination numbers con of the histograms g, over the pPDFs in use.
  void coordination(const AtomTypes& types, const Arr<float>& g, Arr<float>& con) const;
  // The table of GIJ and its running coordination numbers over the pPDFs in use,
  // replacing the file whole.
  void write_table(const AtomTypes& types, const std::string& name) const;

 private:
  BinAxis axis_, exafs_axis_, scattering_axis_;
  std::vector<float> close_;
  BinChanges changes_;
};

}  // namespace rmc

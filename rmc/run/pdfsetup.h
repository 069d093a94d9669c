// The pair distributions of a run: pair map, bookkeeping, the list in use, the
// coordination constraints, every phase's histograms from its starting box and the
// initial table "rmc.pdf.ini".
#pragma once
#include <span>
#include <vector>

#include "rmc/calc/pdf.h"
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

void setup_pdfs(Run& run, RunIO& io);

// The whole of a run array as a span.
template <class T>
std::span<T> all(Arr<T>& a) {
  return {a.data(), a.size()};
}
template <class T>
std::span<const T> all(const Arr<T>& a) {
  return {a.data(), a.size()};
}

// Minimum-image distance in a phase's box, between positions in box units.
struct PhaseDistance {
  explicit PhaseDistance(const Cell& cell) : g(cell.gmet().data()) {}
  const double* g;
  float operator()(float x1, float y1, float z1, float x2, float y2, float z2) const {
    return metric_distance(g, x1, y1, z1, x2, y2, z2);
  }
};

// The run's pair map and histogram bins, as the histograms read them.
inline PairMap pair_map(const Run& r) {
  return {all(r.pairs.used.first), all(r.pairs.used.last), r.pairs.LPAIR, r.pairs.LTYPES,
          all(r.structure.types.CONC), all(r.CLOSE)};
}
inline PdfBins pdf_bins(const Run& r) { return {r.cap.mr, r.pairs.nr, r.pairs.r0, r.deltar}; }

// What the bookkeeping is made from, and where it goes, in the run.
inline PdfLayout pdf_layout(const Run& r, const StructureModel::Tables& t) {
  return {.nphas = r.nphas,
          .mtyp = r.cap.mtyp,
          .ntyp = r.ntyp,
          .nspec = r.nspec,
          .mr = r.cap.mr,
          .NATOM = t.natom,
          .NSCAT = all(r.NSCAT),
          .NABS = all(r.NABS),
          .LSPEC = all(r.LSPEC),
          .TYP = t.typ,
          .deltar = r.deltar,
          .rmax = r.rmax,
          .rmaxd = r.rmaxd,
          .CLOSE = all(r.CLOSE),
          .RHO = t.rho,
          .XFRAC = t.xfrac};
}
// The pPDFs of both modes the bookkeeping sets: the run keeps those of its mode.
struct ModeRanges {
  explicit ModeRanges(const Capacities& c)
      : last_exafs(sized(c.mphas)), last_diffraction(sized(c.mphas)), list_exafs(sized(c.mpair)),
        list_diffraction(sized(c.mpair)) {}
  Arr<int> last_exafs, last_diffraction;  // per phase: its last pPDF with an absorber, its last of all
  Arr<int> list_exafs, list_diffraction;  // the pPDFs each needs
  int nrd = 0;                            // bins the diffraction needs

 private:
  static std::size_t sized(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }
};
inline PdfBook pdf_book(Run& r, ModeRanges& m) {
  AtomTypes& types = r.structure.types;
  return {.LABSTY = all(types.LABSTY),
          .nrx = r.pairs.nrx,
          .nrd = m.nrd,
          .r0 = r.pairs.r0,
          .IPDFA = all(r.pairs.used.first),
          .IPDFEX = all(m.last_exafs),
          .IPDFED = all(m.last_diffraction),
          .LPDFX = all(m.list_exafs),
          .LPDFD = all(m.list_diffraction),
          .CONC = all(types.CONC),
          .DENS = all(types.DENS),
          .WEIGHT = all(types.WEIGHT),
          .WSPC = all(types.WSPC),
          .RAD = all(r.pairs.RAD)};
}

// GIJ of the pPDFs in use into GIJTRY (to_trial), or back, over bins 0..nr-1.
void copy_pdfs(Run& run, bool to_trial);

}  // namespace rmc

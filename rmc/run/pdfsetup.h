// The pair distributions of a run: pair map, bookkeeping, the list in use, the
// coordination constraints, every phase's histograms from its starting box and the
// initial table "rmc.pdf.ini".
#pragma once
#include <span>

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

// Minimum-image distance in phase p's box, between positions in box units.
struct PhaseDistance {
  const Mat3s& gmet;
  int p;
  const double* g = gmet.column(0, static_cast<std::size_t>(p));
  float operator()(float x1, float y1, float z1, float x2, float y2, float z2) const {
    return metric_distance(g, x1, y1, z1, x2, y2, z2);
  }
};

// The run's pair map, histogram bins and phase p's atoms, as the histograms read them.
inline PairMap pair_map(const Run& r) {
  return {all(r.IPDFA), all(r.IPDFE), r.LPAIR, r.LTYPES, all(r.CONC), all(r.CLOSE)};
}
inline PdfBins pdf_bins(const Run& r) { return {r.cap.mr, r.nr, r.r0, r.deltar}; }
inline PhaseAtoms phase_atoms(const Run& r, int p) { return {r.XCO, r.YCO, r.ZCO, r.TYP, r.NATOM(p), r.RHO(p)}; }

// What the bookkeeping is made from, and where it goes, in the run.
inline PdfLayout pdf_layout(const Run& r) {
  return {.nphas = r.nphas, .mtyp = r.cap.mtyp, .ntyp = r.ntyp, .nspec = r.nspec, .mr = r.cap.mr,
          .NATOM = all(r.NATOM), .NSCAT = all(r.NSCAT), .NABS = all(r.NABS), .LSPEC = all(r.LSPEC), .TYP = r.TYP,
          .deltar = r.deltar, .rmax = r.rmax, .rmaxd = r.rmaxd, .CLOSE = all(r.CLOSE), .RHO = all(r.RHO),
          .XFRAC = all(r.XFRAC)};
}
inline PdfBook pdf_book(Run& r) {
  return {.LABSTY = all(r.LABSTY), .nrx = r.nrx, .nrd = r.nrd, .r0 = r.r0, .IPDFA = all(r.IPDFA),
          .IPDFEX = all(r.IPDFEX), .IPDFED = all(r.IPDFED), .LPDFX = all(r.LPDFX), .LPDFD = all(r.LPDFD),
          .CONC = all(r.CONC), .DENS = all(r.DENS), .WEIGHT = all(r.WEIGHT), .WSPC = all(r.WSPC),
          .RAD = all(r.RAD)};
}

// GIJ of the pPDFs in use into GIJTRY (to_trial), or back, over bins 1..nr.
void copy_pdfs(Run& run, bool to_trial);

}  // namespace rmc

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

// What the bookkeeping is made from, and where it goes, in the run: the bins from the
// width rmc.par gives.
inline PdfLayout pdf_layout(const RunParameters& r, const Capacities& c, const StructureModel::Tables& t) {
  return {.nphas = r.nphas,
          .mtyp = c.mtyp,
          .ntyp = r.ntyp,
          .nspec = r.nspec,
          .mr = c.mr,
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
          .molar_fractions = t.xfrac};
}
// The pPDFs of both modes the bookkeeping sets: the run keeps those of its mode.
struct ModeRanges {
  explicit ModeRanges(const Capacities& c)
      : last_exafs(sized(c.mphas)),
        last_diffraction(sized(c.mphas)),
        list_exafs(sized(c.mpair)),
        list_diffraction(sized(c.mpair)) {}
  Arr<int> last_exafs, last_diffraction;  // per phase: its last pPDF with an absorber, its last of all
  Arr<int> list_exafs, list_diffraction;  // the pPDFs each needs
  BinAxis exafs, diffraction;             // the bins each needs

 private:
  static std::size_t sized(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }
};
inline PdfBook pdf_book(AtomTypes& types, PairSet& used, ModeRanges& m) {
  return {.LABSTY = all(types.LABSTY),
          .exafs = m.exafs,
          .diffraction = m.diffraction,
          .IPDFA = all(used.first),
          .IPDFEX = all(m.last_exafs),
          .IPDFED = all(m.last_diffraction),
          .LPDFX = all(m.list_exafs),
          .LPDFD = all(m.list_diffraction),
          .CONC = all(types.CONC),
          .DENS = all(types.DENS),
          .WEIGHT = all(types.WEIGHT),
          .spectrum_share = all(types.spectrum_share)};
}

}  // namespace rmc

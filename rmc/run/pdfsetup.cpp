#include "rmc/run/pdfsetup.h"

#include "rmc/calc/pdf.h"
#include "rmc/input/constraints.h"
#include "rmc/input/expdata.h"

namespace rmc {

using common::FreeLine;

void copy_pdfs(Run& r, bool to_trial) {
  Arr<float>& from = to_trial ? r.pairs.GIJ : r.pairs.GIJTRY;
  Arr<float>& to = to_trial ? r.pairs.GIJTRY : r.pairs.GIJ;
  for (int m = 0; m < r.pairs.used.n; ++m) {
    const int l = r.pairs.used.list(m);
    const float* f = from.column(l);
    float* t = to.column(l);
    for (int j = 0; j < r.pairs.nr; ++j) t[j] = f[j];
  }
}

void setup_pdfs(Run& r, RunIO& io) {
  std::ostream& log = io.log;
  const Capacities& c = r.cap;
  put(log, FreeLine());
  put(log, FreeLine() << "Initialize / Generate pPDFs");
  put(log, FreeLine());

  AtomTypes& types = r.structure.types;
  r.pairs.npdf = lispdf(r.nphas, r.ntyp, all(r.NSCAT), r.pairs.LPAIR, r.pairs.LTYPES, all(types.NTPA), all(types.NTPE), log);

  r.pairs.used.n = 0;
  types.nabst = 0;
  int total = 0;
  for (int p = 0; p < r.nphas; ++p) {
    const int n = r.NSCAT(p), m = r.NSCAT(p) - r.NABS(p);
    types.nabst += r.NABS(p);
    // All type pairs of the phase, and those with an absorber (what the EXAFS needs).
    const int independent = n * (n + 1) / 2, with_absorber = n * (n + 1) / 2 - m * (m + 1) / 2;
    total += independent;
    r.pairs.used.n += with_absorber;
    put(io.term, FreeLine() << "phase number " << p + 1);
    put(io.term, FreeLine() << "number of partial pair distribution "
                            << "functions (pPDFs): " << with_absorber);
    put(log, FreeLine() << "phase number " << p + 1);
    put(log, FreeLine() << "number of independent pPDFs: " << independent);
    put(log, FreeLine());
  }

  r.cyc.first = 1;
  put(io.term, FreeLine() << "before inipdf");
  ModeRanges ranges(c);
  inipdf(pdf_layout(r, r.structure.tables()), pdf_book(r, ranges), log, r.cyc.first);
  put(io.term, FreeLine() << "after inipdf");
  r.cyc.first = 0;

  PairSet& used = r.pairs.used;
  if (r.ndiff > 0) {
    r.pairs.nr = ranges.nrd;
    used.n = total;
    for (int p = 0; p < r.nphas; ++p) used.last(p) = ranges.last_diffraction(p);
    for (int l = 0; l < used.n; ++l) used.list(l) = ranges.list_diffraction(l);
    put_both(io, FreeLine() << "# of pPDFs to compute (diffraction): " << total);
    // The spectra's kernels reach rmax; beyond rmaxd their pPDFs stay 0.
    if (r.nspec > 0 && r.pairs.nrx > ranges.nrd) {
      put(log, FreeLine() << "WARNING: EXAFS pPDFs computed up to rmaxd only: " << r.rmaxd);
      put(log, FreeLine() << "         smaller than rmax:   " << r.rmax);
    }
  } else {
    r.pairs.nr = r.pairs.nrx;
    for (int p = 0; p < r.nphas; ++p) used.last(p) = ranges.last_exafs(p);
    for (int l = 0; l < used.n; ++l) used.list(l) = ranges.list_exafs(l);
    put_both(io, FreeLine() << "# of pPDFs to compute (EXAFS): " << used.n);
  }
  put(log, FreeLine());
  put(log, FreeLine() << "total number of absorbers: " << types.nabst);
  put(log, FreeLine());

  r.cst.ncst = 0;
  if (r.usecon) {
    // The constraint slots hold every record of the file, whatever the pair count.
    const int records = csize("rmc.con");
    if (records > kMaxConstraints)
      stop(FreeLine() << "incst: # constraints in rmc.con" << records << " > " << kMaxConstraints);
    if (records > c.mpair) {
      const auto n = static_cast<std::size_t>(records);
      for (auto* a : {&r.cst.LCPAIR, &r.cst.INCST1, &r.cst.INCST2}) a->resize(n);
      for (auto* a : {&r.cst.CNCST, &r.cst.SIGCST}) a->resize(n);
    }
    icnst(r.pairs.nr, r.pairs.npdf, r.cst.ncst, all(r.pairs.RAD),
          {all(r.cst.LCPAIR), all(r.cst.INCST1), all(r.cst.INCST2), all(r.cst.CNCST), all(r.cst.SIGCST)}, "rmc.con",
          log, io.term);
  }
  // A pPDF outside the list in use is never histogrammed: its constraint could not move.
  for (int k = 0; k < r.cst.ncst; ++k) {
    bool in_use = false;
    for (int m = 0; m < used.n; ++m) in_use = in_use || used.list(m) == r.cst.LCPAIR(k);
    if (!in_use)
      put(log, FreeLine() << "WARNING: constraint on a pPDF that is not computed:" << pdf_number(r.cst.LCPAIR(k)));
  }

  initd2(c.mr, c.mr, c.mpair, r.pairs.GIJ.data(), 0.0f);
  r.pairs.COUNT.resize(static_cast<std::size_t>(c.mr), static_cast<std::size_t>(c.mpair));
  r.pairs.counted = true;
  const float cutoff =
      pdf_cutoff(r.pairs.r0, r.pairs.nr, r.deltar, std::span<const float>(r.CLOSE.data(), r.pairs.npdf));
  for (int p = 0; p < r.nphas; ++p) {
    put(log, FreeLine() << "Phase " << p + 1);
    // The histograms from the pairs near each atom, the extremes from a few cell pairs.
    Phase& ph = r.structure.phase(p);
    const Cell& cell = ph.cell();
    ph.build_grid(cutoff);
    pdfini(p, pdf_bins(r), pair_map(r), ph.atoms(), PhaseDistance{cell}, r.pairs.GIJ, r.pairs.dmin, r.pairs.dmax,
           &ph.grid(), &r.pairs.COUNT);
    pdf_extremes(p, pair_map(r), ph.atoms(), PhaseDistance{cell}, cell.gmet().data(), r.pairs.dmin, r.pairs.dmax);
    put(log, FreeLine() << "minimum atomic distance:             " << r.pairs.dmin);
    const long long close = pairs_too_close(pair_map(r), ph.atoms(), PhaseDistance{cell}, &ph.grid());
    if (close > 0)
      put_both(io, FreeLine() << "WARNING: pairs closer than their closest approach in phase " << p + 1 << ":"
                              << close);
    const float half = 0.5f * r.structure.box;
    if (r.pairs.dmax > half) {
      put(log, FreeLine() << "WARNING: maximum atomic distance:   " << r.pairs.dmax);
      put(log, FreeLine() << "         is larger than 0.5*box:  " << half);
    } else {
      put(log, FreeLine() << "maximum atomic distance:            " << r.pairs.dmax << " < 0.5*box: " << half);
    }
    put(log, FreeLine());
    put(log, FreeLine() << "atom density in phase " << p + 1 << " : " << ph.rho);
    put(log, FreeLine());
  }

  copy_pdfs(r, true);
  pdfcon(c.mr, r.pairs.nr, r.pairs.used.n, all(r.pairs.RAD), r.pairs.GIJ, r.pairs.CON, r.deltar, all(types.DENS),
         r.pairs.LTYPES, all(r.pairs.used.list));
  if (r.inmode != InputMode::snapshot) {
    outpdf(c.mr, r.pairs.nr, r.pairs.used.n, all(r.pairs.RAD), r.pairs.GIJ, r.pairs.CON, all(r.pairs.used.list),
           "rmc.pdf.ini", log);
    put(io.term, FreeLine() << "output initial pdf");
  }
}

}  // namespace rmc

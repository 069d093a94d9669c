#include "rmc/run/pdfsetup.h"

#include "rmc/calc/pdf.h"
#include "rmc/input/constraints.h"
#include "rmc/input/expdata.h"
#include "rmc/input/outputs.h"

namespace rmc {

using common::FreeLine;

void setup_pdfs(Run& r, RunIO& io) {
  std::ostream& log = io.log;
  const Capacities& c = r.cap;
  put(log, FreeLine());
  put(log, FreeLine() << "Initialize / Generate pPDFs");
  put(log, FreeLine());

  AtomTypes& types = r.structure.types;
  r.pairs.npdf = number_pair_pdfs(r.nphas, r.ntyp, all(r.NSCAT), r.pairs.LPAIR, r.pairs.LTYPES, all(types.NTPA),
                                  all(types.NTPE), log);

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

  put(io.term, FreeLine() << "before inipdf");
  ModeRanges ranges(c);
  pdf_bookkeeping(pdf_layout(r, c, r.structure.tables()), pdf_book(types, r.pairs.used, ranges), log, 1);
  put(io.term, FreeLine() << "after inipdf");

  PairHistograms& pairs = r.pairs;
  PairSet& used = pairs.used;
  // The histograms reach the radius of every kind of data the run fits: in mode d the
  // spectra's, rmax, may lie beyond the sets', rmaxd.
  BinAxis histogrammed = r.ndiff > 0 ? ranges.diffraction : ranges.exafs;
  if (r.nspec > 0 && ranges.exafs.count() > histogrammed.count()) histogrammed = ranges.exafs;
  pairs.set_bins(histogrammed, ranges.exafs, ranges.diffraction);
  pairs.set_closest(std::span<const float>(r.CLOSE.data(), static_cast<std::size_t>(pairs.npdf)));
  if (r.ndiff > 0) {
    used.n = total;
    for (int p = 0; p < r.nphas; ++p) used.last(p) = ranges.last_diffraction(p);
    for (int l = 0; l < used.n; ++l) used.list(l) = ranges.list_diffraction(l);
    put_both(io, FreeLine() << "# of pPDFs to compute (diffraction): " << total);
  } else {
    for (int p = 0; p < r.nphas; ++p) used.last(p) = ranges.last_exafs(p);
    for (int l = 0; l < used.n; ++l) used.list(l) = ranges.list_exafs(l);
    put_both(io, FreeLine() << "# of pPDFs to compute (EXAFS): " << used.n);
  }
  put(log, FreeLine());
  put(log, FreeLine() << "total number of absorbers: " << types.nabst);
  put(log, FreeLine());

  r.cst.ncst = 0;
  if (r.use_constraints) {
    // The constraint slots hold every record of the file, whatever the pair count.
    const int records = constraint_records("rmc.con");
    if (records > kMaxConstraints)
      stop(FreeLine() << "incst: # constraints in rmc.con" << records << " > " << kMaxConstraints);
    if (records > c.mpair) {
      const auto n = static_cast<std::size_t>(records);
      for (auto* a : {&r.cst.LCPAIR, &r.cst.INCST1, &r.cst.INCST2}) a->resize(n);
      for (auto* a : {&r.cst.CNCST, &r.cst.SIGCST}) a->resize(n);
    }
    read_constraints(pairs.axis().centres(), pairs.npdf, r.cst.ncst,
                     {all(r.cst.LCPAIR), all(r.cst.INCST1), all(r.cst.INCST2), all(r.cst.CNCST), all(r.cst.SIGCST)},
                     "rmc.con", log, io.term);
  }
  // A pPDF outside the list in use is never histogrammed: its constraint could not move.
  for (int k = 0; k < r.cst.ncst; ++k) {
    bool in_use = false;
    for (int m = 0; m < used.n; ++m) in_use = in_use || used.list(m) == r.cst.LCPAIR(k);
    if (!in_use)
      put(log, FreeLine() << "WARNING: constraint on a pPDF that is not computed:" << pdf_number(r.cst.LCPAIR(k)));
  }

  pairs.GIJ.fill(0.0f);
  pairs.COUNT.resize(static_cast<std::size_t>(c.mr), static_cast<std::size_t>(c.mpair));
  pairs.counted = true;
  const float cutoff = pairs.grid_cutoff();
  for (int p = 0; p < r.nphas; ++p) {
    put(log, FreeLine() << "Phase " << p + 1);
    Phase& ph = r.structure.phase(p);
    ph.build_grid(cutoff);
    pairs.histogram(r.structure, p);
    put(log, FreeLine() << "minimum atomic distance:             " << pairs.dmin);
    const long long close = pairs_too_close(pairs.map(types), ph.atoms(), PhaseDistance{ph.cell()}, &ph.grid());
    // A move is refused while any pair of the moved atom stays too close, so the atoms
    // of these pairs are stuck unless one step clears all of their pairs at once.
    if (close > 0)
      put_both(io, FreeLine() << "WARNING: pairs closer than their closest approach in phase " << p + 1 << ":" << close
                              << ": their atoms cannot move until one move takes all their pairs to the"
                              << " closest approach of line 19 of rmc.par or beyond");
    const float half = 0.5f * r.structure.box;
    if (pairs.dmax > half) {
      put(log, FreeLine() << "WARNING: maximum atomic distance:   " << pairs.dmax);
      put(log, FreeLine() << "         is larger than 0.5*box:  " << half);
    } else {
      put(log, FreeLine() << "maximum atomic distance:            " << pairs.dmax << " < 0.5*box: " << half);
    }
    put(log, FreeLine());
    put(log, FreeLine() << "atom density in phase " << p + 1 << " : " << ph.rho);
    put(log, FreeLine());
  }

  pairs.trial_from_kept();
  if (r.inmode != InputMode::snapshot) {
    pairs.write_table(types, outputs::pdf_ini);
    put(io.term, FreeLine() << "output initial pdf");
  }
}

}  // namespace rmc

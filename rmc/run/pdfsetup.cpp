#include "rmc/run/pdfsetup.h"

#include "rmc/calc/pdf.h"
#include "rmc/input/constraints.h"
#include "rmc/input/expdata.h"

namespace rmc {

using common::FreeLine;

void copy_pdfs(Run& r, bool to_trial) {
  Arr<float>& from = to_trial ? r.GIJ : r.GIJTRY;
  Arr<float>& to = to_trial ? r.GIJTRY : r.GIJ;
  for (int m = 0; m < r.npdfu; ++m) {
    const int l = r.LPDFU(m) - 1;
    const float* f = from.column(l);
    float* t = to.column(l);
    for (int j = 0; j < r.nr; ++j) t[j] = f[j];
  }
}

void setup_pdfs(Run& r, RunIO& io) {
  std::ostream& log = io.log;
  const Capacities& c = r.cap;
  put(log, FreeLine());
  put(log, FreeLine() << "Initialize / Generate pPDFs");
  put(log, FreeLine());

  r.npdf = lispdf(r.nphas, c.mtyp, r.ntyp, all(r.NSCAT), r.LPAIR, r.LTYPES, all(r.NTPA), all(r.NTPE), log);

  r.npdfu = 0;
  r.nabst = 0;
  int total = 0;
  for (int p = 0; p < r.nphas; ++p) {
    const int n = r.NSCAT(p), m = r.NSCAT(p) - r.NABS(p);
    r.nabst += r.NABS(p);
    r.NPDFIND(p) = n * (n + 1) / 2;
    total += r.NPDFIND(p);
    r.NPDF(p) = n * (n + 1) / 2 - m * (m + 1) / 2;
    r.npdfu += r.NPDF(p);
    put(io.term, FreeLine() << "phase number " << p + 1);
    put(io.term, FreeLine() << "number of partial pair distribution " << "functions (pPDFs): " << r.NPDF(p));
    put(log, FreeLine() << "phase number " << p + 1);
    put(log, FreeLine() << "number of independent pPDFs: " << r.NPDFIND(p));
    put(log, FreeLine());
  }

  r.first = 1;
  put(io.term, FreeLine() << "before inipdf");
  inipdf(pdf_layout(r), pdf_book(r), log, r.first);
  put(io.term, FreeLine() << "after inipdf");
  r.first = 0;

  if (r.ndiff > 0) {
    r.nr = r.nrd;
    r.npdfu = total;
    r.rmaxu = r.rmaxd;
    for (int p = 0; p < r.nphas; ++p) r.IPDFE(p) = r.IPDFED(p);
    for (int l = 0; l < r.npdfu; ++l) r.LPDFU(l) = r.LPDFD(l);
    put_both(io, FreeLine() << "# of pPDFs to compute (diffraction): " << total);
    // The spectra's kernels reach rmax; beyond rmaxd their pPDFs stay 0.
    if (r.nspec > 0 && r.nrx > r.nrd) {
      put(log, FreeLine() << "WARNING: EXAFS pPDFs computed up to rmaxd only: " << r.rmaxd);
      put(log, FreeLine() << "         smaller than rmax:   " << r.rmax);
    }
  } else {
    r.rmaxu = r.rmax;
    r.nr = r.nrx;
    for (int p = 0; p < r.nphas; ++p) r.IPDFE(p) = r.IPDFEX(p);
    for (int l = 0; l < r.npdfu; ++l) r.LPDFU(l) = r.LPDFX(l);
    put_both(io, FreeLine() << "# of pPDFs to compute (EXAFS): " << r.npdfu);
  }
  put(log, FreeLine());
  put(log, FreeLine() << "total number of absorbers: " << r.nabst);
  put(log, FreeLine());

  r.ncst = 0;
  if (r.usecon) {
    // The constraint slots hold every record of the file, whatever the pair count.
    const int records = csize("rmc.con");
    if (records > kMaxConstraints)
      stop(FreeLine() << "incst: # constraints in rmc.con" << records << " > " << kMaxConstraints);
    if (records > c.mpair) {
      const auto n = static_cast<std::size_t>(records);
      for (auto* a : {&r.LCPAIR, &r.INCST1, &r.INCST2}) a->resize(n);
      for (auto* a : {&r.CNCST, &r.SIGCST}) a->resize(n);
    }
    icnst(r.nr, r.npdf, r.ncst, all(r.RAD), {all(r.LCPAIR), all(r.INCST1), all(r.INCST2), all(r.CNCST), all(r.SIGCST)},
          "rmc.con", log, io.term);
  }
  // A pPDF outside the list in use is never histogrammed: its constraint could not move.
  for (int k = 0; k < r.ncst; ++k) {
    bool used = false;
    for (int m = 0; m < r.npdfu; ++m) used = used || r.LPDFU(m) == r.LCPAIR(k);
    if (!used) put(log, FreeLine() << "WARNING: constraint on a pPDF that is not computed:" << r.LCPAIR(k));
  }

  initd2(c.mr, c.mr, c.mpair, r.GIJ.data(), 0.0f);
  const float cutoff = pdf_cutoff(r.r0, r.nr, r.deltar, std::span<const float>(r.CLOSE.data(), r.npdf));
  for (int p = 0; p < r.nphas; ++p) {
    put(log, FreeLine() << "Phase " << p + 1);
    // The histograms from the pairs near each atom, the extremes from a few cell pairs.
    NeighbourGrid near;
    near.build(r.GMET.column(0, p), cutoff, r.NATOM(p), r.XCO.column(p), r.YCO.column(p), r.ZCO.column(p));
    pdfini(p, pdf_bins(r), pair_map(r), phase_atoms(r, p), PhaseDistance{r.GMET, p}, r.GIJ, r.dmin, r.dmax, &near);
    pdf_extremes(p, pair_map(r), phase_atoms(r, p), PhaseDistance{r.GMET, p}, r.GMET.column(0, p), r.dmin, r.dmax);
    put(log, FreeLine() << "minimum atomic distance:             " << r.dmin);
    const float half = 0.5f * r.box;
    if (r.dmax > half) {
      put(log, FreeLine() << "WARNING: maximum atomic distance:   " << r.dmax);
      put(log, FreeLine() << "         is larger than 0.5*box:  " << half);
    } else {
      put(log, FreeLine() << "maximum atomic distance:            " << r.dmax << " < 0.5*box: " << half);
    }
    put(log, FreeLine());
    put(log, FreeLine() << "atom density in phase " << p + 1 << " : " << r.RHO(p));
    put(log, FreeLine());
  }

  copy_pdfs(r, true);
  pdfcon(c.mr, r.nr, r.npdfu, all(r.RAD), r.GIJ, r.CON, r.deltar, all(r.DENS), r.LTYPES, all(r.LPDFU));
  if (r.inmode != 'p') {
    outpdf(c.mr, r.nr, r.npdfu, all(r.RAD), r.GIJ, r.CON, all(r.LPDFU), "rmc.pdf.ini", log);
    put(io.term, FreeLine() << "output initial pdf");
  }
}

}  // namespace rmc

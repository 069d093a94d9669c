// A one-run set of pair-distribution tables sized as the driver sizes them, with the
// bookkeeping calls made in the driver's order.
#pragma once
#include <sstream>
#include <vector>

#include "common/array.h"
#include "rmc/calc/pdf.h"
#include "tests/rmc/calc/geometry_stub.h"

namespace fixture {

struct Run {
  int nphas, ntyp, mtyp, mpair, matom, mr = 121, nspec;
  std::vector<int> NSCAT, NABS, LSPEC, NATOM, NTPA, NTPE, LABSTY, IPDFA, IPDFEX, IPDFED, LPDFX, LPDFD;
  std::vector<float> CLOSE, RHO, molar_fractions, CONC, DENS, WEIGHT, spectrum_share,
      RAD;  // RAD: the centres of the longer reach
  common::Array<int> LPAIR, LTYPES, TYP;
  common::Array<float> XCO, YCO, ZCO, GIJ, GIJTRY, g_change, CON;
  std::vector<stub::Box> box;
  float deltar = 0.05f, rmax = 6.0f, rmaxd = 6.0f, r0 = 0;
  int nrx = 0, nrd = 0, npdf = 0;
  rmc::BinAxis exafs, diffraction;  // as pdf_bookkeeping sets them; r0, nrx, nrd and RAD are theirs
  std::ostringstream log;

  Run(std::vector<int> nscat, std::vector<int> nabs, std::vector<int> lspec, int nspec_, int matom_, int mr_ = 121)
      : nphas(static_cast<int>(nscat.size())), mr(mr_), nspec(nspec_), NSCAT(nscat), NABS(nabs), LSPEC(lspec) {
    ntyp = 0;
    for (int n : NSCAT) ntyp += n;
    mtyp = ntyp;
    mpair = mtyp * (mtyp + 1) / 2;
    matom = matom_;
    NATOM.assign(nphas, 0);
    NTPA.assign(mtyp, 0);
    NTPE.assign(mtyp, 0);
    LABSTY.assign(mtyp, 0);
    IPDFA.assign(nphas, 0);
    IPDFEX.assign(nphas, 0);
    IPDFED.assign(nphas, 0);
    LPDFX.assign(mpair, 0);
    LPDFD.assign(mpair, 0);
    CLOSE.assign(mpair, 2.2f);
    RHO.assign(nphas, 0);
    molar_fractions.assign(nphas, 1.0f / static_cast<float>(nphas));
    CONC.assign(mtyp, 0);
    DENS.assign(mtyp, 0);
    WEIGHT.assign(mtyp, 0);
    spectrum_share.assign(mtyp, 0);
    RAD.assign(mr, 0);
    LPAIR.resize(mtyp, mtyp);
    LTYPES.resize(2, mpair);
    TYP.resize(matom, nphas);
    XCO.resize(matom, nphas);
    YCO.resize(matom, nphas);
    ZCO.resize(matom, nphas);
    GIJ.resize(mr, mpair);
    GIJTRY.resize(mr, mpair);
    g_change.resize(mr, mpair);
    CON.resize(mr, mpair);
    box.resize(nphas);
  }

  void map() { npdf = rmc::number_pair_pdfs(nphas, ntyp, NSCAT, LPAIR, LTYPES, NTPA, NTPE, log); }
  // The type column of every phase held (a test may claim more phases).
  std::vector<const int*> types() const {
    std::vector<const int*> t;
    for (std::size_t p = 0; p < TYP.extent(1); ++p) t.push_back(TYP.column(p));
    return t;
  }
  void setup(int first = 1) {
    rmc::pdf_bookkeeping(
        {nphas, mtyp, ntyp, nspec, mr, NATOM, NSCAT, NABS, LSPEC, types(), deltar, rmax, rmaxd, CLOSE, RHO,
         molar_fractions},
        {LABSTY, exafs, diffraction, IPDFA, IPDFEX, IPDFED, LPDFX, LPDFD, CONC, DENS, WEIGHT, spectrum_share}, log,
        first);
    r0 = exafs.r0();
    nrx = exafs.count();
    nrd = diffraction.count();
    const std::vector<float> c = (nrx >= nrd ? exafs : diffraction).centres();
    for (std::size_t k = 0; k < c.size() && k < RAD.size(); ++k) RAD[k] = c[k];
  }
  // nr bins of the axis pdf_bookkeeping set.
  rmc::BinAxis bins(int nr) const { return exafs.with_count(nr); }
  // Histograms of every phase into G over the pPDFs of IPDFA..IPDFE.
  void histogram(common::Array<float>& G, const std::vector<int>& IPDFE, int nr) {
    for (int p = 0; p < nphas; ++p) {
      float dmin, dmax;
      rmc::histogram_phase(p, bins(nr), {IPDFA, IPDFE, LPAIR, LTYPES, CONC, CLOSE},
                           {XCO.column(p), YCO.column(p), ZCO.column(p), TYP.column(p), NATOM[p], RHO[p]},
                           stub::Dist{box[p].G}, G, dmin, dmax);
    }
  }
};

// G += D over the pPDFs first..last of phase 0, bins 0..nr-1: the trial's histograms of a move.
inline void add_change(common::Array<float>& G, const common::Array<float>& D, int first, int last, int nr) {
  for (int l = first; l <= last; ++l)
    for (int k = 0; k < nr; ++k) G(k, l) += D(k, l);
}

// The perfect 4 x 4 x 4 fcc Cu box, a = 3.615 A, 256 atoms of one absorbing type.
inline Run f1() {
  Run run({1}, {1}, {1}, 1, 256);
  run.box[0] = stub::make_box(4 * 3.615, 4 * 3.615, 4 * 3.615);
  run.NATOM[0] = stub::fcc_box(4, run.XCO, run.YCO, run.ZCO, run.TYP);
  const float edge = 4 * 3.615f;
  run.RHO[0] = 256.0f / (edge * edge * edge);
  run.map();
  run.setup();
  return run;
}

}  // namespace fixture

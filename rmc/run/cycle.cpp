#include "rmc/run/cycle.h"

#include <exception>
#include <vector>

#include "rmc/calc/moves.h"
#include "rmc/calc/pdf.h"
#include "rmc/input/constraints.h"
#include "rmc/input/expdata.h"
#include "rmc/run/lowest.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/progress.h"
#include "rmc/run/rietveld.h"
#include "rmc/run/scattering.h"
#include "rmc/run/spectra.h"

namespace rmc {

using common::FreeLine;

namespace {

float spectra_term(Run& r) { return spectra_chisq(r, r.GIJTRY); }

float constraint_term(Run& r) {
  const Capacities& c = r.cap;
  pdfcon(c.mr, r.nr, r.npdfu, all(r.RAD), r.GIJTRY, r.CON, r.deltar, all(r.DENS), r.LTYPES, all(r.LPDFU));
  return constr(c.mr, c.mpair, r.ncst, all(r.LCPAIR), all(r.INCST1), all(r.INCST2), r.CON, all(r.CNCST),
                all(r.SIGCST));
}

// A box built from unit cells knows the site of every atom.
bool sites_known(const Run& r) { return r.inmode == 'g' && r.cap.mucell > 0; }

// A run stopped in its cycles still leaves the lowest configuration it reached.
struct LowestOnStop {
  LowestBox& box;
  Run& r;
  RunIO& io;
  ~LowestOnStop() {
    if (std::uncaught_exceptions() == 0) return;
    try {
      box.write(r, io);
    } catch (...) {
    }
  }
};

}  // namespace

float trial_chisq(Run& r, int moved) {
  r.chisqd = 0.0f;
  if (r.ndiff > 0 && r.scmode != 'r') r.chisqd = scattering_chisq(r, moved);
  r.chisqx = 0.0f;
  if (r.nspec > 0) r.chisqx = spectra_term(r);
  float t = r.chisqx + r.chisqd;
  if (r.ncst > 0) {
    r.chisqc = constraint_term(r);
    t = t + r.chisqc;
  }
  return t;
}

bool initial_chisq(Run& r, RunIO& io) {
  r.chisqd = 0.0f;
  if (r.ndiff > 0 && r.scmode == 'r') initial_rietveld(r, io);
  if (r.ndiff > 0 && r.scmode != 'r') initial_scattering(r, io);
  r.chisqx = 0.0f;
  if (r.nspec > 0) initial_spectra(r, io);
  r.chisq0 = r.chisqx + r.chisqd;
  if (r.ncst > 0) {
    r.chisqc = constraint_term(r);
    r.chisq0 = r.chisq0 + r.chisqc;
  }
  if (rietveld_only(r)) {
    final_results(r, io);
    return false;
  }
  if (r.ncyc == 0) {
    put(io.log, FreeLine());
    put(io.log, FreeLine() << "PLOVEN END (initialization only)");
    put(io.term, FreeLine());
    put(io.term, FreeLine() << "PLOVEN END (initialization only)");
    return false;
  }
  return true;
}

void run_cycles(Run& r, RunIO& io) {
  const Capacities& c = r.cap;
  std::int64_t naccold = 0;
  r.chisq = r.chisq0;
  copy_pdfs(r, true);
  r.ACOUNT.fill(0);
  if (r.nout == 0) put(io.log, FreeLine() << "WARNING: output interval 0: no periodic output");

  // One grid per phase narrows every one-atom update to the atoms near the two positions.
  std::vector<NeighbourGrid> grid(static_cast<std::size_t>(r.nphas));
  const float cutoff = pdf_cutoff(r.r0, r.nr, r.deltar, std::span<const float>(r.CLOSE.data(), r.npdf));
  auto build_grids = [&] {
    for (int p = 0; p < r.nphas; ++p)
      grid[p].build(r.GMET.column(0, p), cutoff, r.NATOM(p), r.XCO.column(p), r.YCO.column(p), r.ZCO.column(p));
  };
  build_grids();
  LowestBox lowest;
  lowest.start(r);
  const bool keep_lowest = r.inmode != 'p';

  Ranf draw = [&r] { return ranf(r.rs, r.seed); };
  const int ncyc = r.ncyc;
  const LowestOnStop on_stop{lowest, r, io};
  for (r.icyc = 1; r.icyc <= ncyc; ++r.icyc) {
    if (r.scmode == 'r') lowest.everything();
    if (rietveld_block(r, io)) build_grids();
    if (r.icyc > 1 || r.scmode == 'r') {
      initd2(c.mr, c.mr, c.mpair, r.GIJ.data(), 0.0f);
      for (int p = 0; p < r.nphas; ++p) {
        float dmin = 0.0f, dmax = 0.0f;
        pdfini(p, pdf_bins(r), pair_map(r), phase_atoms(r, p), PhaseDistance{r.GMET, p}, r.GIJ, dmin, dmax,
               &grid[p]);
      }
      copy_pdfs(r, true);
    }
    if (r.ndiff > 0 && r.scmode != 'r') refine_scattering(r, io, r.icyc);
    if (r.nspec > 0) axafs_parts(r, io, r.icyc);

    for (int p = 0; p < r.nphas; ++p) {
      ToCartesian cart = [&r, p](float x, float y, float z, float& u, float& v, float& w) {
        tranco(p, x, y, z, r.HMAT, u, v, w);
      };
      for (int a = 0; a < r.NATOM(p); ++a) {
        ++r.nvisit;
        if (r.TMOVE(a, p) == 0.0f) continue;
        Trial t{r.XCO(a, p), r.YCO(a, p), r.ZCO(a, p)};
        float &xold = t.xold, &yold = t.yold, &zold = t.zold;
        float dstep = 0.0f;
        movei(draw, r.DXMAX(p), r.DYMAX(p), r.DZMAX(p), t);
        r.toocl = pdfdif(p, pdf_bins(r), pair_map(r), phase_atoms(r, p), PhaseDistance{r.GMET, p}, r.DGINO, t, a,
                         &grid[p]) != 0;
        if (r.toocl) {
          ++r.ntry;
          ++r.ntoo;
        } else {
          pdfsum(c.mr, r.nr, p, all(r.IPDFA), all(r.IPDFE), r.GIJTRY, r.DGINO);
          const float chisqtry = trial_chisq(r, p);
          const bool accepted = monte(r.ntry, r.nacc, draw, cart, t, dstep, chisqtry, r.chisq);
          r.XCO(a, p) = xold;
          r.YCO(a, p) = yold;
          r.ZCO(a, p) = zold;
          r.RMS(a, p) += dstep;
          r.dispsum += dstep;
          lowest.touched(p, a);
          if (accepted) grid[p].move(a, xold, yold, zold);
        }
        if (r.nacc > naccold) {
          // Only a box built from unit cells has a site for each atom to count on.
          if (sites_known(r)) r.ACOUNT(r.LSITE(a, p) - 1, p) += 1;
          copy_pdfs(r, false);
        } else {
          copy_pdfs(r, true);
        }
        r.ratio = static_cast<float>(r.nacc) / static_cast<float>(r.ntry);
        naccold = r.nacc;
        if (keep_lowest && r.chisq < r.chisqmin && r.icyc > 1) lowest.take(r);
        if (r.chisq < r.chisqmin) r.chisqmin = r.chisq;
      }
    }

    if (r.nout != 0 && r.icyc % r.nout == 0) {
      periodic_output(r, io);
      lowest.write(r, io);
    }
  }
  lowest.write(r, io);
  r.icyc = ncyc > 0 ? ncyc : 0;
}

}  // namespace rmc

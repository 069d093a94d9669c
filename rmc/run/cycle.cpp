#include "rmc/run/cycle.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <vector>

#include "common/outfile.h"
#include "common/signals.h"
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

float spectra_term(Run& r) { return spectra_chisq(r, r.pairs.GIJTRY); }

float constraint_term(Run& r) {
  const Capacities& c = r.cap;
  pdfcon(c.mr, r.pairs.nr, r.pairs.npdfu, all(r.pairs.RAD), r.pairs.GIJTRY, r.pairs.CON, r.deltar, all(r.types.DENS),
         r.pairs.LTYPES, all(r.pairs.LPDFU));
  return constr(c.mr, c.mpair, r.cst.ncst, all(r.cst.LCPAIR), all(r.cst.INCST1), all(r.cst.INCST2), r.pairs.CON,
                all(r.cst.CNCST), all(r.cst.SIGCST));
}

// A box built from unit cells knows the site of every atom.
bool sites_known(const Run& r) { return r.inmode == InputMode::generate && r.cap.mucell > 0; }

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

// A signal asks the run to stop: it does so before the next move, or before a cycle when
// p is -1 (icyc then counts the cycles done).
bool stop_asked(Run& r, int p, int a) {
  const int sig = common::stop_signal();
  if (sig == 0) return false;
  r.cyc.stopped_by = sig;
  r.cyc.stop_phase = p + 1;
  r.cyc.stop_atom = p < 0 ? 0 : a + 1;
  if (p < 0) --r.cyc.icyc;
  return true;
}

// The files of the cycles: a sync to the disk costs 2 to 10 ms a file, more than a cycle
// of a small box, so of the periodic outputs only one in kSyncEvery is synced, and always
// the last; the cycle logs of the fits in the cycles are not. Renamed into place whole,
// the others are complete all the same; only a crash of the machine could take them back
// to the last synced ones.
class Outputs {
 public:
  Outputs(Run& r, RunIO& io, LowestBox& lowest) : r_(r), io_(io), lowest_(lowest) { common::set_output_sync(false); }
  ~Outputs() { common::set_output_sync(true); }
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;
  void write(bool last) {
    const bool sync = last || Clock::now() - synced_ >= kSyncEvery;
    struct Restore {
      bool was = common::output_sync();
      ~Restore() { common::set_output_sync(was); }
    } restore;
    common::set_output_sync(sync || restore.was);
    periodic_output(r_, io_);
    lowest_.write(r_, io_);
    io_.log.flush();
    if (sync) synced_ = Clock::now();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kSyncEvery{10};
  Run& r_;
  RunIO& io_;
  LowestBox& lowest_;
  Clock::time_point synced_ = Clock::now();
};

}  // namespace

float trial_chisq(Run& r, int moved) {
  r.cyc.chisqd = 0.0f;
  if (r.ndiff > 0 && r.scmode != ScatteringMode::rietveld) r.cyc.chisqd = scattering_chisq(r, moved);
  r.cyc.chisqx = 0.0f;
  if (r.nspec > 0) r.cyc.chisqx = spectra_term(r);
  float t = r.cyc.chisqx + r.cyc.chisqd;
  if (r.cst.ncst > 0) {
    r.cyc.chisqc = constraint_term(r);
    t = t + r.cyc.chisqc;
  }
  return t;
}

bool initial_chisq(Run& r, RunIO& io) {
  r.cyc.chisqd = 0.0f;
  if (r.ndiff > 0 && r.scmode == ScatteringMode::rietveld) initial_rietveld(r, io);
  if (r.ndiff > 0 && r.scmode != ScatteringMode::rietveld) initial_scattering(r, io);
  r.cyc.chisqx = 0.0f;
  if (r.nspec > 0) initial_spectra(r, io);
  r.cyc.chisq0 = r.cyc.chisqx + r.cyc.chisqd;
  if (r.cst.ncst > 0) {
    r.cyc.chisqc = constraint_term(r);
    r.cyc.chisq0 = r.cyc.chisq0 + r.cyc.chisqc;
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
  r.cyc.chisq = r.cyc.chisq0;
  copy_pdfs(r, true);
  r.sites.ACOUNT.fill(0);
  if (r.nout == 0) put(io.log, FreeLine() << "WARNING: output interval 0: no periodic output");

  // One grid per phase narrows every one-atom update to the atoms near the two positions.
  std::vector<NeighbourGrid> grid(static_cast<std::size_t>(r.nphas));
  const float cutoff =
      pdf_cutoff(r.pairs.r0, r.pairs.nr, r.deltar, std::span<const float>(r.CLOSE.data(), r.pairs.npdf));
  auto build_grids = [&] {
    for (int p = 0; p < r.nphas; ++p)
      grid[p].build(r.phases.GMET.column(0, p), cutoff, r.phases.NATOM(p), r.phases.XCO.column(p),
                    r.phases.YCO.column(p), r.phases.ZCO.column(p));
  };
  build_grids();
  LowestBox lowest;
  lowest.start(r);
  const bool keep_lowest = r.inmode != InputMode::snapshot;

  Ranf draw = [&r] { return ranf(r.cyc.rs, r.cyc.seed); };
  const int ncyc = r.ncyc;
  const LowestOnStop on_stop{lowest, r, io};
  Outputs outputs(r, io, lowest);
  for (r.cyc.icyc = 1; r.cyc.icyc <= ncyc; ++r.cyc.icyc) {
    if (stop_asked(r, -1, 0)) break;
    if (r.scmode == ScatteringMode::rietveld) lowest.everything();
    if (rietveld_block(r, io)) build_grids();
    if (r.cyc.icyc > 1 || r.scmode == ScatteringMode::rietveld) {
      initd2(c.mr, c.mr, c.mpair, r.pairs.GIJ.data(), 0.0f);
      for (int p = 0; p < r.nphas; ++p) {
        float dmin = 0.0f, dmax = 0.0f;
        pdfini(p, pdf_bins(r), pair_map(r), phase_atoms(r, p), PhaseDistance{r.phases.GMET, p}, r.pairs.GIJ, dmin, dmax,
               &grid[p]);
      }
      copy_pdfs(r, true);
    }
    if (r.ndiff > 0 && r.scmode != ScatteringMode::rietveld) refine_scattering(r, io, r.cyc.icyc);
    if (r.nspec > 0) axafs_parts(r, io, r.cyc.icyc);

    for (int p = 0; p < r.nphas && !r.cyc.stopped_by; ++p) {
      ToCartesian cart = [&r, p](float x, float y, float z, float& u, float& v, float& w) {
        tranco(p, x, y, z, r.phases.HMAT, u, v, w);
      };
      for (int a = 0; a < r.phases.NATOM(p) && !r.cyc.stopped_by; ++a) {
        if (stop_asked(r, p, a)) break;
        ++r.cyc.nvisit;
        if (r.phases.TMOVE(a, p) == 0.0f) continue;
        Trial t{r.phases.XCO(a, p), r.phases.YCO(a, p), r.phases.ZCO(a, p)};
        float &xold = t.xold, &yold = t.yold, &zold = t.zold;
        float dstep = 0.0f;
        movei(draw, r.phases.DXMAX(p), r.phases.DYMAX(p), r.phases.DZMAX(p), t);
        r.cyc.toocl = pdfdif(p, pdf_bins(r), pair_map(r), phase_atoms(r, p), PhaseDistance{r.phases.GMET, p},
                             r.pairs.DGINO, t, a, &grid[p]) != 0;
        if (r.cyc.toocl) {
          ++r.cyc.ntry;
          ++r.cyc.ntoo;
        } else {
          pdfsum(c.mr, r.pairs.nr, p, all(r.pairs.IPDFA), all(r.pairs.IPDFE), r.pairs.GIJTRY, r.pairs.DGINO);
          const float chisqtry = trial_chisq(r, p);
          // A trial without a chi-square would be refused, and every one after it.
          if (!std::isfinite(chisqtry))
            stop(FreeLine() << "ERROR: trial chi-square not finite after the move of atom" << a + 1 << " of phase"
                            << p + 1 << " in RMC cycle" << r.cyc.icyc);
          const bool accepted = monte(r.cyc.ntry, r.cyc.nacc, draw, cart, t, dstep, chisqtry, r.cyc.chisq);
          r.phases.XCO(a, p) = xold;
          r.phases.YCO(a, p) = yold;
          r.phases.ZCO(a, p) = zold;
          r.phases.RMS(a, p) += dstep;
          r.cyc.dispsum += dstep;
          lowest.touched(p, a);
          if (accepted) grid[p].move(a, xold, yold, zold);
        }
        if (r.cyc.nacc > naccold) {
          // Only a box built from unit cells has a site for each atom to count on.
          if (sites_known(r)) r.sites.ACOUNT(r.phases.LSITE(a, p) - 1, p) += 1;
          copy_pdfs(r, false);
        } else {
          copy_pdfs(r, true);
        }
        r.cyc.ratio = static_cast<float>(r.cyc.nacc) / static_cast<float>(r.cyc.ntry);
        naccold = r.cyc.nacc;
        if (keep_lowest && r.cyc.chisq < r.cyc.chisqmin && r.cyc.icyc > 1) lowest.take(r);
        if (r.cyc.chisq < r.cyc.chisqmin) r.cyc.chisqmin = r.cyc.chisq;
      }
    }

    if (r.cyc.stopped_by) break;
    if (r.nout != 0 && r.cyc.icyc % r.nout == 0) outputs.write(r.cyc.icyc == ncyc);
  }
  // What the run leaves at its end reaches the disk.
  common::set_output_sync(true);
  // A run stopped by a signal leaves the state it reached, as a periodic output would,
  // unless the outputs already hold it (no move since).
  if (r.cyc.stopped_by) {
    const bool written = r.cyc.stop_atom == 0 && (r.cyc.icyc == 0 || (r.nout != 0 && r.cyc.icyc % r.nout == 0));
    if (!written) outputs.write(true);
    lowest.write(r, io);
    return;
  }
  lowest.write(r, io);
  r.cyc.icyc = ncyc > 0 ? ncyc : 0;
}

}  // namespace rmc

#include "rmc/run/cycle.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/outfile.h"
#include "common/signals.h"
#include "rmc/calc/moves.h"
#include "rmc/calc/pdf.h"
#include "rmc/input/expdata.h"
#include "rmc/run/lowest.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/progress.h"

namespace rmc {

using common::FreeLine;

namespace {

// The lowest boxes written, taking their names together.
void write_lowest(LowestBox& box, RunIO& io) {
  common::HeldOutputs group("ploven");
  box.write(io);
  group.commit_or_stop("ploven");
}

// A run stopped in its cycles by an error still leaves the lowest configuration its moves
// reached.
struct LowestOnStop {
  LowestBox& box;
  RunIO& io;
  ~LowestOnStop() {
    if (std::uncaught_exceptions() == 0 || !box.moved()) return;
    try {
      write_lowest(box, io);
    } catch (...) {
    }
  }
};

// A signal asks the run to stop: it does so before the next move, or before a cycle when
// p is -1 (icyc then counts the cycles done).
bool stop_asked(Cycles& c, int p, int a) {
  const int sig = common::stop_signal();
  if (sig == 0) return false;
  c.stopped_by = sig;
  c.stop_phase = p + 1;
  c.stop_atom = p < 0 ? 0 : a + 1;
  if (p < 0) --c.icyc;
  return true;
}

// The files of the cycles: a sync to the disk costs 2 to 10 ms a file, more than a cycle
// of a small box, so of the periodic outputs only one in kSyncEvery is synced, and always
// the last; the cycle logs of the fits in the cycles are not. Renamed into place whole,
// the others are complete all the same; only a crash of the machine could take them back
// to the last synced ones. The files of one output (the boxes, the tables, the progress
// table, the lowest boxes) take their names together, so that a kill leaves them all of
// one output.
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
    common::HeldOutputs group("ploven");
    periodic_output(r_, io_);
    lowest_.write(io_);
    group.commit_or_stop("ploven");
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

bool initial_chisq(Run& r, RunIO& io) {
  r.terms.choose(r);
  r.cyc.chisq0 = r.terms.initial(io);
  if (r.terms.ends_run()) {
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

namespace {

// The moves of one sweep over the phases: built once per cycle from the run. Each attempt
// histograms the trial through the moved phase's grid, takes its chi-square, lets metropolis
// decide and keeps what it decided: the histograms keep or undo the bins the trial
// changed.
class MoveStage {
 public:
  MoveStage(Run& r, LowestBox& lowest, const Ranf& draw) : r_(r), lowest_(lowest), draw_(draw) {}

  // One visit of atom a of phase p (0-based).
  void attempt(int p, int a) {
    Run& r = r_;
    Phase& ph = r.structure.phase(p);
    ++r.cyc.nvisit;
    if (ph.tmove()[a] == 0.0f) return;
    // trial_move draws (xnew, ynew, znew); metropolis leaves (x, y, z) at the place the atom keeps.
    Trial t{ph.x()[a], ph.y()[a], ph.z()[a]};
    float dstep = 0.0f;
    bool accepted = false;
    trial_move(draw_, ph.dxmax, ph.dymax, ph.dzmax, t);
    const bool too_close = !r.pairs.trial(r.structure, p, t, a);
    if (too_close) {
      ++r.cyc.ntry;
      ++r.cyc.ntoo;
    } else {
      const float chisqtry = r.terms.trial(r.pairs.changes(), p);
      // A trial without a chi-square would be refused, and every one after it.
      if (!std::isfinite(chisqtry))
        stop(FreeLine() << "ERROR: trial chi-square not finite after the move of atom" << a + 1 << " of phase" << p + 1
                        << " in RMC cycle" << r.cyc.icyc);
      const Cell& cell = ph.cell();
      const ToCartesian cart = [&cell](float x, float y, float z, float& u, float& v, float& w) {
        cell.to_cartesian(x, y, z, u, v, w);
      };
      accepted = metropolis(r.cyc.ntry, r.cyc.nacc, draw_, cart, t, dstep, chisqtry, r.cyc.chisq);
      ph.add_step(a, dstep);
      r.cyc.dispsum += dstep;
      lowest_.touched(p, a);
      // A refused trial leaves the atom where it was.
      if (accepted) ph.move(a, t.x, t.y, t.z);
    }
    if (r.cyc.nacc > naccold_) {
      r.pairs.accept();
      r.terms.keep();
    } else {
      r.pairs.reject();
    }
    r.cyc.ratio = static_cast<float>(r.cyc.nacc) / static_cast<float>(r.cyc.ntry);
    naccold_ = r.cyc.nacc;
    if (keep_lowest_ && r.cyc.chisq < r.cyc.chisqmin) lowest_.take(r.structure);
    if (r.cyc.chisq < r.cyc.chisqmin) r.cyc.chisqmin = r.cyc.chisq;
  }

  // The accepted moves counted so far, for the next cycle's stage.
  std::int64_t naccold() const { return naccold_; }
  void set_naccold(std::int64_t n) { naccold_ = n; }

 private:
  Run& r_;
  LowestBox& lowest_;
  const Ranf& draw_;
  const bool keep_lowest_ = r_.inmode != InputMode::snapshot;
  std::int64_t naccold_ = 0;
};

}  // namespace

void run_cycles(Run& r, RunIO& io) {
  r.cyc.chisq = r.cyc.chisq0;
  r.pairs.trial_from_kept();
  if (r.nout == 0)
    put_both(io, FreeLine() << "WARNING: output interval 0: no periodic output, the state at the end only");

  // Each phase's grid narrows every one-atom update to the atoms near the two positions;
  // a regenerated box rebuilds its own.
  const float cutoff = r.pairs.grid_cutoff();
  for (Phase& ph : r.structure) ph.build_grid(cutoff);
  // The starting box is the lowest until a move goes below its chi-square, so that every
  // run leaves one.
  LowestBox lowest;
  lowest.start(r.structure, r.terms.refines_cells());
  if (r.inmode != InputMode::snapshot) lowest.take(r.structure, true);
  r.cyc.chisqmin = r.cyc.chisq0;

  const Ranf draw = [&r] { return random_uniform(r.cyc.rs, r.cyc.seed); };
  const int ncyc = r.ncyc;
  const LowestOnStop on_stop{lowest, io};
  Outputs outputs(r, io, lowest);
  std::int64_t naccold = 0;
  std::string cell_stop;
  // A term that refines the cells leaves no count of the pairs to rebuild from.
  const bool cells_refined = r.terms.refines_cells();
  for (r.cyc.icyc = 1; r.cyc.icyc <= ncyc; ++r.cyc.icyc) {
    if (stop_asked(r.cyc, -1, 0)) break;
    if (cells_refined) lowest.everything();
    StructureRefined refined;
    try {
      refined = r.terms.refine_structure(io, r.cyc.icyc);
    } catch (const RadiusBeyondBox& e) {
      cell_stop = e.message("ERROR: refined cell of RMC cycle " + std::to_string(r.cyc.icyc) + ": ");
      --r.cyc.icyc;
      break;
    }
    // The chi-square kept was that of the structure before: the first move after is taken.
    if (refined.refined) r.cyc.chisq = 1.0e37f;
    if (r.cyc.icyc > 1 || cells_refined) r.pairs.rebuild(r.structure, refined.regenerated || cells_refined);
    r.terms.refine(io, r.cyc.icyc);

    MoveStage stage(r, lowest, draw);
    stage.set_naccold(naccold);
    for (int p = 0; p < r.nphas && !r.cyc.stopped_by; ++p)
      for (int a = 0; a < r.structure.phase(p).natom() && !r.cyc.stopped_by; ++a) {
        if (stop_asked(r.cyc, p, a)) break;
        stage.attempt(p, a);
      }
    naccold = stage.naccold();

    if (r.cyc.stopped_by) break;
    if (r.nout != 0 && r.cyc.icyc % r.nout == 0) outputs.write(r.cyc.icyc == ncyc);
  }
  // What the run leaves at its end reaches the disk.
  common::set_output_sync(true);
  // A run stopped by a signal, or by a refined cell too small for its box, leaves the
  // state it reached, as a periodic output would, unless the outputs already hold it (no
  // move since).
  if (r.cyc.stopped_by || !cell_stop.empty()) {
    const bool written = r.cyc.stop_atom == 0 && (r.cyc.icyc == 0 || (r.nout != 0 && r.cyc.icyc % r.nout == 0));
    if (!written) outputs.write(true);
    write_lowest(lowest, io);
    if (!cell_stop.empty()) throw common::RunStop{cell_stop};
    return;
  }
  r.cyc.icyc = ncyc > 0 ? ncyc : 0;
  // The state the run ends with is written as a periodic output's would be, unless the
  // last one holds it: with an interval of 0, or cycles after its last multiple.
  if (r.cyc.icyc > 0 && (r.nout == 0 || r.cyc.icyc % r.nout != 0)) outputs.write(true);
  write_lowest(lowest, io);
}

}  // namespace rmc

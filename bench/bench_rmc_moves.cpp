// One RMC trial move in fcc Cu boxes of growing size, on the run's own cell geometry and
// random stream: random displacement, one-atom update of the pair distribution with the
// closest-approach test, the coordination constraint penalty of the trial histogram, the
// Metropolis decision and the copy between current and trial histograms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "common/array.h"
#include "rmc/calc/moves.h"
#include "rmc/calc/pdf.h"
#include "rmc/input/constraints.h"
#include "rmc/input/geometry.h"
#include "rmc/input/random.h"
#include "tests/rmc/calc/geometry_stub.h"

namespace {

// The box matrix and metric tensor of an fcc Cu box of n cells per edge, as a run builds them.
struct CuBox {
  // G is made from H, so H has to be filled first. The density that follows from volume is the
  // same for every n: 4 / 3.615^3, about 0.0847 atoms per cubic angstrom.
  rmc::Mat3s H{3, 3, 1}, G{3, 3, 1};
  double volume = 0.0;
  explicit CuBox(int n) {
    const float a = 3.615f, angle = 90.0f;
    rmc::make_cell_matrix(1, {&a, &a, &a, &n, &n, &n, &angle, &angle, &angle}, &volume, H);
    rmc::make_metric(1, H, G);
  }
};

// Sets up one configuration and its histogram, then moves the atoms in turn. Between iterations
// GIJ and GIJTRY hold the same histogram, that of the positions in X, Y and Z, so each move needs
// only the change made by one atom.
void BM_RmcMove(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  const bool use_grid = state.range(1) != 0;
  const int natom = 4 * cells * cells * cells;
  const int mr = 121, mtyp = 1, mpair = 1;
  const CuBox box(cells);
  common::Array<float> X(natom, 1), Y(natom, 1), Z(natom, 1);
  common::Array<int> T(natom, 1);
  stub::fcc_box(cells, X, Y, Z, T);

  std::vector<int> NSCAT{1}, NABS{1}, LSPEC{1}, NATOM{natom}, NTPA(1), NTPE(1), LABSTY(1), IPDFA(1), IPDFEX(1),
      IPDFED(1), LPDFX(1), LPDFD(1);
  std::vector<float> CLOSE{2.2f}, RHO{static_cast<float>(natom) / static_cast<float>(box.volume)},
      molar_fractions{1.0f}, CONC(1), DENS(1), WEIGHT(1), spectrum_share(1);
  common::Array<int> LPAIR(mtyp, mtyp), LTYPES(2, mpair);
  common::Array<float> GIJ(mr, mpair), GIJTRY(mr, mpair), g_change(mr, mpair), CON(mr, mpair);
  std::ostringstream log;
  rmc::number_pair_pdfs(1, 1, NSCAT, LPAIR, LTYPES, NTPA, NTPE, log);
  rmc::BinAxis exafs, diffraction;
  float dmin, dmax;
  const std::vector<const int*> types{T.data()};
  rmc::pdf_bookkeeping(
      {1, mtyp, 1, 1, mr, NATOM, NSCAT, NABS, LSPEC, types, 0.05f, 6.0f, 6.0f, CLOSE, RHO, molar_fractions},
      {LABSTY, exafs, diffraction, IPDFA, IPDFEX, IPDFED, LPDFX, LPDFD, CONC, DENS, WEIGHT, spectrum_share}, log, 0);
  const rmc::BinAxis& bins = exafs;
  // Read only after pdf_bookkeeping has filled the axis. The loops below run over nr bins, while
  // mr is just the room allocated.
  const int nr = bins.count();
  const std::vector<int>& IPDFE = IPDFEX;
  auto dist = [&box](float x1, float y1, float z1, float x2, float y2, float z2) {
    return rmc::minimum_image_distance(0, x1, y1, z1, x2, y2, z2, box.G);
  };
  // The one full count before the loop. Later moves only add differences to it, so an error here
  // would stay in every histogram that follows.
  rmc::histogram_phase(0, bins, {IPDFA, IPDFE, LPAIR, LTYPES, CONC, CLOSE},
                       {X.data(), Y.data(), Z.data(), T.data(), natom, RHO[0]}, dist, GIJ, dmin, dmax);
  GIJTRY = GIJ;
  rmc::NeighbourGrid grid;
  // The grid's cutoff comes from the same bins and closest approach as the histogram, so the two
  // must be changed together.
  grid.build(box.G.column(0, 0, 0), rmc::pdf_cutoff(bins, CLOSE), natom, X.column(0), Y.column(0), Z.column(0));
  // A null pointer selects the full search. The grid itself is built and kept up to date in both
  // modes.
  const rmc::NeighbourGrid* near = use_grid ? &grid : nullptr;
  // Hold the first shell at 11.9 neighbours.
  const std::vector<int> LPDFU{0}, LCPAIR{0}, INCST1{1}, INCST2{15};
  // An fcc atom has 12 nearest neighbours, 0.1 above this target, which is two SIGCST.
  const std::vector<float> CNCST{11.9f}, SIGCST{0.05f};

  // The run's stream after its warm-up.
  rmc::RandomStream rs;
  int seed = -1;
  for (int i = 0; i < 100000; ++i) (void)rmc::random_uniform(rs, seed);
  // Captures the stream and seed by reference, so the displacements and the Metropolis decisions
  // draw from one sequence that continues after the warm-up.
  rmc::Ranf random_uniform = [&] { return rmc::random_uniform(rs, seed); };
  rmc::ToCartesian cart = [&](float x, float y, float z, float& u, float& v, float& w) {
    rmc::box_to_cartesian(0, x, y, z, box.H, u, v, w);
  };
  // Dividing by the box edge keeps the largest step the same length in every box: for 10 cells the
  // edge is 36.15 and the limit 0.1 / 36.15, about 0.0028.
  const float dxmax = 0.1f / (3.615f * static_cast<float>(cells));
  std::int64_t ntry = 0, nacc = 0, ntoo = 0;
  // Larger than any penalty expected here, so the first trial that reaches the Metropolis test is
  // accepted and gives chisq a real value.
  float chisq = 1e35f;
  int a = 0;
  for (auto _ : state) {
    rmc::Trial t{X(a), Y(a), Z(a)};
    // References into t, not copies: what metropolis writes to t is seen through xo, yo and zo
    // below.
    float &xo = t.x, &yo = t.y, &zo = t.z, &xn = t.xnew, &yn = t.ynew, &zn = t.znew, dstep;
    rmc::trial_move(random_uniform, dxmax, dxmax, dxmax, t);
    if (rmc::histogram_move(0, bins, {IPDFA, IPDFE, LPAIR, LTYPES, CONC, CLOSE},
                            {X.data(), Y.data(), Z.data(), T.data(), natom, RHO[0]}, dist, g_change,
                            rmc::Trial{xo, yo, zo, xn, yn, zn}, a, near) != 0) {
      // A trial that brings atoms too close never reaches metropolis, so it is counted here.
      // Positions, GIJ and GIJTRY stay as they were, since the change went to g_change alone.
      ++ntry;
      ++ntoo;
    } else {
      // GIJTRY equals GIJ at this point, so adding the change gives the histogram of the trial
      // position.
      for (int k = 0; k < nr; ++k) GIJTRY(k, 0) += g_change(k, 0);
      rmc::coordination_numbers(bins, LPDFU, GIJTRY, CON, DENS, LTYPES);
      const float chisqtry = rmc::constraint_penalty(1, LCPAIR, INCST1, INCST2, CON, CNCST, SIGCST);
      const bool ok = rmc::metropolis(ntry, nacc, random_uniform, cart, t, dstep, chisqtry, chisq);
      // Acceptance copies the trial histogram over the current one; rejection copies the current
      // one back over the trial. Either way the two agree again before the next move.
      float* from = ok ? GIJTRY.column(0) : GIJ.column(0);
      float* to = ok ? GIJ.column(0) : GIJTRY.column(0);
      for (int k = 0; k < nr; ++k) to[k] = from[k];
      // After metropolis, xo, yo and zo hold the position to keep: the new one if accepted, the
      // old one if not.
      X(a) = xo;
      Y(a) = yo;
      Z(a) = zo;
      // The grid must follow each accepted move, or later searches would look for this atom in its
      // old place.
      if (ok) grid.move(a, xo, yo, zo);
    }
    // Atoms take turns, the last followed by atom 0.
    a = (a + 1) % natom;
  }
  state.counters["atoms"] = natom;
  // Counts every iteration, including the trials refused for closeness, which cost less than a
  // full move.
  state.counters["moves/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["accepted"] = ntry > 0 ? static_cast<double>(nacc) / static_cast<double>(ntry) : 0.0;
}

// The histogram rebuild that every cycle starts with, by full search or through the grid.
void BM_RmcRebuild(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  const int natom = 4 * cells * cells * cells;
  const CuBox box(cells);
  common::Array<float> X(natom, 1), Y(natom, 1), Z(natom, 1), G(121, 1);
  common::Array<int> T(natom, 1), LPAIR(1, 1, 1, 1, 0), LTYPES(2, 1, 1, 1, 1);
  stub::fcc_box(cells, X, Y, Z, T);
  const std::vector<int> IPDFA{0}, IPDFE{0};
  const std::vector<float> CONC{1.0f}, CLOSE{2.2f};
  const float rho = static_cast<float>(natom) / static_cast<float>(box.volume);
  // Starting at 2.2, 77 points 0.05 apart end at 2.2 + 76 x 0.05 = 6.0, the upper limit used in
  // BM_RmcMove.
  const rmc::BinAxis bins(2.2f, 0.05f, 77);
  rmc::NeighbourGrid grid;
  // Built before the loop, so the timing covers searching through the grid but not making it.
  grid.build(box.G.column(0, 0, 0), rmc::pdf_cutoff(bins, CLOSE), natom, X.column(0), Y.column(0), Z.column(0));
  auto dist = [&box](float x1, float y1, float z1, float x2, float y2, float z2) {
    return rmc::minimum_image_distance(0, x1, y1, z1, x2, y2, z2, box.G);
  };
  const rmc::NeighbourGrid* near = state.range(1) != 0 ? &grid : nullptr;
  float dmin, dmax;
  for (auto _ : state)
    rmc::histogram_phase(0, bins, {IPDFA, IPDFE, LPAIR, LTYPES, CONC, CLOSE},
                         {X.data(), Y.data(), Z.data(), T.data(), natom, rho}, dist, G, dmin, dmax, near);
  state.counters["atoms"] = natom;
}

}  // namespace

// 10 and 20 cells per edge give 4,000 and 32,000 atoms, each rebuilt by full search (0) and
// through the grid (1).
BENCHMARK(BM_RmcRebuild)->ArgsProduct({{10, 20}, {0, 1}})->Unit(benchmark::kMillisecond);
// fcc cells per edge (256, 4,000 and 32,000 atoms); full search (0) or neighbour grid (1)
BENCHMARK(BM_RmcMove)->ArgsProduct({{4, 10, 20}, {0, 1}});

/*
 * Takes a run from nothing to allocated storage without reading its parameters in full. The first
 * step fills the constants, banner, process id and random state; the sizing step logs that banner
 * and id, so it must come later. Sizing counts phases, cells, sites, atoms and data points from
 * the input files, gathers them in run.cap and allocates from there at the very end. Products of
 * counts are formed in 64 bits and narrowed to int only after a range check, and a size out of
 * range stops the run.
 */
#include "rmc/run/startup.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "common/freefmt.h"
#include "common/text.h"
#include "rmc/calc/rietveld_layout.h"
#include "rmc/input/coofile.h"
#include "rmc/input/expdata.h"
#include "rmc/input/ucell.h"
#include "rmc/run/rietveld.h"

namespace rmc {

using common::FreeLine;

namespace {

// A capacity computed in 64 bits must still fit the 4-byte counts of the routines.
int capacity(long long v, const char* what) {
  if (v > INT_MAX) stop(FreeLine() << std::string("ERROR: storage too large for ") + what << v);
  return static_cast<int>(v);
}

// a * b, or a stop when it leaves the range of the counts.
long long times(long long a, long long b, const char* what) {
  // The limit is divided rather than the product tested, because a signed overflow is undefined; b
  // > 0 also rules out a division by zero.
  if (a > 0 && b > 0 && a > LLONG_MAX / b) stop(FreeLine() << std::string("ERROR: storage too large for ") + what);
  return a * b;
}

}  // namespace

void begin_run(Run& run, std::ostream& term) {
  set_const(run.cyc.konst);
  run.cyc.banner = common::pad("PLOVEN: reverse Monte Carlo modelling 01/22/26zv linux c++20", 80);
  run.cyc.pid = static_cast<int>(getpid());
  put(term, FreeLine() << run.cyc.banner);
  put(term, FreeLine() << "PID " << run.cyc.pid);
  put(term, FreeLine());
  put(term, FreeLine() << "initialize rmc");
  run.cyc.seed = -1;
  // The seed starts at the same value in every run, and these discarded draws advance the stream,
  // so another count would shift every later random number.
  for (int i = 1; i <= 100000; ++i) (void)random_uniform(run.cyc.rs, run.cyc.seed);
  run.use_constraints = false;
  run.cyc.chisqmin = 1.0e35f;
}

int open_run_log(common::LogFile& log) { return log.open(); }

void size_run(Run& run, RunIO& io) {
  put(io.log, FreeLine() << run.cyc.banner);
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "PID: " << run.cyc.pid);
  put(io.log, FreeLine());
  put(io.term, FreeLine() << "open log book");
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "INPUT PARAMETERS: ");
  put(io.log, FreeLine());

  Capacities& c = run.cap;
  PreScan ps = prescan_parameters(io);
  c.mphas = ps.mphas;
  c.mtyp = ps.mtyp;
  c.mspec = ps.mspec;
  c.mdiff = ps.mdiff;
  c.mr = ps.mr;
  run.inmode = ps.inmode;
  run.scmode = ps.scmode;
  run.nphas = c.mphas;
  run.ntyp = c.mtyp;
  run.nspec = c.mspec;
  run.ndiff = c.mdiff;

  // A negative count gives an empty array; cast directly to size_t it would become a huge size.
  auto ext = [](int v) { return static_cast<std::size_t>(std::max(v, 0)); };
  StructureModel& structure = run.structure;
  // The phases must exist before their site counts are stored below; their atom columns wait until
  // matom is known.
  structure.size_phases(c.mphas);
  // The cell counts size the boxes here; the full read of rmc.par gives the cells.
  std::vector<int> hn(ext(c.mphas)), kn(hn.size()), ln(hn.size());
  read_cell_counts(io, run.nphas, hn.data(), kn.data(), ln.data());

  // A Rietveld run always generates its boxes from the cells of rie.par: another letter
  // of line 5 (p, with its snapshots, or r) would be taken for what the run does.
  if (run.scmode == ScatteringMode::rietveld && run.inmode != InputMode::generate)
    put_both(io, FreeLine() << "WARNING: line 5 of rmc.par: input mode " + std::string(1, letter(run.inmode)) +
                                   " is not used in scattering mode r: every box is generated from rie.par, as in "
                                   "input mode g");
  // This has to precede the next line, so that the cell limit applies to Rietveld boxes too.
  if (run.scmode == ScatteringMode::rietveld) run.inmode = InputMode::generate;
  const bool generated = run.inmode == InputMode::generate;
  long long cells = -1, mucell = -1, matom = -1;
  for (int p = 0; p < run.nphas; ++p) {
    // Both products are checked in 64 bits: 70000 x 70000 x 1 cells is 4.9e9, already beyond a
    // 4-byte int.
    const long long n = times(times(hn[p], kn[p], "atoms"), ln[p], "atoms");
    // A generated box visits every cell: the count bounds the work as well as the storage.
    if (generated && n > kMaxAtoms)
      stop(FreeLine() << "ERROR: # unit cells of phase" << p + 1 << " " + std::to_string(n) + " > " << kMaxAtoms);
    cells = std::max(cells, n);
  }
  if (run.scmode == ScatteringMode::rietveld) {
    mucell = size_rietveld_sites(run, run.structure, io);
    matom = times(cells, mucell, "atoms");
  } else if (generated) {
    for (int p = 0; p < run.nphas; ++p) {
      structure.phase(p).nu = unit_cell_lines(io, numbered_name("rmc.ucc.", p + 1));
      mucell = std::max(mucell, static_cast<long long>(structure.phase(p).nu));
    }
    // The largest cell count and the largest site count may belong to different phases, so this is
    // an upper bound. Phases of 1000 cells with 4 sites and 100 cells with 20 sites give 20000
    // rows, though neither needs more than 4000.
    matom = times(cells, mucell, "atoms");
  } else {
    for (int p = 0; p < run.nphas; ++p)
      matom = std::max(matom, static_cast<long long>(configuration_lines(io, numbered_name("rmc.coo.", p + 1))));
    mucell = 0;
  }
  // Tested on the 64-bit value, before capacity narrows it.
  if (matom > kMaxAtoms) stop(FreeLine() << "ERROR: # atoms per phase " + std::to_string(matom) + " > " << kMaxAtoms);
  c.mucell = capacity(mucell, "unit-cell sites");
  c.matom = capacity(matom, "atoms");

  run.sets.NDATD.resize(ext(c.mdiff));
  run.spectra.resize(ext(c.mspec));
  run.allocate_file_lists(c.mdiff);
  std::vector<DataFile> set_files(ext(c.mdiff));
  // The spectra and set_files need their final sizes here, since the loops below take each file
  // from them to count its points.
  read_data_files(io, c.mdiff, run.spectra, set_files.data());
  for (int d = 0; d < c.mdiff; ++d) {
    const DataFile& f = set_files[static_cast<std::size_t>(d)];
    run.take_set_file(d, f);
    run.sets.NDATD(d) = data_lines(io, f);
    c.mpd = std::max(c.mpd, run.sets.NDATD(d));
  }
  for (Spectrum& sp : run.spectra) {
    sp.NDAT = data_lines(io, sp.file);
    c.mpx = std::max(c.mpx, sp.NDAT);
  }

  long long mt = std::max(c.mtyp, 0), md = std::max(c.mdiff, 0);
  // Unordered pairs with like pairs included: 3 types give (9 + 3) / 2 = 6.
  c.mpair = capacity((mt * mt + mt) / 2, "pair distributions");
  c.mpar = 10;
  c.mrie = capacity(RietveldLayout::capacity(md, std::max(c.mphas, 0), c.mucell), "Rietveld parameters");
  // With 3 types and 2 data sets this is 3 + 6 + 54 = 63; mt and md are 64-bit, so the sum is not
  // cut before the check.
  c.mspar = capacity(3 + 3 * md + 9 * mt * md, "scattering set-up");

  // An empty message means the sizes are accepted; this must be settled before allocate requests
  // the memory.
  std::string too_large = check_storage(run);
  if (!too_large.empty()) stop(too_large);
  allocate(run);
}

}  // namespace rmc

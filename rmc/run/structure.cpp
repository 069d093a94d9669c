#include "rmc/run/structure.h"

#include <algorithm>
#include <cmath>

#include "common/format.h"
#include "common/freefmt.h"
#include "kernels/numeric.h"
#include "rmc/input/coofile.h"
#include "rmc/input/outputs.h"
#include "rmc/input/ucell.h"
#include "rmc/run/progress.h"
#include "rmc/run/rietveld.h"

namespace rmc {

using common::FreeLine;

namespace {
// Below this fraction of a*b*c the volume of a cell is taken for none.
constexpr double kMinVolumeFraction = 1e-4;

// How the boxes start, besides the input record: the input mode, whether the sites come
// from rie.par, the storage of a unit cell, the displacement a generated box is blurred
// by, and the run's random stream.
struct BoxSource {
  InputMode inmode;
  bool rietveld;
  int mucell;
  float disp;
  RandomStream& rs;
  int& seed;
};

// The cells of every phase from the input record, logged.
void make_cells(StructureModel& s, const RunParameters& rp, std::ostream& log) {
  for (int p = 0; p < rp.nphas; ++p) {
    s.set_cell(p, rp.cells.edges(p), rp.cells.HN(p), rp.cells.KN(p), rp.cells.LN(p));
    const Cell& cell = s.phase(p).cell();
    // A cell without volume has no inverse and no density; one whose angles leave a sliver
    // of the volume of its edges (a beta of 0 leaves rounding) has an inverse of rounding.
    const CellEdges& e = cell.edges();
    const double edges = static_cast<double>(e.a * static_cast<float>(cell.na())) *
                         static_cast<double>(e.b * static_cast<float>(cell.nb())) *
                         static_cast<double>(e.c * static_cast<float>(cell.nc()));
    if (!(cell.volume() >= kMinVolumeFraction * edges) || !(cell.volume() > 0.0) || !std::isfinite(cell.volume()))
      stop(FreeLine() << "ERROR: degenerate unit cell of phase " << p + 1 << " (volume below 1e-4 a*b*c)");
  }
  for (int p = 0; p < rp.nphas; ++p) {
    const Cell& cell = s.phase(p).cell();
    put(log, FreeLine() << "MAKEGM: initial metric matrix of phase " << p + 1);
    for (int k = 0; k < 3; ++k) {
      // One blank between the fields: two exponent forms of 13 columns would run together.
      std::string row;
      for (int j = 0; j < 3; ++j) row += " " + common::fmt_ge(cell.gmet()(k, j, 0), 13, 6, 2);
      put(log, row + " ");
    }
    put(log, FreeLine());
    put(log, FreeLine() << "initial unit cell volume for phase " << p + 1 << " : "
                        << static_cast<float>(cell.volume()) / cell.cells());
    put(log, FreeLine());
  }
}

// Phase p's box (types tmin..tmax) generated from its unit cell or read from its
// configuration, written back as the initial configuration and taken into box units;
// returns its atom count.
int make_box(StructureModel& s, const BoxSource& src, int p, int tmin, int tmax, CartesianRows& cart,
             const Phase::Columns& col, RunIO& io) {
  Phase& ph = s.phase(p);
  const int matom = s.matom();
  // Every atom free to move and none moved yet, unless its configuration says otherwise.
  std::fill(col.rms, col.rms + matom, 0.0f);
  std::fill(col.tmove, col.tmove + matom, 1.0f);
  AtomRows rows = cart.rows(col.typ, col.rms, col.tmove);
  int natom = 0;
  if (src.inmode == InputMode::generate) {
    Sites& st = s.sites;
    if (src.rietveld) {
      rietveld_sites(s, p, tmin, tmax);
    } else {
      CellSites cell{st.UTYPR.column(p), st.XUI.column(p), st.YUI.column(p), st.ZUI.column(p), st.OCI.column(p)};
      ph.nu = read_unit_cell(io, src.mucell, tmin, tmax, cell, numbered_name("rmc.ucc.", p + 1));
    }
    PhaseSites sites{st.UTYPR, st.XUI, st.YUI, st.ZUI, st.OCI, st.lattice_partner, col.lsite};
    natom = generate_box(io, s.box_grid(p), ph.cell(), sites, cart.xyz(), src.rs, src.seed, src.disp, rows.typ);
    put(io.term, FreeLine() << "generate coordinates " << natom);
  } else {
    natom = read_configuration(io, matom, tmin, tmax, rows, numbered_name("rmc.coo.", p + 1));
    if (src.inmode == InputMode::read || src.inmode == InputMode::snapshot)
      for (int i = 0; i < natom; ++i) rows.rms[i] = 0.0f;
    put(io.term, FreeLine() << "input coordinates " << natom);
  }
  if (natom <= 0) {
    // A missing unit-cell or configuration file reads as empty: say which one it was.
    const std::string file = numbered_name(src.inmode == InputMode::generate ? "rmc.ucc." : "rmc.coo.", p + 1);
    if (!src.rietveld && !input_exists(file)) stop("ERROR: no atoms found  no such file: " + file);
    stop("ERROR: no atoms found  in " + (src.rietveld ? "phase " + std::to_string(p + 1) + " of rie.par" : file));
  }
  if (src.inmode != InputMode::snapshot) {
    const std::string ini = numbered_name(outputs::coo_ini, p + 1);
    write_configuration(io, natom, rows, ini);
    if (src.rietveld) log_box_cell(io, ini, ph.cell());
  }
  put(io.log, FreeLine());
  const Cell& cell = ph.cell();
  for (int i = 0; i < natom; ++i) cell.to_box(cart.x[i], cart.y[i], cart.z[i], col.x[i], col.y[i], col.z[i]);
  return natom;
}

}  // namespace

void assemble_structure(Run& r, RunIO& io) {
  std::ostream& log = io.log;
  read_parameters(io, r.cap, r, r.spectra);
  if (r.scmode == ScatteringMode::rietveld) read_rietveld(r, io);

  put(io.term, FreeLine() << "input parameters");
  put(log, FreeLine());
  put(log, FreeLine() << "START COMPUTATION: ");
  put(log, FreeLine());
  put(log, FreeLine() << "STRUCTURAL MODEL ");
  put(log, FreeLine());

  StructureModel& s = r.structure;
  make_cells(s, r, log);

  // The fractions are normalised by their total, which must exist.
  float total = 0.0f;
  for (int p = 0; p < r.nphas; ++p) total += r.molar_fractions(p);
  if (!(total > 0.0f)) stop("ERROR: molar fractions of the phases sum to 0 or less");

  // A generated box is blurred by the mean Debye-Waller parameter of the spectra.
  float disp = 0.0f;
  if (r.nspec > 0) {
    float sum = 0.0f;
    for (int sp = 0; sp < r.nspec; ++sp) sum += r.spectra[sp].SIG2;
    disp = sum / static_cast<float>(r.nspec);
  }
  const BoxSource src{r.inmode, r.scmode == ScatteringMode::rietveld, r.cap.mucell, disp, r.cyc.rs, r.cyc.seed};

  // Every phase's box.
  s.box = 1.0e35f;
  float sx = 0.0f, sv = 0.0f;
  CartesianRows cart(s.matom());
  int tmin = 1;
  for (int p = 0; p < r.nphas; ++p) {
    Phase& ph = s.phase(p);
    int tmax = tmin + r.NSCAT(p) - 1;
    ph.xfrac = r.molar_fractions(p);
    sx += ph.xfrac;
    put_both(io, FreeLine() << "input / generate coordinates of phase: " << p + 1);
    ph.regenerate([&](const Phase::Columns& col) { return make_box(s, src, p, tmin, tmax, cart, col, io); });

    const Cell& cell = ph.cell();
    float edge = static_cast<float>(std::pow(cell.volume(), static_cast<double>(0.33333334f)));
    s.box = std::min(s.box, edge);
    cell.to_box(r.max_moves(p), r.max_moves(p), r.max_moves(p), ph.dxmax, ph.dymax, ph.dzmax);
    ph.rho = static_cast<float>(ph.natom()) / static_cast<float>(cell.volume());
    ph.vfrac = ph.xfrac / ph.rho;
    sv += ph.vfrac;
    put(log,
        FreeLine() << "volume of simulation box of (phase  " << p + 1 << ") : " << static_cast<float>(cell.volume()));
    put(log, FreeLine());
    put(log, FreeLine() << "max. move x(can.) (phase  " << p + 1 << ") : " << ph.dxmax);
    put(log, FreeLine() << "max. move y(can.) (phase  " << p + 1 << ") : " << ph.dymax);
    put(log, FreeLine() << "max. move z(can.) (phase  " << p + 1 << ") : " << ph.dzmax);
    put(log, FreeLine());
    tmin = tmax + 1;
  }

  put(log, FreeLine());
  for (int p = 0; p < r.nphas; ++p) {
    Phase& ph = s.phase(p);
    ph.xfrac = ph.xfrac / sx;
    ph.vfrac = ph.vfrac / sv;
    put(log, FreeLine() << "molar fraction of phase  " << p + 1 << " : " << ph.xfrac);
    put(log, FreeLine() << "volume fraction of phase " << p + 1 << " : " << ph.vfrac);
  }

  put(log, FreeLine());
  s.centres_of_gravity();
}

}  // namespace rmc

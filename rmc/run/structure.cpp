#include "rmc/run/structure.h"

#include <algorithm>
#include <cmath>

#include "common/format.h"
#include "common/freefmt.h"
#include "rmc/input/coofile.h"
#include "rmc/input/ucell.h"
#include "kernels/numeric.h"
#include "rmc/run/rietveld.h"

namespace rmc {

using common::FreeLine;

namespace {
// Below this fraction of a*b*c the volume of a cell is taken for none.
constexpr double kMinVolumeFraction = 1e-4;
}  // namespace

void assemble_structure(Run& r, RunIO& io) {
  const Capacities& c = r.cap;
  std::ostream& log = io.log;

  // Initial values.
  for (Phase& ph : r.phases) {
    std::fill(ph.rms.begin(), ph.rms.end(), 0.0f);
    std::fill(ph.tmove.begin(), ph.tmove.end(), 1.0f);
  }

  inpar(io, c, r, r.spectra);
  if (r.scmode == ScatteringMode::rietveld) read_rietveld(r, io);

  put(io.term, FreeLine() << "input parameters");
  put(log, FreeLine());
  put(log, FreeLine() << "START COMPUTATION: ");
  put(log, FreeLine());
  put(log, FreeLine() << "STRUCTURAL MODEL ");
  put(log, FreeLine());

  // The cells of the whole boxes, from the edges and angles read.
  for (int p = 0; p < r.nphas; ++p) {
    Cell& cell = r.phases[p].cell;
    cell.set({r.ALATT(p), r.BLATT(p), r.CLATT(p), r.ALPHAD(p), r.BETAD(p), r.GAMMAD(p)}, r.HN(p), r.KN(p), r.LN(p));
    // A cell without volume has no inverse and no density; one whose angles leave a sliver
    // of the volume of its edges (a beta of 0 leaves rounding) has an inverse of rounding.
    const CellEdges& e = cell.edges();
    const double edges = static_cast<double>(e.a * static_cast<float>(cell.na())) *
                         static_cast<double>(e.b * static_cast<float>(cell.nb())) *
                         static_cast<double>(e.c * static_cast<float>(cell.nc()));
    if (!(cell.volume() >= kMinVolumeFraction * edges) || !(cell.volume() > 0.0) || !std::isfinite(cell.volume()))
      stop(FreeLine() << "ERROR: degenerate unit cell of phase " << p + 1 << " (volume below 1e-4 a*b*c)");
  }
  for (int p = 0; p < r.nphas; ++p) {
    const Cell& cell = r.phases[p].cell;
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

  // The fractions are normalised by their total, which must exist.
  float total = 0.0f;
  for (int p = 0; p < r.nphas; ++p) total += r.XFRAC(p);
  if (!(total > 0.0f)) stop("ERROR: molar fractions of the phases sum to 0 or less");

  // Every phase's box.
  r.box = 1.0e35f;
  float sx = 0.0f, sv = 0.0f;
  CartesianRows cart(c.matom);
  int tmin = 1;
  for (int p = 0; p < r.nphas; ++p) {
    Phase& ph = r.phases[p];
    int tmax = tmin + r.NSCAT(p) - 1;
    sx += r.XFRAC(p);
    // The phase's columns start as every atom free to move and none moved yet.
    AtomRows rows = cart.rows(ph.typ.data(), ph.rms.data(), ph.tmove.data());
    put_both(io, FreeLine() << "input / generate coordinates of phase: " << p + 1);
    if (r.inmode == InputMode::generate) {
      if (r.scmode == ScatteringMode::rietveld) {
        rietveld_sites(r, p, tmin, tmax);
      } else {
        Sites& st = r.sites;
        CellSites cell{st.UTYPR.column(p), st.XUI.column(p), st.YUI.column(p), st.ZUI.column(p), st.OCI.column(p)};
        ph.nu = inucc(io, c.mucell, tmin, tmax, cell, numbered_name("rmc.ucc.", p + 1));
      }
      float disp = 0.0f;
      if (r.nspec > 0) {
        float sum = 0.0f;
        for (int s = 0; s < r.nspec; ++s) sum += r.spectra[s].SIG2;
        disp = sum / static_cast<float>(r.nspec);
      }
      PhaseSites sites{r.sites.UTYPR, r.sites.XUI, r.sites.YUI, r.sites.ZUI, r.sites.OCI, r.sites.LLATP, ph.lsite.data()};
      ph.natom =
          gencoo(io, box_grid(r, p), ph.cell, sites, cart.xyz(), r.cyc.rs, r.cyc.seed, disp, rows.typ);
      put(io.term, FreeLine() << "generate coordinates " << ph.natom);
    } else {
      ph.natom = incoo(io, c.matom, tmin, tmax, rows, numbered_name("rmc.coo.", p + 1));
      if (r.inmode == InputMode::read || r.inmode == InputMode::snapshot)
        for (int i = 0; i < ph.natom; ++i) rows.rms[i] = 0.0f;
      put(io.term, FreeLine() << "input coordinates " << ph.natom);
    }
    if (ph.natom <= 0) {
      // A missing unit-cell or configuration file reads as empty: say which one it was.
      const std::string file = numbered_name(r.inmode == InputMode::generate ? "rmc.ucc." : "rmc.coo.", p + 1);
      if (r.scmode != ScatteringMode::rietveld && !input_exists(file)) stop("ERROR: no atoms found  no such file: " + file);
      stop("ERROR: no atoms found ");
    }
    if (r.inmode != InputMode::snapshot) outcoo(io, ph.natom, rows, numbered_name("rmc.coo.ini.", p + 1));
    put(log, FreeLine());

    const Cell& cell = ph.cell;
    for (int i = 0; i < ph.natom; ++i) cell.to_box(cart.x[i], cart.y[i], cart.z[i], ph.x[i], ph.y[i], ph.z[i]);
    float edge = static_cast<float>(std::pow(cell.volume(), static_cast<double>(0.33333334f)));
    r.box = std::min(r.box, edge);
    cell.to_box(r.DRMAX(p), r.DRMAX(p), r.DRMAX(p), ph.dxmax, ph.dymax, ph.dzmax);
    ph.rho = static_cast<float>(ph.natom) / static_cast<float>(cell.volume());
    ph.vfrac = r.XFRAC(p) / ph.rho;
    sv += ph.vfrac;
    put(log, FreeLine() << "volume of simulation box of (phase  " << p + 1
                        << ") : " << static_cast<float>(cell.volume()));
    put(log, FreeLine());
    put(log, FreeLine() << "max. move x(can.) (phase  " << p + 1 << ") : " << ph.dxmax);
    put(log, FreeLine() << "max. move y(can.) (phase  " << p + 1 << ") : " << ph.dymax);
    put(log, FreeLine() << "max. move z(can.) (phase  " << p + 1 << ") : " << ph.dzmax);
    put(log, FreeLine());
    tmin = tmax + 1;
  }

  put(log, FreeLine());
  for (int p = 0; p < r.nphas; ++p) {
    Phase& ph = r.phases[p];
    r.XFRAC(p) = r.XFRAC(p) / sx;
    ph.vfrac = ph.vfrac / sv;
    put(log, FreeLine() << "molar fraction of phase  " << p + 1 << " : " << r.XFRAC(p));
    put(log, FreeLine() << "volume fraction of phase " << p + 1 << " : " << ph.vfrac);
  }

  put(log, FreeLine());
  centres_of_gravity(r);
}

}  // namespace rmc

#include "rmc/run/structure.h"

#include <cmath>

#include "common/format.h"
#include "common/freefmt.h"
#include "rmc/input/coofile.h"
#include "rmc/input/ucell.h"
#include "orvo/kernels/numeric.h"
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
  r.RMS.fill(0.0f);
  orvo::initd(r.TMOVE1.data(), c.matom, 1.0f);
  r.TMOVE.fill(1.0f);
  for (int p = 0; p < c.mphas; ++p) r.H1(p) = r.K1(p) = r.L1(p) = 1;

  inpar(io, c, r, r.spectra);
  if (r.scmode == 'r') read_rietveld(r, io);

  put(io.term, FreeLine() << "input parameters");
  put(log, FreeLine());
  put(log, FreeLine() << "START COMPUTATION: ");
  put(log, FreeLine());
  put(log, FreeLine() << "STRUCTURAL MODEL ");
  put(log, FreeLine());

  // Cell matrices of the whole boxes.
  makehm(r.nphas, r.ALATT.data(), r.BLATT.data(), r.CLATT.data(), r.HN.data(), r.KN.data(), r.LN.data(),
         r.ALPHAD.data(), r.BETAD.data(), r.GAMMAD.data(), r.VOLUME.data(), r.HMAT);
  for (int p = 0; p < r.nphas; ++p) {
    // A cell without volume has no inverse and no density; one whose angles leave a sliver
    // of the volume of its edges (a beta of 0 leaves rounding) has an inverse of rounding.
    const double edges = static_cast<double>(r.ALATT(p) * static_cast<float>(r.HN(p))) *
                         static_cast<double>(r.BLATT(p) * static_cast<float>(r.KN(p))) *
                         static_cast<double>(r.CLATT(p) * static_cast<float>(r.LN(p)));
    if (!(r.VOLUME(p) >= kMinVolumeFraction * edges) || !(r.VOLUME(p) > 0.0) || !std::isfinite(r.VOLUME(p)))
      stop(FreeLine() << "ERROR: degenerate unit cell of phase " << p + 1 << " (volume below 1e-4 a*b*c)");
  }
  makehi(r.nphas, r.ALATT.data(), r.BLATT.data(), r.CLATT.data(), r.HN.data(), r.KN.data(), r.LN.data(),
         r.ALPHAD.data(), r.BETAD.data(), r.GAMMAD.data(), r.VOLUME.data(), r.HINV);
  makegm(r.nphas, r.HMAT, r.GMET);
  for (int p = 0; p < r.nphas; ++p) {
    put(log, FreeLine() << "MAKEGM: initial metric matrix of phase " << p + 1);
    for (int k = 0; k < 3; ++k) {
      // One blank between the fields: two exponent forms of 13 columns would run together.
      std::string row;
      for (int j = 0; j < 3; ++j) row += " " + common::fmt_ge(r.GMET(k, j, p), 13, 6, 2);
      put(log, row + " ");
    }
    put(log, FreeLine());
    float cells = static_cast<float>(r.HN(p)) * static_cast<float>(r.KN(p)) * static_cast<float>(r.LN(p));
    put(log, FreeLine() << "initial unit cell volume for phase " << p + 1 << " : "
                        << static_cast<float>(r.VOLUME(p)) / cells);
    put(log, FreeLine());
  }

  // The fractions are normalised by their total, which must exist.
  float total = 0.0f;
  for (int p = 0; p < r.nphas; ++p) total += r.XFRAC(p);
  if (!(total > 0.0f)) stop("ERROR: molar fractions of the phases sum to 0 or less");

  // Every phase's box.
  r.box = 1.0e35f;
  float sx = 0.0f, sv = 0.0f;
  orvo::initd(r.TMOVE1.data(), c.matom, 1.0f);
  AtomRows rows{r.TYP1.data(), r.XCR.data(), r.YCR.data(), r.ZCR.data(), r.RMS1.data(), r.TMOVE1.data()};
  int tmin = 1;
  for (int p = 0; p < r.nphas; ++p) {
    int tmax = tmin + r.NSCAT(p) - 1;
    sx += r.XFRAC(p);
    orvo::initd(r.RMS1.data(), c.matom, 0.0f);
    put_both(io, FreeLine() << "input / generate coordinates of phase: " << p + 1);
    if (r.inmode == 'g') {
      CellSites cell{r.UTYP.data(), r.XUC.data(), r.YUC.data(), r.ZUC.data(), r.OCC.data()};
      if (r.scmode == 'r') {
        rietveld_sites(r, p, tmin, tmax);
      } else {
        r.NU(p) = inucc(io, c.mucell, tmin, tmax, cell, numbered_name("rmc.ucc.", p + 1));
        for (int i = 0; i < r.NU(p); ++i) {
          r.UTYPR(i, p) = r.UTYP(i);
          r.XUI(i, p) = r.XUC(i);
          r.YUI(i, p) = r.YUC(i);
          r.ZUI(i, p) = r.ZUC(i);
          r.OCI(i, p) = r.OCC(i);
        }
      }
      float disp = 0.0f;
      if (r.nspec > 0) {
        float sum = 0.0f;
        for (int s = 0; s < r.nspec; ++s) sum += r.spectra[s].SIG2;
        disp = sum / static_cast<float>(r.nspec);
      }
      PhaseSites sites{r.UTYPR, r.XUI, r.YUI, r.ZUI, r.OCI, r.LLATP, r.LSITE};
      r.NATOM(p) = gencoo(io, box_grid(r, p), {r.HMAT, r.HINV}, sites, {r.XCR.data(), r.YCR.data(), r.ZCR.data()},
                          r.rs, r.seed, disp, r.TYP1.data());
      for (int i = 0; i < r.NATOM(p); ++i) {
        r.RMS(i, p) = r.RMS1(i);
        r.TYP(i, p) = r.TYP1(i);
      }
      put(io.term, FreeLine() << "generate coordinates " << r.NATOM(p));
    } else {
      r.NATOM(p) = incoo(io, c.matom, tmin, tmax, rows, numbered_name("rmc.coo.", p + 1));
      bool reset = r.inmode == 'r' || r.inmode == 'p';
      for (int i = 0; i < r.NATOM(p); ++i) {
        r.TMOVE(i, p) = r.TMOVE1(i);
        if (reset) r.RMS1(i) = 0.0f;
        r.RMS(i, p) = r.RMS1(i);
        r.TYP(i, p) = r.TYP1(i);
      }
      put(io.term, FreeLine() << "input coordinates " << r.NATOM(p));
    }
    if (r.NATOM(p) <= 0) {
      // A missing unit-cell or configuration file reads as empty: say which one it was.
      const std::string file = numbered_name(r.inmode == 'g' ? "rmc.ucc." : "rmc.coo.", p + 1);
      if (r.scmode != 'r' && !input_exists(file)) stop("ERROR: no atoms found  no such file: " + file);
      stop("ERROR: no atoms found ");
    }
    if (r.inmode != 'p') outcoo(io, r.NATOM(p), rows, numbered_name("rmc.coo.ini.", p + 1));
    put(log, FreeLine());

    for (int i = 0; i < r.NATOM(p); ++i)
      tranoc(p, r.XCR(i), r.YCR(i), r.ZCR(i), r.HINV, r.XCO(i, p), r.YCO(i, p), r.ZCO(i, p));
    float edge = static_cast<float>(std::pow(r.VOLUME(p), static_cast<double>(0.33333334f)));
    r.box = std::min(r.box, edge);
    tranoc(p, r.DRMAX(p), r.DRMAX(p), r.DRMAX(p), r.HINV, r.DXMAX(p), r.DYMAX(p), r.DZMAX(p));
    r.RHO(p) = static_cast<float>(r.NATOM(p)) / static_cast<float>(r.VOLUME(p));
    r.VFRAC(p) = r.XFRAC(p) / r.RHO(p);
    sv += r.VFRAC(p);
    put(log, FreeLine() << "volume of simulation box of (phase  " << p + 1 << ") : " << static_cast<float>(r.VOLUME(p)));
    put(log, FreeLine());
    put(log, FreeLine() << "max. move x(can.) (phase  " << p + 1 << ") : " << r.DXMAX(p));
    put(log, FreeLine() << "max. move y(can.) (phase  " << p + 1 << ") : " << r.DYMAX(p));
    put(log, FreeLine() << "max. move z(can.) (phase  " << p + 1 << ") : " << r.DZMAX(p));
    put(log, FreeLine());
    tmin = tmax + 1;
  }

  put(log, FreeLine());
  for (int p = 0; p < r.nphas; ++p) {
    r.XFRAC(p) = r.XFRAC(p) / sx;
    r.VFRAC(p) = r.VFRAC(p) / sv;
    put(log, FreeLine() << "molar fraction of phase  " << p + 1 << " : " << r.XFRAC(p));
    put(log, FreeLine() << "volume fraction of phase " << p + 1 << " : " << r.VFRAC(p));
  }

  put(log, FreeLine());
  cengra(r.nphas, r.NATOM.data(), r.XCO, r.YCO, r.ZCO, r.COGX.data(), r.COGY.data(), r.COGZ.data());
}

}  // namespace rmc

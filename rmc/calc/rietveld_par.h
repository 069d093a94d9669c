// "rie.par", the parameter file of the Rietveld mode: its pre-scan, and its full read
// into the Rietveld parameter vector with the phases' cells and sites and the scattering
// set-up of the diffraction sets.
#pragma once
#include <string>
#include <vector>

#include "common/array.h"
#include "rmc/calc/fit_params.h"
#include "rmc/calc/formfactors.h"
#include "rmc/input/runio.h"

namespace rmc {

// What the Rietveld model takes of a diffraction set besides its points: the wavelength,
// the probe code (1 x, 2 n, 3 e; 0 for a letter without form factors) and the form-factor
// coefficients of its ntyp types (all nine for X-rays and electrons, A1 for neutrons, none
// without form factors; the others 0).
struct DiffractionSetup {
  float lambda = 0.0f;
  int probe_code = 0;
  int ntyp = 0;
  FormFactorCoefficients ff;
};

// The scattering set-up of the model: the number of phases and every set's.
struct ScatteringSetup {
  int nphases = 0;
  std::vector<DiffractionSetup> sets;
};

// What "rie.par" gives the Rietveld mode besides the cells and sites of the phases.
// The settings are those of lines 1 to 6 (ncycr, ncycsr, ncycer, ncycex, nadjst, acrtio,
// adjst, atmov); the table holds the parameter rows, IPARR .. PNAMR (one column). Its
// values PARAR are the rietveld_parameter_vector, laid out as RietveldLayout says.
struct RietveldParameters : ParameterFile {
  ScatteringSetup setup;
  int nrie = 0, nrievar = 0, nriecor = 0;  // rows read, rows refined, rows correlated

  // mrie rows, all zero.
  void allocate(int mrie);
};

// The cells of the phases (mphas each): lengths (A) and angles (degrees).
struct PhaseCells {
  common::Array<float>&ALATT, &BLATT, &CLATT, &ALPHAD, &BETAD, &GAMMAD;
};

// The unit cells of the phases: NU sites of phase p, each with its type UTYPR,
// occupancy OCI and fractional XUI, YUI, ZUI (mucell x mphas).
struct UnitCellTable {
  int mucell;
  common::Array<int>&NU, &UTYPR;
  common::Array<float>&OCI, &XUI, &YUI, &ZUI;
};

// Site counts of phases 0..nphas-1 into NU; returns the largest (-1 without phases).
int rietveld_site_counts(RunIO& io, int ndiff, int nphas, common::Array<int>& NU, const std::string& name = "rie.par");

// Reads rie.par completely (see the file's layout): settings, the set-up with the form
// factors of every set from "rmc.aff.<set>", the nrie parameter rows, and per
// phase molar_fractions, the cell, NU and the sites UTYPR, OCI, XUI, YUI, ZUI (mucell x mphas).
// Correlated rows and the site-count rows end with step 0; a correlated row holds the
// value it follows, and the cells, fractions and sites are those the followed rows give.
// Stops the run on every fault it finds.
// probes and wavelengths give each set's probe and wavelength; mtyp sizes the coefficients.
void read_rietveld_parameters(RunIO& io, RietveldParameters& rie, int ndiff, int mtyp, int ntyp,
                              const common::Array<Probe>& probes, const common::Array<float>& wavelengths, int nphas,
                              const PhaseCells& cells, common::Array<float>& molar_fractions,
                              const UnitCellTable& ucells, const std::string& name = "rie.par");

}  // namespace rmc

// The run record: every array of a run, allocated once from the capacities and owned
// by the driver. Arrays are common::Array, column-major and 0-based: the first index
// runs fastest, so one column (the bins of one pair distribution, the points of one
// spectrum, the atoms of one phase) is contiguous and is handed on as column(j).
// Values that number things (types, spectra, sites) stay 1-based; pair distributions
// (pPDFs) are indexed from 0, numbered from 1 only in files and logs.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/array.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/fit_params.h"
#include "rmc/calc/formfactors.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/calc/neighbours.h"
#include "rmc/calc/rietveld.h"
#include "rmc/calc/rietveld_par.h"
#include "rmc/input/cell.h"
#include "rmc/input/constants.h"
#include "rmc/input/geometry.h"
#include "rmc/input/parfile.h"
#include "rmc/input/random.h"
#include "rmc/run/data_terms.h"
#include "rmc/run/pair_histograms.h"
#include "rmc/run/structure_model.h"

namespace rmc {

// The Rietveld mode: what rie.par gives, the working step multiplier of the refinement
// (the file's at the start of each refinement, rie.fit records the last), the
// diffraction chi-square of the latest evaluation, what the fitter mc_fit_sets keeps between its
// calls and the model's work storage.
struct Rietveld : RietveldParameters {
  float step_multiplier = 0.0f, set_chisq = 0.0f;
  McFitMemory memory;
  RietveldWork work;
};

// The run's identity and the state of its cycles. The counters are 64-bit: a long run
// of a large box passes 2^31 visits.
struct Cycles {
  Const konst;
  std::string banner;
  int pid = 0;
  RandomStream rs;
  int seed = 0;
  float chisqmin = 0.0f;  // lowest chi-square so far (the configuration "rmc.min" keeps)
  int icyc = 0;
  float chisq0 = 0.0f, chisq = 0.0f;  // chi-square of the starting box, of the box kept
  std::int64_t nvisit = 0, ntry = 0, nacc = 0, ntoo = 0;
  float dispsum = 0.0f, ratio = 0.0f;
  // A signal that stopped the cycles, and the atom (1-based, 0 before the sweep) whose
  // move would have come next.
  int stopped_by = 0, stop_phase = 0, stop_atom = 0;
  // The progress table as written so far: each output writes it whole again.
  std::string progress;
};

// The coordination constraints of "rmc.con" (ncst of them, mpair at most).
struct Constraints {
  int ncst = 0;
  Arr<int> INCST1, INCST2;   // first and last bin of a constraint's range
  Arr<int> LCPAIR;           // pPDF of a constraint
  Arr<float> CNCST, SIGCST;  // target coordination number and its sigma
};

// The scattering and diffraction sets (mdiff; mpd x mdiff; AFF mtyp x mpd x mdiff) and
// their models of the modes d, s and i.
struct ScatteringSets {
  Arr<int> NDATD;   // points of the set in use
  Arr<float> RAGD;  // R value in percent of the scattering model
  Arr<float> RAGR;  // the same of the Rietveld model
  Arr<float> QV;    // q (1/A) or 2theta of the point
  Arr<float> DI;    // measured intensity
  Arr<float> DE;    // its error
  Arr<float> DS;    // model intensity before scale and background
  Arr<float> DT;    // total model intensity
  Arr<float> AFF;   // form factor of every type at every point
  // Set s (0-based) as the fitters and tables take it: the model's aux is DS, its y DT.
  FitPoints points(int s) { return {NDATD(s), QV.column(s), DI.column(s), DE.column(s), DS.column(s), DT.column(s)}; }
};

// The fits of global parameters: the AXAFS part of every spectrum ("axs.par", mpar x
// mspec) and the scale and background of every scattering set ("deb.par", mpar x mdiff),
// with what the fitter mc_fit_set keeps from one call to the next (one memory for both).
struct GlobalFits {
  ParameterFile axs, deb;
  McFitMemory gmc_memory;
};

// A run: what rmc.par gives, the capacities every array is sized from, and the records.
struct Run : RunParameters {
  Capacities cap;
  Cycles cyc;
  StructureModel structure;  // the phases (mphas), their sites and the atom types
  PairHistograms pairs;      // the bins, the pair map and the histograms of the pPDFs
  Constraints cst;
  std::vector<Spectrum> spectra;  // the EXAFS spectra (mspec)
  ExafsTables exafs;              // the FEFF tables and kernels of their absorbers
  ScatteringSets sets;
  GlobalFits fits;
  Rietveld rietveld;
  DataTerms terms;  // the chi-square's terms, chosen once at set-up
};

// The storage of every array for run.cap, counted in 64 bits: an empty text when it
// fits, else the stop message naming the first array that does not.
std::string check_storage(Run& run);

// Allocates every array not sized during the sizing, all elements zero.
void allocate(Run& run);

}  // namespace rmc

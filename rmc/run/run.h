// The run record: every array of a run, allocated once from the capacities and owned
// by the driver. Arrays are common::Array, column-major and 0-based: the first index
// runs fastest, so one column (the bins of one pair distribution, the points of one
// spectrum, the atoms of one phase) is contiguous and is handed on as column(j).
// Values that number things (types, spectra, sites, pair distributions) stay 1-based.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/array.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/fit_params.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/calc/rietveld.h"
#include "rmc/calc/rietveld_par.h"
#include "rmc/input/constants.h"
#include "rmc/input/geometry.h"
#include "rmc/input/parfile.h"
#include "rmc/input/random.h"

namespace rmc {

template <class T>
using Arr = common::Array<T>;

struct ScatteringState;  // rmc/run/scattering.cpp

// The Rietveld mode: what rie.par gives, the working step multiplier of the refinement
// (the file's at the start of each refinement, rie.fit records the last), the
// diffraction chi-square of the latest evaluation, what the fitter gmcm keeps between its
// calls and the model's work storage.
struct Rietveld : RietveldParameters {
  float atmovr = 0.0f, chisqr = 0.0f;
  McFitMemory memory;
  RietveldWork work;
};

struct Run : RunParameters {
  Capacities cap;

  // Start-up scalars.
  Const konst;
  std::string banner;
  int pid = 0;
  RandomStream rs;
  int seed = 0;
  bool toocl = false;
  float chisqmin = 0.0f;
  int nr = 0;
  float box = 0.0f;  // smallest cube root of the box volumes

  // Pair-distribution set-up.
  int npdf = 0, npdfu = 0, nabst = 0, nrx = 0, nrd = 0, ncst = 0, first = 0;
  float r0 = 0.0f, rmaxu = 0.0f, dmin = 0.0f, dmax = 0.0f;

  // The cycles. The counters are 64-bit: a long run of a large box passes 2^31 visits.
  int icyc = 0;
  float chisq0 = 0.0f, chisq = 0.0f, chisqx = 0.0f, chisqd = 0.0f, chisqc = 0.0f;
  std::int64_t nvisit = 0, ntry = 0, nacc = 0, ntoo = 0;
  float dispsum = 0.0f, ratio = 0.0f;

  // Per phase (mphas).
  Arr<int> NU, NATOM, H1, K1, L1;
  Arr<double> VOLUME;
  Arr<float> VFRAC, RHO, DXMAX, DYMAX, DZMAX, COGX, COGY, COGZ;
  Arr<int> NPDF, NPDFIND, IPDFA, IPDFEX, IPDFED, IPDFE;
  // Cell matrices (3 x 3 x mphas).
  Mat3s HMAT, HINV, GMET, HMAT1, GMET1;

  // Per atom type (mtyp); LPAIR mtyp x mtyp, LTYPES 2 x mpair.
  Arr<int> LABSTY, NTPA, NTPE;
  Arr<float> CONC, DENS, WEIGHT, WSPC;
  Arr<float> A1, A2, A3, A4, B1, B2, B3, B4, C;
  Arr<int> LPAIR, LTYPES;

  // Per atom (matom x mphas) and the one-phase transfer arrays (matom).
  Arr<int> TYP, LSITE;
  Arr<float> XCO, YCO, ZCO, TMOVE, RMS;
  Arr<int> TYP1;
  Arr<float> XCR, YCR, ZCR, RMS1, TMOVE1;

  // Pair distributions (mr, mr x mpair) and constraints (mpair).
  Arr<float> RAD, GIJ, GIJTRY, DGINO, CON;
  Arr<int> LPDFX, LPDFD, LPDFU;
  Arr<int> INCST1, INCST2, LCPAIR;
  Arr<float> CNCST, SIGCST;

  // The EXAFS spectra (mspec) and the FEFF tables and kernels of their absorbers.
  std::vector<Spectrum> spectra;
  ExafsTables exafs;

  // Scattering and diffraction sets (mdiff; mpd x mdiff; AFF mtyp x mpd x mdiff).
  Arr<int> NDATD;
  Arr<float> RAGD, RAGR;
  Arr<float> QV, DI, DE, DS, DT, AFF, AFF1;
  Arr<float> QV1, DI1, DE1, DS1, DT1;

  // The fits of global parameters: the AXAFS part of every spectrum ("axs.par", mpar x
  // mspec) and the scale and background of every scattering set ("deb.par", mpar x
  // mdiff), with what the fitter gmc keeps from one call to the next (one memory for both).
  ParameterFile axs, deb;
  McFitMemory gmc_memory;
  // The scattering models of the modes d, s and i.
  std::shared_ptr<ScatteringState> sca;

  // Unit-cell sites (mucell x mphas) and the one-cell transfer arrays (mucell).
  Arr<int> UTYPR, ACOUNT, LLATP;
  Arr<float> XUI, YUI, ZUI, OCI, XUR, YUR, ZUR, UMSQS;
  Arr<int> UTYP, NUC;
  Arr<float> XUC, YUC, ZUC, OCC, XUIN, YUIN, ZUIN, UMSQ;

  Rietveld rietveld;
};

// The storage of every array for run.cap, counted in 64 bits: an empty text when it
// fits, else the stop message naming the first array that does not.
std::string check_storage(Run& run);

// Allocates every array not sized during the sizing, all elements zero.
void allocate(Run& run);

}  // namespace rmc

// rmc.par: the pre-scans that size a run and the full read with its echo to the log.
#pragma once
#include <span>
#include <string>

#include "common/array.h"
#include "rmc/input/cell.h"
#include "rmc/input/constants.h"
#include "rmc/input/datasets.h"
#include "rmc/input/modes.h"
#include "rmc/input/runio.h"

namespace rmc {

// Counts and mode letters of rmc.par, read before anything is allocated.
struct PreScan {
  int mphas = 0, mspec = 0, mdiff = 0, mtyp = 0, mr = 0;
  InputMode inmode = input_mode(' ');
  ScatteringMode scmode = scattering_mode(' ');
};

// Every capacity of a run, fixed once at start-up.
struct Capacities {
  int mphas = 0, mtyp = 0, mspec = 0, mdiff = 0, mr = 0;
  int mucell = 0, matom = 0, mpd = 0, mpx = 0, mpair = 0, mpar = 0, mrie = 0, mspar = 0;
};

// Largest phase, spectrum and data-set numbers: each names its files by one digit.
inline constexpr int kMaxNumbered = 9;

// Bounds of a run, checked before anything is allocated. The pair bookkeeping holds at
// most 5 phases and 20 atom types; beyond the other bounds a run would not fit the
// machines it runs on (or, for the atoms, not end in a working day).
inline constexpr int kMaxPhases = 5;
inline constexpr int kMaxBins = 100000;
inline constexpr int kMaxAtoms = 1000000;       // per phase, and unit cells per box
inline constexpr int kMaxDataPoints = 1000000;  // per spectrum or data set
inline constexpr int kMaxConstraints = 10000;
// Coupling levels of line 4: 0 none to 3 (the rebuilt box blurred by each site's u).
inline constexpr int kMaxCoupling = 3;

// Bins of radius r for bin width deltar, in 4-byte arithmetic: trunc(r * (1/deltar)) + 1.
int bin_count(float r, float deltar);

PreScan prescan_parameters(RunIO& io);
// Cell counts along a, b, c of phases 0..nphas-1 (lines 9 to 11).
void read_cell_counts(RunIO& io, int nphas, int* hn, int* kn, int* ln);
// The files of every spectrum (into its record) and of the mdiff sets (into sets): their
// header-line counts, columns, names and the lines that name them.
void read_data_files(RunIO& io, int mdiff, std::span<Spectrum> spectra, DataFile* sets);
// "line 29 of rmc.par": where a data file is named, for the messages about it.
std::string par_line(int line);

// The cells of the phases as rmc.par gives them (their edges and angles rie.par's in mode
// r): the input of the structural model, which makes each phase's cell of them once.
struct CellRows {
  common::Array<float> ALATT, BLATT, CLATT;    // (mphas) cell lengths (A)
  common::Array<int> HN, KN, LN;               // (mphas) cells along a, b, c
  common::Array<float> ALPHAD, BETAD, GAMMAD;  // (mphas) cell angles (degrees)
  CellEdges edges(int p) const {
    const auto i = static_cast<std::size_t>(p);
    return {ALATT(i), BLATT(i), CLATT(i), ALPHAD(i), BETAD(i), GAMMAD(i)};
  }
};

// The fields of rmc.par, in the run's arrays (allocated from the capacities by the
// driver). Indices are 0-based; types, spectra and pair numbers held as values stay
// 1-based as the file gives them.
struct RunParameters {
  std::string title;
  int nphas = 0, nspec = 0, ndiff = 0, ntyp = 0;  // phases, spectra, scattering sets, atom types
  InputMode inmode = input_mode(' ');             // how the box starts
  ScatteringMode scmode = scattering_mode(' ');   // kind of scattering model
  int coupling = 0;                               // how the Rietveld refinement and the box are coupled
  common::Array<int> NSCAT;                       // (mphas) atom types of the phase
  common::Array<int> NABS;                        // (mphas) of them absorbers, the first NABS
  common::Array<int> LSPEC;                       // (mtyp) spectrum of the absorber type, 0 for none
  common::Array<Probe> probes;                    // (mdiff) what the set is measured with
  CellRows cells;
  common::Array<float> molar_fractions;     // (mphas) molar fraction as read
  float deltar = 0.0f;                      // bin width of the pPDFs (A)
  float rmax = 0.0f;                        // largest radius of the EXAFS pPDFs (A)
  float rmaxd = 0.0f;                       // the same of the diffraction pPDFs
  common::Array<float> CLOSE;               // (mpair) closest approach of the pair (A)
  common::Array<float> max_moves;           // (mphas) largest move (A)
  bool use_constraints = false;             // coordination constraints from "rmc.con"
  int ncyc = 0, nout = 0;                   // RMC cycles, cycles between outputs
  float kpow = 0.0f;                        // power of k of the spectra
  common::Array<float> wavelengths;         // (mdiff) wavelength (A)
  common::Array<float> error_modes;         // (mdiff) error mode of the set
  common::Array<std::string> error_tokens;  // (mdiff) that error mode as written
  int error_line = 0;                       // the line of rmc.par that holds them
  common::Array<int> NSH, NSX, NSY, NSE;    // (mdiff) header lines, columns of q, intensity, error
  common::Array<std::string> set_files;     // (mdiff) file of the set
  common::Array<std::string> set_named_in;  // (mdiff) the line of rmc.par that names it
  // Set d's file as the data readers take it.
  DataFile set_file(int d) const;
  // The name, header lines and naming line of set d, as the pre-scan found them.
  void take_set_file(int d, const DataFile& f);
  // The arrays the pre-scans fill, sized while the run is sized.
  void allocate_file_lists(int mdiff);
  // Every other array above, all elements zero.
  void allocate(const Capacities& c);
};

// Reads rmc.par completely, checks it against the capacities, turns electron voltages
// into wavelengths and echoes every value to the log; the lines of each spectrum go to its
// record. The counts and scmode arrive with the pre-scan's values.
void read_parameters(RunIO& io, const Capacities& cap, RunParameters& rp, std::span<Spectrum> spectra);

// Relativistic de Broglie wavelength (A) of electrons accelerated by v volts.
float electron_wavelength(float volts);

}  // namespace rmc

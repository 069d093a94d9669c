// The measured data of a run as records: each EXAFS spectrum and each scattering or
// diffraction set with its lines of rmc.par, its points and its model. Point arrays hold
// the run's point capacity (mpx for spectra, mpd for sets); the first NDAT (NDATD) are in
// use.
#pragma once
#include <string>
#include <vector>

namespace rmc {

// An experimental_data_file as rmc.par names it: FILEXP, NEH, NEX, NEY, NEE of a spectrum,
// set_files, NSH, NSX, NSY, NSE of a set.
struct DataFile {
  std::string name;  // 31 characters at most
  int nh = 0;        // header lines
  int nx = 0;        // column of k or q
  int ny = 0;        // column of chi or the intensity
  int ne = 0;        // column of the error, 0 for none
  // The parameter line that names it, "line 29 of rmc.par", for the messages (empty: none).
  std::string named_in;
};

// One EXAFS spectrum.
struct Spectrum {
  // rmc.par
  DataFile file;
  float E0SHFT = 0.0f;  // shift of the edge energy (eV)
  float S02 = 0.0f;     // amplitude reduction factor
  float SIG2 = 0.0f;    // Debye-Waller setting: above 0 damps the FEFF tables, below 0 blurs generated boxes
  float ERRMOD = 0.0f;  // error mode: above 0 every error is ERRMOD, below 0 the file's, 0 unit errors
  // The error mode as written and the line that holds it ("line 28 of rmc.par"), for a
  // refusal that only the data can tell.
  std::string ERRMOD_token, ERRMOD_line;
  // The data, k-weighted.
  int NDAT = 0;             // points in use
  std::vector<float> VEC;   // k (1/A)
  std::vector<float> DAT;   // k^kpow chi(k)
  std::vector<float> ERY;   // error of the point
  std::vector<float> KPOW;  // weight of the model at the point, k^(kpow - 1)
  float RESQ = 0.0f;        // chi-square scale of the spectrum
  // The model.
  std::vector<float> SIM;   // RMC part, from the pair distributions
  std::vector<float> GSIM;  // AXAFS part
  std::vector<float> TSIM;  // total, SIM + GSIM
  float CHISQX1 = 0.0f;     // chi-square of the model
  // The model of the trial move evaluated last, the one above once the move is kept.
  std::vector<float> SIMTRY, TSIMTRY;
  float CHISQTRY = 0.0f;
  float RAG = 0.0f;  // R value in percent

  // Every point array of mpx points, zero.
  void allocate(int mpx);
};

}  // namespace rmc

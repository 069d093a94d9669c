#include "rmc/run/spectra.h"

#include <span>
#include <vector>

#include "rmc/calc/exafs.h"
#include "rmc/calc/feff_paths.h"
#include "rmc/calc/fit_params.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/input/expdata.h"
#include "rmc/input/random.h"
#include "rmc/run/data.h"

namespace rmc {

using common::FreeLine;

namespace {

// f(t, c) for each absorber of spectrum s (0-based): its type t as stored (1-based)
// and c, its index in the per-type tables.
template <class F>
void for_absorbers(const Run& r, int s, F&& f) {
  for (int e = 0; e < r.structure.types.nabst; ++e) {
    const int t = r.structure.types.LABSTY(e);
    const int c = t - 1;
    if (r.LSPEC(c) == s + 1) f(t, c);
  }
}

// The RMC part sim_out and total tsim_out of spectrum s (0-based) from g: the weighted
// sum over its absorbers plus the AXAFS part.
void compute_spectrum(Run& r, int s, const Arr<float>& g, std::vector<float>& sim_out, std::vector<float>& tsim_out) {
  Spectrum& sp = r.spectra[s];
  const int n = sp.NDAT;
  const std::span<const float> dens(r.structure.types.DENS.data(), r.structure.types.DENS.size()),
      wspc(r.structure.types.WSPC.data(), r.structure.types.WSPC.size());
  float* __restrict sim = sim_out.data();
  for (int k = 0; k < n; ++k) sim[k] = 0.0f;
  for_absorbers(r, s, [&](int t, int c) {
    xafscw(sp, t, r.structure.types.NTPA(c), r.structure.types.NTPE(c), r.pairs.exafs_axis().count(), r.pairs.LPAIR,
           dens, wspc, g, r.exafs);
    const float w = r.structure.types.WEIGHT(c);
    const float* __restrict one = r.exafs.SITSIM.column(c);
    for (int k = 0; k < n; ++k) sim[k] += w * one[k];
  });
  const float* __restrict gsim = sp.GSIM.data();
  float* __restrict tsim = tsim_out.data();
  for (int k = 0; k < n; ++k) tsim[k] = sim[k] + gsim[k];
}

// SIM and TSIM of spectrum s from g.
void compute_spectrum(Run& r, int s, const Arr<float>& g) {
  Spectrum& sp = r.spectra[s];
  compute_spectrum(r, s, g, sp.SIM, sp.TSIM);
}

// The AXAFS part of spectrum s (0-based) with ncyc fitter cycles (0: evaluated): fitted
// to the data less the RMC part, with the model weights of the kernels as aux.
void axafs_part(Run& r, RunIO& io, int s, int ncyc) {
  Spectrum& sp = r.spectra[s];
  const int n = sp.NDAT;
  std::vector<float> target(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) target[k] = sp.DAT[k] - sp.SIM[k];
  int first = 0;
  UniformFn draw = [&r] { return ranf(r.cyc.rs, r.cyc.seed); };
  const FitPoints points{n, sp.VEC.data(), target.data(), sp.ERY.data(), sp.KPOW.data(), sp.GSIM.data()};
  gmc(draw, {axs, {}, first}, points, r.fits.axs.table.fit(s, kAxafsParameters), r.fits.axs.settings, ncyc,
      r.fits.axs.settings.atmov, r.fits.gmc_memory, io.log, "axs.cyc");
}

}  // namespace

void axafs_parts(Run& r, RunIO& io, int icyc) {
  const McFitSettings& st = r.fits.axs.settings;
  const int ncyc = st.ncycs <= icyc && icyc <= st.ncyce ? st.ngmcyc : 0;
  for (int s = 0; s < r.nspec; ++s) axafs_part(r, io, s, ncyc);
}

void initial_spectra(Run& r, RunIO& io) {
  std::ostream& log = io.log;
  put(log, FreeLine());
  put(log, FreeLine() << "EXAFS ");
  put(log, FreeLine() << "INPUT THEORETICAL DATA (FEFF): ");
  put(log, FreeLine());
  put(log, FreeLine() << "Ispe Iabs Isca Zabs Zsca nleg  deg   reff       rs " << "       edge       file");
  put(io.term, FreeLine());
  put(io.term, FreeLine() << "INPUT THEORETICAL DATA (FEFF): ");
  std::vector<int> read;
  for (const Spectrum& sp : r.spectra) read.push_back(sp.NDAT);
  // The kernels are tabulated at the centres of the bins the spectra span.
  const BinAxis& bins = r.pairs.exafs_axis();
  const std::vector<float> centres = bins.centres();
  ff2chi(r.spectra, {r.LSPEC.data(), r.LSPEC.size()}, {r.structure.types.LABSTY.data(), static_cast<std::size_t>(r.structure.types.nabst)},
         r.ntyp, centres, r.exafs, log, &io.term);
  // Points beyond the last k of a FEFF table were dropped: say how many are fitted, and
  // scale the chi-square by those alone, as the rest of the run sees no other.
  for (int s = 0; s < r.nspec; ++s) {
    Spectrum& sp = r.spectra[s];
    put(log, FreeLine() << "number of data fitted (spectrum" << s + 1 << "):" << sp.NDAT << " of"
                        << read[static_cast<std::size_t>(s)]);
    if (sp.NDAT <= 0) stop("ERROR: no experimental data found ");
    sp.RESQ = chisq_scale(sp);
    check_chisq_scale(sp, s);
  }
  put(io.term, FreeLine() << "exafs kernels");
  for (int s = 0; s < r.nspec; ++s)
    for_absorbers(r, s, [&](int t, int c) {
      gamx(r.spectra[s], t, r.structure.types.NTPA(c), r.structure.types.NTPE(c), centres, bins.width(), r.exafs);
      gamt(r.spectra[s], t, r.structure.types.NTPA(c), r.structure.types.NTPE(c), centres, bins.width(), r.exafs);
    });
  gmcin(log, io.term, r.nspec, kAxafsParameters, r.fits.axs.table, r.fits.axs.settings, "axs.par");
  r.cyc.chisqx = 0.0f;
  for (int s = 0; s < r.nspec; ++s) {
    Spectrum& sp = r.spectra[s];
    for (int k = 0; k < sp.NDAT; ++k) sp.SIM[k] = 0.0f;
    sp.SIMTRY.assign(sp.SIM.size(), 0.0f);
    sp.TSIMTRY.assign(sp.TSIM.size(), 0.0f);
    axafs_part(r, io, s, 0);
    compute_spectrum(r, s, r.pairs.GIJ);
    put(io.term, FreeLine() << "calculate initial spectrum");
    sp.CHISQX1 = estima(sp);
    check_spectrum_model(sp, s);
    put(log, FreeLine());
    put(log, FreeLine() << "INITIAL COMPUTATION");
    put(log, FreeLine());
    put(log, FreeLine() << "initial chisq: " << sp.CHISQX1);
    put(io.term, FreeLine() << "calculate initial chisq " << sp.CHISQX1);
    if (r.inmode != InputMode::snapshot) {
      outspe(sp, numbered_name("rmc.spe.ini.", s + 1), log);
      put(io.term, FreeLine() << "output initial spectra");
    } else {
      // Snapshot runs write no initial table.
      sp.RAG = resval(sp.NDAT, sp.DAT.data(), sp.TSIM.data());
    }
    put(log, FreeLine() << "initial R[%]( " << s + 1 << " ) " << sp.RAG);
    r.cyc.chisqx = r.cyc.chisqx + sp.CHISQX1;
  }
}

float spectra_chisq(Run& r, const Arr<float>& g) {
  float sum = 0.0f;
  for (int s = 0; s < r.nspec; ++s) {
    compute_spectrum(r, s, g);
    r.spectra[s].CHISQX1 = estima(r.spectra[s]);
    sum = sum + r.spectra[s].CHISQX1;
  }
  return sum;
}

float trial_spectra_chisq(Run& r) {
  float sum = 0.0f;
  for (int s = 0; s < r.nspec; ++s) {
    Spectrum& sp = r.spectra[s];
    compute_spectrum(r, s, r.pairs.GIJTRY, sp.SIMTRY, sp.TSIMTRY);
    sp.CHISQTRY = estima(sp, sp.TSIMTRY);
    sum = sum + sp.CHISQTRY;
  }
  return sum;
}

void keep_trial_spectra(Run& r) {
  for (int s = 0; s < r.nspec; ++s) {
    Spectrum& sp = r.spectra[s];
    sp.SIM.swap(sp.SIMTRY);
    sp.TSIM.swap(sp.TSIMTRY);
    sp.CHISQX1 = sp.CHISQTRY;
  }
}

void output_spectra(Run& r, RunIO& io, const std::string& suffix) {
  for (int s = 0; s < r.nspec; ++s) {
    compute_spectrum(r, s, r.pairs.GIJ);
    outspe(r.spectra[s], numbered_name("rmc.spe.", s + 1) + suffix, io.log);
  }
}

}  // namespace rmc

#include "rmc/run/spectra.h"

#include <vector>

#include "rmc/calc/exafs.h"
#include "rmc/calc/feff_paths.h"
#include "rmc/calc/fit_params.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/input/random.h"

namespace rmc {

using common::FreeLine;

namespace {

// SIM and TSIM of spectrum s (0-based) from g: the weighted sum over its absorbers
// plus the AXAFS part.
void compute_spectrum(Run& r, int s, const Arr<float>& g) {
  const int n = r.NDAT(s);
  for (int k = 0; k < n; ++k) r.SIM(k, s) = 0.0f;
  for (int e = 0; e < r.nabst; ++e) {
    const int t = r.LABSTY(e);
    if (r.LSPEC(t - 1) != s + 1) continue;
    xafscw(n, r.nrx, r.NTPA(t - 1), r.NTPE(t - 1), r.LPAIR, r.DENS.data(), r.WSPC.data(), s + 1, t, g, r.GAM,
           r.CHITRUNC, r.KPOW, r.SITSIM);
    for (int k = 0; k < n; ++k) r.SIM(k, s) += r.WEIGHT(t - 1) * r.SITSIM(k, t - 1);
  }
  for (int k = 0; k < n; ++k) r.TSIM(k, s) = r.SIM(k, s) + r.GSIM(k, s);
}

// R of spectrum s without a table (snapshot runs write no initial table).
float spectrum_r(Run& r, int s) {
  const int n = r.NDAT(s);
  for (int k = 0; k < n; ++k) {
    r.VEC1(k) = r.DAT(k, s);
    r.GSIM1(k) = r.TSIM(k, s);
  }
  return resval(n, r.VEC1.data(), r.GSIM1.data());
}

// The AXAFS part of spectrum s (0-based) with ncyc fitter cycles (0: evaluated).
void axafs_part(Run& r, RunIO& io, int s, int ncyc) {
  const int n = r.NDAT(s), np = 6;
  for (int k = 0; k < n; ++k) {
    r.VEC1(k) = r.VEC(k, s);
    r.RES1(k) = r.DAT(k, s) - r.SIM(k, s);
    r.KPOW1(k) = r.KPOW(k, s);
    r.ERY1(k) = r.ERY(k, s);
  }
  load_rows(r, np, s, r.PARA, r.PMIN, r.PMAX, r.PMOV, r.ICRR, r.ACRR, r.BCRR);
  const McFitSettings& st = r.axs_settings;
  int first = 0;
  UniformFn draw = [&r] { return ranf(r.rs, r.seed); };
  gmc(draw, n, r.cap.mspar, np, r.VEC1.data(), r.RES1.data(), r.KPOW1.data(), r.GSIM1.data(), r.ERY1.data(),
      r.SPAR.data(), r.PARA1.data(), r.PMIN1.data(), r.PMAX1.data(), r.PMOV1.data(), r.PERR1.data(), r.ICRR1.data(),
      r.ACRR1.data(), r.BCRR1.data(), {ncyc, st.gnadjst, st.gacrtio, st.gadjst}, r.axs_settings.atmov, axs, first,
      r.axs_memory, io.log);
  for (int i = 0; i < np; ++i) r.PARA(i, s) = r.PARA1(i);
  // The errors exist only after a refinement; the final report shows the last ones.
  if (ncyc > 0)
    for (int i = 0; i < np; ++i) r.PERR(i, s) = r.PERR1(i);
  for (int k = 0; k < n; ++k) r.GSIM(k, s) = r.GSIM1(k);
}

}  // namespace

void axafs_parts(Run& r, RunIO& io, int icyc) {
  const McFitSettings& st = r.axs_settings;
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
  std::vector<int> read(r.NDAT.data(), r.NDAT.data() + r.nspec);
  ff2chi(log, r.nabst, r.ntyp, r.nrx, r.LSPEC.data(), r.LABSTY.data(), r.cap.mpx, r.NDAT.data(), r.S02.data(),
         r.SIG2.data(), r.VEC, r.RAD.data(), r.AMP, r.PHA, r.LAMFF);
  // Points beyond the last k of a FEFF table were dropped: say how many are fitted.
  for (int s = 0; s < r.nspec; ++s)
    put(log, FreeLine() << "number of data fitted (spectrum" << s + 1 << "):" << r.NDAT(s) << " of"
                        << read[static_cast<std::size_t>(s)]);
  put(io.term, FreeLine() << "exafs kernels");
  for (int s = 0; s < r.nspec; ++s)
    for (int e = 0; e < r.nabst; ++e) {
      const int t = r.LABSTY(e);
      if (r.LSPEC(t - 1) != s + 1) continue;
      gamx(r.NDAT(s), r.nrx, r.NTPA(t - 1), r.NTPE(t - 1), t, s + 1, r.RAD.data(), r.VEC, r.AMP, r.PHA, r.LAMFF,
           r.GAM, r.deltar);
      gamt(r.NDAT(s), r.nrx, r.NTPA(t - 1), r.NTPE(t - 1), t, s + 1, r.VEC, r.RAD.data(), r.AMP, r.PHA, r.LAMFF,
           r.CHITRUNC, r.deltar);
    }
  gmcin(log, io.term, r.nspec, 6, r.IPAR, r.PARA, r.PMIN, r.PMAX, r.PMOV, r.ICRR, r.ACRR, r.BCRR, r.PNAM,
        r.axs_settings, "axs.par");
  r.chisqx = 0.0f;
  for (int s = 0; s < r.nspec; ++s) {
    for (int k = 0; k < r.NDAT(s); ++k) r.SIM(k, s) = 0.0f;
    axafs_part(r, io, s, 0);
    compute_spectrum(r, s, r.GIJ);
    put(io.term, FreeLine() << "calculate initial spectrum");
    r.CHISQX1(s) = estima(r.NDAT(s), s + 1, r.DAT, r.TSIM, r.RESQ.data());
    put(log, FreeLine());
    put(log, FreeLine() << "INITIAL COMPUTATION");
    put(log, FreeLine());
    put(log, FreeLine() << "initial chisq: " << r.CHISQX1(s));
    put(io.term, FreeLine() << "calculate initial chisq " << r.CHISQX1(s));
    if (r.inmode != 'p') {
      outspe(r.NDAT(s), s + 1, r.VEC, r.DAT, r.TSIM, r.SIM, r.GSIM, r.ERY, r.RAG(s),
             numbered_name("rmc.spe.ini.", s + 1), log);
      put(io.term, FreeLine() << "output initial spectra");
    } else {
      r.RAG(s) = spectrum_r(r, s);
    }
    put(log, FreeLine() << "initial R[%]( " << s + 1 << " ) " << r.RAG(s));
    r.chisqx = r.chisqx + r.CHISQX1(s);
  }
}

float spectra_chisq(Run& r, const Arr<float>& g) {
  float sum = 0.0f;
  for (int s = 0; s < r.nspec; ++s) {
    compute_spectrum(r, s, g);
    r.CHISQX1(s) = estima(r.NDAT(s), s + 1, r.DAT, r.TSIM, r.RESQ.data());
    sum = sum + r.CHISQX1(s);
  }
  return sum;
}

void output_spectra(Run& r, RunIO& io, const std::string& suffix) {
  for (int s = 0; s < r.nspec; ++s) {
    compute_spectrum(r, s, r.GIJ);
    outspe(r.NDAT(s), s + 1, r.VEC, r.DAT, r.TSIM, r.SIM, r.GSIM, r.ERY, r.RAG(s),
           numbered_name("rmc.spe.", s + 1) + suffix, io.log);
  }
}

}  // namespace rmc

#include "rmc/run/spectra.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "common/constants.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/feff_paths.h"
#include "rmc/calc/fit_params.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/input/expdata.h"
#include "rmc/input/outputs.h"
#include "rmc/input/random.h"
#include "rmc/run/data.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/progress.h"

namespace rmc {

using common::FreeLine;

namespace {

// f(t, c) for each absorber of spectrum s (0-based): its type t as stored (1-based)
// and c, its index in the per-type tables.
template <class F>
void for_absorbers(const AtomTypes& types, const Arr<int>& lspec, int s, F&& f) {
  for (int e = 0; e < types.nabst; ++e) {
    const int t = types.LABSTY(e);
    const int c = t - 1;
    if (lspec(c) == s + 1) f(t, c);
  }
}

// The phase whose pPDFs in use include l; -1 when none does (never histogrammed, g = 0).
int phase_of_pdf(const PairHistograms& pairs, int nphas, int l) {
  for (int p = 0; p < nphas; ++p)
    if (pairs.used.first(p) <= l && l <= pairs.used.last(p)) return p;
  return -1;
}

// The bins the spectra sum over: those of the kernels that are histogrammed.
BinAxis bins_seen(const PairHistograms& pairs) {
  return pairs.exafs_axis().with_count(std::min(pairs.exafs_axis().count(), pairs.axis().count()));
}

// What the spectra's sums are made of besides the kernels: the bins, and the atoms,
// densities and weights of the phases and types (a refined cell changes them).
std::vector<double> sums_from(const ModelSource& src) {
  const BinAxis& bins = src.pairs.axis();
  std::vector<double> v{static_cast<double>(bins.count()), static_cast<double>(src.pairs.exafs_axis().count()),
                        bins.r0(), bins.width()};
  for (int p = 0; p < src.par.nphas; ++p) {
    v.push_back(src.structure.phase(p).natom());
    v.push_back(src.structure.phase(p).rho);
  }
  const AtomTypes& types = src.structure.types;
  for (int t = 0; t < src.par.ntyp; ++t)
    for (const Arr<float>* a : {&types.CONC, &types.DENS, &types.WEIGHT, &types.spectrum_share}) v.push_back((*a)(t));
  return v;
}

// The sums of spectrum s over the pair counts: SIM(j) is, over its absorbers a,
// WEIGHT(a) 4 pi KPOW(j) spectrum_share(a) times the sum over the types t of a's phase of DENS(t)
// (CHITRUNC(j, t, a) + the sum over the bins m of GAM(j, m, t, a) g(m, LPAIR(a, t))),
// where g is the bin's count over its pairs per unit of g.
void build_sums(const ModelSource& src, const Spectrum& sp, ExafsTables& exafs, int s) {
  const PairHistograms& pairs = src.pairs;
  const AtomTypes& types = src.structure.types;
  // Bins beyond those histogrammed hold g = 0.
  const BinAxis seen = bins_seen(pairs);
  const int nbin = seen.count();
  const std::size_t mr = pairs.COUNT.extent(0);
  // Each absorber and type of its phase: its weight, tail, kernels and, when its pPDF is
  // histogrammed, the rows of its bins with their pairs per unit of g.
  struct Term {
    double w, d;  // WEIGHT spectrum_share of the absorber, DENS of the type
    const float* tail;
    int c, u;
    std::size_t row0;  // kNone: no pPDF in use
    std::vector<double> pairs;
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<Term> terms;
  std::vector<std::size_t> rows;
  std::vector<std::size_t> first_row(static_cast<std::size_t>(src.cap.mpair), kNone);  // per pPDF: its first row
  for_absorbers(types, src.par.LSPEC, s, [&](int, int c) {
    for (int u = types.NTPA(c) - 1; u < types.NTPE(c); ++u) {
      Term t{static_cast<double>(types.WEIGHT(c)) * types.spectrum_share(c),
             types.DENS(u),
             exafs.CHITRUNC.column(u, c),
             c,
             u,
             kNone,
             {}};
      const int l = pairs.LPAIR(c, u);
      const int p = phase_of_pdf(pairs, src.par.nphas, l);
      if (p >= 0 && nbin > 0) {
        std::size_t& row0 = first_row[static_cast<std::size_t>(l)];
        if (row0 == kNone) {
          row0 = rows.size();
          for (int m = 0; m < nbin; ++m) rows.push_back(static_cast<std::size_t>(m) + mr * static_cast<std::size_t>(l));
        }
        t.row0 = row0;
        const double fac = pdf_pair_factor(src.structure.phase(p).atoms());
        const auto [ta, tb] = pair_types(pairs.LTYPES, l);
        for (int m = 0; m < nbin; ++m) t.pairs.push_back(pdf_bin_pairs(seen, fac, types.CONC(ta), types.CONC(tb), m));
      }
      terms.push_back(std::move(t));
    }
  });
  const double four_pi = 4.0 * common::kPiDouble;  // the pi of the pairs per unit of g, which it cancels
  const std::size_t nrow = rows.size();
  auto point = [&](int j, double* k) {
    for (std::size_t q = 0; q < nrow; ++q) k[q] = 0.0;
    double base = 0.0;
    for (const Term& t : terms) {
      const double w = four_pi * sp.KPOW[j] * t.w * t.d;
      base += w * t.tail[j];
      if (t.row0 == kNone) continue;
      for (int m = 0; m < nbin; ++m)
        if (t.pairs[m] > 1e-37) k[t.row0 + m] += w * exafs.GAM(j, m, t.u, t.c) / t.pairs[m];  // no volume: g = 0
    }
    return base;
  };
  exafs.sums[s].build(sp.NDAT, pairs.COUNT.size(), rows, point, "EXAFS model of spectrum " + std::to_string(s + 1));
}

// The accepted sums of every spectrum from the pair counts, built afresh when what they
// are made of changed.
void count_spectra(const ModelSource& src, std::vector<Spectrum>& spectra, ExafsTables& exafs) {
  const int nspec = src.par.nspec;
  const std::vector<double> from = sums_from(src);
  if (exafs.sums.size() != static_cast<std::size_t>(nspec) || from != exafs.sums_from) {
    exafs.sums.assign(static_cast<std::size_t>(nspec), {});
    for (int s = 0; s < nspec; ++s) build_sums(src, spectra[s], exafs, s);
    exafs.sums_from = from;
  }
  for (int s = 0; s < nspec; ++s) {
    Spectrum& sp = spectra[s];
    exafs.sums[s].full(src.pairs.COUNT.data());
    sp.SIMTRY.resize(sp.SIM.size());
    sp.TSIMTRY.resize(sp.TSIM.size());
  }
}

// The RMC part sim and total tsim of spectrum sp from its sums, the accepted ones or
// the trial's.
void model_of(const Spectrum& sp, const CountSums& sums, bool trial, std::vector<float>& sim_out,
              std::vector<float>& tsim_out) {
  const int n = sp.NDAT;
  float* __restrict sim = sim_out.data();
  float* __restrict tsim = tsim_out.data();
  const float* __restrict gsim = sp.GSIM.data();
  sums.values(trial, sim);
  for (int k = 0; k < n; ++k) tsim[k] = sim[k] + gsim[k];
}

// SIM and TSIM of spectrum sp, the accepted configuration's.
void compute_spectrum(Spectrum& sp, const CountSums& sums) { model_of(sp, sums, false, sp.SIM, sp.TSIM); }

}  // namespace

void count_spectra_afresh(const ModelSource& src, std::vector<Spectrum>& spectra, ExafsTables& exafs) {
  count_spectra(src, spectra, exafs);
  for (int s = 0; s < src.par.nspec; ++s) compute_spectrum(spectra[s], exafs.sums[s]);
}

float spectra_chisq(std::vector<Spectrum>& spectra, ExafsTables& exafs, int nspec) {
  float sum = 0.0f;
  for (int s = 0; s < nspec; ++s) {
    compute_spectrum(spectra[s], exafs.sums[s]);
    spectra[s].CHISQX1 = spectrum_chisq(spectra[s]);
    sum = sum + spectra[s].CHISQX1;
  }
  return sum;
}

float trial_spectra_chisq(std::vector<Spectrum>& spectra, ExafsTables& exafs, int nspec, const BinChanges& changes) {
  float sum = 0.0f;
  for (int s = 0; s < nspec; ++s) {
    Spectrum& sp = spectra[s];
    exafs.sums[s].trial(changes);
    model_of(sp, exafs.sums[s], true, sp.SIMTRY, sp.TSIMTRY);
    sp.CHISQTRY = spectrum_chisq(sp, sp.TSIMTRY);
    sum = sum + sp.CHISQTRY;
  }
  return sum;
}

void keep_trial_spectra(std::vector<Spectrum>& spectra, ExafsTables& exafs, int nspec) {
  for (int s = 0; s < nspec; ++s) {
    Spectrum& sp = spectra[s];
    exafs.sums[s].keep();
    sp.SIM.swap(sp.SIMTRY);
    sp.TSIM.swap(sp.TSIMTRY);
    sp.CHISQX1 = sp.CHISQTRY;
  }
}

void output_spectra(std::vector<Spectrum>& spectra, ExafsTables& exafs, int nspec, RunIO& io,
                    const std::string& suffix) {
  for (int s = 0; s < nspec; ++s) {
    compute_spectrum(spectra[s], exafs.sums[s]);
    write_spectrum_table(spectra[s], numbered_name(outputs::spe, s + 1) + suffix, io.log);
  }
}

SpectraTerm::SpectraTerm(Run& r)
    : src_(r),
      spectra_(r.spectra),
      exafs_(r.exafs),
      axs_(r.fits.axs),
      memory_(r.fits.gmc_memory),
      draws_{r.cyc.rs, r.cyc.seed},
      snapshot_(r.inmode == InputMode::snapshot) {}

// The AXAFS part of spectrum s (0-based) with ncyc fitter cycles (0: evaluated): fitted
// to the data less the RMC part, with the model weights of the kernels as aux.
void SpectraTerm::axafs_part(RunIO& io, int s, int ncyc) {
  Spectrum& sp = spectra_[s];
  const int n = sp.NDAT;
  std::vector<float> target(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) target[k] = sp.DAT[k] - sp.SIM[k];
  int first = 0;
  UniformFn draw = draws_;
  const FitPoints points{n, sp.VEC.data(), target.data(), sp.ERY.data(), sp.KPOW.data(), sp.GSIM.data()};
  mc_fit_set(draw, {axs, {}, first}, points, axs_.table.fit(s, kAxafsParameters), axs_.settings, ncyc,
             axs_.settings.atmov, memory_, io.log, outputs::axs_cycles);
}

void SpectraTerm::warn_pairs_without_path(RunIO& io, const PathCoverage& covered) const {
  const AtomTypes& types = src_.structure.types;
  const PairHistograms& pairs = src_.pairs;
  const BinAxis seen = bins_seen(pairs);
  // A pair the box holds within the radius: the centre of its first bin of pairs.
  auto nearest = [&](int a, int t) {
    const int l = pairs.LPAIR(a - 1, t - 1);
    if (phase_of_pdf(pairs, src_.par.nphas, l) < 0) return -1.0f;
    for (int m = 0; m < seen.count(); ++m)
      if (pairs.GIJ(m, l) > 0.0f) return seen.centre(m);
    return -1.0f;
  };
  for (const std::string& w :
       pairs_without_path(covered, {types.LABSTY.data(), static_cast<std::size_t>(types.nabst)},
                          {src_.par.LSPEC.data(), src_.par.LSPEC.size()}, {types.NTPA.data(), types.NTPA.size()},
                          {types.NTPE.data(), types.NTPE.size()}, nearest)) {
    put(io.log, w);
    put(io.term, w);
  }
}

std::vector<ShellTally> SpectraTerm::shell_tallies_now(std::span<const ShellTally> start) const {
  const AtomTypes& types = src_.structure.types;
  const PairHistograms& pairs = src_.pairs;
  const BinAxis seen = bins_seen(pairs);
  std::vector<ShellTally> out;
  for (int e = 0; e < types.nabst; ++e) {
    const int a = types.LABSTY(e);
    const int p = phase_of_pdf(pairs, src_.par.nphas, pairs.LPAIR(a - 1, a - 1));
    if (p < 0) continue;
    const Phase& ph = src_.structure.phase(p);
    ShellTally t;
    t.absorber = a;
    t.first_type = types.NTPA(a - 1);
    t.last_type = types.NTPE(a - 1);
    for (int i = 0; i < ph.natom(); ++i) t.atoms += ph.typ()[static_cast<std::size_t>(i)] == a ? 1 : 0;
    // Every absorber's neighbours are the pair counts of the bins the spectra see (a like
    // pair counted at both of its atoms).
    for (int u = t.first_type; u <= t.last_type; ++u) {
      const int l = pairs.LPAIR(a - 1, u - 1);
      long long sum = 0;
      float nearest = -1.0f;
      if (phase_of_pdf(pairs, src_.par.nphas, l) == p)
        for (int m = 0; m < seen.count(); ++m) {
          const int c = pairs.COUNT(static_cast<std::size_t>(m), static_cast<std::size_t>(l));
          sum += c;
          if (c > 0 && nearest < 0.0f) nearest = seen.centre(m);
        }
      t.pairs.push_back(sum);
      t.nearest.push_back(nearest);
    }
    // The same absorbers one by one at the end as at the start, through the phase's grid.
    t.sample = out.size() < start.size() ? start[out.size()].sample : shell_sample(ph.atoms(), a);
    t.counts = sample_counts(seen, ph.atoms(), ph.grid(), t.sample, t.first_type, t.last_type);
    out.push_back(std::move(t));
  }
  return out;
}

float SpectraTerm::initial(RunIO& io) {
  const RunParameters& par = src_.par;
  const AtomTypes& types = src_.structure.types;
  std::ostream& log = io.log;
  put(log, FreeLine());
  put(log, FreeLine() << "EXAFS ");
  put(log, FreeLine() << "INPUT THEORETICAL DATA (FEFF): ");
  put(log, FreeLine());
  put(log, FreeLine() << "Ispe Iabs Isca Zabs Zsca nleg  deg   reff       rs "
                      << "       edge       file");
  put(io.term, FreeLine());
  put(io.term, FreeLine() << "INPUT THEORETICAL DATA (FEFF): ");
  std::vector<int> read;
  for (const Spectrum& sp : spectra_) read.push_back(sp.NDAT);
  // The kernels are tabulated at the centres of the bins the spectra span.
  const BinAxis& bins = src_.pairs.exafs_axis();
  const std::vector<float> centres = bins.centres();
  const PathCoverage covered = feff_tables(spectra_, {par.LSPEC.data(), par.LSPEC.size()},
                                           {types.LABSTY.data(), static_cast<std::size_t>(types.nabst)}, par.ntyp,
                                           centres, exafs_, log, &io.term);
  warn_pairs_without_path(io, covered);
  covered_ = covered;
  // A run without cycles moves no atom after this (a refinement that is the run came
  // before): its end, when it reports, counts for both.
  if (par.ncyc > 0) start_tallies_ = shell_tallies_now({});
  // Points beyond the last k of a FEFF table were dropped: say how many are fitted, and
  // scale the chi-square by those alone, as the rest of the run sees no other.
  for (int s = 0; s < nspec(); ++s) {
    Spectrum& sp = spectra_[s];
    put(log, FreeLine() << "number of data fitted (spectrum" << s + 1 << "):" << sp.NDAT << " of"
                        << read[static_cast<std::size_t>(s)]);
    if (sp.NDAT <= 0) stop("ERROR: no experimental data found ");
    sp.RESQ = chisq_scale(sp);
    check_chisq_scale(sp, s);
  }
  put(io.term, FreeLine() << "exafs kernels");
  for (int s = 0; s < nspec(); ++s)
    for_absorbers(types, par.LSPEC, s, [&](int t, int c) {
      bin_kernels(spectra_[s], t, types.NTPA(c), types.NTPE(c), centres, bins.width(), exafs_);
      tail_kernels(spectra_[s], t, types.NTPA(c), types.NTPE(c), centres, bins.width(), exafs_);
    });
  read_fit_file(log, io.term, nspec(), kAxafsParameters, axs_.table, axs_.settings, "axs.par");
  count_spectra(src_, spectra_, exafs_);
  chisq_ = 0.0f;
  for (int s = 0; s < nspec(); ++s) {
    Spectrum& sp = spectra_[s];
    for (int k = 0; k < sp.NDAT; ++k) sp.SIM[k] = 0.0f;
    sp.SIMTRY.assign(sp.SIM.size(), 0.0f);
    sp.TSIMTRY.assign(sp.TSIM.size(), 0.0f);
    axafs_part(io, s, 0);
    compute_spectrum(sp, exafs_.sums[s]);
    put(io.term, FreeLine() << "calculate initial spectrum");
    sp.CHISQX1 = spectrum_chisq(sp);
    check_spectrum_model(sp, s);
    put(log, FreeLine());
    put(log, FreeLine() << "INITIAL COMPUTATION");
    put(log, FreeLine());
    put(log, FreeLine() << "initial chisq: " << sp.CHISQX1);
    put(io.term, FreeLine() << "calculate initial chisq " << sp.CHISQX1);
    if (!snapshot_) {
      write_spectrum_table(sp, numbered_name(outputs::spe_ini, s + 1), log);
      put(io.term, FreeLine() << "output initial spectra");
    } else {
      // Snapshot runs write no initial table.
      sp.RAG = r_value(sp.NDAT, sp.DAT.data(), sp.TSIM.data());
    }
    put(log, FreeLine() << "initial R[%]( " << s + 1 << " ) " << sp.RAG);
    chisq_ = chisq_ + sp.CHISQX1;
  }
  return chisq_;
}

void SpectraTerm::refine(RunIO& io, int icyc) {
  count_spectra_afresh(src_, spectra_, exafs_);
  const McFitSettings& st = axs_.settings;
  const int ncyc = st.ncycs <= icyc && icyc <= st.ncyce ? st.ngmcyc : 0;
  for (int s = 0; s < nspec(); ++s) axafs_part(io, s, ncyc);
}

float SpectraTerm::trial(const BinChanges& changes, int) {
  return trial_ = trial_spectra_chisq(spectra_, exafs_, nspec(), changes);
}

void SpectraTerm::keep() {
  keep_trial_spectra(spectra_, exafs_, nspec());
  chisq_ = trial_;
}

void SpectraTerm::write(RunIO& io, const std::string& suffix) { output_spectra(spectra_, exafs_, nspec(), io, suffix); }

void SpectraTerm::r_values(std::vector<float>& v) const {
  for (int s = 0; s < nspec(); ++s) v.push_back(spectra_[s].RAG);
}

void SpectraTerm::r_labels(std::vector<std::string>& v) const {
  v.insert(v.end(), static_cast<std::size_t>(nspec()), "Rxafs");
}

void SpectraTerm::close(Closing section, RunIO& io) {
  std::ostream& log = io.log;
  switch (section) {
    case Closing::spectra_results:
      parameter_results(log, "result of AXAFS fit", "#spec #para parval ", nspec(), kAxafsParameters, axs_.table.PARA,
                        axs_.table.PERR);
      return;
    case Closing::fit_files:
      put(log, FreeLine());
      put(log, FreeLine() << "output fit parameters to " << outputs::axs_fit);
      write_fit_file(log, nspec(), kAxafsParameters, axs_.table, axs_.settings, outputs::axs_fit);
      return;
    case Closing::chi_squares: {
      // The chi-square of the box the run ends with: the last trial evaluated may have
      // been refused.
      chisq_ = spectra_chisq(spectra_, exafs_, nspec());
      std::vector<float> r;
      r_values(r);
      final_chisq_lines(log, "EXAFS ", chisq_, r);
      // Whether the box kept the shells the data see, on the terminal too.
      const AtomTypes& types = src_.structure.types;
      const std::vector<ShellTally> end = shell_tallies_now(start_tallies_);
      for (const std::string& line :
           coordination_report(src_.par.ncyc > 0 ? start_tallies_ : end, end, covered_,
                               {types.LABSTY.data(), static_cast<std::size_t>(types.nabst)},
                               {src_.par.LSPEC.data(), src_.par.LSPEC.size()}, bins_seen(src_.pairs))) {
        put(log, line);
        put(io.term, line);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace rmc

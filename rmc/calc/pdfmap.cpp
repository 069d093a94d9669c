/*
 * Sets up the indexing that the pair histograms run on. One routine numbers the type pairs of each
 * phase and records the map in both directions; the other derives from the same per-phase type
 * counts the pPDF ranges, the common bin origin, concentrations, densities and absorber weights.
 * The two never exchange the numbering, so they agree only while both count pairs in the same
 * order. Inputs that would index past the tables stop the run before the tables are filled.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "kernels/numeric.h"
#include "rmc/calc/pdf.h"

namespace rmc {

namespace {

void logline(std::ostream& log, const common::FreeLine& l) { log << l.str() << '\n'; }
void empty(std::ostream& log) { log << " \n"; }

// The text of a stop, as the frame writes it after its own leading blank.
std::string stop_text(const common::FreeLine& l) { return l.str().substr(1); }

}  // namespace

// Pairs are numbered with the lower type in the outer loop, and pairs across phases get no number.
// With NSCAT 2 then 1, the pairs 1-1, 2-1 and 2-2 become 0, 1 and 2, and 3-3 becomes 3. NSCAT must
// add up to no more than the types LPAIR holds.
int number_pair_pdfs(int nphas, int ntyp, std::span<const int> NSCAT, common::Array<int>& LPAIR,
                     common::Array<int>& LTYPES, std::span<int> NTPA, std::span<int> NTPE, std::ostream& log) {
  LPAIR.fill(kNoPdf);
  const int npair = ntyp * (ntyp + 1) / 2;
  for (int l = 0; l < npair && static_cast<std::size_t>(l) < LTYPES.extent(1); ++l) LTYPES(0, l) = LTYPES(1, l) = 0;

  // Types (0-based here) f..g-1 are the phase's; the stored types count from 1.
  int l = 0, f = 0;
  for (int p = 0; p < nphas; ++p) {
    const int g = f + NSCAT[p];
    for (int i = f; i < g; ++i)
      for (int j = i; j < g; ++j) {
        // The higher type is stored first, and coordination_numbers takes the density of that
        // first type.
        LTYPES(0, l) = j + 1;
        LTYPES(1, l) = i + 1;
        LPAIR(j, i) = l;
        ++l;
      }
    f = g;
  }
  const int npdf = l;
  // Only j >= i was filled above; the histograms read a whole column for either atom of a pair, so
  // the other half must match.
  for (int i = 0; i < ntyp; ++i)
    for (int j = i; j < ntyp; ++j) LPAIR(i, j) = LPAIR(j, i);

  // NTPA and NTPE get the first and last partner type, from 1, which leaves 0 free to mean none
  // found. A type without a pPDF leaves its entries as they were.
  for (int t = 0; t < ntyp; ++t) {
    int lo = 0, hi = 0;
    for (int j = 0; j < ntyp; ++j)
      if (LPAIR(t, j) != kNoPdf) {
        if (lo == 0) lo = j + 1;
        hi = j + 1;
      }
    if (lo != 0) {
      NTPA[t] = lo;
      NTPE[t] = hi;
    }
  }

  logline(log, common::FreeLine() << "total number of pPDFs: " << npdf);
  empty(log);
  logline(log, common::FreeLine() << "matrix (i,j) of indices (l) of pPDFs ");
  empty(log);
  for (int t = 0; t < ntyp; ++t) {
    std::string row;
    for (int j = 0; j < ntyp; ++j) {
      row += ' ' + common::fmt_i(pdf_number(LPAIR(t, j)), 2);
      // Rows are broken after 20 entries, and the last piece is written even when shorter.
      if ((j + 1) % 20 == 0 || j + 1 == ntyp) {
        log << row << '\n';
        row.clear();
      }
    }
    empty(log);
  }
  empty(log);
  logline(log, common::FreeLine() << "matrix to correlate pPDF indices (l) "
                                  << "back to sites (i,j)");
  empty(log);
  logline(log, common::FreeLine() << " l  i  j");
  logline(log, common::FreeLine() << "--------- ");
  for (int k = 0; k < npdf; ++k)
    log << ' ' << common::fmt_i(pdf_number(k), 2) << ' ' << common::fmt_i(LTYPES(0, k), 2) << ' '
        << common::fmt_i(LTYPES(1, k), 2) << '\n';
  empty(log);
  return npdf;
}

void pdf_bookkeeping(const PdfLayout& in, const PdfBook& out, std::ostream& log, int first) {
  const int nphas = in.nphas, mtyp = in.mtyp, ntyp = in.ntyp, nspec = in.nspec, mr = in.mr;
  const float deltar = in.deltar, rmax = in.rmax, rmaxd = in.rmaxd;
  const std::span<const int> NATOM = in.NATOM, NSCAT = in.NSCAT, NABS = in.NABS, LSPEC = in.LSPEC;
  const std::span<const float> CLOSE = in.CLOSE, RHO = in.RHO, molar_fractions = in.molar_fractions;
  const std::span<const int* const> TYP = in.TYP;
  const std::span<int> LABSTY = out.LABSTY, IPDFA = out.IPDFA, IPDFEX = out.IPDFEX, IPDFED = out.IPDFED,
                       LPDFX = out.LPDFX, LPDFD = out.LPDFD;
  const std::span<float> CONC = out.CONC, DENS = out.DENS, WEIGHT = out.WEIGHT, spectrum_share = out.spectrum_share;
  // The per-spectrum sums below have maxspec + 1 places, so nspec must be checked before they are
  // indexed.
  constexpr int maxspec = 10, maxtyp = 20, maxphas = 5;
  if (nspec > maxspec) throw common::RunStop{"WARNING: nspec > mspec in inipdf"};
  if (mtyp > maxtyp) throw common::RunStop{"WARNING: mtyp > maxtyp in inipdf"};
  if (nphas > maxphas) throw common::RunStop{"WARNING: mphas > maxphas in inipdf"};

  // Every later table (and the histograms after this call) indexes by atom type: a
  // type outside its phase would reach beyond them.
  {
    // Type numbers run on from phase to phase: with NSCAT 2 then 1, phase 1 may hold types 1 and 2
    // and phase 2 only type 3.
    int f = 1;
    for (int p = 0; p < nphas; ++p) {
      const int g = f + NSCAT[p] - 1;
      for (int n = 0; n < NATOM[p]; ++n) {
        const int t = TYP[p][n];
        if (t < f || t > g || t > ntyp)
          throw common::RunStop{stop_text(common::FreeLine() << "inipdf error: atom type" << t << " of atom" << n + 1
                                                             << " outside phase" << p + 1)};
      }
      f = g + 1;
    }
  }

  // Entries past the nabs absorbers stay 0, which is no valid type since types count from 1.
  for (int t = 0; t < mtyp; ++t) LABSTY[t] = 0;
  int nabs = 0;
  for (int t = 0; t < ntyp; ++t)
    if (LSPEC[t] != 0) LABSTY[nabs++] = t + 1;

  if (first != 0) {
    empty(log);
    logline(log, common::FreeLine() << "list of absorber types ");
    empty(log);
    logline(log, common::FreeLine() << "i iabs ispec");
    logline(log, common::FreeLine() << "------------ ");
    for (int k = 0; k < nabs; ++k) logline(log, common::FreeLine() << k + 1 << LABSTY[k] << LSPEC[LABSTY[k] - 1]);
    empty(log);
  }

  // The bins start at the least closest approach.
  float r0 = 1e35f;
  int a = 0, nx = 0, nd = 0;
  for (int p = 0; p < nphas; ++p) {
    const int n = NSCAT[p], m = NABS[p];
    // The phase's pPDFs are a..a+n(n+1)/2-1, those with an absorber first.
    IPDFA[p] = a;
    // The pairs without an absorber, (n-m)(n-m+1)/2 of them, come last and are cut off. With a =
    // 0, n = 3 and m = 1 the phase has pPDFs 0..5 and EXAFS uses 0..2, the pairs of type 1. With m
    // = 0 the range ends at a - 1 and is empty. This holds only if the absorbers are the phase's
    // first types.
    IPDFEX[p] = a + n * (n + 1) / 2 - (n - m) * (n - m + 1) / 2 - 1;
    for (int l = IPDFA[p]; l <= IPDFEX[p]; ++l) {
      LPDFX[nx++] = l;
      if (CLOSE[l] < r0) r0 = CLOSE[l];
    }
    IPDFED[p] = a + n * (n + 1) / 2 - 1;
    for (int l = IPDFA[p]; l <= IPDFED[p]; ++l) {
      LPDFD[nd++] = l;
      if (CLOSE[l] < r0) r0 = CLOSE[l];
    }
    a = IPDFED[p] + 1;
  }

  const float rinv = 1.0f / deltar;
  // The count is formed in floats and checked before it becomes an integer, so that no
  // radius far beyond the storage (or below the origin) overflows the conversion.
  auto bins = [&](float r, const char* what) {
    // With r0 = 2, deltar = 0.5 and r = 10, q is 16 and the count 17. A q between -1 and 0
    // truncates to 0 and gives one bin; q just under mr gives exactly mr.
    const float q = (r - r0) * rinv;
    if (q < static_cast<float>(mr) && q > -1.0f) return static_cast<int>(q) + 1;
    logline(log, common::FreeLine() << "inipdf error: " << what);
    // Written as a negation so that a NaN, which fails every comparison, stops here too.
    if (!(q > -1.0f)) {
      const std::string below = "radius below the closest approach: ";
      logline(log, common::FreeLine() << below << r << " < " << r0);
      throw common::RunStop{stop_text(common::FreeLine() << "inipdf error: " << below << r << " < " << r0)};
    }
    // A q too large for 8 bytes is marked by -1 and printed as the float it is.
    const long long count = q < 9.0e18f ? static_cast<long long>(q) + 1 : -1;
    common::FreeLine l;
    l << "number of bins exceeds physical storage: ";
    if (count > 0)
      l << count;
    else
      l << q;
    l << " > " << mr;
    logline(log, l);
    throw common::RunStop{stop_text(common::FreeLine() << "inipdf error: " << l.str().substr(1))};
  };
  const int nrx = bins(rmax, "exafs");
  const int nrd = bins(rmaxd, "diffraction");
  // Both axes share r0 and the width, so a bin index means the same distance in either; only their
  // lengths differ.
  out.exafs = BinAxis(r0, deltar, nrx);
  out.diffraction = BinAxis(r0, deltar, nrd);

  kernels::initd(CONC.data(), mtyp, 0.0f);
  kernels::initd(WEIGHT.data(), mtyp, 0.0f);
  {
    int f = 1;
    for (int p = 0; p < nphas; ++p) {
      // CONC first holds atom counts and becomes a fraction in the loop below, so DENS must be
      // formed after that division.
      for (int n = 0; n < NATOM[p]; ++n) CONC[TYP[p][n] - 1] += 1.0f;
      for (int t = f; t < f + NSCAT[p]; ++t) {
        CONC[t - 1] = CONC[t - 1] / static_cast<float>(NATOM[p]);
        DENS[t - 1] = CONC[t - 1] * RHO[p];
        WEIGHT[t - 1] = molar_fractions[p];
        if (first != 0)
          logline(log, common::FreeLine()
                           << "fraction of atom type " << t << " in phase " << p + 1 << " = " << CONC[t - 1]);
      }
      f += NSCAT[p];
    }
  }

  if (nspec > 0) {
    // A spectrum number outside 1..nspec feeds no spectrum; it must not index the sums.
    auto spectrum = [&](int t) { return LSPEC[t - 1] >= 1 && LSPEC[t - 1] <= nspec ? LSPEC[t - 1] : 0; };
    for (int t = 0; t < mtyp; ++t) spectrum_share[t] = 1.0f;
    int f = 1;
    for (int p = 0; p < nphas; ++p) {
      // The sums start afresh in each phase, so shares add up to 1 per phase and spectrum.
      // Absorbers with fractions 0.2 and 0.3 in one spectrum get 0.4 and 0.6; types that feed no
      // spectrum keep 1.
      std::vector<float> S(static_cast<std::size_t>(maxspec) + 1, 0.0f);
      for (int t = f; t < f + NSCAT[p]; ++t)
        if (int s = spectrum(t)) S[s] += CONC[t - 1];
      for (int t = f; t < f + NSCAT[p]; ++t)
        if (int s = spectrum(t)) spectrum_share[t - 1] = CONC[t - 1] / S[s];
      f += NSCAT[p];
    }
    std::vector<float> T(static_cast<std::size_t>(maxspec) + 1, 0.0f);
    // Unlike S, T runs over all phases, and it must be complete before the next loop overwrites
    // any weight.
    for (int k = 0; k < nabs; ++k)
      if (int s = spectrum(LABSTY[k])) T[s] += WEIGHT[LABSTY[k] - 1];
    for (int k = 0; k < nabs; ++k) {
      const int t = LABSTY[k];
      const int s = spectrum(t);
      if (s == 0) continue;
      if (T[s] == 0.0f)
        WEIGHT[t - 1] = 0.0f;
      else if (WEIGHT[t - 1] / T[s] == 1.0f)
        WEIGHT[t - 1] = 1.0f;
    }
    if (first != 0) {
      empty(log);
      logline(log, common::FreeLine() << "weights of multiple absorbers");
      logline(log, common::FreeLine() << "contributing to a single spectrum");
      empty(log);
      logline(log, common::FreeLine() << "iabs  wspc  ispec  weight");
      logline(log, common::FreeLine() << "--------------------------");
      for (int k = 0; k < nabs; ++k) {
        const int t = LABSTY[k];
        logline(log, common::FreeLine() << t << spectrum_share[t - 1] << LSPEC[t - 1] << WEIGHT[t - 1]);
      }
      empty(log);
      empty(log);
    }
  }
}

}  // namespace rmc

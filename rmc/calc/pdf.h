// Partial pair distributions of the RMC model: the pair map, the run's bookkeeping, the
// histograms with their one-atom update, running coordination numbers and the table.
//
// pPDFs (in LPAIR, the first and last of a phase, the list in use), bins, phases and
// atoms are indexed from 0; kNoPdf in LPAIR means "no pair". Atom types (TYP, the
// values of LTYPES) and absorber-list entries stay as read, from 1.
// Two-dimensional tables are common::Array, column-major: GIJ(bin, pPDF), LPAIR(type,
// type), LTYPES(2, pPDF); a phase's atoms are columns of their own.
//
// The histograms measure distances through a caller's callable
//   float dist(float x1, float y1, float z1, float x2, float y2, float z2)
// that gives the minimum-image distance in Angstrom between two positions in box units
// of the phase being histogrammed (the run binds its cell geometry and the phase's
// metric tensor to it). Given a grid of the phase, they measure through the grid
// instead, which gives metric_distance with the phase's metric tensor: dist must be
// that distance for the results to be those of the full search.
#pragma once
#include <cmath>
#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "common/array.h"
#include "common/constants.h"
#include "common/signals.h"
#include "rmc/calc/bin_axis.h"
#include "rmc/calc/moves.h"
#include "rmc/calc/neighbours.h"
#include "rmc/input/constants.h"

namespace rmc {

// How the pair distributions are kept: which pPDF each type pair feeds and which pPDFs
// each phase has (views of the run's tables).
struct PairMap {
  std::span<const int> IPDFA;        // first pPDF of each phase
  std::span<const int> IPDFE;        // last pPDF histogrammed per phase (IPDFEX or IPDFED)
  const common::Array<int>& LPAIR;   // (type, type): pPDF of the pair, kNoPdf none
  const common::Array<int>& LTYPES;  // (2, pPDF): the two types of a pPDF
  std::span<const float> CONC;       // fraction of each type among its phase's atoms
  std::span<const float> CLOSE;      // closest approach of each pPDF
};

// The two atom types of pPDF l, as indices of the per-type tables.
struct TypePair {
  int a, b;
};
inline TypePair pair_types(const common::Array<int>& LTYPES, int l) {
  const int* t = LTYPES.column(static_cast<std::size_t>(l));
  return {t[0] - 1, t[1] - 1};
}

// One phase's atoms as the histograms read them: its columns of box coordinates x, y, z
// and types typ, natom atoms, number density rho.
struct PhaseAtoms {
  const float *x, *y, *z;
  const int* typ;
  int natom;
  float rho;
};

// Numbers the type pairs phase by phase and logs the map; returns the pPDF count.
int number_pair_pdfs(int nphas, int ntyp, std::span<const int> NSCAT, common::Array<int>& LPAIR,
                     common::Array<int>& LTYPES, std::span<int> NTPA, std::span<int> NTPE, std::ostream& log);

// What the run's pair bookkeeping is made from (views of the run's tables).
struct PdfLayout {
  int nphas, mtyp, ntyp, nspec;            // phases, type capacity, types, spectra
  int mr;                                  // bins kept per histogram
  std::span<const int> NATOM;              // atoms per phase
  std::span<const int> NSCAT;              // atom types per phase
  std::span<const int> NABS;               // absorbing types per phase (its first ones)
  std::span<const int> LSPEC;              // spectrum a type absorbs for, 0 none
  std::span<const int* const> TYP;         // per phase: its atoms' types
  float deltar;                            // bin width
  float rmax, rmaxd;                       // histogram reach for EXAFS and for diffraction
  std::span<const float> CLOSE;            // closest approach of each pPDF
  std::span<const float> RHO;              // number density per phase
  std::span<const float> molar_fractions;  // fraction of each phase in the sample
};

// The bookkeeping pdf_bookkeeping sets (views of the run's tables and values).
struct PdfBook {
  std::span<int> LABSTY;                 // absorbing types in order
  BinAxis& exafs;                        // the bins to rmax, from the least closest approach
  BinAxis& diffraction;                  // the same to rmaxd
  std::span<int> IPDFA, IPDFEX, IPDFED;  // per phase: first pPDF, last for EXAFS, last for diffraction
  std::span<int> LPDFX, LPDFD;           // pPDFs in use for EXAFS and for diffraction
  std::span<float> CONC;                 // fraction of each type among its phase's atoms
  std::span<float> DENS;                 // number density of each type
  std::span<float> WEIGHT;               // weight of each type (its phase fraction, then per spectrum)
  std::span<float> spectrum_share;       // share of an absorber in its spectrum within its phase
};

// Ranges, lists, absorber list, concentrations, weights and the bins of both reaches of
// the run (logged when first is not 0). Stops the run (common::RunStop) on the capacity
// faults.
void pdf_bookkeeping(const PdfLayout& in, const PdfBook& out, std::ostream& log, int first);

// The row of LPAIR of atom type t as TYP holds it (from 1): the pPDFs of t with each
// type, indexed by that type's type_index.
inline const int* lpair_row(const common::Array<int>& LPAIR, int t) { return LPAIR.column(type_index(t)); }

// Radius beyond which a pair neither enters a histogram of these bins nor breaks a closest
// approach: the cut-off for a NeighbourGrid of the phase.
inline float pdf_cutoff(const BinAxis& bins, std::span<const float> CLOSE) {
  float c = bins.end();
  for (float v : CLOSE) c = v > c ? v : c;
  return c * 1.001f + bins.width();
}

// The bins a trial move changed, as flat indices into the histograms (bin + mr * pPDF,
// 0-based) with the change of the pair count in each (2 a like pair, 1 an unlike one):
// an accepted move takes them into the kept counts, and only they differ between the
// trial's histograms and the accepted ones.
class BinChanges {
 public:
  // For histograms of `size` values in all.
  void reset(std::size_t size) {
    slot_.assign(size, -1);
    bins_.clear();
    counts_.clear();
  }
  // Flat indices the changes can take.
  std::size_t size() const { return slot_.size(); }
  void clear() {
    for (std::size_t b : bins_) slot_[b] = -1;
    bins_.clear();
    counts_.clear();
  }
  __attribute__((always_inline)) void add(std::size_t bin, int count) {
    int& s = slot_[bin];
    if (s < 0) {
      s = static_cast<int>(bins_.size());
      bins_.push_back(bin);
      counts_.push_back(count);
    } else {
      counts_[static_cast<std::size_t>(s)] += count;
    }
  }
  const std::vector<std::size_t>& bins() const { return bins_; }
  const std::vector<int>& counts() const { return counts_; }

 private:
  std::vector<int> slot_;  // per flat index: its place in bins_, -1 none
  std::vector<std::size_t> bins_;
  std::vector<int> counts_;
};

// Pair counts above this are not exact in the 4-byte histograms.
inline constexpr int kExactCount = 1 << 24;
// Pair counts kept stop growing beyond this (no sum of the models takes them).
inline constexpr int kCountCap = 1 << 30;

// The number of atom pairs per unit of g(r) in a phase: 4 pi rho natom / 3, times the
// two concentrations and the shell volume of a bin. In 8-byte reals, as every factor of
// the bins below: the models' sums over thousands of bins keep what 4-byte factors lose.
inline double pdf_pair_factor(float rho, int natom) {
  return 4.0 * common::kPiDouble * static_cast<double>(rho) * static_cast<double>(natom) / 3.0;
}
inline double pdf_pair_factor(const PhaseAtoms& atoms) { return pdf_pair_factor(atoms.rho, atoms.natom); }
// r2^3 - r1^3 of bin k (0-based), its edges r0 + k width and one width on, formed as
// width (r1^2 + r1 r2 + r2^2) in 8-byte reals. In 4 bytes the difference of the cubes of
// edges themselves rounded is off by a few 1e-5 (the more, the further out and the
// narrower the bins), and the models sum that over every bin: S(q) - 1 at low q of a box
// to 30 A came out 0.017 off.
inline double pdf_shell(const BinAxis& bins, int k) {
  const double width = bins.width();
  const double r1 = static_cast<double>(bins.r0()) + width * static_cast<double>(k);
  const double r2 = r1 + width;
  return width * (r1 * r1 + r1 * r2 + r2 * r2);
}
// The pairs per unit of g(r) in bin k (0-based) of a pPDF whose types' concentrations are
// ca, cb.
inline double pdf_bin_pairs(const BinAxis& bins, double fac, float ca, float cb, int k) {
  return pdf_shell(bins, k) * fac * static_cast<double>(ca) * static_cast<double>(cb);
}
// g(r) of count pairs in bin k (0-based) of a pPDF whose types' concentrations are ca,
// cb; 0 where the bin holds no volume.
inline float pdf_bin_value(float count, const BinAxis& bins, double fac, float ca, float cb, int k) {
  const double v = pdf_bin_pairs(bins, fac, ca, cb, k);
  return v <= 1e-37 ? 0.0f : static_cast<float>(static_cast<double>(count) / v);
}

// Histogram counts of pPDFs first..last of G (over the bins) of a phase's atoms turned into
// g(r); with only_nonzero the empty bins are left as they are.
void pdf_normalise(common::Array<float>& G, const BinAxis& bins, const PairMap& map, const PhaseAtoms& atoms, int first,
                   int last, bool only_nonzero);

// Full histogram of phase p's pPDFs in use (IPDFA(p)..IPDFE(p)) from all atom pairs;
// dmin and dmax over the counted pairs, also those beyond the last bin. With a grid of
// the phase (built with pdf_cutoff) only nearby pairs are measured: the histograms are
// the same, but dmin and dmax then range over the pairs met (pdf_extremes gives those
// of all pairs). With counts (mr x pPDFs, laid out as GIJ) the pair counts of those bins
// are kept there too (up to a little beyond kCountCap), for pdf_from_counts and the models.
template <class Dist>
void histogram_phase(int p, const BinAxis& bins, const PairMap& map, const PhaseAtoms& atoms, Dist&& dist,
                     common::Array<float>& GIJ, float& dmin, float& dmax, const NeighbourGrid* grid = nullptr,
                     common::Array<int>* counts = nullptr) {
  const BinAxis axis = bins;  // a copy the compiler keeps in registers while GIJ is written
  const int nr = axis.count(), natom = atoms.natom;
  const std::span<const int> IPDFA = map.IPDFA, IPDFE = map.IPDFE;
  const common::Array<int>& LPAIR = map.LPAIR;
  const int la = IPDFA[p], le = IPDFE[p];
  for (int l = la; l <= le; ++l)
    for (int k = 0; k < nr; ++k) GIJ(k, l) = 0.0f;
  dmin = 1e37f;
  dmax = -1e37f;
  const float* x = atoms.x;
  const float* y = atoms.y;
  const float* z = atoms.z;
  const int* typ = atoms.typ;
  float* g = GIJ.data();
  const std::size_t mrs = GIJ.extent(0);
  const int* lrow = nullptr;
  // Counts kept are counted as whole numbers, exact beyond the 2^24 of a float.
  int* cnt = counts != nullptr ? counts->data() : nullptr;
  if (cnt != nullptr)
    for (int l = la; l <= le; ++l)
      for (int k = 0; k < nr; ++k) (*counts)(k, l) = 0;
  int i = 0;
  auto pair = [&](int j, float r) __attribute__((always_inline)) {
    const int l = lrow[type_index(typ[j])];
    if (l < la || l > le) return false;
    if (r < dmin) dmin = r;
    if (r > dmax) dmax = r;
    const int k = axis.bin(r);
    if (k < 0) return false;
    const std::size_t at = static_cast<std::size_t>(k) + mrs * static_cast<std::size_t>(l);
    if (cnt == nullptr) {
      g[at] += typ[i] == typ[j] ? 2.0f : 1.0f;
    } else if (cnt[at] <= kCountCap) {
      cnt[at] += typ[i] == typ[j] ? 2 : 1;
    }
    return false;
  };
  const bool near = grid != nullptr && grid->useful();
  for (i = 0; i < natom - 1; ++i) {
    common::stop_point();
    lrow = lpair_row(LPAIR, typ[i]);
    if (near)
      grid->for_within(x[i], y[i], z[i], [&](int j, float r) { return j > i ? pair(j, r) : false; });
    else
      for (int j = i + 1; j < natom; ++j) pair(j, dist(x[i], y[i], z[i], x[j], y[j], z[j]));
  }
  if (counts != nullptr)
    for (int l = la; l <= le; ++l)
      for (int k = 0; k < nr; ++k) GIJ(k, l) = static_cast<float>((*counts)(k, l));
  pdf_normalise(GIJ, bins, map, atoms, IPDFA[p], IPDFE[p], false);
}

// What histogram_phase gives for phase p's pPDFs in use, from the pair counts it kept and every
// accepted move since added; false, leaving GIJ as it was, when a count is beyond
// those the histograms count exactly.
bool pdf_from_counts(int p, const BinAxis& bins, const PairMap& map, const PhaseAtoms& atoms,
                     const common::Array<int>& counts, common::Array<float>& GIJ);

// The pairs of a phase closer than the closest approach of their pPDF, in use or not:
// no accepted move makes one, but a box read, generated or rebuilt may hold them, and
// every move that keeps one is refused. A grid of the phase built with pdf_cutoff
// finds them all.
template <class Dist>
long long pairs_too_close(const PairMap& map, const PhaseAtoms& atoms, Dist&& dist,
                          const NeighbourGrid* grid = nullptr) {
  const int natom = atoms.natom;
  const common::Array<int>& LPAIR = map.LPAIR;
  const float* x = atoms.x;
  const float* y = atoms.y;
  const float* z = atoms.z;
  const int* typ = atoms.typ;
  long long n = 0;
  for (int i = 0; i < natom - 1; ++i) {
    common::stop_point();
    const int* lrow = lpair_row(LPAIR, typ[i]);
    auto pair = [&](int j, auto&& r) {
      if (j <= i) return false;
      const int l = lrow[type_index(typ[j])];
      if (l != kNoPdf && map.CLOSE[static_cast<std::size_t>(l)] > r()) ++n;
      return false;
    };
    if (grid != nullptr && grid->useful())
      grid->for_within(x[i], y[i], z[i], [&](int j, float r) { return pair(j, [r] { return r; }); });
    else
      for (int j = i + 1; j < natom; ++j) pair(j, [&] { return dist(x[i], y[i], z[i], x[j], y[j], z[j]); });
  }
  return n;
}

// dmin and dmax of phase p over the pairs histogram_phase counts, as its search of every pair
// finds them, from cells of a few atoms each (gmet: the phase's metric tensor, 3x3).
template <class Dist>
void pdf_extremes(int p, const PairMap& map, const PhaseAtoms& atoms, Dist&& dist, const double* gmet, float& dmin,
                  float& dmax) {
  const int natom = atoms.natom;
  const std::span<const int> IPDFA = map.IPDFA, IPDFE = map.IPDFE;
  const common::Array<int>& LPAIR = map.LPAIR;
  const int la = IPDFA[p], le = IPDFE[p];
  const int* typ = atoms.typ;
  const std::size_t mt = LPAIR.extent(0);
  const int* lpair = LPAIR.data();
  auto counted = [&](int i, int j) __attribute__((always_inline)) {
    const int l = lpair_row(LPAIR, typ[i])[type_index(typ[j])];
    return l >= la && l <= le;
  };
  // A phase none of whose type pairs is counted has no pair to measure.
  std::vector<int> present(mt, 0);
  for (int a = 0; a < natom; ++a) ++present[type_index(typ[a])];
  bool any = false;
  for (std::size_t s = 0; s < mt && !any; ++s)
    for (std::size_t t = 0; t < mt && !any; ++t) {
      const int l = lpair[mt * s + t];
      any = l >= la && l <= le && (s == t ? present[s] > 1 : present[s] > 0 && present[t] > 0);
    }
  if (!any) {
    dmin = 1e37f;
    dmax = -1e37f;
    return;
  }
  pair_extremes(gmet, natom, atoms.x, atoms.y, atoms.z, counted, dist, dmin, dmax);
}

// Change of phase p's pPDFs in use when atom ia moves from (xo,yo,zo) to (xn,yn,zn)
// (atoms.x.. still hold the old position). Returns 1, leaving g_change incomplete, as soon as
// a pair at the new position comes closer than its pPDF's closest approach; else 0.
// A grid of the phase built with pdf_cutoff (and kept up to date with the accepted
// moves) limits the search to the atoms near the two positions; the result is the same.
// With changes (reset to the size of g_change) the changed bins are noted there as well.
template <class Dist>
int histogram_move(int p, const BinAxis& bins, const PairMap& map, const PhaseAtoms& atoms, Dist&& dist,
                   common::Array<float>& g_change, const Trial& move, int ia, const NeighbourGrid* grid = nullptr,
                   BinChanges* changes = nullptr) {
  const BinAxis axis = bins;  // a copy the compiler keeps in registers while g_change is written
  const int nr = axis.count(), natom = atoms.natom;
  const float xo = move.x, yo = move.y, zo = move.z, xn = move.xnew, yn = move.ynew, zn = move.znew;
  const std::span<const int> IPDFA = map.IPDFA, IPDFE = map.IPDFE;
  const std::span<const float> CLOSE = map.CLOSE;
  const common::Array<int>& LPAIR = map.LPAIR;
  const int la = IPDFA[p], le = IPDFE[p];
  for (int l = la; l <= le; ++l)
    for (int k = 0; k < nr; ++k) g_change(k, l) = 0.0f;
  const float* x = atoms.x;
  const float* y = atoms.y;
  const float* z = atoms.z;
  const int* typ = atoms.typ;
  const int t = typ[ia];
  const int* lrow = lpair_row(LPAIR, t);
  const float* close = CLOSE.data();
  float* d = g_change.data();
  const std::size_t mrs = g_change.extent(0);
  // Counts are small whole numbers: kept as floats, or as the changes' integers, they
  // are exact.
  auto count = [&](std::size_t at, int n) __attribute__((always_inline)) {
    if (changes != nullptr)
      changes->add(at, n);
    else
      d[at] += static_cast<float>(n);
  };
  // A pair at rn from the new place and ro from the old one (+inf: beyond the cut-off).
  auto pair = [&](int j, float rn, float ro) __attribute__((always_inline)) {
    if (j == ia) return false;
    const int l = lrow[type_index(typ[j])];
    if (l != kNoPdf && close[l] > rn) return true;
    if (l < la || l > le) return false;
    const int kn = axis.bin(rn), ko = axis.bin(ro);
    if (kn == ko) return false;  // in the same bin, or in none, before and after
    const int n = typ[j] == t ? 2 : 1;
    const std::size_t column = mrs * static_cast<std::size_t>(l);
    if (kn >= 0) count(static_cast<std::size_t>(kn) + column, n);
    if (ko >= 0) count(static_cast<std::size_t>(ko) + column, -n);
    return false;
  };
  // Counts are small whole numbers, so the order in which pairs are met does not matter.
  if (grid != nullptr && grid->useful()) {
    const float pn[3] = {xn, yn, zn}, po[3] = {xo, yo, zo};
    if (grid->for_within_both(pn, po, pair)) return 1;
  } else {
    for (int j = 0; j < natom; ++j)
      if (pair(j, dist(xn, yn, zn, x[j], y[j], z[j]), dist(xo, yo, zo, x[j], y[j], z[j]))) return 1;
  }
  // Only bins a pair entered or left carry a count; the rest stay 0 without dividing.
  if (changes == nullptr) {
    pdf_normalise(g_change, bins, map, atoms, IPDFA[p], IPDFE[p], true);
    return 0;
  }
  const double fac = pdf_pair_factor(atoms);
  const std::vector<std::size_t>& at = changes->bins();
  for (std::size_t c = 0; c < at.size(); ++c) {
    const int n = changes->counts()[c];
    if (n == 0) continue;
    const int k = static_cast<int>(at[c] % mrs), l = static_cast<int>(at[c] / mrs);
    const auto [a, b] = pair_types(map.LTYPES, l);
    d[at[c]] = pdf_bin_value(static_cast<float>(n), bins, fac, map.CONC[a], map.CONC[b], k);
  }
  return 0;
}

// Running coordination numbers CON of the histograms G over the bins for the pPDFs listed.
void coordination_numbers(const BinAxis& bins, std::span<const int> pdfs, const common::Array<float>& G,
                          common::Array<float>& CON, std::span<const float> DENS, const common::Array<int>& LTYPES);

// The pair-distribution table: a row per value of r and, per listed pPDF, g and CN in it,
// replacing the file whole. A failure stops the run naming the file.
void write_pdf_table(std::span<const float> r, std::span<const int> pdfs, const common::Array<float>& GIJ,
                     const common::Array<float>& CON, std::string_view name);

}  // namespace rmc

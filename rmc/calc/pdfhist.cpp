/*
 * Scales pair counts into g(r) and integrates g(r) into running coordination numbers. Full
 * histograms and trial changes are divided by the same pairs per bin, so they can be added bin by
 * bin. The integration expects g(r), not counts.
 */
#include "rmc/calc/pdf.h"

#include "common/constants.h"

namespace rmc {

using common::kPi;

void pdf_normalise(common::Array<float>& G, const BinAxis& bins, const PairMap& map, const PhaseAtoms& atoms, int first,
                   int last, bool only_nonzero) {
  const int nr = bins.count();
  const std::span<const float> CONC = map.CONC;
  const common::Array<int>& LTYPES = map.LTYPES;
  const double fac = pdf_pair_factor(atoms);
  for (int l = first; l <= last; ++l) {
    const auto [a, b] = pair_types(LTYPES, l);
    const float ca = CONC[a];
    const float cb = CONC[b];
    float* g = G.column(l);
    for (int k = 0; k < nr; ++k) {
      // Zero means no net change here, and dividing it would give zero again.
      if (only_nonzero && g[k] == 0.0f) continue;
      g[k] = pdf_bin_value(g[k], bins, fac, ca, cb, k);
    }
  }
}

bool pdf_from_counts(int p, const BinAxis& bins, const PairMap& map, const PhaseAtoms& atoms,
                     const common::Array<int>& counts, common::Array<float>& GIJ) {
  const int la = map.IPDFA[p], le = map.IPDFE[p], nr = bins.count();
  // Every count is tested before the first write, so a refusal leaves GIJ untouched.
  for (int l = la; l <= le; ++l)
    for (int k = 0; k < nr; ++k)
      if (counts(k, l) < 0 || counts(k, l) > kExactCount) return false;
  for (int l = la; l <= le; ++l)
    for (int k = 0; k < nr; ++k) GIJ(k, l) = static_cast<float>(counts(k, l));
  pdf_normalise(GIJ, bins, map, atoms, la, le, false);
  return true;
}

void coordination_numbers(const BinAxis& bins, std::span<const int> pdfs, const common::Array<float>& G,
                          common::Array<float>& CON, std::span<const float> DENS, const common::Array<int>& LTYPES) {
  const int nr = bins.count();
  // Simpson's weights 1, 4, 1 add to 6, so each step advances one bin: a flat g of 1 adds 4 pi rho
  // r^2 width.
  const float w = 4.0f * kPi * bins.width() / 6.0f;
  for (const int l : pdfs) {
    float* c = CON.column(l);
    const float* g = G.column(l);
    for (int k = 0; k < nr; ++k) c[k] = 0.0f;
    const float rho = DENS[pair_types(LTYPES, l).a];
    float s = 0.0f;
    for (int k = 2; k <= nr - 1; ++k) {
      const float r = bins.centre(k - 1);
      s = s + w * rho * r * r * (g[k - 2] + 4.0f * g[k - 1] + g[k]);
      c[k - 1] = s;
    }
    // No three-bin window is centred on the last bin, so it repeats its neighbour.
    if (nr >= 2) c[nr - 1] = c[nr - 2];
  }
}

}  // namespace rmc

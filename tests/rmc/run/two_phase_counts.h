// Pair counts of two phases for the tests of the models: phase 1 holds pPDFs 1 to 3 (types
// 1 and 2), phase 2 pPDF 4 (type 3).
#pragma once
#include <cstddef>

#include "common/array.h"
#include "rmc/calc/pdf.h"
#include "rmc/run/run.h"
#include "tests/rmc/calc/geometry_stub.h"

namespace two_phase {

inline int phase_of(int k) { return k < 3 ? 0 : 1; }

// g of the counts as the histograms make it.
inline void normalise(const rmc::Run& r, const common::Array<int>& counts, common::Array<float>& g) {
  const rmc::BinAxis& bins = r.pairs.axis();
  for (int k = 0; k < 4; ++k) {
    const rmc::Phase& ph = r.structure.phase(phase_of(k));
    const float fac = 4.0f * ph.rho * static_cast<float>(ph.natom()) * 3.1415927f / 3.0f;
    const int ta = r.pairs.LTYPES(0, k) - 1, tb = r.pairs.LTYPES(1, k) - 1;
    for (int m = 0; m < r.pairs.axis().count(); ++m)
      g(m, k) = rmc::pdf_bin_value(static_cast<float>(counts(m, k)), bins, fac, r.structure.types.CONC(ta),
                                   r.structure.types.CONC(tb), m);
  }
}

// A move of phase p: a few bins of its pPDFs change by whole pairs (2 a like pair), none
// below 0, into trial (the accepted counts before) and changes.
inline void move(const rmc::Run& r, int p, int bins, stub::Uniform& uni, common::Array<int>& trial,
                 rmc::BinChanges& changes) {
  changes.clear();
  trial = r.pairs.COUNT;
  for (int c = 0; c < bins; ++c) {
    const int k = p == 0 ? static_cast<int>(uni() * 3.0f) % 3 : 3;
    const int m = static_cast<int>(uni() * static_cast<float>(r.pairs.axis().count())) % r.pairs.axis().count();
    const int by = (static_cast<int>(uni() * 5.0f) - 2) * (k == 1 ? 1 : 2);
    if (trial(m, k) + by < 0) continue;
    trial(m, k) += by;
    changes.add(static_cast<std::size_t>(m) + r.pairs.COUNT.extent(0) * static_cast<std::size_t>(k), by);
  }
}

}  // namespace two_phase

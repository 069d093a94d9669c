// Folding a phase's box back into one averaged unit cell (the Rietveld coupling).
#pragma once
#include <algorithm>
#include <vector>

#include "common/array.h"
#include "rmc/input/geometry.h"

namespace rmc {

// The averaged cell of one phase, per site (mucell): atom count, occupancy, mean
// fractional position and mean square displacement.
struct AveragedCell {
  explicit AveragedCell(int mucell)
      : nuc(static_cast<std::size_t>(std::max(mucell, 0))),
        occ(nuc.size()),
        x(nuc.size()),
        y(nuc.size()),
        z(nuc.size()),
        umsq(nuc.size()) {}
  std::vector<int> nuc;
  std::vector<float> occ, x, y, z, umsq;
  CellColumns columns() { return {occ.data(), x.data(), y.data(), z.data(), umsq.data()}; }
};

// Phase p (0-based) of natom atoms in box units (xcr, ycr, zcr) with their sites lsite
// (1-based) over na x nb x nc cells of nu sites: per site the atom count NUC, the mean
// fractional position XUC, YUC, ZUC in [0, 1) and UMSQ, the mean-square displacement of
// its atoms per direction (A^2, the metric tensor gmet1 of one cell: the squared
// distances from the mean over 3 x NUC); rms the drift of the averaged cell from the
// current sites XUIN, YUIN, ZUIN (taken within [0, 1)), at least 1e-6. A site without
// atoms keeps its current position and the UMSQ it is given, and is left out of the
// drift.
// The site positions XUR, YUR, ZUR are mucell x mphas; the cell's occupancies are not
// touched.
void fold_box_into_cell(const BoxGrid& g, const double* gmet1, const Xyz<const common::Array<float>>& ur,
                        const Xyz<const float>& uin, const Xyz<const float>& cr, int* NUC, const CellColumns& uc,
                        float& rms, const int* lsite);

}  // namespace rmc

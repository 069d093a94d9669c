// Folding a phase's box back into one averaged unit cell (the Rietveld coupling).
#pragma once
#include "common/array.h"
#include "rmc/input/geometry.h"

namespace rmc {

// Phase p (0-based) of natom atoms in box units (xcr, ycr, zcr) with their sites LSITE
// (1-based) over na x nb x nc cells of nu sites: per site the atom count NUC, the mean
// fractional position XUC, YUC, ZUC in [0, 1) and UMSQ, the summed squared deviations
// (A^2, single-cell metric GMET1) over ACOUNT (raised to 1 where 0); rms the drift of
// the averaged cell from the current sites XUIN, YUIN, ZUIN (wrapped into [0, 1) in
// place), at least 1e-6. A site without atoms keeps its current position and UMSQ 0
// and is left out of the drift.
void coo2ucc(int p, int matom, int natom, int mucell, int nu, int na, int nb, int nc, const Mat3s& GMET1,
             common::Array<int>& ACOUNT, const common::Array<float>& XUR, const common::Array<float>& YUR,
             const common::Array<float>& ZUR, float* XUIN, float* YUIN, float* ZUIN, const float* XCR,
             const float* YCR, const float* ZCR, int* NUC, float* XUC, float* YUC, float* ZUC, float& rms,
             float* UMSQ, const common::Array<int>& LSITE);

}  // namespace rmc

// Coordination-number constraints ("rmc.con"): targets for the coordination number of a
// pPDF between two radii, turned into a penalty on a configuration's chi-square.
//
// The pair-distribution data come in as arrays: RAD the bin centres, CON(bin, pPDF) the
// running coordination numbers (column-major, 0-based storage). Stored values stay as
// the run counts them: LCPAIR holds pPDF numbers 1..npdf, INCST1/INCST2 bin numbers 1..nr.
#pragma once
#include <ostream>
#include <span>
#include <string_view>

#include "common/array.h"

namespace rmc {

// Reads the constraints of the named file (a missing file holds none), logs and shows
// the table. The constraint slots LCPAIR.. hold their capacity (mpair); npdf is the
// run's pPDF count. A bad record leaves ncst at 0 (logged; the run goes on).
void icnst(int mr, int nr, int mpair, int npdf, int& ncst, std::span<const float> RAD, std::span<int> LCPAIR,
           std::span<int> INCST1, std::span<int> INCST2, std::span<float> CNCST, std::span<float> SIGCST,
           std::string_view name, std::ostream& log, std::ostream& term);

// Penalty: sum over the constraints of ((target - CN between the two bins) / sigma)^2.
float constr(int mr, int mpair, int ncst, std::span<const int> LCPAIR, std::span<const int> INCST1,
             std::span<const int> INCST2, const common::Array<float>& CON, std::span<const float> CNCST,
             std::span<const float> SIGCST);

}  // namespace rmc

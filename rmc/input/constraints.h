// Coordination-number constraints ("rmc.con"): targets for the coordination number of a
// pPDF between two radii, turned into a penalty on a configuration's chi-square.
//
// The pair-distribution data come in as arrays: RAD the centres of the bins in use,
// CON(bin, pPDF) the running coordination numbers (column-major, 0-based storage). LCPAIR
// holds pPDFs 0..npdf-1 (the file numbers them from 1), INCST1/INCST2 bins of RAD from 0.
#pragma once
#include <ostream>
#include <span>
#include <string_view>

#include "common/array.h"

namespace rmc {

// Number of records of the named file up to its end or its first bad record (0 for a
// missing file), to size the constraint slots before read_constraints reads them.
int constraint_records(std::string_view name);

// The constraint slots: per constraint its pPDF LCPAIR, its first and last bin INCST1,
// INCST2, its target coordination number CNCST and the sigma SIGCST.
struct ConstraintSlots {
  std::span<int> LCPAIR, INCST1, INCST2;
  std::span<float> CNCST, SIGCST;
};

// Reads the constraints of the named file (a missing file holds none, with a warning),
// logs and shows the table. The slots LCPAIR.. hold as many records as their length;
// npdf is the run's pPDF count. A record that cannot be read, or that names no pPDF of
// the run, has no finite target or width, or one record more than the slots hold, stops
// the run with "incst: input error" and the line the record starts on.
void read_constraints(std::span<const float> RAD, int npdf, int& ncst, const ConstraintSlots& table,
                      std::string_view name, std::ostream& log, std::ostream& term);

// Penalty: sum over the constraints of ((target - CN between the two bins) / sigma)^2.
float constraint_penalty(int ncst, std::span<const int> LCPAIR, std::span<const int> INCST1,
                         std::span<const int> INCST2, const common::Array<float>& CON, std::span<const float> CNCST,
                         std::span<const float> SIGCST);

}  // namespace rmc

// How many neighbours of each type the absorbers of a box hold within the bins their
// spectrum sees, counted atom by atom, and what the end of a run says of them against
// its start: a shell that lost or gained pairs at the radius beyond what the data can
// tell, and pairs without a FEFF path that came within it.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "rmc/calc/bin_axis.h"
#include "rmc/calc/feff_paths.h"
#include "rmc/calc/pdf.h"

namespace rmc {

// The neighbours of one type around the atoms of one absorber type, counted in the bins
// (r0 <= r < the last bin's end) at the phase's minimum-image distance.
struct ShellCount {
  int absorber = 0, type = 0;  // atom types, from 1
  int atoms = 0;               // atoms of the absorber type
  double mean = 0.0;           // neighbours per absorber
  double spread = 0.0;         // their standard deviation over the absorbers (n - 1 in the divisor)
  float nearest = -1.0f;       // centre of the first bin holding such a pair, -1 where none does
};

// The counts around absorber type `absorber` of each type first_type .. last_type (from 1)
// among a phase's atoms, whose metric tensor is gmet (3x3, column-major).
std::vector<ShellCount> shell_counts(const BinAxis& bins, const PhaseAtoms& atoms, const double* gmet, int absorber,
                                     int first_type, int last_type);

// How far a coordination may move between two counts of the same pair before the data
// could tell: 2 % of the start's, or three standard errors of the difference of the two
// means over the absorbers where that is more.
double coordination_tolerance(const ShellCount& start, const ShellCount& end);

// The end of a run's report of the counts (start and end in the same order, from
// shell_counts), for the absorbers labsty (1-based types) whose lists gave the paths of
// covered, lspec the spectrum of each type: one line for each pair with a path, a warning
// where it moved beyond coordination_tolerance, and one for each pair without a path
// that the bins hold at the end. The lines as free-format lines, in order.
std::vector<std::string> coordination_report(std::span<const ShellCount> start, std::span<const ShellCount> end,
                                             const PathCoverage& covered, std::span<const int> labsty,
                                             std::span<const int> lspec, const BinAxis& bins);

}  // namespace rmc

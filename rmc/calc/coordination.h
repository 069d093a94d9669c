// How many neighbours of each type the absorbers of a box hold within the bins their
// spectrum sees, and what the end of a run says of them against its start: a shell that
// lost or gained pairs at the radius beyond what the data can tell, judged by each
// absorber's own change, and pairs without a FEFF path that came within it.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "rmc/calc/bin_axis.h"
#include "rmc/calc/feff_paths.h"
#include "rmc/calc/neighbours.h"
#include "rmc/calc/pdf.h"

namespace rmc {

// The coordination of one absorber type by the types first_type .. last_type (from 1) of
// its phase within the bins, at one moment of a run: the neighbours summed over every
// absorber (the pair histograms hold them) and, atom by atom, those of a sample of the
// absorbers, whose changes between two moments tell how far the mean may move by chance.
struct ShellTally {
  int absorber = 0, first_type = 0, last_type = 0;
  int atoms = 0;                 // absorbers in the phase
  std::vector<long long> pairs;  // for each type, its neighbours summed over every absorber
  std::vector<float> nearest;    // for each type, the centre of the first bin holding such a pair, -1 where none does
  std::vector<int> sample;       // the absorbers counted one by one (atom numbers from 0), from shell_sample
  std::vector<int> counts;       // their neighbours, absorber by absorber, the types side by side

  int types() const { return last_type >= first_type ? last_type - first_type + 1 : 0; }
};

// Every absorber is counted one by one up to this many, so many of them beyond: the spread
// of the changes is then known to about 2 %, and the count costs a small share of a cycle
// however large the box.
inline constexpr int kShellSample = 1024;

// The absorbers of a phase's atoms to count one by one: every atom of type `absorber` up to
// kShellSample of them, else kShellSample taken through the atoms by a stride prime to
// their number (so that no site of a lattice is favoured), in atom order.
std::vector<int> shell_sample(const PhaseAtoms& atoms, int absorber);

// The neighbours of types first_type .. last_type around each atom of sample, in the bins
// (r0 <= r < the last bin's end) at the phase's minimum-image distance, through the phase's
// grid (built for a cut-off at the bins' end or beyond): sample.size() x types, absorber by
// absorber.
std::vector<int> sample_counts(const BinAxis& bins, const PhaseAtoms& atoms, const NeighbourGrid& grid,
                               std::span<const int> sample, int first_type, int last_type);

// The change of one type's coordination between two tallies of the same absorbers: the
// means over every absorber, and the standard error of the mean change from the spread of
// each sampled absorber's own change (n - 1 in the divisor), which leaves out the spread a
// box had at the start and keeps at the end.
struct ShellChange {
  double start = 0.0, end = 0.0, error = 0.0;
};
ShellChange shell_change(const ShellTally& start, const ShellTally& end, int type);

// How far a coordination may move before the data could tell: 2 % of the start's, or
// three standard errors of the change where that is more.
double coordination_tolerance(const ShellChange& c);

// The end of a run's report of two tallies of the same boxes (start and end in the same
// order), for the absorbers labsty (1-based types) whose lists gave the paths of covered,
// lspec the spectrum of each type: one line for each pair with a path, a warning where it
// moved beyond coordination_tolerance, and one for each pair without a path that the bins
// hold at the end. The lines as free-format lines, in order.
std::vector<std::string> coordination_report(std::span<const ShellTally> start, std::span<const ShellTally> end,
                                             const PathCoverage& covered, std::span<const int> labsty,
                                             std::span<const int> lspec, const BinAxis& bins);

}  // namespace rmc

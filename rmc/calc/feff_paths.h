// FEFF single-scattering path files turned into amplitude, phase and inverse
// mean-free-path tables on the spectra's k points and the pair-distribution bins.
//
// Types, absorbers and spectra are counted from 1 as the files count them; the tables
// are those of ExafsTables. Stops throw common::RunStop, whose message the program frame
// writes to the terminal and the run log.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "rmc/calc/exafs.h"

namespace rmc {

// Largest k count of a spectrum the readers hold, and largest FEFF k table.
inline constexpr int max_feff_points = 2048;
inline constexpr int max_feff_rows = 100;

// Linear interpolation in the ascending 8-byte table xa(1..n), n >= 2; the end
// intervals extrapolate. Two equal abscissae around x stop the run.
double interpolate_table(const double* xa, const double* ya, int n, double x);
// ph moved by whole turns to lie closest to ref; "PIJUMP error" to the log and ph
// unchanged when the difference is not a number.
void phase_closest_to(double& ph, double ref, std::ostream& log);

// What one path file gives besides its tables.
struct PathHead {
  int zabs = 0, zsca = 0;
  float reff = 0.0f;
};

// One path file's tables on the k points of a spectrum, as the kernels take them.
struct PathTables {
  std::vector<float> amp, pha, lamff;  // mpx entries each
};

// One path file onto the k points of spectrum sp (number s): the tables (cleared first).
// sp.NDAT is lowered to the points within the file's k range. name is the list line's
// name field (columns 4 on); the file is its characters 2 to the last non-blank. a, t go
// into the log line only. A file that ends inside its last line is read and warned of
// on the log and, when given, the terminal.
PathHead read_path_list(const std::string& name, int s, int a, int t, Spectrum& sp, PathTables& out, std::ostream& log,
                        std::ostream* term = nullptr);

// Per absorber (from 0), per type (from 0): whether its list gives the type a path.
using PathCoverage = std::vector<std::vector<bool>>;

// The tables of every absorber i = 1..labsty.size() from its list "rmc.the." + ('0' + i):
// labsty the absorber types, lspec the spectrum of every type, rad the bin centres. A
// spectrum's NDAT is lowered where a path's k range ends early. List types must lie in
// 1..ntyp and ascend. A list matches its types: every path of it has the absorbing
// element of its first; the absorber's own type scatters from that element; each type is
// one element in every list; the absorbers of one spectrum are one element. A list ends
// every line as FORSANDE writes it: one that ends inside its last line is refused.
// Returns which types each list gives a path.
PathCoverage feff_tables(std::span<Spectrum> spectra, std::span<const int> lspec, std::span<const int> labsty, int ntyp,
                         std::span<const float> rad, ExafsTables& tables, std::ostream& log,
                         std::ostream* term = nullptr);

// What the end of a run adds to such a warning: the pairs per absorber within the radius
// at the end and at the start.
struct PairsPerAbsorber {
  double end = 0.0, start = 0.0;
};

// The warning of the pair of absorber type a with type t (1-based), which the list
// "rmc.the." + (e + 1) gives no path though the box holds such pairs within the radius,
// the nearest at nearest (A): they add nothing to spectrum. at_end, at the end of a run.
std::string pair_without_path(std::size_t e, int a, int t, float nearest, int spectrum,
                              std::optional<PairsPerAbsorber> at_end = std::nullopt);

// The warnings of the pairs of each absorber (labsty, 1-based types) with a type of its
// phase (first_type .. last_type of the absorber, 1-based) that its list gives no path,
// though the box holds such pairs within the radius: nearest(a, t) gives the distance of
// the nearest (A), or a value below 0 when there is none. Such pairs add nothing to the
// absorber's spectrum (lspec).
std::vector<std::string> pairs_without_path(const PathCoverage& covered, std::span<const int> labsty,
                                            std::span<const int> lspec, std::span<const int> first_type,
                                            std::span<const int> last_type,
                                            const std::function<float(int a, int t)>& nearest);

}  // namespace rmc

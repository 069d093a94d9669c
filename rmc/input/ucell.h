// Unit cells of the phases and the periodic boxes generated from them.
#pragma once
#include <string>

#include "common/array.h"
#include "rmc/input/cell.h"
#include "rmc/input/geometry.h"
#include "rmc/input/random.h"
#include "rmc/input/runio.h"

namespace rmc {

// One unit cell as read: arrays of mucell entries.
struct CellSites {
  int* typ;
  float* x;
  float* y;
  float* z;
  float* occ;
};

// One site of a unit-cell file as every reader takes it: the type, x, y and z, then an
// occupancy that may be left out (occ is then left as it was), each the number written or
// refused, an occupancy outside 0 to 1 too; then the two values of a fitted cell's row
// (mean-square displacement, drift), not read; after them a comment, more_numbers when it
// begins with a number.
inline constexpr std::size_t kSiteRowValues = 7;
common::RowRead read_site_row(std::string_view line, int& type, float& x, float& y, float& z, float& occ);
// Number of lines of a unit-cell file; a missing file counts 0.
int unit_cell_lines(RunIO& io, const std::string& name);
// Reads one unit cell (types checked against tmin..tmax, the phase's own types) and
// echoes it to the log; returns the site count.
int read_unit_cell(RunIO& io, int mucell, int tmin, int tmax, const CellSites& c, const std::string& name);

// The phases' sites (mucell x mphas), the partner map and the site of each atom of the
// phase built. Site numbers held in lattice_partner and lsite are 1-based.
struct PhaseSites {
  common::Array<int>& UTYPR;
  common::Array<float>& XUI;
  common::Array<float>& YUI;
  common::Array<float>& ZUI;
  common::Array<float>& OCI;
  common::Array<int>& lattice_partner;
  int* lsite;  // matom
};

// Builds phase p's box of na x nb x nc cells, the cell's, in Cartesian Angstrom (xcr, ycr,
// zcr, typ1 of matom entries); disp < 0 blurs it by a Gaussian of sigma sqrt(-disp).
// The grid's natom is not read.
int generate_box(RunIO& io, const BoxGrid& g, const Cell& cell, PhaseSites& s, const Xyz<float>& cr, RandomStream& rs,
                 int& seed, float disp, int* typ1);

}  // namespace rmc

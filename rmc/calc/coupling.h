// The Rietveld coupling between a phase's box and its unit cell: the box folded into one
// averaged cell, and a box rebuilt from a refined cell.
#pragma once
#include <span>
#include <vector>

#include "common/array.h"
#include "rmc/input/cell.h"
#include "rmc/input/geometry.h"
#include "rmc/input/random.h"

namespace rmc {

// One averaged unit cell, per site: atom count, occupancy, fractional position in
// [0, 1) and mean-square displacement per direction (A^2); the phase's drift.
struct AveragedCell {
  explicit AveragedCell(int nu)
      : nuc(static_cast<std::size_t>(nu > 0 ? nu : 0)),
        occ(nuc.size()),
        x(nuc.size()),
        y(nuc.size()),
        z(nuc.size()),
        umsq(nuc.size()) {}
  std::vector<int> nuc;
  std::vector<float> occ, x, y, z, umsq;
  float drift = 1e-6f;
};

// A box's atoms in box units and the site (1-based) each came from.
struct BoxAtoms {
  std::span<const float> x, y, z;
  std::span<const int> lsite;
};

// The sites the box stands about, in cell units (any image: 0 and 1.0 are one site), and
// the u a site keeps when no atom folds onto it.
struct FoldSites {
  std::span<const float> x, y, z, umsq;
};

// The box of cell folded into one cell of the sites: each atom's offset from its site is
// taken by minimum image in cell units, within half a cell (the periodic rule of
// periodic.h, a half away from zero); a site's position is the site
// plus its atoms' mean offset, wrapped into [0, 1), and its u the mean over its atoms and
// the three directions of the squared distance from that mean (A^2, the cell's own
// metric): a box blurred by s^2 per axis folds to s^2. The drift is the rms over the
// three directions of the sites' mean offsets averaged over the sites, at least 1e-6. A
// site without atoms keeps its position and u and stays out of the drift. Occupancies
// are left at 0.
AveragedCell fold_box_into_cell(const Cell& cell, const BoxAtoms& box, const FoldSites& sites);

// A box rebuilt (typ, lsite and cr of g.matom atoms, in box units) from the refined cell
// of phase g.p (utypr of the phase; occupancies, positions and u of g.nu sites, the
// partners llatp that the box's generation found); at coupling above 2 each axis of every
// atom is blurred by sqrt(u) of its site (at least 0.01 A) and the atom taken back into
// the box. Partner occupancies are normalised in place. The grid's natom is not read.
int box_from_cell(const BoxGrid& g, const common::Array<int>& utypr, AveragedCell& refined, int* typ,
                  const Xyz<float>& cr, RandomStream& rs, int& seed, const common::Array<int>& llatp, int* lsite,
                  int coupling, const Cell& cell);

}  // namespace rmc

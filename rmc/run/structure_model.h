// The structural model of a run: its phases (each a cell, the columns of its atoms and
// the grid over them), the unit-cell sites and the atom types. A phase's columns change
// only by a move or a regeneration of its box, and its cell only through the model, which
// keeps every box at least twice as wide as the radius the pair distributions reach.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "common/array.h"
#include "rmc/calc/neighbours.h"
#include "rmc/calc/pdf.h"
#include "rmc/input/cell.h"
#include "rmc/input/geometry.h"

namespace rmc {

template <class T>
using Arr = common::Array<T>;

class StructureModel;

// One phase: its cell, the atoms of its box one column each (matom rows, natom in use;
// separate columns, as the pair searches read them), its counts, fractions, density and
// move limits, and the grid its one-atom searches go through.
class Phase {
 public:
  // The columns as a box is written into them: storage for matom atoms.
  struct Columns {
    int* typ;
    int* lsite;
    float *x, *y, *z, *tmove, *rms;
  };

  int nu = 0;                                      // sites of the unit cell
  float xfrac = 0.0f;                              // molar fraction of the phase
  float vfrac = 0.0f;                              // volume fraction the Rietveld refinement moves
  float rho = 0.0f;                                // number density of the box (1/A^3)
  float dxmax = 0.0f, dymax = 0.0f, dzmax = 0.0f;  // largest move along a, b, c in box units
  float cogx = 0.0f, cogy = 0.0f, cogz = 0.0f;     // centre of gravity of the atoms (box units)

  const Cell& cell() const { return cell_; }
  int natom() const { return natom_; }
  const std::vector<int>& typ() const { return typ_; }      // atom type
  const std::vector<int>& lsite() const { return lsite_; }  // unit-cell site the atom came from (from 1)
  const std::vector<float>& x() const { return x_; }        // position in box units, -1/2 .. 1/2
  const std::vector<float>& y() const { return y_; }
  const std::vector<float>& z() const { return z_; }
  const std::vector<float>& tmove() const { return tmove_; }  // 1 for an atom that moves, 0 for one held
  const std::vector<float>& rms() const { return rms_; }      // sum of the atom's accepted steps

  // Columns of matom atoms, every value zero.
  void allocate(int matom);
  // A box made anew: make(Columns) writes the columns and returns the atom count. A grid
  // built before follows the new box.
  template <class Make>
  void regenerate(Make&& make) {
    natom_ = make(Columns{typ_.data(), lsite_.data(), x_.data(), y_.data(), z_.data(), tmove_.data(), rms_.data()});
    if (gridded_) build_grid(cutoff_);
  }
  // Atom a at (nx, ny, nz) from now on: the columns and the grid together.
  void move(int a, float nx, float ny, float nz) {
    const auto i = static_cast<std::size_t>(a);
    x_[i] = nx;
    y_[i] = ny;
    z_[i] = nz;
    grid_.move(a, nx, ny, nz);
  }
  // The length of an accepted step of atom a, added to its displacement.
  void add_step(int a, float step) { rms_[static_cast<std::size_t>(a)] += step; }

  // The grid over the box as it stands, for pairs within cutoff (A); it follows every
  // move, regeneration and change of the cell from then on.
  void build_grid(float cutoff);
  const NeighbourGrid& grid() const { return grid_; }
  // The atoms as the pair histograms read them.
  PhaseAtoms atoms() const { return {x_.data(), y_.data(), z_.data(), typ_.data(), natom_, rho}; }

 private:
  friend class StructureModel;
  void set_cell(const Cell& cell) {
    cell_ = cell;
    if (gridded_) build_grid(cutoff_);
  }
  Cell cell_;  // edges, cell counts, matrices, volume
  int natom_ = 0;
  std::vector<int> typ_, lsite_;
  std::vector<float> x_, y_, z_, tmove_, rms_;
  NeighbourGrid grid_;
  float cutoff_ = 0.0f;
  bool gridded_ = false;
};

// The unit-cell sites (mucell x mphas).
struct Sites {
  Arr<int> UTYPR;            // type at the site
  Arr<int> lattice_partner;  // site paired with the site on one lattice point (itself when none)
  Arr<float> XUI, YUI, ZUI;  // site position in cell units: as read, then as the Rietveld coupling carries it back
  Arr<float> OCI;            // site occupancy
};

// The atom types (mtyp).
struct AtomTypes {
  int nabst = 0;              // absorber types
  Arr<int> LABSTY;            // the absorber types, in type order (nabst of them)
  Arr<int> NTPA, NTPE;        // first and last type the type forms a pPDF with
  Arr<float> CONC;            // fraction of the type among its phase's atoms
  Arr<float> DENS;            // number density of the type (1/A^3)
  Arr<float> WEIGHT;          // molar fraction of the type's phase
  Arr<float> spectrum_share;  // share of the type among the absorbers of its spectrum
};

// A radius of the pair distributions beyond half the width of a phase's box; from
// hold_radius, the narrowest box and its half width.
struct RadiusBeyondBox {
  float radius = 0.0f;
  int phase = 0;  // 0-based
  float half = 0.0f;
  // The stop message after head ("ERROR: " or where the cell came from).
  std::string message(const std::string& head) const;
};

class StructureModel {
 public:
  // mphas phases of matom atoms each.
  void allocate(int mphas, int matom);
  // Phases before the columns are allocated (the sizing reads their site or atom counts).
  void size_phases(int mphas) { phases_.resize(static_cast<std::size_t>(mphas > 0 ? mphas : 0)); }

  int nphas() const { return static_cast<int>(phases_.size()); }
  int matom() const { return matom_; }
  Phase& phase(int p) { return phases_[static_cast<std::size_t>(p)]; }
  const Phase& phase(int p) const { return phases_[static_cast<std::size_t>(p)]; }
  std::vector<Phase>::iterator begin() { return phases_.begin(); }
  std::vector<Phase>::iterator end() { return phases_.end(); }
  std::vector<Phase>::const_iterator begin() const { return phases_.begin(); }
  std::vector<Phase>::const_iterator end() const { return phases_.end(); }

  // Phase p's cell: na x nb x nc unit cells of the given edges and angles, checked against
  // the radius held (throws RadiusBeyondBox, leaving the cell as it was).
  void set_cell(int p, const CellEdges& e, int na, int nb, int nc);
  // New edges and angles for every phase, the boxes keeping their cell counts, and each
  // box made anew in its new cell: make(p, Phase::Columns) writes phase p's box and
  // returns its atom count. When one cell would hold the radius no longer, nothing
  // changes (throws RadiusBeyondBox).
  template <class Make>
  void set_cells(const std::vector<CellEdges>& edges, Make&& make) {
    const std::vector<Cell> cells = checked_cells(edges);
    for (int p = 0; p < nphas(); ++p) {
      Phase& ph = phase(p);
      ph.cell_ = cells[static_cast<std::size_t>(p)];
      ph.regenerate([&](const Phase::Columns& c) { return make(p, c); });
    }
  }
  // From now on every box holds the pair distributions to radius within half its width:
  // the boxes as they stand are checked (throws RadiusBeyondBox), and every cell set later.
  // Returns the phase of the narrowest box and that box's half width.
  RadiusBeyondBox hold_radius(float radius);
  float radius() const { return radius_; }

  // Phase p's box as the unit-cell routines see it.
  BoxGrid box_grid(int p) const;
  // The centre of gravity of every phase's atoms; their lengths summed over the phases.
  void centres_of_gravity();
  float cog_sum();
  // The phases' atom counts, densities, fractions and type columns side by side, as the
  // pair bookkeeping reads them.
  struct Tables {
    std::vector<int> natom;
    std::vector<float> rho, xfrac;
    std::vector<const int*> typ;
  };
  Tables tables() const;

  float box = 0.0f;  // smallest cube root of the box volumes
  Sites sites;
  AtomTypes types;

 private:
  // The narrowest of the cells and its half width, beside the radius held.
  RadiusBeyondBox narrowest(const std::vector<const Cell*>& cells) const;
  // The phases' cells with new edges, when they hold the radius.
  std::vector<Cell> checked_cells(const std::vector<CellEdges>& edges) const;

  std::vector<Phase> phases_;
  int matom_ = 0;
  float radius_ = 0.0f;
};

}  // namespace rmc

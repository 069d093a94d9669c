// The cell of a phase's periodic box: the unit cell's edges and angles, the cells of the
// box along a, b, c, and what follows from them (the box and one-cell matrices, their
// metric tensors, the volumes). One set() makes them all, so they never disagree.
#pragma once
#include "rmc/input/geometry.h"
#include "rmc/input/periodic.h"

namespace rmc {

// A unit cell: edges (A) and angles (degrees).
struct CellEdges {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
};

class Cell {
 public:
  // The cell of a box of na x nb x nc unit cells.
  void set(const CellEdges& e, int na, int nb, int nc);
  // New edges and angles, the box keeping its cell counts.
  void set(const CellEdges& e) { set(e, na_, nb_, nc_); }

  const CellEdges& edges() const { return e_; }
  int na() const { return na_; }
  int nb() const { return nb_; }
  int nc() const { return nc_; }
  // Cells along axis 0 (a), 1 (b) or 2 (c).
  int cells_along(int axis) const { return axis == 0 ? na_ : axis == 1 ? nb_ : nc_; }
  // A box position's place in its own unit cell along an axis, [0, 1).
  CellPosition in_cell(int axis, BoxPosition x) const { return CellPosition::in_cell(x, cells_along(axis)); }
  // Unit cells in the box, in 4-byte arithmetic as the logs divide by it.
  float cells() const { return static_cast<float>(na_) * static_cast<float>(nb_) * static_cast<float>(nc_); }
  // Box volume (A^3), a 4-byte value held in 8 bytes.
  double volume() const { return volume_; }
  // Box to Cartesian, its inverse, the box's metric tensor; those of one unit cell. Each
  // 3 x 3 (x 1), element (i, j) row i, column j: phase 0 to the routines of geometry.h.
  const Mat3s& hmat() const { return hmat_; }
  const Mat3s& hinv() const { return hinv_; }
  const Mat3s& gmet() const { return gmet_; }
  const Mat3s& hmat1() const { return hmat1_; }
  const Mat3s& gmet1() const { return gmet1_; }
  // The smallest perpendicular width of the box (A), and its half, as a 4-byte value:
  // distances find the nearest image of every pair closer than that half.
  double width() const { return box_width(0, gmet_); }
  float half_width() const { return static_cast<float>(0.5 * width()); }

  // Box units to Angstrom, and back.
  void to_cartesian(float x, float y, float z, float& u, float& v, float& w) const {
    box_to_cartesian(0, x, y, z, hmat_, u, v, w);
  }
  void to_box(float x, float y, float z, float& u, float& v, float& w) const {
    cartesian_to_box(0, x, y, z, hinv_, u, v, w);
  }

 private:
  CellEdges e_;
  int na_ = 1, nb_ = 1, nc_ = 1;
  double volume_ = 0.0, volume1_ = 0.0;
  Mat3s hmat_{3, 3, 1}, hinv_{3, 3, 1}, gmet_{3, 3, 1}, hmat1_{3, 3, 1}, gmet1_{3, 3, 1};
};

}  // namespace rmc

// Cell geometry of the periodic boxes: box matrix, inverse and metric tensor per phase
// (8-byte), the transforms between box units and Cartesian Angstrom, minimum-image
// distances and centres of gravity. Matrices are 3 x 3 x phases, element (i, j) is
// row i, column j, all indices 0-based.
#pragma once
#include <cmath>
#include <cstddef>

#include "common/array.h"
#include "rmc/input/periodic.h"

namespace rmc {

using Mat3s = common::Array<double>;  // 3 x 3 x mphas

// A phase's box: phase p (0-based) of natom atoms (storage for matom) in na x nb x nc
// unit cells of nu sites.
struct BoxGrid {
  int p, matom, natom, na, nb, nc, nu;
};

// Positions x, y, z of a set of points, one array each.
template <class T>
struct Xyz {
  T* x;
  T* y;
  T* z;
};

// Box (or single-cell) matrix H and volume of phases 0..nphas-1 from the cell lengths,
// the cell counts along a, b, c and the angles in degrees. The volume is rounded to a
// 4-byte value and shared with make_inverse_cell_matrix, which must follow with the same cell counts.
// The cells of the phases, one element per phase: lengths (A), the cell counts along
// a, b, c and the angles (degrees).
struct CellShape {
  const float *alatt, *blatt, *clatt;
  const int *hn, *kn, *ln;
  const float *alphad, *betad, *gammad;
};
void make_cell_matrix(int nphas, const CellShape& cell, double* volume, Mat3s& h);
void make_inverse_cell_matrix(int nphas, const CellShape& cell, const double* volume, Mat3s& hinv);
void make_metric(int nphas, const Mat3s& h, Mat3s& g);

// (u, v, w) = M^T (x, y, z) with the lower triangle of M of phase p: box units to
// Angstrom with HMAT, Angstrom to box units with HINV.
void box_to_cartesian(int p, float x, float y, float z, const Mat3s& m, float& u, float& v, float& w);
void cartesian_to_box(int p, float x, float y, float z, const Mat3s& m, float& u, float& v, float& w);

// The squared length in A^2 of a difference (dx, dy, dz) in box units with the metric
// tensor g; T a double or a vector of them, each lane formed alike.
template <class T>
inline T metric_form(const double* g, T dx, T dy, T dz) {
  return g[0] * dx * dx + g[4] * dy * dy + g[8] * dz * dz + 2.0 * g[3] * dx * dy + 2.0 * g[7] * dy * dz +
         2.0 * g[6] * dx * dz;
}

// The square of metric_distance, before its root: a pair search passes over the pairs
// beyond its reach with it and takes the root of the rest.
inline double metric_distance2(const double* g, float x1, float y1, float z1, float x2, float y2, float z2) {
  const double dx = nearest_image(static_cast<double>(x1) - static_cast<double>(x2));
  const double dy = nearest_image(static_cast<double>(y1) - static_cast<double>(y2));
  const double dz = nearest_image(static_cast<double>(z1) - static_cast<double>(z2));
  return metric_form(g, dx, dy, dz);
}

// minimum_image_distance with the phase's metric tensor g (3x3, column-major) at hand: for the loops
// over pairs, inlined.
inline float metric_distance(const double* g, float x1, float y1, float z1, float x2, float y2, float z2) {
  return static_cast<float>(std::sqrt(metric_distance2(g, x1, y1, z1, x2, y2, z2)));
}

// Minimum-image distance in Angstrom between two positions in box units; each
// component is reduced on its own, with the metric tensor of phase p.
inline float minimum_image_distance(int p, float x1, float y1, float z1, float x2, float y2, float z2, const Mat3s& g) {
  return metric_distance(g.column(0, static_cast<std::size_t>(p)), x1, y1, z1, x2, y2, z2);
}

// The smallest perpendicular width of the box of phase p (the distance between its
// closest pair of opposite faces), in Angstrom, from its metric tensor g. minimum_image_distance finds
// the nearest image of every pair closer than half of it, and of no pair beyond.
double box_width(int p, const Mat3s& g);

// Mean box-unit coordinates of a phase's natom atoms.
void centre_of_gravity(int natom, const float* x, const float* y, const float* z, float& cogx, float& cogy,
                       float& cogz);

}  // namespace rmc

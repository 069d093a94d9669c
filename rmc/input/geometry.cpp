/*
 * Turns the lattice lengths and angles of each phase into matrices that carry positions between
 * box units and Cartesian axes. make_cell_matrix runs first: it fills the volume that
 * make_inverse_cell_matrix divides by and the matrix from which make_metric forms its products.
 * Both matrices are lower triangular, and the conversions rely on that by leaving out the upper
 * entries.
 */
#include "rmc/input/geometry.h"

#include <algorithm>
#include <cmath>

#include "common/constants.h"

namespace rmc {
namespace {
using common::kPiDouble;

struct Edges {
  double a, b, c, al, be, ga;
};
// Each length is multiplied by its factor before it is widened to double: 4.0 with a factor of 5
// gives an edge of 20. Angles go from degrees to radians.
Edges edges(int p, const CellShape& cell) {
  const auto& [alatt, blatt, clatt, hn, kn, ln, alphad, betad, gammad] = cell;
  Edges e;
  e.a = static_cast<double>(alatt[p] * static_cast<float>(hn[p]));
  e.b = static_cast<double>(blatt[p] * static_cast<float>(kn[p]));
  e.c = static_cast<double>(clatt[p] * static_cast<float>(ln[p]));
  e.al = kPiDouble * static_cast<double>(alphad[p]) / 180.0;
  e.be = kPiDouble * static_cast<double>(betad[p]) / 180.0;
  e.ga = kPiDouble * static_cast<double>(gammad[p]) / 180.0;
  return e;
}
}  // namespace

// Row i of h is box edge i: a along x, b in the xy plane, c completing the box.
void make_cell_matrix(int nphas, const CellShape& cell, double* volume, Mat3s& h) {
  for (int p = 0; p < nphas; ++p) {
    Edges e = edges(p, cell);
    double ca = std::cos(e.al), cb = std::cos(e.be), cg = std::cos(e.ga);
    double sb = std::sin(e.be), sg = std::sin(e.ga);
    double cast = (cb * cg - ca) / (sb * sg);
    // With three right angles the root is 1 and v is a b c; angles of 120, 120 and 120 close no
    // cell and bring it to 0.
    double v = e.a * e.b * e.c * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
    // Rounded to 4 bytes before t uses it, so h(2, 2) and the inverse's cs come from the same
    // volume and stay reciprocal.
    volume[p] = static_cast<double>(static_cast<float>(v));
    double t = e.a * e.b * sg / volume[p];
    h(0, 0, p) = e.a;
    h(0, 1, p) = 0.0;
    h(0, 2, p) = 0.0;
    h(1, 0, p) = e.b * cg;
    h(1, 1, p) = e.b * sg;
    h(1, 2, p) = 0.0;
    h(2, 0, p) = e.c * cb;
    h(2, 1, p) = -e.c * sb * cast;
    h(2, 2, p) = 1.0 / t;
  }
}

void make_inverse_cell_matrix(int nphas, const CellShape& cell, const double* volume, Mat3s& hinv) {
  for (int p = 0; p < nphas; ++p) {
    Edges e = edges(p, cell);
    double ca = std::cos(e.al), cb = std::cos(e.be), cg = std::cos(e.ga);
    double sa = std::sin(e.al), sb = std::sin(e.be), sg = std::sin(e.ga);
    double v = volume[p];
    double cast = (cg * cb - ca) / (sg * sb);
    double cbst = (cg * ca - cb) / (sg * sa);
    double as = e.c * e.b * sa / v, bs = e.c * e.a * sb / v, cs = e.b * e.a * sg / v;
    hinv(0, 0, p) = 1.0 / e.a;
    hinv(0, 1, p) = 0.0;
    hinv(0, 2, p) = 0.0;
    hinv(1, 0, p) = -cg / (sg * e.a);
    hinv(1, 1, p) = 1.0 / (sg * e.b);
    hinv(1, 2, p) = 0.0;
    hinv(2, 0, p) = cbst * as;
    hinv(2, 1, p) = cast * bs;
    hinv(2, 2, p) = cs;
  }
}

// Entry (i, j) is the dot product of edges i and j; products with the zero entries of h are left
// out.
void make_metric(int nphas, const Mat3s& h, Mat3s& g) {
  for (int p = 0; p < nphas; ++p) {
    g(0, 0, p) = h(0, 0, p) * h(0, 0, p);
    g(0, 1, p) = g(1, 0, p) = h(0, 0, p) * h(1, 0, p);
    g(0, 2, p) = g(2, 0, p) = h(0, 0, p) * h(2, 0, p);
    g(1, 1, p) = h(1, 0, p) * h(1, 0, p) + h(1, 1, p) * h(1, 1, p);
    g(1, 2, p) = g(2, 1, p) = h(1, 0, p) * h(2, 0, p) + h(1, 1, p) * h(2, 1, p);
    g(2, 2, p) = h(2, 0, p) * h(2, 0, p) + h(2, 1, p) * h(2, 1, p) + h(2, 2, p) * h(2, 2, p);
  }
}

double box_width(int p, const Mat3s& g) {
  // Width across the faces spanned by edges j and k: V / |e_j x e_k|, with V^2 = det G
  // and |e_j x e_k|^2 the cofactor of G(i, i).
  auto e = [&](int i, int j) { return g(i, j, p); };
  const double c0 = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
  const double c1 = e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0);
  const double c2 = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
  const double det = e(0, 0) * c0 - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                     e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
  // The largest cofactor gives the narrowest width: for a right-angled box of 10 x 20 x 30,
  // 36000000 / 360000 = 100, so 10.
  return std::sqrt(det / std::max({c0, c1, c2}));
}

void box_to_cartesian(int p, float x, float y, float z, const Mat3s& m, float& u, float& v, float& w) {
  double dx = x, dy = y, dz = z;
  u = static_cast<float>(m(0, 0, p) * dx + m(1, 0, p) * dy + m(2, 0, p) * dz);
  v = static_cast<float>(m(1, 1, p) * dy + m(2, 1, p) * dz);
  w = static_cast<float>(m(2, 2, p) * dz);
}

// The direction lies in the matrix alone: m must be the inverse here, whose zeros stand in the
// same places.
void cartesian_to_box(int p, float x, float y, float z, const Mat3s& m, float& u, float& v, float& w) {
  box_to_cartesian(p, x, y, z, m, u, v, w);
}

void centre_of_gravity(int natom, const float* x, const float* y, const float* z, float& cogx, float& cogy,
                       float& cogz) {
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (int i = 0; i < natom; ++i) {
    sx += x[i];
    sy += y[i];
    sz += z[i];
  }
  // natom must be at least 1, since the plain sums are divided by it.
  float n = static_cast<float>(natom);
  cogx = sx / n;
  cogy = sy / n;
  cogz = sz / n;
}

}  // namespace rmc

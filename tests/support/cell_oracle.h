// A cell's geometry worked out here, for the tests of what builds boxes: the edge vectors
// from the edges and angles (a along x, b in the xy plane, c's z from its length), the
// metric tensor from the edges and angles alone, the shortest distance between the sites
// of a cell over its images, and the shortest pair of a box of Cartesian atoms found
// among all 27 images of each difference.
#pragma once
#include <array>
#include <cmath>
#include <vector>

namespace cell_oracle {

using Vec = std::array<double, 3>;

struct CellShape {
  double a, b, c, alpha, beta, gamma;  // A, degrees
};

struct Site {
  int type;
  Vec f;  // fractions of the cell
};

// Rows: the edge vectors a, b, c of one cell.
inline std::array<Vec, 3> edges(const CellShape& s) {
  const double d = 3.14159265358979323846 / 180.0;
  const double ca = std::cos(s.alpha * d), cb = std::cos(s.beta * d), cg = std::cos(s.gamma * d);
  const double sg = std::sin(s.gamma * d);
  const double cy = (ca - cb * cg) / sg;
  return {Vec{s.a, 0, 0}, Vec{s.b * cg, s.b * sg, 0}, Vec{s.c * cb, s.c * cy, s.c * std::sqrt(1 - cb * cb - cy * cy)}};
}

inline Vec cartesian(const std::array<Vec, 3>& e, const Vec& f) {
  Vec r{};
  for (int k = 0; k < 3; ++k) r[k] = f[0] * e[0][k] + f[1] * e[1][k] + f[2] * e[2][k];
  return r;
}

// The length of a difference of fractions through the metric tensor of edges and angles.
inline double metric_length(const CellShape& s, const Vec& df) {
  const double d = 3.14159265358979323846 / 180.0;
  const double g[3][3] = {{s.a * s.a, s.a * s.b * std::cos(s.gamma * d), s.a * s.c * std::cos(s.beta * d)},
                          {s.a * s.b * std::cos(s.gamma * d), s.b * s.b, s.b * s.c * std::cos(s.alpha * d)},
                          {s.a * s.c * std::cos(s.beta * d), s.b * s.c * std::cos(s.alpha * d), s.c * s.c}};
  double r2 = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r2 += df[i] * g[i][j] * df[j];
  return std::sqrt(r2);
}

// The shortest distance between two atoms of the crystal the cell's sites make.
inline double shortest_in_crystal(const CellShape& s, const std::vector<Site>& sites) {
  double best = 1e300;
  for (std::size_t i = 0; i < sites.size(); ++i)
    for (std::size_t j = i; j < sites.size(); ++j)
      for (int n0 = -2; n0 <= 2; ++n0)
        for (int n1 = -2; n1 <= 2; ++n1)
          for (int n2 = -2; n2 <= 2; ++n2) {
            if (i == j && n0 == 0 && n1 == 0 && n2 == 0) continue;
            const Vec df{sites[j].f[0] - sites[i].f[0] + n0, sites[j].f[1] - sites[i].f[1] + n1,
                         sites[j].f[2] - sites[i].f[2] + n2};
            best = std::min(best, metric_length(s, df));
          }
  return best;
}

// The shortest pair of a periodic box (box: its edge vectors) among all images.
inline double shortest_in_box(const std::array<Vec, 3>& box, const std::vector<Vec>& r) {
  double best = 1e300;
  for (std::size_t i = 0; i < r.size(); ++i)
    for (std::size_t j = i + 1; j < r.size(); ++j)
      for (int n0 = -1; n0 <= 1; ++n0)
        for (int n1 = -1; n1 <= 1; ++n1)
          for (int n2 = -1; n2 <= 1; ++n2) {
            double r2 = 0;
            for (int k = 0; k < 3; ++k) {
              const double d = r[j][k] - r[i][k] + n0 * box[0][k] + n1 * box[1][k] + n2 * box[2][k];
              r2 += d * d;
            }
            best = std::min(best, r2);
          }
  return std::sqrt(best);
}

}  // namespace cell_oracle

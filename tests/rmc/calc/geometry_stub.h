// Stand-ins for the run's cell geometry and random stream, for tests and benchmarks only:
// a box matrix and metric tensor from edges and angles, the minimum-image distance by
// component-wise nearest image, box units to Angstrom, an fcc box and a small uniform
// generator.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/array.h"

namespace stub {

struct Box {
  double H[9]{};  // rows are the box edge vectors; element (i,j) at i + 3j
  double G[9]{};  // H H^T
};

inline Box make_box(double a, double b, double c, double alpha = 90, double beta = 90, double gamma = 90) {
  const double d = 3.141592653589793 / 180.0;
  const double ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d);
  const double sb = std::sin(beta * d), sg = std::sin(gamma * d);
  const double castar = (cb * cg - ca) / (sb * sg);
  const double v = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  Box box;
  auto h = [&](int i, int j) -> double& { return box.H[i + 3 * j]; };
  h(0, 0) = a;
  h(1, 0) = b * cg;
  h(1, 1) = b * sg;
  h(2, 0) = c * cb;
  h(2, 1) = -c * sb * castar;
  h(2, 2) = v / (a * b * sg);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += box.H[i + 3 * k] * box.H[j + 3 * k];
      box.G[i + 3 * j] = s;
    }
  return box;
}

// Halves away from zero, without a branch on the sign (truncation by conversion: the
// baseline instruction set has no rounding instruction); 2^52 and above are integers.
inline double nearest(double v) {
  const double t = v + std::copysign(0.5, v);
  return std::fabs(v) < 4503599627370496.0 ? static_cast<double>(static_cast<long long>(t)) : v;
}

inline float minimum_image_distance(const double* g, float x1, float y1, float z1, float x2, float y2, float z2) {
  double dx = static_cast<double>(x1) - x2, dy = static_cast<double>(y1) - y2, dz = static_cast<double>(z1) - z2;
  dx -= nearest(dx);
  dy -= nearest(dy);
  dz -= nearest(dz);
  double r2 =
      g[0] * dx * dx + g[4] * dy * dy + g[8] * dz * dz + 2 * g[3] * dx * dy + 2 * g[7] * dy * dz + 2 * g[6] * dx * dz;
  return static_cast<float>(std::sqrt(r2));
}

inline void box_to_cartesian(const double* m, float x, float y, float z, float& u, float& v, float& w) {
  u = static_cast<float>(m[0] * x + m[1] * y + m[2] * z);
  v = static_cast<float>(m[4] * y + m[5] * z);
  w = static_cast<float>(m[8] * z);
}

// Distance callable bound to one box.
struct Dist {
  const double* g;
  float operator()(float x1, float y1, float z1, float x2, float y2, float z2) const {
    return minimum_image_distance(g, x1, y1, z1, x2, y2, z2);
  }
};

// A small uniform generator in [0, 1).
struct Uniform {
  std::uint64_t s = 88172645463325252ull;
  float operator()() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<float>(s >> 40) * (1.0f / 16777216.0f);
  }
};

// An n x n x n fcc box in box units (wrapped into -0.5..0.5), all atoms of one type,
// in column p of the coordinate and type tables (which must have room).
inline int fcc_box(int n, common::Array<float>& X, common::Array<float>& Y, common::Array<float>& Z,
                   common::Array<int>& T, int p = 0, int type = 1) {
  const float site[4][3] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};
  int a = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (const auto& s : site) {
          float x = (static_cast<float>(i) + s[0]) / static_cast<float>(n);
          float y = (static_cast<float>(j) + s[1]) / static_cast<float>(n);
          float z = (static_cast<float>(k) + s[2]) / static_cast<float>(n);
          X(a, p) = x - std::round(x);
          Y(a, p) = y - std::round(y);
          Z(a, p) = z - std::round(z);
          T(a, p) = type;
          ++a;
        }
  return a;
}

}  // namespace stub

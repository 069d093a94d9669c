/*
 * Turns box edges, cell counts and angles into the matrices that convert coordinates and measure
 * distances. makehm comes first: its volume feeds makehi, and its H feeds makegm, whose metric
 * tensor distan uses to get lengths without going through Cartesian coordinates. The matrices are
 * lower triangular with edges as rows, and tranco relies on that layout in both directions. No
 * state is kept between calls.
 */
#include "tools/analyse/cell/cell.h"

#include <cmath>

#include "rmc/input/periodic.h"

namespace tools::cell {
namespace {

// Cosines and sines in 8-byte precision of the 4-byte angle, kept as 4-byte values.
float cosf8(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float sinf8(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }

// Works on a copy, so the caller's box stays in degrees and can go to makehm and then makehi.
Box in_radians(const Box& box) {
  Box r = box;
  r.alpha = kPi * box.alpha / 180.0f;
  r.beta = kPi * box.beta / 180.0f;
  r.gamma = kPi * box.gamma / 180.0f;
  return r;
}

}  // namespace

void makehm_rad(const Box& box, float& volume, Matrix& h) {
  const float ap = box.a * static_cast<float>(box.na);
  const float bp = box.b * static_cast<float>(box.nb);
  const float cp = box.c * static_cast<float>(box.nc);
  const float ca = cosf8(box.alpha), cb = cosf8(box.beta), cg = cosf8(box.gamma);
  const float sb = sinf8(box.beta), sg = sinf8(box.gamma);
  // Cosine of the reciprocal angle alpha*; a beta or gamma of 0 or 180 degrees brings the divisor
  // to about zero.
  const float cosast = (cg * cb - ca) / (sg * sb);
  // Angles that cannot form a cell make the root's argument negative and the volume NaN, which
  // has_volume rejects.
  volume = std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg) * ap * bp * cp;
  h = Matrix{};
  h.m[0][0] = ap;
  h.m[1][0] = bp * cg;
  h.m[1][1] = bp * sg;
  h.m[2][0] = cp * cb;
  h.m[2][1] = -cp * sb * cosast;
  // Height of the box above the a-b plane, volume over base area: 576 / (4 x 9) = 16 for a
  // right-angled 4 x 9 x 16 box.
  h.m[2][2] = 1.0f / (ap * bp * sg / volume);
}

void makehi_rad(const Box& box, float volume, Matrix& hinv) {
  const float ap = box.a * static_cast<float>(box.na);
  const float bp = box.b * static_cast<float>(box.nb);
  const float cp = box.c * static_cast<float>(box.nc);
  const float ca = cosf8(box.alpha), cb = cosf8(box.beta), cg = cosf8(box.gamma);
  const float sa = sinf8(box.alpha), sb = sinf8(box.beta), sg = sinf8(box.gamma);
  const float cosast = (cg * cb - ca) / (sg * sb);
  const float cosbst = (cg * ca - cb) / (sg * sa);
  // Reciprocal edge lengths, each a face area over the volume, so a zero volume makes them
  // non-finite.
  const float ast = cp * bp * sa / volume;
  const float bst = cp * ap * sb / volume;
  const float cst = bp * ap * sg / volume;
  hinv = Matrix{};
  hinv.m[0][0] = 1.0f / ap;
  hinv.m[1][0] = -cg / (sg * ap);
  hinv.m[1][1] = 1.0f / (sg * bp);
  hinv.m[2][0] = cosbst * ast;
  hinv.m[2][1] = cosast * bst;
  hinv.m[2][2] = cst;
}

void makehm(const Box& box, float& volume, Matrix& h) { makehm_rad(in_radians(box), volume, h); }
void makehi(const Box& box, float volume, Matrix& hinv) { makehi_rad(in_radians(box), volume, hinv); }

bool has_volume(const Box& box, float volume) {
  const double edges =
      static_cast<double>(box.a) * box.na * static_cast<double>(box.b) * box.nb * static_cast<double>(box.c) * box.nc;
  // The last test matters when an edge or count is zero: 0 >= 0 passes the ratio test. For edges
  // 5, 6 and 7 the least volume accepted is 0.021.
  return std::isfinite(volume) && static_cast<double>(volume) >= 1e-4 * std::fabs(edges) && volume > 0.0f;
}

void makegm(const Matrix& h, Matrix& g) {
  const auto& m = h.m;
  // Clears g before h is read, so the two must be different objects.
  g = Matrix{};
  g.m[0][0] = m[0][0] * m[0][0];
  g.m[0][1] = g.m[1][0] = m[1][0] * m[0][0];
  g.m[0][2] = g.m[2][0] = m[2][0] * m[0][0];
  g.m[1][1] = m[1][1] * m[1][1] + m[1][0] * m[1][0];
  g.m[1][2] = g.m[2][1] = m[2][1] * m[1][1] + m[2][0] * m[1][0];
  g.m[2][2] = m[2][2] * m[2][2] + m[2][1] * m[2][1] + m[2][0] * m[2][0];
}

void tranco(float u, float v, float w, const Matrix& m, float& x, float& y, float& z) {
  // The inputs are passed by value, so the outputs may overwrite the caller's own u, v and w.
  x = m.m[0][0] * u + m.m[1][0] * v + m.m[2][0] * w;
  y = m.m[1][1] * v + m.m[2][1] * w;
  z = m.m[2][2] * w;
}

void tranoc(float x, float y, float z, const Matrix& hinv, float& u, float& v, float& w) {
  tranco(x, y, z, hinv, u, v, w);
}

float distan(const float p[3], const float q[3], const Matrix& g, int minimum_image) {
  float d[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = p[i] - q[i];
    if (minimum_image != 0) d[i] = rmc::nearest_image(d[i]);
  }
  const auto& m = g.m;
  // The tensor is symmetric, so each cross term is taken once from the upper triangle and doubled.
  return std::sqrt(m[0][0] * d[0] * d[0] + m[1][1] * d[1] * d[1] + m[2][2] * d[2] * d[2] +
                   2.0f * m[0][1] * d[0] * d[1] + 2.0f * m[1][2] * d[1] * d[2] + 2.0f * m[0][2] * d[0] * d[2]);
}

}  // namespace tools::cell

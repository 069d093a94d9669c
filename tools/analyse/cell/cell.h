// Geometry of one periodic box of na x nb x nc unit cells, in 4-byte reals.
//
// Row i of the cell matrix H is box edge i (a, b, c) in Cartesian components: edge a
// along x, edge b in the x-y plane, so H and its inverse are zero above the diagonal.
// Fractional coordinates are in units of the whole box.
#pragma once

#include "common/constants.h"

namespace tools::cell {

using common::kPi;

struct Matrix {
  float m[3][3] = {};  // m[i][j]: element (i + 1, j + 1)
};

struct SingleCellMatrices {
  Matrix h, hinv, g;
  float volume = 0.0f;
};

struct Box {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  int na = 1, nb = 1, nc = 1;
  float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;  // degrees for makehm/makehi, radians for the _rad forms
};

// Volume and cell matrix; the angles in degrees.
void makehm(const Box& box, float& volume, Matrix& h);
// Inverse cell matrix, with the volume makehm returned; the angles in degrees.
void makehi(const Box& box, float volume, Matrix& hinv);
// The same two with the angles already in radians.
void makehm_rad(const Box& box, float& volume, Matrix& h);
void makehi_rad(const Box& box, float volume, Matrix& hinv);
// Whether makehm's volume describes a box: finite and at least 1e-4 of the product of the
// box edges. Below that the angles all but close the cell (4-byte rounding leaves a
// small positive volume where there is none) and the matrices fill with infinities.
bool has_volume(const Box& box, float volume);
// Metric tensor from the lower triangle of H.
void makegm(const Matrix& h, Matrix& g);
// Fractional to Cartesian with H (or Cartesian to fractional with Hinv): the one
// lower-triangle product both directions share.
void tranco(float u, float v, float w, const Matrix& m, float& x, float& y, float& z);
// The same product, named for the Cartesian-to-fractional direction with Hinv.
void tranoc(float x, float y, float z, const Matrix& hinv, float& u, float& v, float& w);
// Distance between two fractional points; with minimum_image non-zero each component of
// the difference is reduced by its nearest integer first.
float distan(const float p[3], const float q[3], const Matrix& g, int minimum_image);

}  // namespace tools::cell

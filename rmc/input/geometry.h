// Cell geometry of the periodic boxes: box matrix, inverse and metric tensor per phase
// (8-byte), the transforms between box units and Cartesian Angstrom, minimum-image
// distances and centres of gravity. Matrices are 3 x 3 x phases, element (i, j) is
// row i, column j, all indices 0-based.
#pragma once
#include "common/array.h"

namespace rmc {

using Mat3s = common::Array<double>;  // 3 x 3 x mphas

// Nearest integer, halves away from zero; a value of magnitude 2^52 or more is its own.
double anint(double d);
float anint(float d);

// Box (or single-cell) matrix H and volume of phases 0..nphas-1 from the cell lengths,
// the cell counts along a, b, c and the angles in degrees. The volume is rounded to a
// 4-byte value and shared with makehi, which must follow with the same cell counts.
void makehm(int nphas, const float* alatt, const float* blatt, const float* clatt, const int* hn,
            const int* kn, const int* ln, const float* alphad, const float* betad, const float* gammad,
            double* volume, Mat3s& h);
void makehi(int nphas, const float* alatt, const float* blatt, const float* clatt, const int* hn,
            const int* kn, const int* ln, const float* alphad, const float* betad, const float* gammad,
            const double* volume, Mat3s& hinv);
void makegm(int nphas, const Mat3s& h, Mat3s& g);

// (u, v, w) = M^T (x, y, z) with the lower triangle of M of phase p: box units to
// Angstrom with HMAT, Angstrom to box units with HINV.
void tranco(int p, float x, float y, float z, const Mat3s& m, float& u, float& v, float& w);
void tranoc(int p, float x, float y, float z, const Mat3s& m, float& u, float& v, float& w);

// Minimum-image distance in Angstrom between two positions in box units; each
// component is reduced on its own, with the metric tensor of phase p.
float distan(int p, float x1, float y1, float z1, float x2, float y2, float z2, const Mat3s& g);

// Mean box-unit coordinates of every phase's atoms; x, y, z are matom x mphas.
void cengra(int nphas, const int* natom, const common::Array<float>& x, const common::Array<float>& y,
            const common::Array<float>& z, float* cogx, float* cogy, float* cogz);

}  // namespace rmc

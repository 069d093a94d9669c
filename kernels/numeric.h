// Small routines over tabulated functions, shared by orvo, PLOVEN and the tools.
// Arrays are 0-based; the counts and the index that locate returns are as the
// tables' users count them (locate gives how many entries lie below x).
#pragma once

namespace kernels {

void initd(float* a, int n, float value);
// Bisection on a monotonic table (ascending when xx[n-1] > xx[0], else descending):
// ascending, the j with xx(j) < x <= xx(j+1) counted from 1, 0 below, n above.
int locate(const float* xx, int n, float x);
float lintpo(float x1, float x2, float y1, float y2, float x);
// The table (ascending xa) at x: a tabulated abscissa gives its own ordinate, a value
// between two abscissae the straight line between them, one outside the table 0.0.
float approx(const float* xa, const float* ya, int n, float x);
// ys[i] += the table (xt, yt) of m points at xs[i], for i < n.
void merge(const float* xs, float* ys, int n, const float* xt, const float* yt, int m);
// Slope between the two neighbours of every point; the ends copy their neighbour.
void deriv(const float* x, const float* y, int n, float* d);

}  // namespace kernels

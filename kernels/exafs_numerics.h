// Window functions and the table search of the transforms. They need no console and
// keep no state, so lorvane links the windows and PLOVEN the table search as well.
#pragma once

namespace kernels {

// I0(x) by the polynomial approximations of Abramowitz and Stegun (9.8.1, 9.8.2);
// the polynomials run in 8-byte reals, the result is rounded to 4 bytes.
float bessi0(float x);
// Kaiser-Bessel window over (xmin, xmax) with weight beta: 0 at and outside the limits,
// 1 inside when |beta| < 1e-10.
float kaibes(float xmin, float xmax, float beta, float x);
// Hanning/square window: sin^2 rise and cos^2 fall over frac/2 of the width at each end,
// 1 between (both limits included when frac = 0), 0 outside.
float hansq(float xmin, float xmax, float frac, float x);
// The largest j (counted from 1) with table[j-1] <= x0 in an ascending table of n
// values: 0 below the first entry, n at or above the last.
int locat(double x0, int n, const double* table);
// Linear interpolation in an ascending table of n >= 2 values, the end intervals
// extrapolating; false, y0 unchanged, when the two abscissae around x0 are equal.
bool lint_table(const double* xt, const double* yt, int n, double x0, double& y0);
// ph moved by whole turns (pi in 4-byte precision) to lie closest to ref; false, ph
// unchanged, when the difference is not a number. Both programs' pijump call it.
bool nearest_turn(double& ph, double ref);

}  // namespace kernels

// The fit engine's own numerics: error estimates, Gauss-Jordan and singular value
// decomposition, and cubic splines. They know nothing of the console or of orvo's state.
//
// Conventions of this header:
// - Arrays are 0-based. Values that callers see keep their 1-based meaning:
//   `lista` holds parameter numbers 1..np.
// - Matrices are row-major with a leading dimension: element (r, c), both
//   0-based, is m[r * ld + c]; ld is at least the number of columns used.
// - Messages (singular matrix, iteration limits) are single screen lines, a
//   blank then the text, written to the stream given; the work goes on.
#pragma once
#include <functional>
#include <ostream>

namespace orvo {

// Errors, correlations and goodness of fit from the covariance of the free
// parameters. covar (ld x ld) has rows and columns in `lista` order; corr
// (ld x ld) and errors are indexed by parameter number - 1, and only entries
// of free parameters are written (corr only when nfree >= 2).
// confidence_limit outside 1..3 is reset to 2. error_mode 0 scales the
// variances by chisq. q := gammq(dof / 2, chisq / 2).
void correl(int ld, int nfree, const int* lista, const float* covar, float chisq, int dof, int& confidence_limit,
            float error_mode, float& q, float* corr, float* errors, std::ostream& out);

// ---- linear algebra

// Solves the m x m system a x = b by Gauss-Jordan elimination with full
// pivoting; a becomes its inverse and b the solution.
void gaussj(float* a, int m, int lda, float* b, std::ostream& out);

// As gaussj, without messages: false when a pivot was singular or the solution is not
// finite (a and b then hold no usable result).
bool gaussj_solve(float* a, int m, int lda, float* b);

// inv (m x m, leading dimension ldi) := the inverse of the symmetric non-negative
// definite matrix a (a curvature matrix), taken on its equilibrated form by singular
// value decomposition: directions with a singular value below 1e-5 of the largest are
// left out, so inv is always non-negative definite and finite. undetermined[i] is set
// for each parameter with no curvature and for the main one of each direction left out;
// the result is their count.
int curvature_inverse(const float* a, int m, int lda, float* inv, int ldi, bool* undetermined, std::ostream& out);

// a (m x n) = U diag(w) V^T; U replaces a, w gets n values (unordered), v is
// n x n. m < n is taken as a padded with zero rows.
void svdcmp(float* a, int m, int n, int lda, int ldv, float* w, float* v, std::ostream& out);
// x (n values) := V diag(1/w) U^T b, skipping every zero w.
void svbksb(const float* u, const float* w, const float* v, int m, int n, int ldu, int ldv, const float* b, float* x);
// cvm (n x n, leading dimension ld like v) := V diag(1/w^2) V^T, skipping zero w.
void svdvar(const float* v, int n, int ld, const float* w, float* cvm);

// Fills basis[0 .. np-1] with f_1(x) .. f_np(x).
using BasisFn = std::function<void(float x, float* basis)>;

// The weighted points of a linear fit; model gets the fitted sum at each x.
struct SvdPoints {
  int n = 0;
  const float* x = nullptr;
  const float* y = nullptr;
  const float* sig = nullptr;
  float* model = nullptr;
};
// The np coefficients in a; lista holds their numbers, the nfree free ones first.
struct SvdCoefficients {
  int np = 0;
  int nfree = 0;
  const int* lista = nullptr;
  float* a = nullptr;
};
// Room for the decomposition: u (n rows, ldu >= nfree) gets U, v (nfree x nfree,
// leading dimension ldv) V, w the singular values.
struct SvdRoom {
  float* u = nullptr;
  int ldu = 0;
  float* v = nullptr;
  int ldv = 0;
  float* w = nullptr;
};

// Weighted linear least squares of the free coefficients by SVD: the free
// coefficients get the solution (singular values below 1e-5 of the largest set
// to 0); the fixed ones keep their values, and their terms are taken off the
// data before solving. model gets sum a_j f_j(x_i).
// Returns the normalised chi-square (dof + nfree + 1) / (dof n) sum r_i^2.
float svdfit(const SvdPoints& pts, const SvdCoefficients& c, int dof, const BasisFn& basis, const SvdRoom& room,
             std::ostream& out);

// ---- cubic splines

// A slope above this asks for a natural end (second derivative 0).
inline constexpr float natural_end_slope = 9.9e29f;

// y2[0 .. n-1] := second derivatives of the cubic spline through (x_i, y_i),
// x ascending, with end slopes yp1 and ypn.
void spline(int n, const float* x, const float* y, float yp1, float ypn, float* y2);
// The spline's value at x (the end interval's cubic outside the table).
// Throws common::RunStop{"SPLINT ERROR: bad xa input"} on a zero-width interval.
float splint(int n, const float* xa, const float* ya, const float* y2a, float x);

}  // namespace orvo

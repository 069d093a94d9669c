// Gauss-Jordan elimination and the singular value decomposition with its
// back substitution, covariance and linear least-squares fit.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "orvo/fit/numerics.h"

namespace orvo {

namespace {

// Gauss-Jordan with full pivoting; the singular pivots met are counted and, with a
// stream, reported.
int gauss_jordan(float* a, int m, int lda, float* b, std::ostream* out) {
  // Works in place: b becomes the solution and a its own inverse. For the diagonal matrix 2, 4
  // with b = (2, 8), b ends as (1, 2) and a as the diagonal 0.5, 0.25.
  int singular = 0;
  auto A = [&](int r, int c) -> float& { return a[r * lda + c]; };
  // ipiv marks the columns that have had their pivot; indxr and indxc record where each pivot was
  // found, for undoing the exchanges at the end.
  std::vector<int> ipiv(m, 0), indxr(m, 0), indxc(m, 0);
  for (int i = 0; i < m; ++i) {
    // Also the floor for a pivot: smaller entries are never chosen by the search.
    float big = 2.23e-38f;
    int irow = -1, icol = -1;
    for (int j = 0; j < m; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 0; k < m; ++k) {
        if (ipiv[k] == 0) {
          if (std::fabs(A(j, k)) >= big) {
            big = std::fabs(A(j, k));
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          ++singular;
          if (out) *out << " GAUSSJ ERROR singular matrix 1\n";
        }
      }
    }
    // Nothing left above the floor: eliminate on the first unused row and
    // column anyway, so the indices stay in range and the caller carries on.
    const bool found = irow >= 0;
    if (!found) {
      irow = static_cast<int>(std::find_if(ipiv.begin(), ipiv.end(), [](int p) { return p != 1; }) - ipiv.begin());
      icol = static_cast<int>(std::find(ipiv.begin(), ipiv.end(), 0) - ipiv.begin());
    }
    ++ipiv[icol];
    // Moves the pivot onto the diagonal by exchanging rows, in b as well. The matching column
    // exchange is only recorded and made good after the elimination.
    if (irow != icol) {
      for (int l = 0; l < m; ++l) std::swap(A(irow, l), A(icol, l));
      std::swap(b[irow], b[icol]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    // The singular pivot is counted, but the elimination goes on, even if the reciprocal below
    // becomes infinite. Callers have to judge by the count or by the values.
    if (!found || A(icol, icol) == 0.0f) {
      ++singular;
      if (out) *out << " GAUSSJ ERROR  singular matrix 2\n";
    }
    const float pivinv = 1.0f / A(icol, icol);
    // The inverse is built in the space of the matrix: the pivot's place takes the identity's 1
    // before the row is scaled. A pivot of 4 thus becomes 1 and then 0.25.
    A(icol, icol) = 1.0f;
    for (int l = 0; l < m; ++l) A(icol, l) *= pivinv;
    b[icol] *= pivinv;
    for (int ll = 0; ll < m; ++ll) {
      if (ll == icol) continue;
      const float dum = A(ll, icol);
      // Same idea as for the pivot: the old factor is kept in dum, and the cleared place collects
      // the inverse's entry. Without the zero, the subtraction would mix in the old value.
      A(ll, icol) = 0.0f;
      for (int l = 0; l < m; ++l) A(ll, l) -= A(icol, l) * dum;
      b[ll] -= b[icol] * dum;
    }
  }
  // Undoes the row exchanges as column exchanges in reverse order, which completes the inverse.
  // The solution in b is already in the order of the unknowns.
  for (int l = m - 1; l >= 0; --l) {
    if (indxr[l] == indxc[l]) continue;
    for (int k = 0; k < m; ++k) std::swap(A(k, indxr[l]), A(k, indxc[l]));
  }
  return singular;
}

}  // namespace

void gaussj(float* a, int m, int lda, float* b, std::ostream& out) { gauss_jordan(a, m, lda, b, &out); }

// The silent variant, for callers that can react to a failure. Both a and b are overwritten even
// when it returns false. The finite check catches overflow and NaN, which can occur without a
// singular pivot being counted.
bool gaussj_solve(float* a, int m, int lda, float* b) {
  if (gauss_jordan(a, m, lda, b, nullptr) != 0) return false;
  for (int i = 0; i < m; ++i)
    if (!std::isfinite(b[i])) return false;
  return true;
}

namespace {

float sign_of(float a, float b) { return b >= 0.0f ? std::fabs(a) : -std::fabs(a); }

struct Reflection {
  float scale = 0.0f, g = 0.0f, h = 0.0f;
};

// Sets up the Householder reflection of the len values x[0], x[stride], ...,
// scaled by the sum of their magnitudes (nothing done when that sum is 0).
Reflection householder(float* x, int len, int stride) {
  Reflection r;
  // Dividing by this sum keeps the squares below from overflowing or vanishing; the caller
  // multiplies it back in.
  for (int k = 0; k < len; ++k) r.scale += std::fabs(x[k * stride]);
  if (r.scale == 0.0f) return r;
  float s = 0.0f;
  for (int k = 0; k < len; ++k) {
    x[k * stride] /= r.scale;
    s += x[k * stride] * x[k * stride];
  }
  const float f = x[0];
  // g gets the sign opposite to f, so f - g adds magnitudes and loses no digits. For the values 3
  // and 4 the scale is 7, g is -5/7 and h is -40/49; scale * g = -5 is the vector's length with
  // its sign. As h is negative, callers add the correction s / h.
  r.g = -sign_of(std::sqrt(s), f);
  r.h = f * r.g - s;
  x[0] = f - r.g;
  return r;
}

// Golub-Reinsch for m >= n. Indices inside run from 1, as in the classic
// formulation, so the loop bounds can be checked against it line by line.
void svd_golub_reinsch(float* ap, int m, int n, int lda, int ldv, float* wp, float* vp, std::ostream& out) {
  auto a = [&](int i, int j) -> float& { return ap[(i - 1) * lda + (j - 1)]; };
  auto v = [&](int i, int j) -> float& { return vp[(i - 1) * ldv + (j - 1)]; };
  auto w = [&](int i) -> float& { return wp[i - 1]; };
  // One place more than n because the indices start at 1. e[1] is set from zeros and stays 0,
  // which the scan in the QR part depends on.
  std::vector<float> e(n + 1, 0.0f);
  float g = 0.0f, scale = 0.0f, anorm = 0.0f, s = 0.0f, f = 0.0f, h = 0.0f;
  int l = 1;

  // Householder reduction to bidiagonal form.
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    // Stores the result of the row reflection made in the previous pass, so it must come before g
    // and scale are cleared.
    e[i] = scale * g;
    g = scale = 0.0f;
    if (i <= m) {
      const Reflection r = householder(&a(i, i), m - i + 1, lda);
      scale = r.scale;
      g = r.g;
      h = r.h;
      if (scale != 0.0f) {
        for (int j = l; j <= n; ++j) {
          s = 0.0f;
          for (int k = i; k <= m; ++k) s += a(k, i) * a(k, j);
          f = s / h;
          for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
        }
        for (int k = i; k <= m; ++k) a(k, i) *= scale;
      }
    }
    w(i) = scale * g;
    g = scale = 0.0f;
    // The last column has nothing to its right, so no row reflection is made there.
    if (i <= m && i != n) {
      const Reflection r = householder(&a(i, l), n - l + 1, 1);
      scale = r.scale;
      g = r.g;
      h = r.h;
      if (scale != 0.0f) {
        for (int k = l; k <= n; ++k) e[k] = a(i, k) / h;
        for (int j = l; j <= m; ++j) {
          s = 0.0f;
          for (int k = l; k <= n; ++k) s += a(j, k) * a(i, k);
          for (int k = l; k <= n; ++k) a(j, k) += s * e[k];
        }
        for (int k = l; k <= n; ++k) a(i, k) *= scale;
      }
    }
    // The largest sum of a diagonal and its neighbouring element sets the scale for what counts as
    // negligible later.
    anorm = std::max(anorm, std::fabs(w(i)) + std::fabs(e[i]));
  }

  // Right-hand transformations into V.
  for (int i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0.0f) {
        // Two divisions in turn instead of one by the product a(i, l) * g, which could underflow.
        for (int j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int j = l; j <= n; ++j) {
          s = 0.0f;
          for (int k = l; k <= n; ++k) s += a(i, k) * v(k, j);
          for (int k = l; k <= n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (int j = l; j <= n; ++j) v(i, j) = v(j, i) = 0.0f;
    }
    v(i, i) = 1.0f;
    g = e[i];
    l = i;
  }

  // Left-hand transformations: a becomes U.
  for (int i = n; i >= 1; --i) {
    // Runs from the last column to the first because each step extends the part of U already built
    // to its lower right. A zero w(i) has no reciprocal; its column is cleared and ends with just
    // the 1 added on the diagonal.
    l = i + 1;
    g = w(i);
    for (int j = l; j <= n; ++j) a(i, j) = 0.0f;
    if (g != 0.0f) {
      g = 1.0f / g;
      for (int j = l; j <= n; ++j) {
        s = 0.0f;
        for (int k = l; k <= m; ++k) s += a(k, i) * a(k, j);
        f = (s / a(i, i)) * g;
        for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
      }
      for (int j = i; j <= m; ++j) a(j, i) *= g;
    } else {
      for (int j = i; j <= m; ++j) a(j, i) = 0.0f;
    }
    a(i, i) += 1.0f;
  }

  // Diagonalisation of the bidiagonal form by implicit-shift QR.
  auto negligible = [&](float x) { return std::fabs(x) + anorm == anorm; };
  // Settles one singular value per k, from the last to the first, with at most 30 passes each.
  for (int k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool cancel = true;
      int nm = 0;
      // Looks upwards for the start l of the block that ends at k. A negligible e[l] already
      // separates the block; a negligible w(l - 1) does not, and e[l] must first be rotated away.
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        if (negligible(e[l])) {  // e[1] is 0, so this ends the scan before w(0)
          cancel = false;
          break;
        }
        if (negligible(w(nm))) break;
      }
      if (cancel) {
        // Rotates e[l] out against the rows below it. Only U changes, through its columns nm and
        // i; V is not involved.
        float c = 0.0f;
        s = 1.0f;
        for (int i = l; i <= k; ++i) {
          f = s * e[i];
          e[i] = c * e[i];
          if (negligible(f)) break;
          g = w(i);
          h = std::sqrt(f * f + g * g);
          w(i) = h;
          h = 1.0f / h;
          c = g * h;
          s = -(f * h);
          for (int j = 1; j <= m; ++j) {
            const float y = a(j, nm), z = a(j, i);
            a(j, nm) = y * c + z * s;
            a(j, i) = -(y * s) + z * c;
          }
        }
      }
      float z = w(k);
      if (l == k) {
        // The block has shrunk to one value, so w(k) is final. Singular values must not be
        // negative, so the sign moves into the column of V.
        if (z < 0.0f) {
          w(k) = -z;
          for (int j = 1; j <= n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      // The message is the only sign of this to the caller; the work goes on with the next k.
      if (its == 30) out << " no convergence in 30 iterations\n";
      float x = w(l);
      nm = k - 1;
      float y = w(nm);
      g = e[nm];
      h = e[k];
      // The shift comes from the lowest 2 by 2 part of the block and speeds up the decay of e[k].
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
      g = std::sqrt(f * f + 1.0f);
      f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
      float c = 1.0f;
      s = 1.0f;
      // Each pass applies one rotation to the columns of V and one to those of U, pushing the
      // unwanted element down the block until it drops out at k.
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = e[i];
        y = w(i);
        h = s * g;
        g = c * g;
        z = std::sqrt(f * f + h * h);
        e[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = -(x * s) + g * c;
        h = y * s;
        y = y * c;
        for (int jj = 1; jj <= n; ++jj) {
          x = v(jj, j);
          z = v(jj, i);
          v(jj, j) = x * c + z * s;
          v(jj, i) = -(x * s) + z * c;
        }
        z = std::sqrt(f * f + h * h);
        w(j) = z;
        // With z = 0 any rotation will do, so the previous c and s are kept and the division is
        // avoided.
        if (z != 0.0f) {
          z = 1.0f / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = -(s * g) + c * y;
        for (int jj = 1; jj <= m; ++jj) {
          y = a(jj, j);
          z = a(jj, i);
          a(jj, j) = y * c + z * s;
          a(jj, i) = -(y * s) + z * c;
        }
      }
      e[l] = 0.0f;
      e[k] = f;
      w(k) = x;
    }
  }
}

}  // namespace

// On return a holds U, w the singular values and v the matrix V itself, not its transpose. The
// values are not sorted, so callers search for the largest. With fewer rows than columns, a still
// needs lda of at least n, because whole rows of n values are copied in and out.
void svdcmp(float* a, int m, int n, int lda, int ldv, float* w, float* v, std::ostream& out) {
  if (m >= n) {
    svd_golub_reinsch(a, m, n, lda, ldv, w, v, out);
    return;
  }
  // Fewer rows than columns: decompose with zero rows added; the rows that
  // stand for real points are U's first m rows.
  std::vector<float> padded(static_cast<std::size_t>(n) * n, 0.0f);
  // Two rows and three columns become a 3 by 3 matrix whose last row is zero; only the first two
  // rows are copied back.
  for (int i = 0; i < m; ++i) std::copy(a + i * lda, a + i * lda + n, padded.begin() + i * n);
  svd_golub_reinsch(padded.data(), n, n, n, ldv, w, v, out);
  for (int i = 0; i < m; ++i) std::copy(padded.begin() + i * n, padded.begin() + (i + 1) * n, a + i * lda);
}

// Inverts through the singular values, so nearly dependent parameters do not spoil the rest.
// Returns how many parameters are marked undetermined, each counted once even if several
// directions point to it. The input stays unchanged, and parameters without curvature keep zero
// rows and columns in inv.
int curvature_inverse(const float* a, int m, int lda, float* inv, int ldi, bool* undetermined, std::ostream& out) {
  for (int i = 0; i < m; ++i) {
    undetermined[i] = false;
    for (int j = 0; j < m; ++j) inv[i * ldi + j] = 0.0f;
  }
  // Parameters the model does not depend on have no curvature at all; the others are
  // scaled to a unit diagonal, so that no parameter's units decide what counts as small.
  std::vector<int> keep;
  std::vector<float> root;
  for (int i = 0; i < m; ++i) {
    // A NaN fails the comparison too, so such a parameter is set aside with the zero and negative
    // ones.
    const float d = a[i * lda + i];
    if (d > 0.0f && std::isfinite(d)) {
      keep.push_back(i);
      root.push_back(std::sqrt(d));
    } else {
      undetermined[i] = true;
    }
  }
  const int k = static_cast<int>(keep.size());
  if (k > 0) {
    std::vector<float> u(static_cast<std::size_t>(k) * k), v(u.size()), w(k);
    for (int r = 0; r < k; ++r)
      for (int c = 0; c < k; ++c) {
        // The diagonal 100 and 1 with 5 beside it has roots 10 and 1, which gives a unit diagonal
        // and 5 / 10 = 0.5 beside it.
        const float e = a[keep[r] * lda + keep[c]] / (root[r] * root[c]);
        u[r * k + c] = std::isfinite(e) ? e : 0.0f;
      }
    svdcmp(u.data(), k, k, k, k, w.data(), v.data(), out);
    float wmax = 0.0f;
    for (float x : w) wmax = std::max(wmax, x);
    // A symmetric matrix has U = V for its positive eigenvalues; a column of U against
    // its V belongs to a negative one, which only rounding can give here.
    std::vector<float> q(k, 0.0f);
    for (int l = 0; l < k; ++l) {
      float uv = 0.0f;
      for (int r = 0; r < k; ++r) uv += u[r * k + l] * v[r * k + l];
      // A direction is used only if it is not tiny beside the largest and has a positive
      // eigenvalue. Otherwise its q stays 0, which leaves it out of the inverse, and the parameter
      // with the largest share in it is marked.
      if (w[l] > 1.0e-5f * wmax && uv > 0.0f) {
        q[l] = 1.0f / w[l];
        continue;
      }
      int big = 0;
      for (int r = 1; r < k; ++r)
        if (std::fabs(v[r * k + l]) > std::fabs(v[big * k + l])) big = r;
      undetermined[keep[big]] = true;
    }
    for (int r = 0; r < k; ++r)
      for (int c = 0; c <= r; ++c) {
        float s = 0.0f;
        for (int l = 0; l < k; ++l) s += v[r * k + l] * v[c * k + l] * q[l];
        // Takes the scaling back out. In the example above, the scaled inverse has 1.3333 in its
        // first place, and 1.3333 / 100 = 0.01333 equals 1 / 75, the first entry of the true
        // inverse.
        s /= root[r] * root[c];
        inv[keep[r] * ldi + keep[c]] = inv[keep[c] * ldi + keep[r]] = s;
      }
  }
  int count = 0;
  for (int i = 0; i < m; ++i) count += undetermined[i] ? 1 : 0;
  return count;
}

// Computes V * diag(1/w) * U^T * b. A singular value of exactly 0 drops its direction instead of
// dividing by it, so the caller has to set small ones to 0 beforehand, as svdfit does.
void svbksb(const float* u, const float* w, const float* v, int m, int n, int ldu, int ldv, const float* b, float* x) {
  std::vector<float> t(n, 0.0f);
  for (int j = 0; j < n; ++j) {
    float s = 0.0f;
    if (w[j] != 0.0f) {
      for (int i = 0; i < m; ++i) s += u[i * ldu + j] * b[i];
      s /= w[j];
    }
    t[j] = s;
  }
  for (int j = 0; j < n; ++j) {
    float s = 0.0f;
    for (int l = 0; l < n; ++l) s += v[j * ldv + l] * t[l];
    x[j] = s;
  }
}

// Computes V * diag(1/w^2) * V^T, where zeros in w contribute nothing. A single value w = 2 with v
// = 1 gives 0.25. The result must not share memory with v, which is still being read while cvm is
// filled.
void svdvar(const float* v, int n, int ld, const float* w, float* cvm) {
  std::vector<float> q(n, 0.0f);
  for (int i = 0; i < n; ++i)
    if (w[i] != 0.0f) q[i] = 1.0f / (w[i] * w[i]);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      float s = 0.0f;
      for (int l = 0; l < n; ++l) s += v[i * ld + l] * v[j * ld + l] * q[l];
      cvm[i * ld + j] = cvm[j * ld + i] = s;
    }
  }
}

// Scales each row by 1 / sig, solves for the free coefficients, then evaluates the full model.
// lista holds coefficient numbers counted from 1, the first nfree free and the rest fixed. The
// errors in sig must not be zero.
float svdfit(const SvdPoints& pts, const SvdCoefficients& c, int dof, const BasisFn& basis, const SvdRoom& room,
             std::ostream& out) {
  const int n = pts.n, np = c.np, nfree = c.nfree;
  const float *x = pts.x, *y = pts.y, *sig = pts.sig;
  float* model = pts.model;
  const int* lista = c.lista;
  float* a = c.a;
  float *u = room.u, *v = room.v, *w = room.w;
  const int ldu = room.ldu, ldv = room.ldv;
  std::vector<float> f(np, 0.0f), b(n, 0.0f), coef(nfree, 0.0f);
  for (int i = 0; i < n; ++i) {
    basis(x[i], f.data());
    const float t = 1.0f / sig[i];
    for (int j = 0; j < nfree; ++j) u[i * ldu + j] = f[lista[j] - 1] * t;
    // A fixed coefficient's term is known: solve the free ones for what is left.
    float fixed = 0.0f;
    for (int j = nfree; j < np; ++j) fixed += a[lista[j] - 1] * f[lista[j] - 1];
    b[i] = (y[i] - fixed) * t;
  }
  svdcmp(u, n, nfree, ldu, ldv, w, v, out);
  float wmax = 0.0f;
  for (int j = 0; j < nfree; ++j) wmax = std::max(wmax, w[j]);
  const float thresh = 1.0e-5f * wmax;
  // Leaves exact zeros in the caller's w, which both svbksb and a later svdvar on the same array
  // recognise as dropped directions.
  for (int j = 0; j < nfree; ++j)
    if (w[j] < thresh) w[j] = 0.0f;
  svbksb(u, w, v, n, nfree, ldu, ldv, b.data(), coef.data());
  // Only free coefficients are written; the fixed ones keep their values and enter the model
  // below.
  for (int j = 0; j < nfree; ++j) a[lista[j] - 1] = coef[j];

  float chisq = 0.0f;
  for (int i = 0; i < n; ++i) {
    // The basis has to be evaluated again, because u now holds the decomposition and never held
    // the fixed terms.
    basis(x[i], f.data());
    float s = 0.0f;
    for (int j = 0; j < np; ++j) s += a[j] * f[j];
    model[i] = s;
    const float r = (y[i] - s) / sig[i];
    chisq += r * r;
  }
  // With dof = nind - nfree - 1, as save computes it, the factor on top is nind, so this is
  // chi-square per degree of freedom scaled by nind / n. For chi-square 80, n = 100, nfree = 3 and
  // dof = 16 it gives 80 * 20 / 1600 = 1. dof must not be 0.
  return chisq * static_cast<float>(dof + nfree + 1) / static_cast<float>(dof * n);
}

}  // namespace orvo

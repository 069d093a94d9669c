// Gauss-Jordan and singular value decomposition on systems with known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "orvo/fit/numerics.h"

namespace {

using Matrix = std::vector<float>;  // row-major with a leading dimension

// a (m x k, leading dimension lda) times b (k x n, ldb).
Matrix multiply(const Matrix& a, int m, int k, int lda, const Matrix& b, int n, int ldb) {
  // The result is packed: its leading dimension is n whatever padding a and b have, so callers
  // must index it with n.
  Matrix c(static_cast<std::size_t>(m) * n, 0.0f);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      // Summing in double keeps the rounding of the check itself well below the tolerances it is
      // compared with.
      double s = 0.0;
      for (int l = 0; l < k; ++l) s += double(a[i * lda + l]) * b[l * ldb + j];
      c[i * n + j] = float(s);
    }
  return c;
}

Matrix transpose(const Matrix& a, int m, int n, int lda) {
  // The n x m result is packed too, so a later multiply has to be given m as its leading
  // dimension, not lda.
  Matrix t(static_cast<std::size_t>(n) * m);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) t[j * m + i] = a[i * lda + j];
  return t;
}

// Reads p as a packed n x n matrix, which is the shape multiply returns for n rows and n columns.
void expect_identity(const Matrix& p, int n, float tol) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(p[i * n + j], i == j ? 1.0f : 0.0f, tol) << i << "," << j;
}

TEST(Gaussj, SolvesAndInvertsWithPivoting) {
  // Zero on the first diagonal place forces a row interchange; ld 30 as the engine uses.
  const int ld = 30, m = 3;
  const float rows[m][m] = {{0.0f, 2.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {4.0f, -1.0f, 3.0f}};
  const float solution[m] = {1.0f, -2.0f, 3.0f};
  // The 99 marks every place outside the 3 x 3 block. A packed copy of the matrix is kept because
  // gaussj overwrites a.
  Matrix a(ld * ld, 99.0f), original(m * m);
  float b[m];
  for (int i = 0; i < m; ++i) {
    b[i] = 0.0f;
    for (int j = 0; j < m; ++j) {
      a[i * ld + j] = original[i * m + j] = rows[i][j];
      // The right-hand side is built from the known solution: row 0 gives 0 * 1 + 2 * (-2) + 1 * 3
      // = -1, and the other rows give 2 and 15.
      b[i] += rows[i][j] * solution[j];
    }
  }
  std::ostringstream out;
  // Works in place: b turns from the right-hand side into the solution and the block of a into the
  // inverse, which is why the product with the original must be the identity.
  orvo::gaussj(a.data(), m, ld, b, out);
  EXPECT_EQ(out.str(), "");
  for (int i = 0; i < m; ++i) EXPECT_NEAR(b[i], solution[i], 1e-5f);
  expect_identity(multiply(original, m, m, m, a, m, ld), m, 1e-5f);
  EXPECT_EQ(a[m], 99.0f);  // nothing beyond the m columns is touched
}

TEST(Gaussj, SingularMatrixWritesTheMessageAndReturns) {
  struct Case {
    std::vector<float> a;
    std::string lines;
  };
  const std::string msg = " GAUSSJ ERROR  singular matrix 2\n";
  // One message is expected for each step without a pivot, so the all-zero matrix shows that
  // elimination goes on after the first failure. The value 1.0e-39 is not zero, only smaller than
  // the smallest normal float.
  const std::vector<Case> cases = {
      {{1.0f, 2.0f, 2.0f, 4.0f}, msg},        // rank 1: the second step finds no pivot
      {{0.0f, 0.0f, 0.0f, 0.0f}, msg + msg},  // no pivot at either step
      {{1.0e-39f}, msg},                      // below the pivot floor
  };
  // Taken by value because gaussj writes into the matrix while the table is const.
  for (auto c : cases) {
    const int m = c.a.size() == 1 ? 1 : 2;
    float b[2] = {1.0f, 1.0f};
    std::ostringstream out;
    orvo::gaussj(c.a.data(), m, m, b, out);
    EXPECT_EQ(out.str(), c.lines);
  }
}

// A 5 x 3 matrix of full rank with its reconstruction and orthogonality.
TEST(Svdcmp, DecomposesIntoOrthogonalFactors) {
  // A leading dimension of 4 for 3 columns leaves a padding column, so confusing ld with n would
  // spoil the results.
  const int m = 5, n = 3, ld = 4;
  const float rows[m][n] = {{1, 2, 0}, {0, 1, -1}, {3, 0, 2}, {1, 1, 1}, {-2, 0.5f, 4}};
  Matrix a(m * ld, 0.0f), v(n * ld, 0.0f), original(m * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) a[i * ld + j] = original[i * n + j] = rows[i][j];
  float w[n];
  std::ostringstream out;
  // Replaces a by the left factor U and fills w and v, with V itself and not its transpose; the
  // product U W V^T must give the original back.
  orvo::svdcmp(a.data(), m, n, ld, ld, w, v.data(), out);
  EXPECT_EQ(out.str(), "");
  for (float s : w) EXPECT_GT(s, 0.0f);
  Matrix uw(m * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) uw[i * n + j] = a[i * ld + j] * w[j];
  const Matrix back = multiply(uw, m, n, n, transpose(v, n, n, ld), n, n);
  for (int i = 0; i < m * n; ++i) EXPECT_NEAR(back[i], original[i], 1e-5f);
  // U is 5 x 3, so only its columns are orthonormal: U^T U is the 3 x 3 identity, while U U^T
  // could not be one.
  expect_identity(multiply(transpose(a, m, n, ld), n, m, m, a, n, ld), n, 1e-6f);
  expect_identity(multiply(transpose(v, n, n, ld), n, n, n, v, n, ld), n, 1e-6f);
}

TEST(Svdcmp, FewerRowsThanColumnsActAsZeroRows) {
  const int m = 1, n = 2;
  float a[2] = {3.0f, 4.0f}, w[2], v[4];
  std::ostringstream out;
  orvo::svdcmp(a, m, n, n, n, w, v, out);
  // The single row (3, 4) has the singular values sqrt(9 + 16) = 5 and 0. Their order is not
  // assumed, hence max and min.
  const float big = std::max(w[0], w[1]), small = std::min(w[0], w[1]);
  EXPECT_NEAR(big, 5.0f, 1e-6f);
  EXPECT_NEAR(small, 0.0f, 1e-6f);
  for (int j = 0; j < n; ++j) {
    float s = 0.0f;
    for (int l = 0; l < n; ++l) s += a[l] * w[l] * v[j * n + l];
    EXPECT_NEAR(s, j == 0 ? 3.0f : 4.0f, 1e-6f);
  }
}

TEST(Svbksb, SolvesAndSvdvarGivesTheInverseNormalMatrix) {
  const int m = 4, n = 2;
  // Straight line y = 2 - 3x through x = 0..3, exactly.
  Matrix a = {1, 0, 1, 1, 1, 2, 1, 3};
  const Matrix design = a;
  const float b[m] = {2, -1, -4, -7};
  float w[n], v[n * n], c[n], cov[n * n];
  std::ostringstream out;
  orvo::svdcmp(a.data(), m, n, n, n, w, v, out);
  // Needs the three factors just as svdcmp left them in a, w and v; b is the data and c receives
  // the coefficients.
  orvo::svbksb(a.data(), w, v, m, n, n, n, b, c);
  EXPECT_NEAR(c[0], 2.0f, 1e-5f);
  EXPECT_NEAR(c[1], -3.0f, 1e-5f);
  // Only v and w are needed, since (A^T A)^-1 = V diag(1 / w^2) V^T.
  orvo::svdvar(v, n, n, w, cov);
  // (A^T A)^-1 for A^T A = {{4, 6}, {6, 14}}: {{14, -6}, {-6, 4}} / 20.
  const float expected[n * n] = {0.7f, -0.3f, -0.3f, 0.2f};
  for (int i = 0; i < n * n; ++i) EXPECT_NEAR(cov[i], expected[i], 1e-5f);
}

TEST(Svbksb, ZeroSingularValuesAreSkipped) {
  const int m = 3, n = 2;
  Matrix a = {1, 1, 2, 2, 3, 3};  // two identical columns
  const float b[m] = {2, 4, 6};
  float w[n], v[n * n], c[n], cov[n * n];
  std::ostringstream out;
  orvo::svdcmp(a.data(), m, n, n, n, w, v, out);
  // With rank 1 one singular value is zero but for rounding, and it may stand in either place.
  const int zero = std::fabs(w[0]) < std::fabs(w[1]) ? 0 : 1;
  EXPECT_LT(std::fabs(w[zero]), 1e-5f * std::fabs(w[1 - zero]));
  // The rounding remainder is replaced by an exact zero; a division by it would swamp the solution
  // and the covariance.
  w[zero] = 0.0f;
  orvo::svbksb(a.data(), w, v, m, n, n, n, b, c);
  // The least-norm solution shares the coefficient equally.
  EXPECT_NEAR(c[0], 1.0f, 1e-5f);
  EXPECT_NEAR(c[1], 1.0f, 1e-5f);
  orvo::svdvar(v, n, n, w, cov);
  for (float x : cov) EXPECT_NEAR(x, 1.0f / 56.0f, 1e-6f);  // 1/(4 * 14)
}

// Polynomial basis 1, x, x^2 (and a copy of x as the fourth function).
struct SvdfitFixture : ::testing::Test {
  static constexpr int n = 6, ld = 30;
  float x[n] = {-1.0f, -0.5f, 0.0f, 0.7f, 1.5f, 2.0f};
  float y[n], sig[n] = {1, 2, 1, 0.5f, 1, 1}, model[n];
  Matrix u = Matrix(n * ld), v = Matrix(ld * ld);
  float w[ld];
  std::ostringstream out;
  orvo::BasisFn basis = [](float t, float* f) {
    f[0] = 1.0f;
    f[1] = t;
    f[2] = t * t;
    f[3] = t;
  };
  void SetUp() override {
    for (int i = 0; i < n; ++i) y[i] = 1.0f + 2.0f * x[i] + 3.0f * x[i] * x[i];
  }
  // lista holds coefficient numbers counted from 1. The first nfree are fitted and the others keep
  // their value in a: {2, 3, 1, 4} with nfree 2 fits a[1] and a[2] and holds a[0] and a[3].
  float fit(std::vector<int> lista, int nfree, float* a) {
    return orvo::svdfit({n, x, y, sig, model}, {4, nfree, lista.data(), a}, 2, basis, {u.data(), ld, v.data(), ld, w},
                        out);
  }
};

TEST_F(SvdfitFixture, ExactPolynomialGivesExactCoefficients) {
  float a[4] = {0, 0, 0, 0};  // the copy of x fixed at 0 drops out
  const float chisq = fit({1, 2, 3, 4}, 3, a);
  EXPECT_NEAR(a[0], 1.0f, 1e-5f);
  EXPECT_NEAR(a[1], 2.0f, 1e-5f);
  EXPECT_NEAR(a[2], 3.0f, 1e-5f);
  EXPECT_EQ(a[3], 0.0f);
  EXPECT_NEAR(chisq, 0.0f, 1e-9f);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(model[i], y[i], 1e-4f);
  EXPECT_EQ(out.str(), "");
}

TEST_F(SvdfitFixture, FixedNonZeroCoefficientIsTakenOffTheData) {
  float a[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // constant fixed at its true value
  // The fit has to see y - 1 = 2x + 3x^2, because x and x^2 alone cannot take up the constant.
  const float chisq = fit({2, 3, 1, 4}, 2, a);
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_NEAR(a[1], 2.0f, 1e-5f);
  EXPECT_NEAR(a[2], 3.0f, 1e-5f);
  EXPECT_NEAR(chisq, 0.0f, 1e-9f);
}

TEST_F(SvdfitFixture, DependentBasisFunctionsShareTheCoefficient) {
  float a[4] = {0, 0, 0, 0};
  fit({1, 2, 3, 4}, 4, a);
  // Only the first four entries of w belong to this fit. Here svdfit itself must set the small one
  // to zero, and the slope 2 then splits into 1 + 1, the pair of least norm.
  const int zero = static_cast<int>(std::min_element(w, w + 4) - w);
  EXPECT_EQ(w[zero], 0.0f);
  EXPECT_NEAR(a[0], 1.0f, 1e-4f);
  EXPECT_NEAR(a[1], 1.0f, 1e-4f);
  EXPECT_NEAR(a[3], 1.0f, 1e-4f);
  EXPECT_NEAR(a[2], 3.0f, 1e-4f);
}

TEST_F(SvdfitFixture, ChiSquareIsNormalised) {
  // A constant through 0 and 2 with unit errors: residuals -1, 1.
  float xs[2] = {0, 1}, ys[2] = {0, 2}, ss[2] = {1, 1};
  int lista[4] = {1, 2, 3, 4};
  float a[4] = {0, 0, 0, 0};
  const float chisq =
      orvo::svdfit({2, xs, ys, ss, model}, {4, 1, lista, a}, 1, basis, {u.data(), ld, v.data(), ld, w}, out);
  EXPECT_NEAR(a[0], 1.0f, 1e-6f);
  // With dof 1, nfree 1 and n 2 the factor is 3 / 2, so the sum of squares 2 becomes 3.
  EXPECT_NEAR(chisq, 2.0f * 3.0f / 2.0f, 1e-5f);  // sum * (dof + nfree + 1) / (dof n)
}

}  // namespace

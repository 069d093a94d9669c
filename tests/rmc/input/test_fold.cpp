// Folding a box generated from its unit cell back into one averaged cell.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "common/array.h"
#include "rmc/input/cell.h"
#include "rmc/input/fold.h"
#include "rmc/input/geometry.h"
#include "rmc/input/random.h"
#include "rmc/input/ucell.h"

namespace {

// A box of n x n x n cells of the given sites in box units (-0.5..0.5) with their sites.
struct Box {
  int n, nu, natom;
  common::Array<float> XUR, YUR, ZUR;
  std::vector<float> x, y, z;
  common::Array<int> LSITE;
  rmc::Mat3s G1;
  Box(int n_, const std::vector<std::array<float, 3>>& sites, float shift = 0.0f)
      : n(n_),
        nu(static_cast<int>(sites.size())),
        natom(n_ * n_ * n_ * nu),
        XUR(nu, 1),
        YUR(nu, 1),
        ZUR(nu, 1),
        LSITE(natom, 1),
        G1(3, 3, 1) {
    for (int s = 0; s < nu; ++s) XUR(s) = sites[s][0], YUR(s) = sites[s][1], ZUR(s) = sites[s][2];
    int a = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
          for (int s = 0; s < nu; ++s) {
            x.push_back((static_cast<float>(i) + sites[s][0] + shift) / static_cast<float>(n) - 0.5f);
            y.push_back((static_cast<float>(j) + sites[s][1]) / static_cast<float>(n) - 0.5f);
            z.push_back((static_cast<float>(k) + sites[s][2]) / static_cast<float>(n) - 0.5f);
            LSITE(a++) = s + 1;
          }
    const float a0 = 3.615f, ang = 90.0f;
    const int one = 1;
    double vol = 0;
    rmc::make_cell_matrix(1, {&a0, &a0, &a0, &one, &one, &one, &ang, &ang, &ang}, &vol, G1);
    rmc::Mat3s h = G1;
    rmc::make_metric(1, h, G1);
  }
  struct Out {
    std::vector<int> nuc;
    std::vector<float> xuc, yuc, zuc, umsq;
    float rms;
  };
  Out fold(std::vector<float> xin, std::vector<float> yin, std::vector<float> zin, float u_before = 0.0f) {
    Out o{std::vector<int>(nu),   std::vector<float>(nu),           std::vector<float>(nu),
          std::vector<float>(nu), std::vector<float>(nu, u_before), 0.0f};
    rmc::fold_box_into_cell({0, natom, natom, n, n, n, nu}, G1.data(), {&XUR, &YUR, &ZUR},
                            {xin.data(), yin.data(), zin.data()}, {x.data(), y.data(), z.data()}, o.nuc.data(),
                            {nullptr, o.xuc.data(), o.yuc.data(), o.zuc.data(), o.umsq.data()}, o.rms, LSITE.data());
    return o;
  }
};

const std::vector<std::array<float, 3>> kFcc{{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};

TEST(Fold, PerfectBoxFoldsOntoItsSites) {
  Box b(4, kFcc);
  const auto o = b.fold({0, 0.5f, 0.5f, 0}, {0, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0.5f});
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(o.nuc[s], 64);
    EXPECT_NEAR(o.xuc[s], kFcc[s][0], 1e-5f);
    EXPECT_NEAR(o.yuc[s], kFcc[s][1], 1e-5f);
    EXPECT_NEAR(o.umsq[s], 0.0f, 1e-8f);
  }
  EXPECT_EQ(o.rms, 1e-6f);
}

TEST(Fold, RigidShiftGivesItsDrift) {
  Box b(3, {{0.25f, 0.25f, 0.25f}}, 0.01f);
  const auto o = b.fold({0.25f}, {0.25f}, {0.25f});
  EXPECT_NEAR(o.xuc[0], 0.26f, 1e-5f);
  EXPECT_NEAR(o.rms, 0.01f / std::sqrt(3.0f), 1e-5f);
}

TEST(Fold, SiteWithoutAtomsKeepsItsPositionAndStaysOutOfTheDrift) {
  Box b(2, {{0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}}, 0.0f);
  // Every atom of the box assigned to site 1: site 2 is empty.
  for (int a = 0; a < b.natom; ++a) b.LSITE(a) = 1;
  for (int a = 0; a < b.natom; ++a) b.x[a] = b.y[a] = b.z[a] = -0.5f + 0.125f + 0.5f * static_cast<float>(a % 2);
  const auto o = b.fold({0.25f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.75f}, 0.0042f);
  EXPECT_EQ(o.nuc[1], 0);
  EXPECT_EQ(o.xuc[1], 0.75f);
  EXPECT_EQ(o.umsq[1], 0.0042f);  // no atoms, no spread: the u it had
  EXPECT_TRUE(std::isfinite(o.rms));
  EXPECT_EQ(o.rms, 1e-6f);
}

// A cell's edge vectors as columns (a along x, b in the xy plane), and its metric H^T H.
struct Frame {
  double h[3][3], inv[3][3], g[9];
  explicit Frame(const rmc::CellEdges& e) {
    const double d = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(e.alpha * d), cb = std::cos(e.beta * d), cg = std::cos(e.gamma * d),
                 sg = std::sin(e.gamma * d);
    const double cy = (ca - cb * cg) / sg, cz = std::sqrt(1.0 - cb * cb - cy * cy);
    const double cols[3][3] = {{e.a, 0, 0}, {e.b * cg, e.b * sg, 0}, {e.c * cb, e.c * cy, e.c * cz}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) h[i][j] = cols[j][i];
    // Upper triangular: back substitution column by column.
    for (int j = 0; j < 3; ++j)
      for (int i = 2; i >= 0; --i) {
        double v = i == j ? 1.0 : 0.0;
        for (int k = i + 1; k < 3; ++k) v -= h[i][k] * inv[k][j];
        inv[i][j] = v / h[i][i];
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        g[i + 3 * j] = 0;
        for (int k = 0; k < 3; ++k) g[i + 3 * j] += h[k][i] * h[k][j];
      }
  }
};

const rmc::CellEdges kCubic{3.615f, 3.615f, 3.615f, 90.0f, 90.0f, 90.0f};
const rmc::CellEdges kSkewed{3.4f, 3.9f, 4.3f, 78.0f, 97.0f, 112.0f};

// The mean-square displacements per direction of n x n x n fcc cells folded, where each atom
// stood off its lattice point by a Gaussian of variance s2 along each Cartesian axis.
std::vector<float> fold_blurred(const rmc::CellEdges& e, int n, double s2, unsigned seed) {
  const Frame f(e);
  std::mt19937 gen(seed);
  std::normal_distribution<double> gauss(0.0, std::sqrt(s2));
  std::vector<float> x, y, z;
  std::vector<int> lsite;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (int s = 0; s < 4; ++s) {
          const double r[3] = {gauss(gen), gauss(gen), gauss(gen)};
          double df[3];
          for (int a = 0; a < 3; ++a) df[a] = f.inv[a][0] * r[0] + f.inv[a][1] * r[1] + f.inv[a][2] * r[2];
          const int cell[3] = {i, j, k};
          float v[3];
          for (int a = 0; a < 3; ++a) v[a] = static_cast<float>((cell[a] + kFcc[s][a] + df[a]) / n - 0.5);
          x.push_back(v[0]), y.push_back(v[1]), z.push_back(v[2]);
          lsite.push_back(s + 1);
        }
  const int natom = static_cast<int>(x.size());
  common::Array<float> XUR(4, 1), YUR(4, 1), ZUR(4, 1);
  for (int s = 0; s < 4; ++s) XUR(s) = kFcc[s][0], YUR(s) = kFcc[s][1], ZUR(s) = kFcc[s][2];
  std::vector<float> xin{0, 0.5f, 0.5f, 0}, yin{0, 0.5f, 0, 0.5f}, zin{0, 0, 0.5f, 0.5f};
  std::vector<int> nuc(4);
  std::vector<float> xuc(4), yuc(4), zuc(4), umsq(4);
  float rms = 0.0f;
  rmc::fold_box_into_cell({0, natom, natom, n, n, n, 4}, f.g, {&XUR, &YUR, &ZUR}, {xin.data(), yin.data(), zin.data()},
                          {x.data(), y.data(), z.data()}, nuc.data(),
                          {nullptr, xuc.data(), yuc.data(), zuc.data(), umsq.data()}, rms, lsite.data());
  return umsq;
}

// The estimate over N atoms of one site from their own mean: s2 (N - 1) / N, spread
// s2 sqrt(2 / (3 N)) (|d|^2 / s2 is chi-square of 3 degrees).
void expect_u(const std::vector<float>& umsq, double s2, int per_site, const char* what) {
  const double mean = s2 * (per_site - 1) / per_site, spread = s2 * std::sqrt(2.0 / (3.0 * per_site));
  for (float u : umsq) EXPECT_NEAR(u, mean, 3.5 * spread) << what << " s2 " << s2;
}

TEST(Fold, BlurredBoxFoldsToItsVariancePerAxis) {
  for (const auto& [e, what] : {std::pair{kCubic, "cubic"}, std::pair{kSkewed, "triclinic"}})
    for (double s2 : {0.003, 0.0105}) expect_u(fold_blurred(e, 8, s2, 7u), s2, 512, what);
}

// A box rebuilt from a cell with u at the blurring level folds back to u: folding and
// rebuilding are a fixed point. Without the blur the rebuilt box is the lattice.
TEST(Fold, RebuiltBoxFoldsBackToTheCellsDisplacement) {
  const int n = 8, nu = 4, matom = n * n * n * nu;
  for (const rmc::CellEdges& e : {kCubic, kSkewed}) {
    rmc::Cell cell;
    cell.set(e, n, n, n);
    common::Array<int> utypr(nu, 1), llatp(nu, 1);
    for (int s = 0; s < nu; ++s) utypr(s) = 1, llatp(s) = s + 1;
    for (int coupling : {2, 3}) {
      float occ[4] = {1, 1, 1, 1}, xu[4], yu[4], zu[4], umsq[4] = {0.004f, 0.004f, 0.004f, 0.004f};
      for (int s = 0; s < nu; ++s) xu[s] = kFcc[s][0], yu[s] = kFcc[s][1], zu[s] = kFcc[s][2];
      std::vector<float> x(matom), y(matom), z(matom);
      std::vector<int> typ(matom), lsite(matom);
      rmc::RandomStream rs;
      int seed = -1;
      const int natom =
          rmc::box_from_cell({0, matom, 0, n, n, n, nu}, utypr, {occ, xu, yu, zu, umsq}, typ.data(),
                             {x.data(), y.data(), z.data()}, rs, seed, llatp, lsite.data(), coupling, cell);
      ASSERT_EQ(natom, matom);
      common::Array<float> XUR(nu, 1), YUR(nu, 1), ZUR(nu, 1);
      for (int s = 0; s < nu; ++s) XUR(s) = xu[s], YUR(s) = yu[s], ZUR(s) = zu[s];
      std::vector<int> nuc(nu);
      std::vector<float> xuc(nu), yuc(nu), zuc(nu), u(nu);
      float rms = 0.0f;
      rmc::fold_box_into_cell({0, natom, natom, n, n, n, nu}, Frame(e).g, {&XUR, &YUR, &ZUR}, {xu, yu, zu},
                              {x.data(), y.data(), z.data()}, nuc.data(),
                              {nullptr, xuc.data(), yuc.data(), zuc.data(), u.data()}, rms, lsite.data());
      if (coupling == 3)
        expect_u(u, 0.004, n * n * n, "rebuilt");
      else
        for (float v : u) EXPECT_NEAR(v, 0.0f, 1e-9f);
    }
  }
}

}  // namespace

// The Rietveld coupling: a box folded into one averaged cell, and a box rebuilt from a cell.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "common/array.h"
#include "rmc/calc/coupling.h"
#include "rmc/input/cell.h"
#include "rmc/input/random.h"

namespace {

using Site = std::array<float, 3>;

const rmc::CellEdges kCubic{3.615f, 3.615f, 3.615f, 90.0f, 90.0f, 90.0f};
const rmc::CellEdges kSkewed{3.4f, 3.9f, 4.3f, 78.0f, 97.0f, 112.0f};
const std::vector<Site> kFcc{{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};
// Sites near and at the cell's edges, and outside [0, 1): each is its atoms' one site.
const std::vector<Site> kEdges{{0.98f, 0.02f, 1.0f}, {0.5f, 0.98f, 0.02f}, {1.0f, 1.0f, 0.5f}, {-0.02f, 1.3f, 0.98f}};
// A general position beside the edges in a triclinic cell.
const std::vector<Site> kGeneral{{0.137f, 0.981f, 0.023f}, {1.0f, 0.0f, 0.999f}, {0.62f, 0.31f, 0.77f}};

// A cell's edge vectors as columns (a along x, b in the xy plane), their inverse and the
// metric H^T H.
struct Frame {
  double h[3][3], inv[3][3];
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
  }
  // A difference in cell units, taken to its nearest whole cells, in Angstrom.
  std::array<double, 3> cartesian(const std::array<double, 3>& f) const {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i] += h[i][j] * (f[j] - std::round(f[j]));
    return r;
  }
};

// A box of n x n x n cells of the sites, each atom off its lattice point by a Gaussian of
// variance s2 along each Cartesian axis (none for s2 = 0) and by shift cells along a, in
// box units within the box as a run keeps them.
struct Box {
  rmc::Cell cell;
  std::vector<Site> sites;
  std::vector<float> x, y, z;
  std::vector<int> lsite;
  Box(const rmc::CellEdges& e, int n, const std::vector<Site>& s, double s2, unsigned seed = 7u, float shift = 0.0f)
      : sites(s) {
    cell.set(e, n, n, n);
    const Frame f(e);
    std::mt19937 gen(seed);
    std::normal_distribution<double> gauss(0.0, std::sqrt(s2 > 0 ? s2 : 1.0));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
          for (std::size_t t = 0; t < s.size(); ++t) {
            double df[3] = {shift, 0, 0};
            if (s2 > 0) {
              const double r[3] = {gauss(gen), gauss(gen), gauss(gen)};
              for (int a = 0; a < 3; ++a) df[a] += f.inv[a][0] * r[0] + f.inv[a][1] * r[1] + f.inv[a][2] * r[2];
            }
            const int c[3] = {i, j, k};
            float v[3];
            for (int a = 0; a < 3; ++a) {
              const double b = (c[a] + s[t][a] + df[a]) / n - 0.5;
              v[a] = static_cast<float>(b - std::round(b));
            }
            x.push_back(v[0]), y.push_back(v[1]), z.push_back(v[2]);
            lsite.push_back(static_cast<int>(t) + 1);
          }
  }
  rmc::AveragedCell fold(std::vector<float> kept = {}) const {
    std::vector<float> sx, sy, sz;
    for (const Site& s : sites) sx.push_back(s[0]), sy.push_back(s[1]), sz.push_back(s[2]);
    kept.resize(sites.size());
    return rmc::fold_box_into_cell(cell, {x, y, z, lsite}, {sx, sy, sz, kept});
  }
};

// The estimate over N atoms of one site from their own mean: s2 (N - 1) / N, spread
// s2 sqrt(2 / (3 N)) (|d|^2 / s2 is chi-square of 3 degrees).
void expect_u(const std::vector<float>& umsq, double s2, int per_site) {
  const double mean = s2 * (per_site - 1) / per_site, spread = s2 * std::sqrt(2.0 / (3.0 * per_site));
  for (float u : umsq) EXPECT_NEAR(u, mean, 3.5 * spread) << "s2 " << s2;
}

// Each site's mean within [0, 1) and, in Angstrom along each axis, within the sampling
// error sqrt(s2 / N) of its site (taken to the nearest image).
void expect_means_at_sites(const rmc::AveragedCell& c, const std::vector<Site>& sites, const rmc::CellEdges& e,
                           double s2, int per_site) {
  const Frame f(e);
  const double err = 4.0 * std::sqrt(s2 / per_site) + 1e-5;
  for (std::size_t s = 0; s < sites.size(); ++s) {
    const float m[3] = {c.x[s], c.y[s], c.z[s]};
    std::array<double, 3> d{};
    for (int a = 0; a < 3; ++a) {
      EXPECT_GE(m[a], 0.0f);
      EXPECT_LT(m[a], 1.0f);
      d[a] = static_cast<double>(m[a]) - sites[s][a];
    }
    for (double v : f.cartesian(d)) EXPECT_NEAR(v, 0.0, err) << "site " << s + 1;
  }
}

TEST(Fold, BlurredBoxFoldsToItsVarianceWhereverTheCellWritesItsSites) {
  const struct {
    rmc::CellEdges e;
    const std::vector<Site>& sites;
  } cases[] = {{kCubic, kFcc}, {kCubic, kEdges}, {kSkewed, kEdges}, {kSkewed, kGeneral}};
  for (const auto& c : cases)
    for (double s2 : {0.003, 0.01}) {
      SCOPED_TRACE(testing::Message() << "a " << c.e.a << " sites " << c.sites.size() << " s2 " << s2);
      const Box b(c.e, 8, c.sites, s2);
      const rmc::AveragedCell cell = b.fold();
      for (int n : cell.nuc) EXPECT_EQ(n, 512);
      expect_u(cell.umsq, s2, 512);
      expect_means_at_sites(cell, c.sites, c.e, s2, 512);
      // The sites stand where the box's atoms do: the drift is sampling alone.
      EXPECT_LT(cell.drift, 4.0 * std::sqrt(s2 / 512.0 / c.sites.size()) / 3.4);
    }
}

// An unblurred box folds onto its sites with no spread; a rigid shift of every atom by 0.01
// cell along a is the drift 0.01 / sqrt(3), wherever the site is written.
TEST(Fold, LatticeFoldsOntoItsSitesAndAShiftIsItsDrift) {
  for (const auto& sites : {kFcc, kEdges}) {
    const rmc::AveragedCell still = Box(kCubic, 4, sites, 0.0).fold();
    expect_means_at_sites(still, sites, kCubic, 0.0, 64);
    for (float u : still.umsq) EXPECT_NEAR(u, 0.0f, 1e-8f);
    EXPECT_EQ(still.drift, 1e-6f);
    const rmc::AveragedCell moved = Box(kCubic, 3, sites, 0.0, 7u, 0.01f).fold();
    EXPECT_NEAR(moved.drift, 0.01f / std::sqrt(3.0f), 1e-5f);
    for (std::size_t s = 0; s < sites.size(); ++s) {
      const double d = moved.x[s] - sites[s][0] - 0.01;
      EXPECT_NEAR(d - std::round(d), 0.0, 1e-5);
    }
  }
}

TEST(Fold, SiteWithoutAtomsKeepsItsPositionAndUAndStaysOutOfTheDrift) {
  Box b(kCubic, 2, {{0.25f, 0.25f, 0.25f}, {1.75f, 0.75f, 0.75f}}, 0.0);
  for (int& s : b.lsite) s = 1;  // every atom on site 1: site 2 is empty
  for (std::size_t a = 0; a < b.x.size(); ++a) b.x[a] = b.y[a] = b.z[a] = -0.5f + 0.125f + 0.5f * (a % 2);
  const rmc::AveragedCell c = b.fold({0.001f, 0.0042f});
  EXPECT_EQ(c.nuc[1], 0);
  EXPECT_EQ(c.x[1], 0.75f);
  EXPECT_EQ(c.umsq[1], 0.0042f);
  EXPECT_EQ(c.drift, 1e-6f);
}

// The partners of a generation in which every site stands alone.
common::Array<int> alone(int nu) {
  common::Array<int> llatp(nu, 1);
  for (int s = 0; s < nu; ++s) llatp(s) = s + 1;
  return llatp;
}

// A box of n x n x n cells rebuilt from a cell of the sites with u at every site.
struct Rebuilt {
  std::vector<float> x, y, z;
  std::vector<int> typ, lsite;
  int natom;
  Rebuilt(const rmc::Cell& cell, int n, const std::vector<Site>& sites, float u, int coupling) {
    const int nu = static_cast<int>(sites.size()), matom = n * n * n * nu;
    x.resize(matom), y.resize(matom), z.resize(matom), typ.resize(matom), lsite.resize(matom);
    common::Array<int> utypr(nu, 1);
    for (int s = 0; s < nu; ++s) utypr(s) = 1;
    rmc::AveragedCell refined(nu);
    for (int s = 0; s < nu; ++s) {
      refined.occ[s] = 1.0f, refined.umsq[s] = u;
      refined.x[s] = sites[s][0], refined.y[s] = sites[s][1], refined.z[s] = sites[s][2];
    }
    rmc::RandomStream rs;
    int seed = -1;
    natom = rmc::box_from_cell({0, matom, 0, n, n, n, nu}, utypr, refined, typ.data(), {x.data(), y.data(), z.data()},
                               rs, seed, alone(nu), lsite.data(), coupling, cell);
  }
};

// A box rebuilt from a cell with u at the blurring level folds back to u: folding and
// rebuilding are a fixed point, wherever the cell writes its sites. Without the blur the
// rebuilt box is the lattice. The blurred atoms stay within the box.
TEST(Fold, RebuiltBoxFoldsBackToTheCellsDisplacement) {
  const int n = 8;
  for (const auto& [e, sites] : {std::pair{kCubic, kFcc}, std::pair{kCubic, kEdges}, std::pair{kSkewed, kGeneral}}) {
    rmc::Cell cell;
    cell.set(e, n, n, n);
    for (int coupling : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "a " << e.a << " sites " << sites.size() << " coupling " << coupling);
      const Rebuilt r(cell, n, sites, 0.004f, coupling);
      ASSERT_EQ(r.natom, n * n * n * static_cast<int>(sites.size()));
      for (int a = 0; a < r.natom; ++a)
        for (float v : {r.x[a], r.y[a], r.z[a]}) EXPECT_LE(std::fabs(v), 0.5f);
      std::vector<float> sx, sy, sz, kept(sites.size());
      for (const Site& s : sites) sx.push_back(s[0]), sy.push_back(s[1]), sz.push_back(s[2]);
      const rmc::AveragedCell c = rmc::fold_box_into_cell(cell, {r.x, r.y, r.z, r.lsite}, {sx, sy, sz, kept});
      if (coupling == 3) {
        expect_u(c.umsq, 0.004, n * n * n);
        expect_means_at_sites(c, sites, e, 0.004, n * n * n);
      } else {
        for (float v : c.umsq) EXPECT_NEAR(v, 0.0f, 1e-9f);
      }
    }
  }
}

// A negative refined u has no width: the rebuilt atoms take the floor of 0.01 A.
TEST(Fold, NegativeUIsBlurredByTheFloor) {
  rmc::Cell cell;
  cell.set({4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f}, 2, 2, 2);
  const Rebuilt r(cell, 2, {{0, 0, 0}}, -0.02f, 3);
  ASSERT_EQ(r.natom, 8);
  for (int i = 0; i < r.natom; ++i)
    for (float v : {r.x[i], r.y[i], r.z[i]}) {
      ASSERT_TRUE(std::isfinite(v));
      // Within 0.1 A (ten sigma) of a lattice point, a multiple of half the box.
      EXPECT_LT(std::fabs(v - std::round(v * 2.0f) / 2.0f) * 8.0f, 0.1f);
    }
}

}  // namespace

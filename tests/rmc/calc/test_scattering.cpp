// Scattering models against the test's own 8-byte sums, the fcc structure factor and the
// table writer's faults.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>
#include "common/array.h"
#include "rmc/calc/pdf.h"
#include "rmc/calc/scattering.h"
#include "support/e2e.h"
#include "support/tempdir.h"
#include "tests/rmc/calc/run_fixture.h"
#include "tests/rmc/f1.h"
#include "tests/rmc/rmc_test.h"

namespace {

struct Xyz {
  double x, y, z;
};

std::vector<Xyz> cuboctahedron(double a) {
  std::vector<Xyz> p{{0, 0, 0}};
  const double h = a / 2;
  for (int s1 : {-1, 1})
    for (int s2 : {-1, 1}) {
      p.push_back({s1 * h, s2 * h, 0});
      p.push_back({s1 * h, 0, s2 * h});
      p.push_back({0, s1 * h, s2 * h});
    }
  return p;
}

// A 4 x 4 x 4 cut of the fcc lattice, as a cluster.
std::vector<Xyz> fcc_cut(double a, int n) {
  std::vector<Xyz> p;
  const double site[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (const auto& s : site) p.push_back({(i + s[0]) * a, (j + s[1]) * a, (k + s[2]) * a});
  return p;
}

// Debye intensity of a one-type cluster with amplitude f, pair distances taken at the
// centres of their histogram bins, in 8 bytes.
double debye_sum(const std::vector<Xyz>& p, double f, double q, double r0, double dr) {
  double s = static_cast<double>(p.size()) * f * f;
  for (std::size_t i = 0; i < p.size(); ++i)
    for (std::size_t j = 0; j < p.size(); ++j) {
      if (i == j) continue;
      const double dx = p[i].x - p[j].x, dy = p[i].y - p[j].y, dz = p[i].z - p[j].z;
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      const double rc = r0 + (std::floor((r - r0) / dr) + 0.5) * dr;
      s += f * f * std::sin(q * rc) / (q * rc);
    }
  return s;
}

// debye of the cluster from its histogram, at the q values given, amplitude f.
std::vector<float> debye_model(const std::vector<Xyz>& p, float f, const std::vector<float>& q, float r0, float dr,
                               int nr) {
  const int n = static_cast<int>(p.size());
  common::Array<float> X(n, 1), Y(n, 1), Z(n, 1), GIJ(nr, 1), AFF1(1, q.size()), QV1(q.size()), DS1(q.size());
  common::Array<int> T(n, 1), LPAIR(1, 1), LTYPES(2, 1), IPDFA(1), IPDFED(1);
  for (int i = 0; i < n; ++i) {
    X(i) = static_cast<float>(p[i].x), Y(i) = static_cast<float>(p[i].y), Z(i) = static_cast<float>(p[i].z);
    T(i) = 1;
  }
  LPAIR(0, 0) = 0;
  LTYPES(0, 0) = LTYPES(1, 0) = 1;
  IPDFA(0) = IPDFED(0) = 0;
  const std::vector<int> la{0}, le{0};
  const std::vector<float> conc{1.0f};
  common::Array<float> CONC(1);
  CONC(0) = 1.0f;
  const float rho = 0.08f;
  auto dist = [](float x1, float y1, float z1, float x2, float y2, float z2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
  };
  float dmin, dmax;
  const rmc::BinAxis bins(r0, dr, nr);
  rmc::histogram_phase(0, bins, {la, le, LPAIR, LTYPES, conc, {}}, {X.data(), Y.data(), Z.data(), T.data(), n, rho},
                       dist, GIJ, dmin, dmax);
  for (std::size_t i = 0; i < q.size(); ++i) AFF1(0, i) = f, QV1(i) = q[i];
  const int nq = static_cast<int>(q.size());
  rmc::debye({nq, 1, nq, QV1.data(), AFF1.data()}, {bins, GIJ, LTYPES, CONC}, 0, IPDFA, IPDFED, T.data(), n, rho,
             DS1.data());
  return std::vector<float>(DS1.data(), DS1.data() + q.size());
}

TEST(Scattering, DebyeOfCuClustersMatchesAnEightByteDebyeSum) {
  const double a = 3.615, r0 = 2.0, dr = 0.05;
  const std::vector<float> q{0.5f, 1.7f, 3.0f, 3.48f, 5.1f, 8.0f, 12.0f};
  for (const auto& cluster : {cuboctahedron(a), fcc_cut(a, 4)}) {
    const int nr = 600;  // up to 32 A: every pair of the cut
    const auto model = debye_model(cluster, 29.0f, q, static_cast<float>(r0), static_cast<float>(dr), nr);
    for (std::size_t i = 0; i < q.size(); ++i) {
      const double ref = debye_sum(cluster, 29.0, q[i], r0, dr);
      EXPECT_NEAR(model[i], ref, 1e-4 * std::fabs(ref) + 1e-3) << cluster.size() << " atoms, q " << q[i];
    }
  }
}

TEST(Scattering, DebyeAtZeroQTakesSincAsOne) {
  // N f^2 self term plus N (N - 1) f^2 for the pairs: (13 f)^2 at q = 0, no NaN.
  const auto model = debye_model(cuboctahedron(3.615), 2.0f, {0.0f}, 2.0f, 0.05f, 200);
  EXPECT_NEAR(model[0], 13.0f * 13.0f * 4.0f, 1e-2f);
}

// The structure factor of a perfect fcc box (10 x 10 x 10 cells, pair distributions to
// 18 A so that the (111) and (200) peaks part): its first peak lies at the (111)
// reflection, q = 2 pi sqrt(3) / a.
TEST(Scattering, StructureFactorOfPerfectFccPeaksAtTheFirstReflection) {
  fixture::Run run({1}, {1}, {1}, 1, 4000);
  const double edge = 10 * 3.615;
  run.box[0] = stub::make_box(edge, edge, edge);
  run.NATOM[0] = stub::fcc_box(10, run.XCO, run.YCO, run.ZCO, run.TYP);
  run.RHO[0] = static_cast<float>(4000.0 / (edge * edge * edge));
  run.deltar = 0.15f;
  run.rmax = run.rmaxd = 18.0f;
  run.map();
  run.setup();
  run.histogram(run.GIJ, run.IPDFED, run.nrx);
  const int nq = 301;
  common::Array<float> AFF1(1, nq), QV1(nq), DS1(nq), CONC(1);
  common::Array<int> LTYPES(2, 1);
  LTYPES(0, 0) = LTYPES(1, 0) = 1;
  CONC(0) = run.CONC[0];
  for (int i = 0; i < nq; ++i) AFF1(0, i) = 7.718f, QV1(i) = 2.0f + 0.005f * static_cast<float>(i);
  const rmc::ScatteringPoints set{nq, 1, nq, QV1.data(), AFF1.data()};
  const rmc::PdfTables pdf{run.exafs, run.GIJ, LTYPES, CONC};
  rmc::structure_factor_model(set, pdf, 1, 1, 0, 0, run.RHO[0], DS1.data());
  int best = 0;
  for (int i = 1; i < nq; ++i)
    if (DS1(i) > DS1(best)) best = i;
  const float expected = static_cast<float>(2 * M_PI * std::sqrt(3.0) / 3.615);
  EXPECT_NEAR(QV1(best), expected, 0.06f);
  // intensity_model is the same pair sum plus the sum of c f f.
  common::Array<float> DI(nq);
  rmc::intensity_model(set, pdf, 1, 1, 0, 0, run.RHO[0], DI.data());
  const float f2 = 7.718f * 7.718f;
  EXPECT_NEAR(DI(best), DS1(best) * f2 + f2, 1e-3f * DI(best));
}

// A rock-salt box of two types, 3 x 3 x 3 cells of a = 6.2 A (216 atoms, edge 18.6 A), each
// atom displaced by up to 0.03 A along each axis: no pair lies below 2.99 A, and none on a
// bin edge but by chance.
struct SaltBox {
  static constexpr int kCells = 3, kAtoms = 216;
  static constexpr double kEdge = kCells * 6.2;
  std::vector<double> x, y, z;  // box units
  std::vector<int> type;
  SaltBox() {
    stub::Uniform u;
    for (int i = 0; i < 2 * kCells; ++i)
      for (int j = 0; j < 2 * kCells; ++j)
        for (int k = 0; k < 2 * kCells; ++k) {
          auto at = [&](int n) {
            const double v = (n + (0.06 * u() - 0.03) / 3.1) / (2.0 * kCells);
            return static_cast<double>(static_cast<float>(v - std::round(v)));
          };
          x.push_back(at(i)), y.push_back(at(j)), z.push_back(at(k));
          type.push_back((i + j + k) % 2 + 1);
        }
  }
};

// S(q) (mode s) or I(q) (mode i) of the box as the Faber-Ziman sum over its histogram to
// R = r0 + nr dr, in 8 bytes: the pairs' Debye sum, each pair at the centre of its bin, over
// N and (mode s) over (sum c f)^2, less the integral of 4 pi rho r^2 sin(qr)/(qr) from 0 to R
// in closed form.
double faber_ziman(const SaltBox& b, char mode, double f1, double f2, double q, double r0, double dr, int nr) {
  const double L = SaltBox::kEdge, rho = SaltBox::kAtoms / (L * L * L), R = r0 + nr * dr;
  const int n = SaltBox::kAtoms;
  double pairs = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      double d2 = 0.0;
      for (const auto* c : {&b.x, &b.y, &b.z}) {
        double d = (*c)[i] - (*c)[j];
        d -= std::round(d);
        d2 += d * d * L * L;
      }
      const double k = std::floor((std::sqrt(d2) - r0) / dr);
      if (k < 0 || k >= nr) continue;
      const double rc = r0 + (k + 0.5) * dr;
      pairs += (b.type[i] == 1 ? f1 : f2) * (b.type[j] == 1 ? f1 : f2) * std::sin(q * rc) / (q * rc);
    }
  const double cf = 0.5 * (f1 + f2), cff = 0.5 * (f1 * f1 + f2 * f2);
  const double below = 4 * M_PI * rho * (std::sin(q * R) - q * R * std::cos(q * R)) / (q * q * q);
  return mode == 's' ? pairs / n / (cf * cf) - below : pairs / n + cff - cf * cf * below;
}

// Modes s and i over a table of closest approaches and bin widths (those of the
// histogram's origin where 4-byte rounding put the first bin on both sides of it, and
// origins that are no whole number of bins), and a histogram shorter than the region
// below it: the region below r0 enters once, with g = 0, whatever r0.
TEST(Scattering, StructureFactorAndIntensityAreTheFaberZimanSumForEveryOrigin) {
  const SaltBox b;
  const std::vector<float> q{0.3f, 0.6f, 1.0f, 1.5f, 2.2f, 3.0f};
  struct Case {
    float dr, r0, rmax;
  };
  std::vector<Case> cases;
  for (float dr : {0.01f, 0.02f, 0.04f})
    for (float r0 : {1.2f, 1.3f, 1.5f, 1.6f, 1.7f, 2.1f, 2.4f, 2.5f, 2.9f}) cases.push_back({dr, r0, 8.0f});
  cases.push_back({0.04f, 2.9f, 4.5f});
  cases.push_back({0.02f, 2.5f, 4.0f});
  for (const Case& c : cases) {
    fixture::Run run({2}, {1}, {1, 0}, 1, SaltBox::kAtoms, 800);
    run.box[0] = stub::make_box(SaltBox::kEdge, SaltBox::kEdge, SaltBox::kEdge);
    run.NATOM[0] = SaltBox::kAtoms;
    for (int i = 0; i < SaltBox::kAtoms; ++i) {
      run.XCO(i) = static_cast<float>(b.x[i]), run.YCO(i) = static_cast<float>(b.y[i]);
      run.ZCO(i) = static_cast<float>(b.z[i]), run.TYP(i) = b.type[i];
    }
    run.RHO[0] = static_cast<float>(SaltBox::kAtoms / std::pow(SaltBox::kEdge, 3));
    run.CLOSE.assign(run.mpair, c.r0);
    run.deltar = c.dr;
    run.rmax = run.rmaxd = c.rmax;
    run.map();
    run.setup();
    run.histogram(run.GIJ, run.IPDFED, run.nrd);
    const int nq = static_cast<int>(q.size());
    common::Array<float> AFF1(2, nq), QV1(nq), DS1(nq), CONC(2);
    for (int t = 0; t < 2; ++t) CONC(t) = run.CONC[t];
    auto f = [](int t, double qq) { return (t == 0 ? 11.0 : 17.0) / (1.0 + 0.03 * qq * qq); };
    for (int i = 0; i < nq; ++i) {
      QV1(i) = q[i];
      for (int t = 0; t < 2; ++t) AFF1(t, i) = static_cast<float>(f(t, q[i]));
    }
    const rmc::ScatteringPoints set{nq, 2, nq, QV1.data(), AFF1.data()};
    const rmc::PdfTables pdf{run.diffraction, run.GIJ, run.LTYPES, CONC};
    for (char mode : {'s', 'i'}) {
      (mode == 's' ? rmc::structure_factor_model : rmc::intensity_model)(set, pdf, 1, 2, 0, 2, run.RHO[0], DS1.data());
      for (int i = 0; i < nq; ++i) {
        const double ref = faber_ziman(b, mode, f(0, q[i]), f(1, q[i]), q[i], run.r0, run.deltar, run.nrd);
        const double scale = mode == 's' ? 1.0 : 0.25 * (f(0, q[i]) + f(1, q[i])) * (f(0, q[i]) + f(1, q[i]));
        EXPECT_NEAR(DS1(i), ref, 2e-3 * scale)
            << "mode " << mode << ", dr " << c.dr << ", r0 " << c.r0 << ", rmax " << c.rmax << ", q " << q[i];
      }
    }
  }
}

TEST(Scattering, BackgroundLeavesOutTermsWithoutCoefficient) {
  EXPECT_EQ(rmc::deb_background(0.0f, 5.0f, 0, 0, 0, 0, 0, 0), 5.0f);
  EXPECT_FLOAT_EQ(rmc::deb_background(2.0f, 1, 1, 4, 2, 16, 6, 384), 1 + 4 + 1 + 16 + 2 + 64 + 36);
  float x[2] = {1.0f, 2.0f}, aux[2] = {3.0f, 4.0f}, y[2];
  const float par[8] = {2, 1, 0, 0, 0, 0, 0, 0};
  int first = 1;
  std::ostringstream log;
  rmc::deb({}, par, {2, x, aux, y}, first, log);
  EXPECT_EQ(y[0], 7.0f);
  EXPECT_EQ(y[1], 9.0f);
}

// The fitter's model over many points (more than one block) with every background term:
// scale times AUX plus deb_background at each point, to the bit, also when it overwrites its AUX.
TEST(Scattering, ModelOfTheFitterIsScalePlusBackgroundAtEveryPoint) {
  const int n = 600;
  std::vector<float> x(n), aux(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 0.5f + 0.013f * static_cast<float>(i);
    aux[i] = std::sin(x[i]) * 3.0f;
  }
  const float par[8] = {1.7f, 0.3f, -0.02f, 0.4f, 0.001f, -0.05f, 0.0007f, 0.02f};
  int first = 0;
  std::ostringstream log;
  rmc::deb({}, par, rmc::ModelPoints{n, x.data(), aux.data(), y.data()}, first, log);
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(y[i], par[0] * aux[i] + rmc::deb_background(x[i], par[1], par[2], par[3], par[4], par[5], par[6], par[7]))
        << i;
  std::vector<float> same = aux;
  rmc::deb({}, par, rmc::ModelPoints{n, x.data(), same.data(), same.data()}, first, log);
  EXPECT_EQ(same, y);
}

TEST(Scattering, QOutsideTheModelsIsRefused) {
  const float good[2] = {0.5f, 6.0f}, zero[2] = {0.0f, 1.0f}, far[2] = {1.0f, 9.0f};
  EXPECT_EQ(rmc_test::stop_of([&] { rmc::check_q_range(1, 2, good, 1.54f, 1.54f); }), "(no stop)");
  EXPECT_NE(rmc_test::stop_of([&] {
              rmc::check_q_range(1, 2, zero, 1.54f, 1.54f);
            }).find("ERROR: q of 0 or less in data set"),
            std::string::npos);
  // 9 * 1.54 / (4 pi) > 1: no 2-theta.
  EXPECT_NE(rmc_test::stop_of([&] { rmc::check_q_range(2, 2, far, 1.54f, 1.54f); }).find("beyond the 2theta range"),
            std::string::npos);
}

TEST(Scattering, TableHoldsItsColumnsAndNaNOnlyForAPointWithoutAngle) {
  testing_support::TempDir dir;
  rmc_test::Io io;
  const float par[8] = {1, 2, 0, 0, 0, 0, 0, 0};
  const float q[2] = {1.0f, 2.0f}, di[2] = {4.0f, 6.0f}, dt[2] = {3.0f, 6.5f}, de[2] = {0.1f, 0.2f};
  float R = -1;
  rmc::write_scattering_table(par, {2, q, di, dt, de}, R, "rmc.sca.1", rmc::Probe::xray, 1.54f, io.io);
  EXPECT_FLOAT_EQ(R, 100.0f * 1.5f / 10.0f);
  const auto rows = testing_support::read_lines("rmc.sca.1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 7u * 14u);
  const auto t = rmc_test::tokens(rows[0]);
  EXPECT_NEAR(std::stof(t[1]), 720.0 * std::asin(1.54 / (4 * M_PI)) / (2 * M_PI), 1e-4);
  EXPECT_EQ(t[4], "2.00000");
  EXPECT_EQ(t[5], "1.00000");
  // All data zero: R is 0, not a division by zero.
  const float z[2] = {0, 0};
  rmc::write_scattering_table(par, {2, q, z, dt, de}, R, "rmc.sca.2", rmc::Probe::neutron, 1.54f, io.io);
  EXPECT_EQ(R, 0.0f);
  // 9 * 1.54 / (4 pi) > 1: that point has no 2-theta, only its column 2 is NaN.
  const float far[2] = {1.0f, 9.0f};
  EXPECT_EQ(rmc_test::stop_of([&] {
              rmc::write_scattering_table(par, {2, far, di, dt, de}, R, "rmc.sca.3", rmc::Probe::xray, 1.54f, io.io);
            }),
            "(no stop)");
  EXPECT_FLOAT_EQ(R, 100.0f * 1.5f / 10.0f);
  const auto beyond = testing_support::read_lines("rmc.sca.3");
  ASSERT_EQ(beyond.size(), 2u);
  EXPECT_EQ(beyond[0], rows[0]);
  ASSERT_EQ(beyond[1].size(), 7u * 14u);
  EXPECT_EQ(beyond[1].substr(14, 14), "          NaN ");
  const auto tb = rmc_test::tokens(beyond[1]);
  EXPECT_EQ(tb[0], "9.00000");
  EXPECT_EQ(tb[3], "6.50000");
  EXPECT_EQ(tb[5], "-0.500000");
  // A table that cannot be replaced stops the run naming it.
  std::filesystem::create_directory("rmc.sca.4");
  EXPECT_EQ(rmc_test::stop_of([&] {
              rmc::write_scattering_table(par, {2, q, di, dt, de}, R, "rmc.sca.4", rmc::Probe::xray, 1.54f, io.io);
            }),
            "outdif: open file error          21 (is a directory) rmc.sca.4");
}

}  // namespace

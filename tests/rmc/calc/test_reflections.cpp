// Reflection list of fcc copper, the index sort and the structure factors with merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "common/array.h"
#include "rmc/calc/profiles.h"
#include "rmc/calc/reflections.h"
#include "support/e2e.h"
#include "support/powder_lines.h"
#include "support/tempdir.h"
#include "tests/rmc/f1.h"
#include "tests/rmc/rmc_test.h"

namespace {

TEST(Reflections, IndexSortOrdersAndHandlesShortLists) {
  std::vector<int> idx(6, -7);
  const std::vector<float> v{3.0f, 1.0f, 2.0f, 1.0f, 9.0f, -4.0f};
  rmc::index_sort(6, 6, v, idx);
  for (int k = 1; k < 6; ++k) EXPECT_LE(v[idx[k - 1] - 1], v[idx[k] - 1]);
  EXPECT_EQ(idx[0], 6);
  EXPECT_EQ(idx[5], 5);
  std::vector<int> one{0};
  rmc::index_sort(1, 1, std::vector<float>{5.0f}, one);
  EXPECT_EQ(one[0], 1);
  std::vector<int> none;
  rmc::index_sort(0, 0, std::vector<float>{}, none);  // nothing to do, nothing touched
}

struct Bragg {
  float tth, q, d;
  int h, k, l;
};

TEST(Reflections, CopperReflectionsWithTheirSpacingsAndMultiplicities) {
  testing_support::TempDir dir;
  std::ostringstream log, term;
  rmc::Reflections r;
  int n = 0;
  float v = 0;
  const float lambda = 1.54059f, a = 3.615f;
  rmc::list_reflections(log, term, {lambda, rmc::Probe::xray, 30.0f, 80.0f}, {a, a, a, 90, 90, 90},
                        rmc::kMaxReflections, n, r, v, {1, 1, 1});
  EXPECT_NEAR(v, a * a * a, 1e-3);
  EXPECT_NE(log.str().find("LATDIS: unit cell volume: "), std::string::npos);
  const auto rows = testing_support::read_lines("latdis.dat.1.1");
  ASSERT_EQ(static_cast<int>(rows.size()), n + 1);
  EXPECT_EQ(rmc_test::tokens(rows[0]),
            (std::vector<std::string>{"#", "i", "ththkl", "qvec", "dhkl", "hi", "ki", "li", "ypos"}));
  // Families by h^2 + k^2 + l^2, from the listed Miller indices.
  std::map<int, std::vector<std::vector<std::string>>> fam;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto t = rmc_test::tokens(rows[i]);
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(std::stof(t[7]), -1.0f);
    const int h = std::stoi(t[4]), k = std::stoi(t[5]), l = std::stoi(t[6]);
    fam[h * h + k * k + l * l].push_back(t);
  }
  struct Want {
    int n2, mult;
    double tth;
  };
  for (const Want& w : {Want{3, 8, 43.32}, Want{4, 6, 50.45}, Want{8, 12, 74.13}}) {
    ASSERT_EQ(fam[w.n2].size(), static_cast<std::size_t>(w.mult)) << w.n2;
    const double d = 3.615 / std::sqrt(w.n2);
    const double tth = 2 * std::asin(1.54059 / (2 * d)) * 180 / M_PI;
    const double q = 4 * M_PI * std::sin(tth * M_PI / 360) / 1.54059;
    for (const auto& t : fam[w.n2]) {
      EXPECT_NEAR(std::stod(t[1]), tth, 2e-3);
      EXPECT_NEAR(std::stod(t[1]), w.tth, 5e-3);
      EXPECT_NEAR(std::stod(t[2]), q, 1e-4);
      EXPECT_NEAR(std::stod(t[3]), d, 1e-5);
    }
  }
  // Window limits are strict, and the list is in ascending angle.
  for (int i = 1; i < n; ++i) EXPECT_LE(r.tth[i - 1], r.tth[i]);
  EXPECT_EQ(fam.count(11), 0u);  // (311) at 89.9 lies outside
}

TEST(Reflections, ListThatCannotBeWrittenStopsTheRunNamingIt) {
  testing_support::TempDir dir;
  std::filesystem::create_directory("latdis.dat.1.1");
  std::ostringstream log, term;
  rmc::Reflections r;
  int n = 0;
  float v = 0;
  EXPECT_EQ(rmc_test::stop_of([&] {
              rmc::list_reflections(log, term, {1.54059f, rmc::Probe::xray, 30, 80},
                                    {3.615f, 3.615f, 3.615f, 90, 90, 90}, rmc::kMaxReflections, n, r, v, {1, 1, 1});
            }),
            "latdis: open file error          21 (is a directory) latdis.dat.1.1");
  EXPECT_GT(n, 26);  // every P1 triple of the window: (110), (210) ... too
}

// Cubic a = 4, one atom at the origin: the six (100) entries merge into one reflection
// whose intensity is the sum of the six.
TEST(Reflections, StructureFactorsMergeReflectionsAtOneAngle) {
  std::ostringstream log, term;
  rmc::FormFactorCoefficients ff(1);
  auto& [A1, A2, A3, A4, B1, B2, B3, B4, C] = ff;
  A1(0) = 2.0f;  // neutron: f = 2 at every q
  const int typ[1] = {1};
  const float occ[1] = {1.0f}, x[1] = {0}, y[1] = {0}, z[1] = {0};
  const float lambda = 1.5405929f;
  auto run = [&](float u) {
    rmc::Reflections r;
    int n = 0;
    float v = 0;
    const float um[1] = {u};
    rmc::reflection_intensities(log, term, rmc::kMaxReflections, n, {1, typ, occ, x, y, z, um}, 1, ff,
                                {lambda, rmc::Probe::neutron, 10.0f, 30.0f}, {4, 4, 4, 90, 90, 90}, r, v, {0, 1, 1});
    EXPECT_EQ(n, 1);
    return r;
  };
  const auto r = run(0.0f);
  const double th = std::asin(lambda / 8.0);
  const double lp = 1 / (std::sin(th) * std::sin(th) * std::cos(th));
  EXPECT_NEAR(r.tth[0], 2 * th * 180 / M_PI, 1e-3);
  EXPECT_NEAR(r.intensity[0], 6 * 4 * lp, 1e-3 * 6 * 4 * lp);
  // The last member after sorting names the group.
  EXPECT_EQ(std::abs(r.h[0]) + std::abs(r.k[0]) + std::abs(r.l[0]), 1);
  // A negative mean-square displacement counts as none (it would grow without bound).
  const auto neg = run(-5.0f);
  EXPECT_EQ(neg.intensity[0], r.intensity[0]);
}

// The list as the enumeration defines it: every index triple of the box of hmax, L
// outer, K, H inner, each from hmax down, tested in 8-byte reals. list_reflections goes
// through the triples near a limit and inside the window only; its list, in its order,
// and its counts must be these.
struct Enumerated {
  rmc::Reflections r;
  long long outside = 0;
};

Enumerated enumerate(float lambda, float a, float b, float c, float alpha, float beta, float gamma, float lower,
                     float upper) {
  const double pi = M_PI, rad = pi / 180.0;
  const double al = rad * alpha, be = rad * beta, ga = rad * gamma;
  const float m = std::max({-1.0f, a, b, c});
  const int hmax = static_cast<int>(std::sqrt(4.0f * m * m / (lambda * lambda)));
  const double A = a, B = b, C = c;
  const double sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga), ca = std::cos(al), cb = std::cos(be),
               cg = std::cos(ga);
  const double s11 = B * B * C * C * sa * sa, s22 = A * A * C * C * sb * sb, s33 = A * A * B * B * sg * sg;
  const double s12 = A * B * C * C * (ca * cb - cg), s13 = A * B * B * C * (ca * cg - cb),
               s23 = A * A * B * C * (cb * cg - ca);
  const double v = A * B * C * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
  Enumerated e;
  for (int l = hmax; l >= -hmax; --l)
    for (int k = hmax; k >= -hmax; --k)
      for (int h = hmax; h >= -hmax; --h) {
        if (h == 0 && k == 0 && l == 0) continue;
        const double fh = h, fk = k, fl = l;
        const double q = fh * fh * s11 + fk * fk * s22 + fl * fl * s33 + 2.0 * s12 * fh * fk + 2.0 * s23 * fk * fl +
                         2.0 * s13 * fh * fl;
        const double d = v / std::sqrt(q), arg = lambda / (2.0 * d);
        if (!(arg <= 1.0)) continue;
        const double tth = 360.0 * std::asin(arg) / pi;
        if (!(lower < tth && tth < upper)) {
          ++e.outside;
          continue;
        }
        e.r.tth.push_back(tth), e.r.d.push_back(d), e.r.h.push_back(h), e.r.k.push_back(k), e.r.l.push_back(l);
      }
  rmc::sort_reflections(rmc::kMaxReflections, static_cast<int>(e.r.tth.size()), e.r);
  return e;
}

TEST(Reflections, ListIsTheFullEnumeration) {
  struct Cell {
    const char* what;
    float lambda, a, b, c, alpha, beta, gamma, lower, upper;
  };
  const float edge = 2.5f * 1.5405929f;  // 2a / lambda = 5: the (500) family at 180 degrees
  for (const Cell& c : {Cell{"copper", 1.5405929f, 3.615f, 3.615f, 3.615f, 90, 90, 90, 30, 80},
                        Cell{"triclinic", 1.54f, 5.1f, 6.3f, 7.7f, 78, 95, 112, 10, 150},
                        Cell{"hexagonal, window past both ends", 0.7093f, 3.2f, 3.2f, 5.2f, 90, 90, 120, -2, 182},
                        Cell{"one long axis", 1.54f, 40, 3, 4, 90, 100, 90, 20, 60},
                        Cell{"reflections at 180 degrees", 1.5405929f, edge, edge, edge, 90, 90, 90, 100, 181},
                        Cell{"short wavelength, small angles", 0.1f, 4.05f, 4.05f, 4.05f, 90, 90, 90, 0.5f, 6},
                        Cell{"large cell, low window", 1.54f, 25, 25, 25, 90, 90, 90, 1, 5},
                        Cell{"window upside down", 1.54f, 5, 6, 7, 90, 90, 90, 60, 40},
                        Cell{"nearly flat", 1.54f, 5, 5, 5, 179.95f, 90, 90, 10, 120}}) {
    SCOPED_TRACE(c.what);
    const Enumerated want = enumerate(c.lambda, c.a, c.b, c.c, c.alpha, c.beta, c.gamma, c.lower, c.upper);
    for (int first : {0, 1}) {
      testing_support::TempDir dir;
      std::ostringstream log, term;
      rmc::Reflections r;
      int n = -1;
      float v = 0;
      rmc::list_reflections(log, term, {c.lambda, rmc::Probe::xray, c.lower, c.upper},
                            {c.a, c.b, c.c, c.alpha, c.beta, c.gamma}, rmc::kMaxReflections, n, r, v, {first, 1, 1});
      ASSERT_EQ(n, static_cast<int>(want.r.tth.size()));
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(r.tth[i], want.r.tth[i]) << i;
        ASSERT_EQ(r.d[i], want.r.d[i]) << i;
        ASSERT_EQ(std::tie(r.h[i], r.k[i], r.l[i]), std::tie(want.r.h[i], want.r.k[i], want.r.l[i])) << i;
      }
      if (first == 0) continue;
      const std::string text = log.str();
      const auto at = text.find("number of Bragg reflections outside");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(std::stoll(rmc_test::tokens(text.substr(at, text.find('\n', at) - at)).back()), want.outside);
    }
  }
}

// Cells the list cannot be made for stop before the enumeration: the reciprocal volume
// of the window shows more reflections than the storage, or nothing limits them.
TEST(Reflections, CellsWithoutAListStopBeforeTheEnumeration) {
  struct Cell {
    const char* what;
    float lambda, a, b, c, alpha;
    const char* message;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const Cell& c :
       {Cell{"a of 1e6 A", 1.54f, 1e6f, 5, 5, 90, "WARNING: # of Bragg reflections exceeds storage "},
        Cell{"c of 2147483647 A", 1.54f, 5, 5, 2147483647.0f, 90, "WARNING: # of Bragg reflections exceeds storage "},
        Cell{"an infinite axis", 1.54f, 5, inf, 5, 90, "LATDIS: no reflection list for wavelength"},
        Cell{"a NaN angle", 1.54f, 5, 5, 5, std::nanf(""), "LATDIS: no reflection list for wavelength"},
        Cell{"wavelength 0", 0.0f, 5, 5, 5, 90, "LATDIS: no reflection list for wavelength"},
        Cell{"an axis of 1e9 A on axes far below the wavelength", 1.54f, 1e9f, 1e-3f, 1e-3f, 90,
             "indices beyond 16777216"}}) {
    SCOPED_TRACE(c.what);
    std::ostringstream log, term;
    rmc::Reflections r;
    int n = 0;
    float v = 0;
    const std::string m = rmc_test::stop_of([&] {
      rmc::list_reflections(log, term, {c.lambda, rmc::Probe::xray, 20, 120}, {c.a, c.b, c.c, c.alpha, 90, 90},
                            rmc::kMaxReflections, n, r, v, {0, 1, 1});
    });
    EXPECT_NE(m.find(c.message), std::string::npos) << m;
  }
  // One long axis with short ones: its rows are many, the index box of the longest axis
  // is not gone through.
  std::ostringstream log, term;
  rmc::Reflections r;
  int n = 0;
  float v = 0;
  rmc::list_reflections(log, term, {1.54f, rmc::Probe::xray, 40, 40.5f}, {1e4f, 5, 5, 90, 90, 90}, rmc::kMaxReflections,
                        n, r, v, {0, 1, 1});
  EXPECT_GT(n, 1000);
  // A flat cell (an angle of 0) has no volume and no reflections.
  rmc::list_reflections(log, term, {1.54f, rmc::Probe::xray, 20, 120}, {5, 5, 5, 0, 90, 90}, rmc::kMaxReflections, n, r,
                        v, {0, 1, 1});
  EXPECT_EQ(n, 0);
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(rmc::cell_is_sound(5, 5, 5, 0.005f, 90, 90));  // volume 8.7e-5 a b c
  EXPECT_TRUE(rmc::cell_is_sound(5, 5, 5, 0.006f, 90, 90));   // 1.05e-4 a b c
  EXPECT_FALSE(rmc::cell_is_sound(-5, 5, 5, 90, 90, 90));
}

// The peak-position corrections: a sample displaced by s moves a peak by s cos(theta), a
// transparent sample by t sin(2 theta), both in degrees 2-theta.
TEST(Reflections, SampleDisplacementAndTransparencyShifts) {
  std::ostringstream log, term;
  rmc::FormFactorCoefficients ff(1);
  auto& [A1, A2, A3, A4, B1, B2, B3, B4, C] = ff;
  A1(0) = 2.0f;
  const int typ[1] = {1};
  const float occ[1] = {1.0f}, x[1] = {0}, y[1] = {0}, z[1] = {0}, u[1] = {0};
  const double lambda = 1.5405929, theta = std::asin(lambda / 8.0);  // (100) of a = 4
  const double tth = 2.0 * theta * 180.0 / M_PI;
  struct Case {
    float offset, sample, transparency;
    double shift;
  };
  for (const Case& c : {Case{0.05f, 0, 0, 0.05}, Case{0, 0.1f, 0, 0.1 * std::cos(theta)},
                        Case{0, 0, 0.1f, 0.1 * std::sin(2.0 * theta)}, Case{0, -0.3f, 0, -0.3 * std::cos(theta)}}) {
    rmc::Reflections r;
    int n = 0;
    float v = 0;
    rmc::reflection_intensities(
        log, term, rmc::kMaxReflections, n, {1, typ, occ, x, y, z, u}, 1, ff,
        {static_cast<float>(lambda), rmc::Probe::neutron, 10.0f, 30.0f, c.offset, c.sample, c.transparency},
        {4, 4, 4, 90, 90, 90}, r, v, {0, 1, 1});
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(r.tth[0], tth + c.shift, 2e-5) << c.sample << " " << c.transparency;
    EXPECT_NEAR(r.q[0], 4.0 * M_PI * std::sin((tth + c.shift) * M_PI / 360.0) / lambda, 1e-5);
  }
}

// Form factors that overflow 4-byte reals at the q of a reflection have no intensity.
TEST(Reflections, FormFactorsWithoutAValueStop) {
  std::ostringstream log, term;
  rmc::FormFactorCoefficients ff(1);
  auto& [A1, A2, A3, A4, B1, B2, B3, B4, C] = ff;
  A1(0) = 1.0f, B1(0) = -1000.0f;  // exp(1000 s) at s = (q / 4 pi)^2 near 0.1
  const int typ[1] = {1};
  const float occ[1] = {1.0f}, x[1] = {0}, y[1] = {0}, z[1] = {0}, u[1] = {0};
  rmc::Reflections r;
  int n = 0;
  float v = 0;
  EXPECT_NE(
      rmc_test::stop_of([&] {
        rmc::reflection_intensities(log, term, rmc::kMaxReflections, n, {1, typ, occ, x, y, z, u}, 1, ff,
                                    {1.54f, rmc::Probe::xray, 10.0f, 120.0f}, {4, 4, 4, 90, 90, 90}, r, v, {0, 1, 2});
      }).find("SDIFF: form factor of atom type           1 of diffraction data set           2 not finite at q ="),
      std::string::npos);
}

// The intensities of a triclinic cell of two elements on three sites, with the peaks
// shifted by a zero offset of 0.5 degrees and a displaced sample, against |F|^2 times
// multiplicity times Lorentz-polarisation taken here in 8-byte reals: the form factors
// and the displacement factors at each reflection's own q = 2 pi / d, the
// Lorentz-polarisation factor at the shifted line.
TEST(Reflections, IntensitiesAreTheStructureFactorsAtTheReflectionsOwnQ) {
  // Cromer-Mann coefficients of Ni and O.
  const std::vector<testing_support::CromerMann> el = {
      {{12.8376, 7.292, 4.4438, 2.38}, {3.8785, 0.2565, 12.1763, 66.3421}, 1.0341},
      {{3.0485, 2.2868, 1.5463, 0.867}, {13.2771, 5.7011, 0.3239, 32.9089}, 0.2508}};
  rmc::FormFactorCoefficients ff(2);
  {
    auto& [A1, A2, A3, A4, B1, B2, B3, B4, C] = ff;
    common::Array<float>* as[4] = {&A1, &A2, &A3, &A4};
    common::Array<float>* bs[4] = {&B1, &B2, &B3, &B4};
    for (int t = 0; t < 2; ++t) {
      for (int k = 0; k < 4; ++k)
        (*as[k])(t) = static_cast<float>(el[t].a[k]), (*bs[k])(t) = static_cast<float>(el[t].b[k]);
      C(t) = static_cast<float>(el[t].c);
    }
  }
  const int typ[3] = {1, 2, 1};
  const float occ[3] = {1.0f, 0.8f, 0.5f}, x[3] = {0.1f, 0.6f, 0.35f}, y[3] = {0.2f, 0.45f, 0.8f},
              z[3] = {0.3f, 0.15f, 0.7f}, um[3] = {0.006f, 0.012f, 0.004f};
  const rmc::CellAxes cell{5.1f, 6.3f, 7.4f, 84.0f, 97.0f, 103.0f};
  const float lambda = 1.5405929f, offset = 0.5f, sample = -0.2f, lower = 15.0f, upper = 75.0f;
  std::ostringstream log, term;
  rmc::Reflections r;
  int n = 0;
  float v = 0;
  rmc::reflection_intensities(log, term, rmc::kMaxReflections, n, {3, typ, occ, x, y, z, um}, 2, ff,
                              {lambda, rmc::Probe::xray, lower, upper, offset, sample}, cell, r, v, {0, 1, 1});

  std::vector<testing_support::PowderSite> sites;
  for (int s = 0; s < 3; ++s) sites.push_back({typ[s], occ[s], x[s], y[s], z[s], um[s]});
  const std::vector<testing_support::PowderLine> want = testing_support::powder_lines(
      el, sites, {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma}, lambda, lower, upper, offset, sample);
  ASSERT_EQ(n, static_cast<int>(want.size()));
  double top = 0.0;
  for (const auto& w : want) top = std::max(top, w.intensity);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(r.tth[i], want[i].at, 1e-3) << i;
    EXPECT_NEAR(r.intensity[i], want[i].intensity, 1e-5 * top) << "line at " << r.tth[i];
  }
}

TEST(Profiles, PseudoVoigtAndBackground) {
  // Gaussian limit: microstrain at its floor and a very long column.
  float h, eta;
  rmc::profile_width({1.54f, 0.01f, 0.0f, 0.01f, 1e-6f, 1e9f}, 40.0f, h, eta);
  EXPECT_LT(eta, 1e-3f);
  float v;
  rmc::pseudo_voigt({1.54f, 0.01f, 0.0f, 0.01f, 1e-6f, 1e9f}, 40.0f, 40.0f, v);
  const float at = (1 - eta) * std::sqrt(2.7725887f / 3.1415927f) / h + eta * 2 / (3.1415927f * h);
  EXPECT_NEAR(v, at, 1e-5f * at);
  // A Gaussian radicand below zero counts as zero: a width, not NaN.
  rmc::profile_width({1.54f, 0.0f, -5.0f, 0.0f, 1e-3f, 100.0f}, 40.0f, h, eta);
  EXPECT_TRUE(std::isfinite(h) && std::isfinite(eta));
  float b[13] = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -3};
  const float q[2] = {1.0f, 4.0f};
  float bg[2];
  rmc::pattern_background(2, 2, 1.54f, b, q, bg);
  EXPECT_EQ(b[12], 1.0f);
  EXPECT_EQ(bg[0], 5.0f);
  EXPECT_EQ(bg[1], 5.0f);
}

// A line without a Gaussian width (a column too long to broaden it, a U far enough below
// zero to leave none) is a Lorentzian: the mixing of the published coefficients is 1 at
// every angle, and the value at the peak 2 / (pi H).
TEST(Profiles, PurelyLorentzianLineMixesAsOne) {
  for (float at : {20.0f, 60.0f, 110.0f, 150.0f}) {
    const rmc::ProfileShape shape{1.54f, -1.0f, 0.0f, 0.0f, 2e-3f, 1e30f};
    float h, eta;
    rmc::profile_width(shape, at, h, eta);
    const double theta = at * M_PI / 360.0;
    EXPECT_NEAR(h, 2.0 / M_PI * (180.0 / M_PI * 2e-3 * std::tan(theta)), 1e-6 * h) << at;
    EXPECT_NEAR(eta, 1.0f, 1e-6f) << at;
    float v;
    rmc::pseudo_voigt(shape, at, at, v);
    EXPECT_NEAR(v, 2.0 / (M_PI * h), 2e-6 * v) << at;
  }
}

}  // namespace

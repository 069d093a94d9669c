// The scattering models of boxes the test builds itself, against the sums the docs
// give, taken here in 8-byte reals over the boxes' own minimum-image distances: a
// large liquid-like box at 0.05 A bins to beyond 30 A and a distorted rock-salt crystal
// at 0.01 A bins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "rmc/calc/pdf.h"
#include "rmc/run/run.h"
#include "rmc/run/scattering.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Atoms of types 1 and 2 in a cube of edge `edge` (A), positions in box units.
struct Box {
  double edge = 0.0;
  std::vector<double> x, y, z;
  std::vector<int> typ;
  int size() const { return static_cast<int>(typ.size()); }
  double distance(int i, int j) const {
    double d2 = 0.0;
    for (const std::vector<double>* c : {&x, &y, &z}) {
      double d = (*c)[i] - (*c)[j];
      d -= std::nearbyint(d);
      d2 += d * d;
    }
    return edge * std::sqrt(d2);
  }
};

// n atoms, every third of type 2, drawn one by one at random places no closer than
// closest to any atom before: a liquid or glass of low packing.
Box liquid(int n, double edge, double closest) {
  Box b;
  b.edge = edge;
  std::mt19937 gen(45);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  while (b.size() < n) {
    b.x.push_back(u(gen)), b.y.push_back(u(gen)), b.z.push_back(u(gen)), b.typ.push_back(b.size() % 3 == 2 ? 2 : 1);
    const int i = b.size() - 1;
    bool free = true;
    for (int j = 0; j < i && free; ++j) free = b.distance(i, j) >= closest;
    if (!free) b.x.pop_back(), b.y.pop_back(), b.z.pop_back(), b.typ.pop_back();
  }
  return b;
}

// A rock-salt crystal of cells^3 cells of edge a, every atom moved at random by up to
// shake A along each axis.
Box rock_salt(int cells, double a, double shake) {
  Box b;
  b.edge = cells * a;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-shake, shake);
  const double fcc[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  for (int i = 0; i < cells; ++i)
    for (int j = 0; j < cells; ++j)
      for (int k = 0; k < cells; ++k)
        for (int t = 1; t <= 2; ++t)
          for (const auto& s : fcc) {
            const double at[3] = {i + s[0] + 0.5 * (t - 1), j + s[1], k + s[2]};
            std::vector<double>* c[3] = {&b.x, &b.y, &b.z};
            for (int e = 0; e < 3; ++e) {
              const double v = (at[e] * a + u(gen)) / b.edge;
              c[e]->push_back(v - std::nearbyint(v));
            }
            b.typ.push_back(t);
          }
  return b;
}

// The pPDF of a type pair: (1,1), (1,2), (2,2).
int pdf_of(int ta, int tb) { return ta + tb - 2; }

struct Case {
  const char* name;
  Box box;
  float r0, dr, reach;  // histogram origin and bin width; the radius it reaches
};

// A run of the box with one set of npts q values from 0.03 1/A, its pair counts the
// box's (like pairs twice), binned here.
struct BoxRun {
  rmc::Run r;
  std::vector<std::vector<double>> count;  // per pPDF: the pairs of each bin
  BoxRun(const Case& c, char mode, int npts) {
    const Box& box = c.box;
    const int nr = static_cast<int>((c.reach - c.r0) / c.dr) + 1;
    rmc::Capacities& cap = r.cap;
    cap.mphas = 1, cap.mtyp = 2, cap.mdiff = 1, cap.mr = nr, cap.matom = box.size(), cap.mpd = npts, cap.mpair = 3;
    cap.mpar = 10;
    rmc::allocate(r);
    r.sets.NDATD.resize(1);
    r.sets.NDATD(0) = npts;
    r.scmode = rmc::scattering_mode(mode), r.nphas = 1, r.ndiff = 1, r.ntyp = 2;
    r.deltar = c.dr;
    r.pairs.set_bins(rmc::BinAxis(c.r0, c.dr, nr), rmc::BinAxis(c.r0, c.dr, nr), rmc::BinAxis(c.r0, c.dr, nr));
    r.NSCAT(0) = 2;
    r.structure.phase(0).regenerate([&](const rmc::Phase::Columns& col) {
      for (int j = 0; j < box.size(); ++j) col.typ[j] = box.typ[j];
      return box.size();
    });
    r.pairs.used.first(0) = 0, r.pairs.used.last(0) = 2;
    for (int k = 0; k < 3; ++k) r.pairs.LTYPES(0, k) = k == 2 ? 2 : 1, r.pairs.LTYPES(1, k) = k == 0 ? 1 : 2;
    const int n2 = static_cast<int>(std::count(box.typ.begin(), box.typ.end(), 2));
    r.structure.types.CONC(0) = static_cast<float>(box.size() - n2) / static_cast<float>(box.size());
    r.structure.types.CONC(1) = static_cast<float>(n2) / static_cast<float>(box.size());
    r.structure.phase(0).rho = static_cast<float>(box.size() / (box.edge * box.edge * box.edge));
    r.structure.phase(0).xfrac = 1.0f;
    r.probes(0) = rmc::Probe::xray;
    r.wavelengths(0) = 0.7093f;
    for (int i = 0; i < npts; ++i) {
      const float q = 0.03f + 0.05f * static_cast<float>(i);
      r.sets.QV(i, 0) = q;
      // Amplitudes of two elements falling off with q (their shape does not matter).
      r.sets.AFF(0, i, 0) = 26.0f / (1.0f + 0.012f * q * q) + 2.0f;
      r.sets.AFF(1, i, 0) = 7.0f / (1.0f + 0.03f * q * q) + 1.0f;
    }
    count.assign(3, std::vector<double>(static_cast<std::size_t>(nr), 0.0));
    const double r0 = c.r0, dr = c.dr;
    for (int i = 0; i < box.size(); ++i)
      for (int j = i + 1; j < box.size(); ++j) {
        const double d = box.distance(i, j);
        const double k = std::floor((d - r0) / dr);
        if (k < 0 || k >= nr) continue;
        count[pdf_of(box.typ[i], box.typ[j])][static_cast<std::size_t>(k)] += box.typ[i] == box.typ[j] ? 2 : 1;
      }
    // The counts, and g as the histograms make it from them.
    r.pairs.COUNT.resize(static_cast<std::size_t>(cap.mr), static_cast<std::size_t>(cap.mpair));
    const double fac = rmc::pdf_pair_factor(r.structure.phase(0).atoms());
    for (int l = 0; l < 3; ++l)
      for (int m = 0; m < nr; ++m) {
        r.pairs.COUNT(m, l) = static_cast<int>(count[l][m]);
        r.pairs.GIJ(m, l) =
            rmc::pdf_bin_value(static_cast<float>(count[l][m]), r.pairs.axis(), fac,
                               r.structure.types.CONC(l == 2 ? 1 : 0), r.structure.types.CONC(l == 0 ? 0 : 1), m);
      }
  }

  // The docs' sums at point i, in 8-byte reals: mode d the Debye sum over the atoms and
  // the ordered pairs at their bin centres, per atom; mode s the Faber-Ziman S(q) - 1 of
  // the histogram, g = 0 from 0 to r0; mode i its pair sum plus the sum of c f^2.
  double documented(int i) const {
    const double q = r.sets.QV(i, 0), dr = r.deltar, r0 = r.pairs.axis().r0();
    const int nr = r.pairs.axis().count();
    const rmc::Phase& ph = r.structure.phase(0);
    const double rho = ph.rho, n = ph.natom();
    auto f = [&](int t) { return static_cast<double>(r.sets.AFF(t - 1, i, 0)); };
    auto c = [&](int t) { return static_cast<double>(r.structure.types.CONC(t - 1)); };
    auto sinc = [](double x) { return std::sin(x) / x; };
    const int pair[3][2] = {{1, 1}, {1, 2}, {2, 2}};
    if (r.scmode == rmc::ScatteringMode::debye) {
      double s = 0.0;
      for (int t : ph.typ()) s += f(t) * f(t);
      for (int l = 0; l < 3; ++l)
        for (int m = 0; m < nr; ++m)
          s += (l == 1 ? 2.0 : 1.0) * count[l][m] * f(pair[l][0]) * f(pair[l][1]) * sinc(q * (r0 + (m + 0.5) * dr));
      return s / n;
    }
    double s = 0.0;
    for (int l = 0; l < 3; ++l) {
      const int a = pair[l][0], b = pair[l][1];
      const double w = (a == b ? 1.0 : 2.0) * c(a) * c(b) * f(a) * f(b);
      for (int u = 0; (u + 0.5) * dr < r0; ++u) {
        const double rk = (u + 0.5) * dr;
        s -= 4.0 * kPi * rho * w * rk * rk * sinc(q * rk) * dr;
      }
      for (int m = 0; m < nr; ++m) {
        const double r1 = r0 + m * dr, r2 = r1 + dr, rk = r1 + 0.5 * dr;
        const double g = count[l][m] / (4.0 * kPi / 3.0 * (r2 * r2 * r2 - r1 * r1 * r1) * rho * n * c(a) * c(b));
        s += 4.0 * kPi * rho * w * rk * rk * (g - 1.0) * sinc(q * rk) * dr;
      }
    }
    const double cf = c(1) * f(1) + c(2) * f(2), cff = c(1) * f(1) * f(1) + c(2) * f(2) * f(2);
    return r.scmode == rmc::ScatteringMode::structure_factor ? s / (cf * cf) : s + cff;
  }
};

// Every mode equals its sum to 1e-5 of the sum's range over q, at every q, the lowest
// (where S(q) - 1 is the small difference of two sums over all pairs) included: the
// tables the run keeps, and the routines it calls instead of tables too large, from g.
TEST(ScatteringModel, LargeAndFinelyBinnedBoxesAreTheSumsOfTheirDistances) {
  // 3,000 atoms at 0.0126 per A^3 in a 62 A cube; 512 atoms of rock salt, 4 cells of 5.64 A.
  const Case cases[] = {{"liquid, 0.05 A bins to 30.5 A", liquid(3000, 62.0, 2.3), 2.3f, 0.05f, 30.5f},
                        {"rock salt, 0.01 A bins to 11 A", rock_salt(4, 5.64, 0.15), 2.0f, 0.01f, 11.0f}};
  const int npts = 400;
  for (const Case& c : cases)
    for (char mode : {'s', 'i', 'd'}) {
      SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
      BoxRun b(c, mode, npts);
      std::vector<double> want(npts);
      for (int i = 0; i < npts; ++i) want[static_cast<std::size_t>(i)] = b.documented(i);
      const auto [lo, hi] = std::minmax_element(want.begin(), want.end());
      const double range = *hi - *lo;
      // The point furthest from its sum, as a share of the range.
      auto expect_sums = [&](const std::vector<float>& got, const char* how) {
        double worst = 0.0;
        int at = 0;
        for (int i = 0; i < npts; ++i)
          if (std::fabs(got[i] - want[i]) > worst * range) worst = std::fabs(got[i] - want[i]) / range, at = i;
        EXPECT_LE(worst, 1e-5) << how << ", q " << b.r.sets.QV(at, 0) << ": " << got[at] << " against " << want[at]
                               << ", range " << range;
      };
      rmc::ScatteringModel model;
      model.build(rmc::ModelSource(b.r), b.r.sets);
      ASSERT_TRUE(model.tabulated());
      model.full(b.r.pairs);
      std::vector<float> got(npts);
      model.values(0, false, got.data());
      expect_sums(got, "tables");
      rmc::ScatteringModel routines;
      routines.build(rmc::ModelSource(b.r), b.r.sets, 0);
      ASSERT_FALSE(routines.tabulated());
      routines.phase(rmc::ModelSource(b.r), b.r.sets, 0, 0, b.r.pairs.GIJ, got.data());
      if (mode == 'd')
        for (float& v : got) v /= static_cast<float>(b.r.structure.phase(0).natom());
      expect_sums(got, "routines");
    }
}

}  // namespace

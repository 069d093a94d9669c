// The lines of a P1 powder pattern worked out here from the structure factor's sum, to
// hold the reflection list and the Rietveld model against: every reflection of the cell in
// a 2-theta window, |F|^2 of the sites at the reflection's own q with Cromer-Mann form
// factors and a Gaussian displacement, the Lorentz-polarisation factor of an X-ray line,
// the weak ones left out and lines closer than 0.001 degrees joined, all in 8 bytes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace testing_support {

// Cromer-Mann coefficients of an element: f(q) = c + sum a_k exp(-b_k (q / 4 pi)^2).
struct CromerMann {
  double a[4], b[4], c;
  double f(double q) const {
    const double s = q * q / (16.0 * M_PI * M_PI);
    double v = c;
    for (int k = 0; k < 4; ++k) v += a[k] * std::exp(-b[k] * s);
    return v;
  }
};

// A site: its element (1-based, in the list given), occupancy, fractional place and
// mean-square displacement (A^2).
struct PowderSite {
  int type;
  double occ, x, y, z, u;
};

// Lengths (A) and angles (degrees).
struct PowderCell {
  double a, b, c, alpha, beta, gamma;
};

// A line (or lines joined) at its place in 2-theta (degrees) with its intensity.
struct PowderLine {
  double at, intensity;
};

// The lines between lower and upper degrees 2-theta at wavelength lambda (A), each shifted
// by the zero offset and the sample displacement (sample cos(theta)); indices up to hmax.
// A line within reach of the threshold's or the join's rounding fails the test calling it.
inline std::vector<PowderLine> powder_lines(const std::vector<CromerMann>& elements,
                                            const std::vector<PowderSite>& sites, const PowderCell& cell, double lambda,
                                            double lower, double upper, double offset = 0.0, double sample = 0.0,
                                            int hmax = 12) {
  const double deg = M_PI / 180.0, A = cell.a, B = cell.b, C = cell.c;
  const double g[3][3] = {{A * A, A * B * std::cos(cell.gamma * deg), A * C * std::cos(cell.beta * deg)},
                          {A * B * std::cos(cell.gamma * deg), B * B, B * C * std::cos(cell.alpha * deg)},
                          {A * C * std::cos(cell.beta * deg), B * C * std::cos(cell.alpha * deg), C * C}};
  // The reciprocal metric, the inverse of the direct one.
  double gi[3][3];
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      gi[i][j] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    }
  // One reflection of each Friedel pair (multiplicity 2 in P1): its shifted place, |F|^2
  // and the Lorentz-polarisation factor there.
  struct Own {
    double at, f2, lp;
  };
  std::vector<Own> lines;
  for (int h = -hmax; h <= hmax; ++h)
    for (int k = -hmax; k <= hmax; ++k)
      for (int l = -hmax; l <= hmax; ++l) {
        if (!(h > 0 || (h == 0 && k > 0) || (h == 0 && k == 0 && l > 0))) continue;
        const int hv[3] = {h, k, l};
        double s2 = 0.0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) s2 += hv[i] * gi[i][j] * hv[j];
        const double d = 1.0 / std::sqrt(s2), arg = lambda / (2.0 * d);
        if (arg >= 1.0) continue;
        const double tth = 2.0 * std::asin(arg) / deg;
        if (!(lower < tth && tth < upper)) continue;
        const double q = 2.0 * M_PI / d;
        double re = 0.0, im = 0.0;
        for (const PowderSite& s : sites) {
          const double amp = s.occ * elements[static_cast<std::size_t>(s.type - 1)].f(q) * std::exp(-s.u * q * q / 2.0);
          const double ph = 2.0 * M_PI * (h * s.x + k * s.y + l * s.z);
          re += amp * std::cos(ph), im += amp * std::sin(ph);
        }
        const double at = tth + offset + sample * std::cos(tth * deg / 2.0);
        const double th = at * deg / 2.0;
        const double lp =
            (1.0 + std::cos(2.0 * th) * std::cos(2.0 * th)) / (std::sin(th) * std::sin(th) * std::cos(th));
        lines.push_back({at, re * re + im * im, lp});
      }
  double fmax = 0.0;
  for (const Own& l : lines) fmax = std::max(fmax, l.f2);
  std::sort(lines.begin(), lines.end(), [](const Own& p, const Own& q) { return p.at < q.at; });
  std::vector<PowderLine> want;
  double last = -1.0;
  for (const Own& l : lines) {
    EXPECT_GT(std::fabs(l.f2 / fmax - 1e-4), 1e-6) << "a line at the threshold, at " << l.at;
    if (l.f2 < 1e-4 * fmax) continue;
    EXPECT_GT(std::fabs(l.at - last - 0.001), 1e-5) << "lines at the join's distance, at " << l.at;
    if (l.at - last < 0.001)
      want.back().intensity += 2.0 * l.f2 * l.lp, want.back().at = l.at;  // lines of one group lie within 1e-3
    else
      want.push_back({l.at, 2.0 * l.f2 * l.lp});
    last = l.at;
  }
  return want;
}

}  // namespace testing_support

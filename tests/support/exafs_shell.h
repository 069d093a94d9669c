// The single-scattering EXAFS of one shell from a FEFF path file's own columns, and a
// least-squares fit of a shell to a chi(k), written here from the textbook formula and
// independent of the suite's readers, tables and fits:
//   chi(k) = N q |f| / (k R^2) exp(-2R/lambda) exp(-2 sigma^2 k^2) sin(2kR + 2delta_c + phi)
// with N the coordination number times S0^2 and q, |f|, lambda, 2delta_c, phi the FEFF
// columns at k. An edge shift E (eV) takes each data point at k to k' = sqrt(k^2 - c E),
// c = 0.262467 eV^-1 A^-2, where the shell is evaluated: a positive E raises the edge.
#pragma once
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The k table of a FEFF path file: k, 2 delta_c, |f|, phase of f, reduction, lambda.
struct FeffColumns {
  std::vector<double> k, phc, mag, phase, red, lambda;
};

inline FeffColumns feff_columns(const std::string& file) {
  FeffColumns t;
  std::ifstream in(file);
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    if (!table) {
      table = line.size() > 9 && line.substr(4, 5) == "k   r";
      continue;
    }
    std::istringstream row(line);
    double v[7];
    if (!(row >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6])) continue;
    t.k.push_back(v[0]), t.phc.push_back(v[1]), t.mag.push_back(v[2]);
    t.phase.push_back(v[3]), t.red.push_back(v[4]), t.lambda.push_back(v[5]);
  }
  return t;
}

// Linear in x between the rows around it, the end rows' line beyond the table.
inline double linear_at(const std::vector<double>& x, const std::vector<double>& y, double at) {
  std::size_t j = 1;
  while (j + 1 < x.size() && x[j] < at) ++j;
  return y[j - 1] + (y[j] - y[j - 1]) * (at - x[j - 1]) / (x[j] - x[j - 1]);
}

struct Shell {
  double n = 0, r = 0, sigma2 = 0, e = 0;  // N S0^2, A, A^2, eV
};

// The shell's distance as a Gaussian's mean, from a fit's R with the path file's lambda at
// k = 8 1/A: that R is the distance of the Gaussian weighted by exp(-2r/lambda) / r^2,
// below its mean by 2 sigma^2 (1/R + 1/lambda).
inline double mean_of(const Shell& s, const std::string& feff) {
  const auto path = feff_columns(feff);
  const double lambda = linear_at(path.k, path.lambda, 8.0);
  return s.r + 2 * s.sigma2 * (1 / s.r + 1 / lambda);
}

// The n distances of a Gaussian shell (mean, sigma) at its quantiles (i + 1/2) / n, each
// by bisection on erf: a shell of pairs with no sampling noise.
inline std::vector<double> gaussian_distances(int n, double mean, double sigma) {
  std::vector<double> d;
  for (int i = 0; i < n; ++i) {
    double lo = -8, hi = 8;
    for (int k = 0; k < 100; ++k) {
      const double mid = (lo + hi) / 2;
      (0.5 * (1 + std::erf(mid / std::sqrt(2.0))) < (i + 0.5) / n ? lo : hi) = mid;
    }
    d.push_back(mean + sigma * (lo + hi) / 2);
  }
  return d;
}

inline double shell_chi(const FeffColumns& p, const Shell& s, double k) {
  const double q = std::sqrt(k * k - 0.262467 * s.e);
  return s.n * linear_at(p.k, p.red, q) * linear_at(p.k, p.mag, q) / (q * s.r * s.r) *
         std::exp(-2 * s.r / linear_at(p.k, p.lambda, q)) * std::exp(-2 * s.sigma2 * q * q) *
         std::sin(2 * q * s.r + linear_at(p.k, p.phc, q) + linear_at(p.k, p.phase, q));
}

struct ShellFit {
  Shell shell;
  double r_percent = 0;  // 100 sum |k^w (data - fit)| / sum |k^w data|
};

// Levenberg-Marquardt on numerical derivatives: the parameters p that minimise the sum of
// squares of residuals(p), from the start given, with the finite-difference step of each.
template <class Residuals>
std::vector<double> least_squares(Residuals residuals, std::vector<double> p, const std::vector<double>& step) {
  const std::size_t n = p.size();
  auto sum_sq = [](const std::vector<double>& r) {
    double s = 0;
    for (double x : r) s += x * x;
    return s;
  };
  double lambda = 1e-3;
  for (int it = 0; it < 200; ++it) {
    const auto r = residuals(p);
    const double now = sum_sq(r);
    std::vector<std::vector<double>> jac(r.size(), std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
      auto t = p;
      t[i] += step[i];
      const auto rt = residuals(t);
      for (std::size_t m = 0; m < r.size(); ++m) jac[m][i] = (rt[m] - r[m]) / step[i];
    }
    std::vector<std::vector<double>> a(n, std::vector<double>(n));
    std::vector<double> g(n);
    for (std::size_t m = 0; m < r.size(); ++m)
      for (std::size_t i = 0; i < n; ++i) {
        g[i] -= jac[m][i] * r[m];
        for (std::size_t j = 0; j < n; ++j) a[i][j] += jac[m][i] * jac[m][j];
      }
    bool better = false;
    double largest = 0;
    while (!better && lambda < 1e12) {
      // (A + lambda diag A) d = g by Gauss-Jordan elimination.
      std::vector<std::vector<double>> m(n, std::vector<double>(n + 1));
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) m[i][j] = a[i][j] * (i == j ? 1 + lambda : 1);
        m[i][n] = g[i];
      }
      for (std::size_t c = 0; c < n; ++c)
        for (std::size_t i = 0; i < n; ++i)
          if (i != c) {
            const double f = m[i][c] / m[c][c];
            for (std::size_t j = 0; j <= n; ++j) m[i][j] -= f * m[c][j];
          }
      auto t = p;
      largest = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double d = m[i][n] / m[i][i];
        t[i] += d;
        largest = std::fmax(largest, std::fabs(d / step[i]));
      }
      if (sum_sq(residuals(t)) < now) {
        p = t, lambda /= 10, better = true;
      } else {
        lambda *= 10;
      }
    }
    if (!better || largest < 1e-3) break;
  }
  return p;
}

struct ShellsFit {
  std::vector<Shell> shells;
  double r_percent = 0;  // 100 sum |k^w (data - fit)| / sum |k^w data|
};

// Several shells, one path each, fitted together to k^w chi over the points (k, chi):
// N, R and sigma^2 of every shell, and one E for them all. With n_ratio given, shell i's N
// is n_ratio[i] times the first shell's (their coordination numbers over the first's), so
// that one N S0^2 is fitted for all.
inline ShellsFit fit_shells(const std::vector<FeffColumns>& paths, const std::vector<std::array<double, 2>>& data,
                            int w, const std::vector<Shell>& start, const std::vector<double>& n_ratio = {}) {
  const std::size_t ns = start.size();
  const bool tied = !n_ratio.empty();
  // The parameters: N of each shell (of the first alone when tied), R and sigma^2 of each, E.
  auto shells_of = [&](const std::vector<double>& p) {
    std::vector<Shell> s(ns);
    std::size_t at = 0;
    for (std::size_t i = 0; i < ns; ++i) s[i].n = tied ? p[0] * n_ratio[i] : p[at++];
    if (tied) at = 1;
    for (std::size_t i = 0; i < ns; ++i) s[i].r = p[at++], s[i].sigma2 = p[at++];
    for (auto& sh : s) sh.e = p[at];
    return s;
  };
  auto chi_of = [&](const std::vector<Shell>& s, double k) {
    double chi = 0;
    for (std::size_t i = 0; i < ns; ++i) chi += shell_chi(paths[i], s[i], k);
    return chi;
  };
  auto residuals = [&](const std::vector<double>& p) {
    const auto s = shells_of(p);
    std::vector<double> r;
    for (const auto& [k, chi] : data) r.push_back(std::pow(k, w) * (chi - chi_of(s, k)));
    return r;
  };
  std::vector<double> p, step;
  for (std::size_t i = 0; i < (tied ? 1 : ns); ++i) p.push_back(start[i].n), step.push_back(1e-4);
  for (const auto& sh : start) p.insert(p.end(), {sh.r, sh.sigma2}), step.insert(step.end(), {1e-6, 1e-6});
  p.push_back(start[0].e), step.push_back(1e-4);
  const auto s = shells_of(least_squares(residuals, p, step));
  double res = 0, sum = 0;
  for (const auto& [k, chi] : data) {
    res += std::fabs(std::pow(k, w) * (chi - chi_of(s, k)));
    sum += std::fabs(std::pow(k, w) * chi);
  }
  return {s, 100 * res / sum};
}

// N, R, sigma^2 and E of one shell fitted by least squares to k^w chi over the points
// (k, chi) given, from the start given.
inline ShellFit fit_shell(const FeffColumns& p, const std::vector<std::array<double, 2>>& data, int w, Shell start) {
  const auto f = fit_shells({p}, data, w, {start});
  return {f.shells[0], f.r_percent};
}

// The EXAFS per pair of a shell of pairs at the distances r, each by the path's own
// columns with no disorder: what a box's pairs give, S0^2 left out.
inline double pairs_chi(const FeffColumns& p, const std::vector<double>& r, double k) {
  double chi = 0;
  for (double d : r) chi += shell_chi(p, {1, d, 0, 0}, k);
  return chi / static_cast<double>(r.size());
}

// R and sigma^2 of one shell fitted by least squares to k^w chi over the points (k, chi),
// N and E held at the start's, as a fit holds N at a known coordination.
inline Shell fit_held_shell(const FeffColumns& p, const std::vector<std::array<double, 2>>& data, int w, Shell start) {
  auto residuals = [&](const std::vector<double>& v) {
    std::vector<double> r;
    for (const auto& [k, chi] : data)
      r.push_back(std::pow(k, w) * (chi - shell_chi(p, {start.n, v[0], v[1], start.e}, k)));
    return r;
  };
  const auto v = least_squares(residuals, {start.r, start.sigma2}, {1e-6, 1e-6});
  return {start.n, v[0], v[1], start.e};
}

}  // namespace testing_support

// The lowest point of a function of a few variables within their limits, by a
// Nelder-Mead simplex search of its own: nothing of the suite's least squares (no
// derivatives, no curvature, no active set). A point outside the limits is taken back to
// them; the search starts again about its best point until a fresh start finds nothing
// lower.
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace testing_support {

struct SearchResult {
  std::vector<double> x;
  double f = 0.0;
  int evaluations = 0;
};

// f at points within lo <= x <= hi, from x0 with first steps size (one a variable). The
// simplex is done when its values agree within a thousandth of tolerance or its edges
// have shrunk below a millionth of the first steps; the search ends when a fresh simplex
// about its best point finds nothing lower by more than tolerance, or after at most
// evaluations.
inline SearchResult bounded_search(const std::function<double(const std::vector<double>&)>& f, std::vector<double> x0,
                                   const std::vector<double>& lo, const std::vector<double>& hi,
                                   const std::vector<double>& size, double tolerance, int most = 20000) {
  const std::size_t n = x0.size();
  SearchResult r;
  auto clamp = [&](std::vector<double> x) {
    for (std::size_t k = 0; k < n; ++k) x[k] = std::clamp(x[k], lo[k], hi[k]);
    return x;
  };
  auto value = [&](const std::vector<double>& x) {
    ++r.evaluations;
    return f(x);
  };
  r.x = clamp(std::move(x0));
  r.f = value(r.x);
  while (r.evaluations < most) {
    // A simplex about the best point: one step a variable, inwards where a limit is near.
    std::vector<std::vector<double>> p(n + 1, r.x);
    std::vector<double> v(n + 1, r.f);
    for (std::size_t k = 0; k < n; ++k) {
      const double s = size[k];
      p[k + 1][k] = r.x[k] + s <= hi[k] ? r.x[k] + s : r.x[k] - s;
      p[k + 1] = clamp(p[k + 1]);
      v[k + 1] = value(p[k + 1]);
    }
    const double start = r.f;
    while (r.evaluations < most) {
      std::vector<std::size_t> order(n + 1);
      for (std::size_t i = 0; i <= n; ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
      const std::size_t best = order.front(), worst = order.back(), next = order[n - 1];
      double edge = 0.0;
      for (std::size_t i = 0; i <= n; ++i)
        for (std::size_t k = 0; k < n; ++k)
          edge = std::max(edge, std::abs(p[i][k] - p[best][k]) / std::max(size[k], 1e-300));
      if (v[worst] - v[best] <= tolerance * 1e-3 || edge < 1e-6) break;
      std::vector<double> c(n, 0.0);
      for (std::size_t i = 0; i <= n; ++i)
        if (i != worst)
          for (std::size_t k = 0; k < n; ++k) c[k] += p[i][k] / static_cast<double>(n);
      auto along = [&](double t) {
        std::vector<double> x(n);
        for (std::size_t k = 0; k < n; ++k) x[k] = c[k] + t * (p[worst][k] - c[k]);
        return clamp(x);
      };
      const std::vector<double> xr = along(-1.0);
      const double fr = value(xr);
      if (fr < v[best]) {
        const std::vector<double> xe = along(-2.0);
        const double fe = value(xe);
        if (fe < fr)
          p[worst] = xe, v[worst] = fe;
        else
          p[worst] = xr, v[worst] = fr;
      } else if (fr < v[next]) {
        p[worst] = xr, v[worst] = fr;
      } else {
        const std::vector<double> xc = fr < v[worst] ? along(-0.5) : along(0.5);
        const double fc = value(xc);
        if (fc < std::min(fr, v[worst])) {
          p[worst] = xc, v[worst] = fc;
        } else {
          for (std::size_t i = 0; i <= n; ++i) {
            if (i == best) continue;
            for (std::size_t k = 0; k < n; ++k) p[i][k] = p[best][k] + 0.5 * (p[i][k] - p[best][k]);
            p[i] = clamp(p[i]);
            v[i] = value(p[i]);
          }
        }
      }
    }
    const std::size_t best = static_cast<std::size_t>(std::min_element(v.begin(), v.end()) - v.begin());
    if (v[best] < r.f) r.x = p[best], r.f = v[best];
    // A fresh start that found nothing lower ends it.
    if (start - r.f <= tolerance) break;
  }
  return r;
}

}  // namespace testing_support

#include "rmc/calc/reflections.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <string>
#include <type_traits>

#include "common/constants.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "rmc/calc/formfactors.h"
#include "rmc/input/outputs.h"
#include "rmc/input/runio.h"

namespace rmc {

using common::FreeLine;

namespace {

using common::kPi;

void logline(std::ostream& out, const FreeLine& l) { out << l.str() << '\n'; }

}  // namespace

bool cell_is_sound(float a, float b, float c, float alpha, float beta, float gamma) {
  for (float x : {a, b, c, alpha, beta, gamma})
    if (!std::isfinite(x)) return false;
  if (!(a > 0.0f && b > 0.0f && c > 0.0f)) return false;
  // The volume over a b c in 8 bytes, as the cell matrices are made.
  const double rad = common::kPiDouble / 180.0;
  const double ca = std::cos(rad * alpha), cb = std::cos(rad * beta), cg = std::cos(rad * gamma);
  return 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg >= kFlatCell * kFlatCell;
}

namespace {

template <class Real>
void heap_index_sort(int n, std::span<const Real> values, std::span<int> index) {
  // 1-based views, as the heapsort is written.
  auto v = [&](int j) { return values[static_cast<std::size_t>(j - 1)]; };
  auto ix = [&](int j) -> int& { return index[static_cast<std::size_t>(j - 1)]; };
  for (int j = 1; j <= n; ++j) ix(j) = j;
  if (n < 2) return;
  int l = n / 2 + 1, ir = n;
  for (;;) {
    int t;
    Real q;
    if (l > 1) {
      --l;
      t = ix(l);
      q = v(t);
    } else {
      t = ix(ir);
      q = v(t);
      ix(ir) = ix(1);
      --ir;
      if (ir == 1) {
        ix(1) = t;
        return;
      }
    }
    int i = l, j = l + l;
    while (j <= ir) {
      if (j < ir && v(ix(j)) < v(ix(j + 1))) ++j;
      if (q < v(ix(j))) {
        ix(i) = ix(j);
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    ix(i) = t;
  }
}

}  // namespace

void index_sort(int capacity, int n, std::span<const float> values, std::span<int> index) {
  (void)capacity;
  heap_index_sort(n, values, index);
}

void index_sort(int capacity, int n, std::span<const double> values, std::span<int> index) {
  (void)capacity;
  heap_index_sort(n, values, index);
}

void sort_reflections(int capacity, int n, Reflections& r) {
  std::vector<int> index(static_cast<std::size_t>(n > 0 ? n : 0));
  index_sort(capacity, n, std::span<const double>(r.tth), index);
  std::vector<double> work(index.size());
  auto reorder = [&](auto& a) {
    for (int j = 0; j < n; ++j) work[j] = static_cast<double>(a[index[j] - 1]);
    for (int j = 0; j < n; ++j) a[j] = static_cast<std::remove_reference_t<decltype(a[0])>>(work[j]);
  };
  reorder(r.tth);
  reorder(r.d);
  reorder(r.h);
  reorder(r.k);
  reorder(r.l);
}

namespace {

// Integers lo..hi (none when lo > hi).
struct Span {
  long long lo = 1, hi = 0;
  bool empty() const { return lo > hi; }
  long long size() const { return empty() ? 0 : hi - lo + 1; }
};

Span meet(Span a, Span b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// The integers h with a h^2 + b h + c <= t (a > 0), kept well inside the range of the
// integers.
Span at_most(double a, double b, double c, double t) {
  const double disc = b * b - 4.0 * a * (c - t);
  if (!(disc >= 0.0)) return {};
  const double root = std::sqrt(disc), far = 1e15;
  const double lo = std::clamp((-b - root) / (2.0 * a), -far, far), hi = std::clamp((-b + root) / (2.0 * a), -far, far);
  return {static_cast<long long>(std::ceil(lo)), static_cast<long long>(std::floor(hi))};
}

// A bound of |h| along an axis of length x: beyond x s no reflection reaches |g| = s.
double axis_bound(double x, double s) { return std::floor(x * s * (1.0 + 1e-4)) + 1.0; }

// One row of the enumeration (k and l fixed) in the Q of list_reflections (Q = |g|^2 V^2):
// which h can lie below a limit of Q. The rows are worked out with a margin far above
// the rounding of Q (p bounds the size of its terms); only the h near a limit, and those
// inside the window, are then tested one by one as the enumeration defines.
struct Row {
  double a, b, c, p;
  // h certainly with Q <= t, and h perhaps with Q <= t.
  Span surely(double t) const {
    const Span s = at_most(a, b, c, t - 1e-4 * (p + t));
    return {s.lo + 1, s.hi - 1};
  }
  Span perhaps(double t) const {
    const Span s = at_most(a, b, c, t + 1e-4 * (p + t));
    return {s.lo - 1, s.hi + 1};
  }
};

}  // namespace

namespace {

// The products of the cell metric that the enumeration takes, and the volume (0 for a
// flat cell), in 8-byte reals from the cell as given.
struct Metric {
  double s11, s22, s33, s12, s13, s23, v;
};

Metric metric(const CellAxes& cell) {
  const double a = cell.a, b = cell.b, c = cell.c;
  const double rad = common::kPiDouble / 180.0;
  const double al = rad * cell.alpha, be = rad * cell.beta, ga = rad * cell.gamma;
  const double sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);
  const double ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
  Metric m{b * b * c * c * sa * sa,
           a * a * c * c * sb * sb,
           a * a * b * b * sg * sg,
           a * b * c * c * (ca * cb - cg),
           a * b * b * c * (ca * cg - cb),
           a * a * b * c * (cb * cg - ca),
           a * b * c * std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg))};
  // A flat cell has no reflections, and no volume for the model to divide by.
  if (!(cell_is_sound(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma) && m.v > 0.0 && m.s11 > 0.0 &&
        static_cast<float>(m.v) > 0.0f))
    m.v = 0.0;
  return m;
}

}  // namespace

float cell_volume(const CellAxes& cell) { return static_cast<float>(metric(cell).v); }

void list_reflections(std::ostream& log, std::ostream& term, const BraggScan& scan, const CellAxes& cell, int capacity,
                      int& n, Reflections& r, float& v, const ListLabel& label) {
  const float lambda = scan.lambda, lower = scan.lower, upper = scan.upper;
  const float a = cell.a, b = cell.b, c = cell.c, alpha = cell.alpha, beta = cell.beta, gamma = cell.gamma;
  const int first = label.first, phase = label.phase, set = label.set;
  (void)term;
  if (capacity != kMaxReflections)
    stop(FreeLine() << "inconsistent data length latdis mhkl " << capacity << kMaxReflections);
  // A wavelength of 0 or a cell without a finite size has no limit to the reflections.
  bool finite = lambda > 0.0f && std::isfinite(lambda);
  for (float x : {a, b, c, alpha, beta, gamma, lower, upper}) finite = finite && std::isfinite(x);
  if (!finite)
    stop(FreeLine() << "LATDIS: no reflection list for wavelength" << lambda << " and cell" << a << b << c << alpha
                    << beta << gamma);
  float m = -1.0f;
  for (float x : {a, b, c}) m = x > m ? x : m;
  const float hmf = std::sqrt(4.0f * m * m / (lambda * lambda));
  const Metric mt = metric(cell);
  const double s11 = mt.s11, s22 = mt.s22, s33 = mt.s33, s12 = mt.s12, s13 = mt.s13, s23 = mt.s23;
  v = static_cast<float>(mt.v);
  const bool degenerate = v == 0.0f;
  if (first != 0) {
    log << " \n";
    logline(log, FreeLine() << "LATDIS: unit cell volume: " << v);
  }
  r.tth.clear(), r.q.clear(), r.intensity.clear(), r.d.clear(), r.h.clear(), r.k.clear(), r.l.clear();
  n = 0;
  long long outside = 0;

  if (!degenerate) {
    // Limits of Q: the largest angle (lambda / 2d = 1) and the window, with the sphere
    // of |g| that each one reaches.
    const double dv = mt.v, dl = lambda;
    auto limit = [&](double tth) { return 2.0 * std::sin(common::kPiDouble * tth / 360.0) / dl; };
    const double smax = 2.0 / dl, tmax = dv * dv * smax * smax;
    const bool low = lower > 0.0f, high = upper < 180.0f;
    const double slo = low ? limit(std::min(lower, 180.0f)) : 0.0;
    const double sup = high ? limit(std::max(upper, 0.0f)) : smax;
    const double tlo = dv * dv * slo * slo, tup = dv * dv * sup * sup;
    // Cells with far more reflections in the window than the storage are refused here,
    // before the enumeration; nearer the limit the count itself decides.
    const double estimate = 4.0 / 3.0 * static_cast<double>(kPi) * dv * (sup * sup * sup - slo * slo * slo);
    if (!(estimate <= 2.0 * capacity))
      stop(FreeLine() << "WARNING: # of Bragg reflections exceeds storage " << capacity);
    // Without the count of the reflections outside the window (logged on a first call
    // only) the rows beyond the window's sphere need no visit.
    const bool count_outside = first != 0;
    const double sbound = count_outside ? smax : sup;
    long long bound[3];
    const float len[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      const double x = std::min(static_cast<double>(hmf), axis_bound(len[i], sbound));
      if (!(x < 16777216.0))
        stop(FreeLine() << "LATDIS: no reflection list for wavelength" << lambda << " and cell" << a << b << c << alpha
                        << beta << gamma << ": indices beyond 16777216");
      bound[i] = static_cast<long long>(x);
    }
    const double r11 = std::sqrt(s11), r22 = std::sqrt(s22), r33 = std::sqrt(s33);

    auto visit = [&](long long hh, long long kk, long long ll) {
      if (hh == 0 && kk == 0 && ll == 0) return;
      const double fh = static_cast<double>(hh), fk = static_cast<double>(kk), fl = static_cast<double>(ll);
      const double q = fh * fh * s11 + fk * fk * s22 + fl * fl * s33 + 2.0 * s12 * fh * fk + 2.0 * s23 * fk * fl +
                       2.0 * s13 * fh * fl;
      const double d = mt.v / std::sqrt(q);
      const double arg = dl / (2.0 * d);
      if (!(arg <= 1.0)) return;  // no angle
      const double tth = 360.0 * std::asin(arg) / common::kPiDouble;
      if (lower < tth && tth < upper) {
        if (n + 1 > capacity) stop(FreeLine() << "WARNING: # of Bragg reflections exceeds storage " << capacity);
        ++n;
        r.tth.push_back(tth);
        r.d.push_back(d);
        r.h.push_back(static_cast<int>(hh));
        r.k.push_back(static_cast<int>(kk));
        r.l.push_back(static_cast<int>(ll));
      } else {
        ++outside;
      }
    };

    const Span hall{-bound[0], bound[0]};
    for (long long ll = bound[2]; ll >= -bound[2]; --ll)
      for (long long kk = bound[1]; kk >= -bound[1]; --kk) {
        const double dk = static_cast<double>(kk), dlz = static_cast<double>(ll);
        const double p = static_cast<double>(bound[0]) * r11 + std::fabs(dk) * r22 + std::fabs(dlz) * r33;
        const Row row{s11, 2.0 * (dk * s12 + dlz * s13), dk * dk * s22 + dlz * dlz * s33 + 2.0 * dk * dlz * s23, p * p};
        // The span of the row to go through, and the gaps in it left out of the test:
        // h surely outside the window, counted as outside when that count is kept.
        Span in = meet(hall, row.perhaps(tmax));
        if (!count_outside && high) in = meet(in, row.perhaps(tup));
        if (in.empty()) continue;
        Span gaps[3];
        int ngap = 0;
        auto gap = [&](Span g) {
          if (!g.empty()) gaps[ngap++] = g;
        };
        const Span sphere = meet(in, row.surely(tmax));
        if (low && (!high || slo < sup)) gap(meet(sphere, row.surely(tlo)));
        if (high && count_outside) {
          const Span up = row.perhaps(tup);
          if (up.empty()) {
            gap(sphere);
          } else {
            gap(meet(sphere, {up.hi + 1, sphere.hi}));
            gap(meet(sphere, {sphere.lo, up.lo - 1}));
          }
        }
        std::sort(gaps, gaps + ngap, [](const Span& x, const Span& y) { return x.hi > y.hi; });
        long long hh = in.hi;
        for (int g = 0; g < ngap; ++g) {
          for (; hh > gaps[g].hi; --hh) visit(hh, kk, ll);
          if (count_outside)
            outside += gaps[g].size() - (kk == 0 && ll == 0 && gaps[g].lo <= 0 && gaps[g].hi >= 0 ? 1 : 0);
          hh = gaps[g].lo - 1;
        }
        for (; hh >= in.lo; --hh) visit(hh, kk, ll);
      }
  }
  if (first != 0) {
    log << " \n";
    logline(log, FreeLine() << "LATDIS: number of Bragg reflections: " << n);
    log << " \n";
    logline(log, FreeLine() << "LATDIS: number of Bragg reflections outside "
                            << " 2 theta range ( " << lower << ", " << upper << " ) : " << outside);
  }
  sort_reflections(capacity, n, r);
  if (first == 0) return;
  const std::string name = outputs::latdis + std::string(1, static_cast<char>('0' + phase)) + "." +
                           std::string(1, static_cast<char>('0' + set));
  common::OutputFile out(name, "latdis");
  out.open_or_stop();
  out.line((FreeLine() << "# i ththkl qvec dhkl hi ki li ypos").str());
  for (int i = 0; i < n; ++i) {
    const double q = 4.0 * common::kPiDouble * std::sin(common::kPiDouble * r.tth[i] / 360.0) / lambda;
    // The list's columns stay the 4-byte reals they have always been written as.
    out.line((FreeLine() << (i + 1) << static_cast<float>(r.tth[i]) << static_cast<float>(q)
                         << static_cast<float>(r.d[i]) << r.h[i] << r.k[i] << r.l[i] << -1.0f)
                 .str());
  }
  out.commit_or_stop();
}

void reflection_intensities(std::ostream& log, std::ostream& term, int capacity, int& n, const SiteSet& sites, int ntyp,
                            const FormFactorCoefficients& f, const BraggScan& scan, const CellAxes& cell,
                            Reflections& r, float& v, const ListLabel& label) {
  const int nsit = sites.nsit;
  const int* styp = sites.styp;
  const float *occ = sites.occ, *x = sites.x, *y = sites.y, *z = sites.z, *umsq = sites.umsq;
  const float lambda = scan.lambda, offset = scan.offset, sample = scan.sample, transparency = scan.transparency;
  const Probe probe = scan.probe;
  const int first = label.first, set = label.set;
  if (capacity != kMaxReflections)
    logline(term, FreeLine() << "inconsistent data length sdiff mhkl " << capacity << kMaxReflections);
  if (ntyp > kMaxTypes) stop(FreeLine() << "inconsistent data length sdiff mtyp " << ntyp << kMaxTypes);
  int nall = 0;
  list_reflections(log, term, scan, cell, capacity, nall, r, v, label);

  r.q.resize(static_cast<std::size_t>(nall));
  for (int i = 0; i < nall; ++i) {
    // The displaced sample shifts a peak by sample cos(theta), the beam's depth in the
    // sample by transparency sin(2 theta): each parameter is its largest shift in
    // degrees 2-theta, at 2-theta 0 and 90.
    const double pi = common::kPiDouble, t = r.tth[i];
    const double tc = t + offset + sample * std::cos(pi * t / 360.0) + transparency * std::sin(pi * t / 180.0);
    r.tth[i] = tc;
    r.q[i] = 4.0 * pi * std::sin(pi * tc / 360.0) / lambda;
  }
  if (r.amp.extent(0) != static_cast<std::size_t>(kMaxTypes) || r.amp.extent(1) < static_cast<std::size_t>(nall))
    r.amp.resize(kMaxTypes, static_cast<std::size_t>(nall > 0 ? nall : 1));
  // The atoms scatter at the reflection's own q = 2 pi / d, wherever the instrument puts
  // its line: the corrections move the line, not its form factors.
  std::vector<float> own(static_cast<std::size_t>(nall));
  for (int i = 0; i < nall; ++i)
    own[static_cast<std::size_t>(i)] = static_cast<float>(2.0 * common::kPiDouble / r.d[i]);
  RunIO io{log, term};
  form_factor_amplitudes(io, kMaxTypes, ntyp, nall, nall, own.data(), f, r.amp.data(), probe);
  // Coefficients that overflow (a large a_k, or a b_k < 0 at large q) give amplitudes
  // without a value: no intensity can be formed from them.
  for (int i = 0; i < nall; ++i)
    for (int t = 0; t < ntyp; ++t)
      if (!std::isfinite(r.amp(static_cast<std::size_t>(t), static_cast<std::size_t>(i))))
        stop(FreeLine() << "SDIFF: form factor of atom type" << (t + 1) << " of diffraction data set" << set
                        << " not finite at q =" << own[static_cast<std::size_t>(i)]);

  // Structure factors; the site amplitudes in 4 bytes, the phase sum in 8.
  r.intensity.resize(static_cast<std::size_t>(nall));
  float imax = 0.0f;
  const double twopi = 2.0 * static_cast<double>(kPi);
  for (int i = 0; i < nall; ++i) {
    const float d = static_cast<float>(r.d[i]);
    const float fh = static_cast<float>(r.h[i]), fk = static_cast<float>(r.k[i]), fl = static_cast<float>(r.l[i]);
    double re = 0.0, im = 0.0;
    for (int s = 0; s < nsit; ++s) {
      const float u = umsq[s] > 0.0f ? umsq[s] : 0.0f;  // a negative one would grow without bound
      const float ak = occ[s] * r.amp(type_index(styp[s]), static_cast<std::size_t>(i)) *
                       std::exp(-(2.0f * kPi * kPi * u) / (d * d));
      const float arg = fh * x[s] + fk * y[s] + fl * z[s];
      const double ph = twopi * static_cast<double>(arg);
      re += static_cast<double>(ak) * std::cos(ph);
      im += static_cast<double>(ak) * std::sin(ph);
    }
    const float in = static_cast<float>(re * re + im * im);
    if (!std::isfinite(in))
      stop(FreeLine() << "SDIFF: intensity of reflection" << r.h[i] << r.k[i] << r.l[i] << " of diffraction data set"
                      << set << " beyond the 4-byte reals");
    r.intensity[i] = in;
    if (in > imax) imax = in;
  }

  // Weak reflections out, the Lorentz-polarisation factor in, one angle one reflection.
  const float t = 9.9999997e-05f * imax;
  int kept = 0;
  for (int i = 0; i < nall; ++i) {
    if (!(r.intensity[i] >= t)) continue;
    // A position shifted out of 0 to 180 degrees has no Bragg angle to give a profile.
    if (!(r.tth[i] > 0.0f && r.tth[i] < 180.0f)) continue;
    const double th = common::kPiDouble * r.tth[i] / 360.0;
    const double s = std::sin(th), co = std::cos(th), c2 = std::cos(2.0 * th);
    const double lp = probe == Probe::neutron ? 1.0 / (s * s * co) : (1.0 + c2 * c2) / (s * s * co);
    r.tth[kept] = r.tth[i];
    r.q[kept] = r.q[i];
    r.intensity[kept] = static_cast<float>(r.intensity[i] * lp);
    r.h[kept] = r.h[i];
    r.k[kept] = r.k[i];
    r.l[kept] = r.l[i];
    r.d[kept] = r.d[i];
    ++kept;
  }
  int groups = 0;
  int i = 0;
  while (i < kept) {
    double st = r.tth[i], sq = r.q[i];
    float si = r.intensity[i];
    int cnt = 1, last = i;
    int j = i + 1;
    while (j < kept && r.tth[j - 1] - 0.001 <= r.tth[j] && r.tth[j] < r.tth[j - 1] + 0.001) {
      st += r.tth[j];
      sq += r.q[j];
      si += r.intensity[j];
      last = j;
      ++cnt;
      ++j;
    }
    const double fc = cnt;
    const int hh = r.h[last], kk = r.k[last], ll = r.l[last];
    const double dd = r.d[last];
    r.tth[groups] = st / fc;
    r.q[groups] = sq / fc;
    r.intensity[groups] = si;
    r.h[groups] = hh;
    r.k[groups] = kk;
    r.l[groups] = ll;
    r.d[groups] = dd;
    ++groups;
    i = j;
  }
  n = groups;
  if (first != 0) {
    log << " \n";
    logline(log, FreeLine() << "SDIFF: rebin (degenerate) reflections"
                            << " bin width (deg 2theta): " << 0.001f);
    log << " \n";
    logline(log,
            FreeLine() << "SDIFF: number of reflections:       " << n << " > sca.ampl.thresh. (0.01% of max): " << t);
    log << " \n";
  }
}

}  // namespace rmc

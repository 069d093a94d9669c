#include "rmc/calc/reflections.h"

#include <cerrno>
#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <type_traits>

#include "common/freefmt.h"
#include "rmc/calc/formfactors.h"
#include "rmc/input/runio.h"

namespace rmc {

using common::FreeLine;

namespace {

constexpr float kPi = 3.1415927f;

void logline(std::ostream& out, const FreeLine& l) { out << l.str() << '\n'; }

}  // namespace

void indexx(int capacity, int n, std::span<const float> values, std::span<int> index) {
  (void)capacity;
  // 1-based views, as the heapsort is written.
  auto v = [&](int j) { return values[static_cast<std::size_t>(j - 1)]; };
  auto ix = [&](int j) -> int& { return index[static_cast<std::size_t>(j - 1)]; };
  for (int j = 1; j <= n; ++j) ix(j) = j;
  if (n < 2) return;
  int l = n / 2 + 1, ir = n;
  for (;;) {
    int t;
    float q;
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

void srtbrg(int capacity, int n, Reflections& r) {
  std::vector<int> index(static_cast<std::size_t>(n > 0 ? n : 0));
  indexx(capacity, n, r.tth, index);
  std::vector<float> work(index.size());
  auto reorder = [&](auto& a) {
    for (int j = 0; j < n; ++j) work[j] = static_cast<float>(a[index[j] - 1]);
    for (int j = 0; j < n; ++j) a[j] = static_cast<std::remove_reference_t<decltype(a[0])>>(work[j]);
  };
  reorder(r.tth);
  reorder(r.d);
  reorder(r.h);
  reorder(r.k);
  reorder(r.l);
}

void latdis(std::ostream& log, std::ostream& term, float lambda, float a, float b, float c, float alpha,
            float beta, float gamma, float lower, float upper, int capacity, int& n, Reflections& r, float& v,
            int first, int phase, int set) {
  (void)term;
  if (capacity != kMaxReflections)
    stop(FreeLine() << "inconsistent data length latdis mhkl " << capacity << kMaxReflections);
  const float al = kPi * alpha / 180.0f, be = kPi * beta / 180.0f, ga = kPi * gamma / 180.0f;
  float m = -1.0f;
  for (float x : {a, b, c}) m = x > m ? x : m;
  const int hmax = static_cast<int>(std::sqrt(4.0f * m * m / (lambda * lambda)));
  const float sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);
  const float ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
  const float s11 = b * b * c * c * sa * sa, s22 = a * a * c * c * sb * sb, s33 = a * a * b * b * sg * sg;
  const float s12 = a * b * c * c * (ca * cb - cg), s13 = a * b * b * c * (ca * cg - cb),
              s23 = a * a * b * c * (cb * cg - ca);
  v = a * b * c * std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
  if (first != 0) {
    log << " \n";
    logline(log, FreeLine() << "LATDIS: unit cell volume: " << v);
  }
  r.tth.clear(), r.q.clear(), r.intensity.clear(), r.d.clear(), r.h.clear(), r.k.clear(), r.l.clear();
  n = 0;
  int outside = 0;
  for (int ll = hmax; ll >= -hmax; --ll)
    for (int kk = hmax; kk >= -hmax; --kk)
      for (int hh = hmax; hh >= -hmax; --hh) {
        if (hh == 0 && kk == 0 && ll == 0) continue;
        const float fh = static_cast<float>(hh), fk = static_cast<float>(kk), fl = static_cast<float>(ll);
        float q = static_cast<float>(hh * hh) * s11 + static_cast<float>(kk * kk) * s22 +
                  static_cast<float>(ll * ll) * s33 + 2.0f * s12 * fh * fk + 2.0f * s23 * fk * fl +
                  2.0f * s13 * fh * fl;
        const float d = v / std::sqrt(q);
        const float arg = lambda / (2.0f * d);
        if (!(arg <= 1.0f)) continue;  // no angle (also a degenerate cell's NaN)
        const float tth = 180.0f * (2.0f * std::asin(arg)) / kPi;
        if (lower < tth && tth < upper) {
          if (n + 1 > capacity) stop(FreeLine() << "WARNING: # of Bragg reflections exceeds storage " << capacity);
          ++n;
          r.tth.push_back(tth);
          r.d.push_back(d);
          r.h.push_back(hh);
          r.k.push_back(kk);
          r.l.push_back(ll);
        } else {
          ++outside;
        }
      }
  if (first != 0) {
    log << " \n";
    logline(log, FreeLine() << "LATDIS: number of Bragg reflections: " << n);
    log << " \n";
    logline(log, FreeLine() << "LATDIS: number of Bragg reflections outside " << " 2 theta range ( " << lower
                            << ", " << upper << " ) : " << outside);
  }
  srtbrg(capacity, n, r);
  if (first == 0) return;
  const std::string name = "latdis.dat." + std::string(1, static_cast<char>('0' + phase)) + "." +
                           std::string(1, static_cast<char>('0' + set));
  errno = 0;
  std::ofstream out(name, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out) {
    logline(log, FreeLine() << "latdis: open file error" << (errno != 0 ? errno : EIO));
    return;
  }
  out << (FreeLine() << "# i ththkl qvec dhkl hi ki li ypos").str() << '\n';
  for (int i = 0; i < n; ++i) {
    const float q = 4.0f * kPi * std::sin(kPi * r.tth[i] / 360.0f) / lambda;
    out << (FreeLine() << (i + 1) << r.tth[i] << q << r.d[i] << r.h[i] << r.k[i] << r.l[i] << -1.0f).str() << '\n';
  }
  out.close();
  if (!out) logline(log, FreeLine() << "latdis: output error");
}

void sdiff(std::ostream& log, std::ostream& term, int capacity, int& n, int msite, int nsit, float lambda,
           char probe, int mtyp, int ntyp, float offset, float sample, float transparency, const common::Array<float>& A1,
           const common::Array<float>& A2, const common::Array<float>& A3, const common::Array<float>& A4,
           const common::Array<float>& B1, const common::Array<float>& B2, const common::Array<float>& B3,
           const common::Array<float>& B4, const common::Array<float>& C, float a, float b, float c, float alpha,
           float beta, float gamma, const int* styp, const float* occ, const float* x, const float* y,
           const float* z, const float* umsq, float lower, float upper, Reflections& r, float& v, int first,
           int phase, int set) {
  (void)msite, (void)mtyp;
  if (capacity != kMaxReflections)
    logline(term, FreeLine() << "inconsistent data length sdiff mhkl " << capacity << kMaxReflections);
  if (ntyp > kMaxTypes) stop(FreeLine() << "inconsistent data length sdiff mtyp " << ntyp << kMaxTypes);
  int nall = 0;
  latdis(log, term, lambda, a, b, c, alpha, beta, gamma, lower, upper, capacity, nall, r, v, first, phase, set);

  r.q.resize(static_cast<std::size_t>(nall));
  for (int i = 0; i < nall; ++i) {
    const float t = r.tth[i];
    const float tc = t + offset + sample * std::cos(kPi * t / 720.0f) + transparency * std::sin(kPi * t / 360.0f);
    r.tth[i] = tc;
    r.q[i] = 4.0f * kPi * std::sin(kPi * tc / 360.0f) / lambda;
  }
  if (r.amp.extent(0) != static_cast<std::size_t>(kMaxTypes) || r.amp.extent(1) < static_cast<std::size_t>(nall))
    r.amp.resize(kMaxTypes, static_cast<std::size_t>(nall > 0 ? nall : 1));
  RunIO io{log, term};
  affa(io, kMaxTypes, ntyp, nall, nall, r.q.data(), A1, A2, A3, A4, B1, B2, B3, B4, C, r.amp, probe);

  // Structure factors; the site amplitudes in 4 bytes, the phase sum in 8.
  r.intensity.resize(static_cast<std::size_t>(nall));
  float imax = 0.0f;
  const double twopi = 2.0 * static_cast<double>(kPi);
  for (int i = 0; i < nall; ++i) {
    const float d = r.d[i];
    const float fh = static_cast<float>(r.h[i]), fk = static_cast<float>(r.k[i]), fl = static_cast<float>(r.l[i]);
    double re = 0.0, im = 0.0;
    for (int s = 0; s < nsit; ++s) {
      const float u = umsq[s] > 0.0f ? umsq[s] : 0.0f;  // a negative one would grow without bound
      const float ak = occ[s] * r.amp(static_cast<std::size_t>(styp[s] - 1), static_cast<std::size_t>(i)) *
                       std::exp(-(2.0f * kPi * kPi * u) / (d * d));
      const float arg = fh * x[s] + fk * y[s] + fl * z[s];
      const double ph = twopi * static_cast<double>(arg);
      re += static_cast<double>(ak) * std::cos(ph);
      im += static_cast<double>(ak) * std::sin(ph);
    }
    const float in = static_cast<float>(re * re + im * im);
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
    const float th = kPi * r.tth[i] / 360.0f;
    const float s = std::sin(th), co = std::cos(th);
    const float lp = probe == 'n' ? 1.0f / (s * s * co) : (1.0f + std::cos(2.0f * th) * std::cos(2.0f * th)) / (s * s * co);
    r.tth[kept] = r.tth[i];
    r.q[kept] = r.q[i];
    r.intensity[kept] = r.intensity[i] * lp;
    r.h[kept] = r.h[i];
    r.k[kept] = r.k[i];
    r.l[kept] = r.l[i];
    r.d[kept] = r.d[i];
    ++kept;
  }
  int groups = 0;
  int i = 0;
  while (i < kept) {
    float st = r.tth[i], sq = r.q[i], si = r.intensity[i];
    int cnt = 1, last = i;
    int j = i + 1;
    while (j < kept && r.tth[j - 1] - 0.001f <= r.tth[j] && r.tth[j] < r.tth[j - 1] + 0.001f) {
      st += r.tth[j];
      sq += r.q[j];
      si += r.intensity[j];
      last = j;
      ++cnt;
      ++j;
    }
    const float fc = static_cast<float>(cnt);
    const int hh = r.h[last], kk = r.k[last], ll = r.l[last];
    const float dd = r.d[last];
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
    logline(log, FreeLine() << "SDIFF: rebin (degenerate) reflections" << " bin width (deg 2theta): " << 0.001f);
    log << " \n";
    logline(log, FreeLine() << "SDIFF: number of reflections:       " << n << " > sca.ampl.thresh. (0.01% of max): "
                            << t);
    log << " \n";
  }
}

}  // namespace rmc

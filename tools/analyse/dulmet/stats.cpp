/*
 * Reduces a tabulated distribution to weighted moments over a bin window and compares two samples
 * by those moments and bin by bin. pdfana fills the SampleStats that the rest relies on:
 * complete_errors needs its evar and epmo4, and statana passes its means and variances to tutest
 * and ftest, while ditest goes back to the table. Probabilities come from betai and betacf for the
 * first two tests and from gammq for the third. Numerical trouble is reported through the caller's
 * pause, and the calculation carries on if that returns.
 */
#include "tools/analyse/dulmet/stats.h"

#include <cmath>

#include "kernels/gamma.h"

namespace tools::dulmet {

namespace {
constexpr int ITMAX = 100;
// Relative change at which betacf stops, only a few units of float rounding.
constexpr float EPS = 3.0e-7f;
}  // namespace

// Scaling all weights by one factor cancels out, so w need not be normalised. Unit weights with x
// = 1, 2, 3 about 2 give q = 2 and sqrt(2/2)/sqrt(3), about 0.577.
float errana(int m, const float* w, const float* x, float xm) {
  float sw = 0.0f, q = 0.0f;
  for (int k = 0; k < m; ++k) {
    sw += w[k];
    const float d = x[k] - xm;
    q += w[k] * (d * d);
  }
  return std::sqrt(q / static_cast<float>(m - 1)) / std::sqrt(sw);
}

int pdfana(const Tables& t, const int col[MSAM], int nsam, int imin, int imax, SampleStats st[MSAM],
           std::ostream& out) {
  // Work vectors sized to the window, so a window wider than any fixed scratch fits.
  const int m = imax - imin + 1;
  std::vector<float> w(static_cast<std::size_t>(m)), x(static_cast<std::size_t>(m));
  for (int s = 0; s < nsam; ++s) {
    const int c = col[s] - 1;
    auto r = [&](int i) { return t.r(i - 1, s); };
    auto g = [&](int i) { return t.g(i - 1, c, s); };
    SampleStats& o = st[s];
    o.CN = t.cn(imax - 1, c, s) - t.cn(imin - 1, c, s);

    // The step is taken from the first two bins whatever the window, so the r grid must be evenly
    // spaced.
    const float dr = r(2) - r(1);
    float S = 0.0f;
    for (int i = imin; i <= imax; ++i) S += r(i) * r(i) * dr * g(i);
    for (int i = imin, k = 0; i <= imax; ++i, ++k) {
      w[k] = g(i);
      x[k] = dr * g(i) * r(i) * r(i);
    }
    o.eCN = errana(m, w.data(), x.data(), S) * o.CN / S;

    float W = 0.0f, A = 0.0f, running = -1e35f, recorded = -1e35f;
    for (int i = imin; i <= imax; ++i) {
      W += g(i);
      A += g(i) * r(i);
      // A tie moves running but not recorded, so Rmod is the first r of the highest g: g = 1, 3,
      // 3, 2 at r = 2.0, 2.1, 2.2, 2.3 gives 2.1.
      if (g(i) >= running) running = g(i);
      if (running > recorded) {
        o.Rmod = r(i);
        recorded = running;
      }
    }
    if (W <= 1e-35f) {
      out << " zero norm, no atoms found\n";
      return 1;
    }

    o.Rmea = A / W;
    // w still holds g from the CN step, so only x is refilled before each later errana call.
    for (int i = imin, k = 0; i <= imax; ++i, ++k) x[k] = r(i);
    o.eRmea = errana(m, w.data(), x.data(), o.Rmea);

    float sv = 0.0f, sl = 0.0f, sr = 0.0f;
    for (int i = imin; i <= imax; ++i) {
      const float d = r(i) - o.Rmea;
      const float p = d * d * g(i);
      sv += p;
      // A bin exactly at the mean enters both sides but adds zero, so varl and varr still sum to
      // var, rounding aside.
      if (r(i) <= o.Rmea) sl += p;
      if (r(i) >= o.Rmea) sr += p;
    }
    o.var = sv / W;
    o.varl = sl / W;
    o.varr = sr / W;
    o.adif = o.varr - o.varl;
    o.arat = o.varr / o.varl;
    const float sigma = std::sqrt(o.var);
    for (int i = imin, k = 0; i <= imax; ++i, ++k) {
      const float d = r(i) - o.Rmea;
      x[k] = d * d;
    }
    o.evar = errana(m, w.data(), x.data(), o.var);

    // skew and kurt divide by powers of sigma, so a near-zero variance gets zeros instead of huge
    // ratios.
    if (o.var > 1e-6f) {
      float s3 = 0.0f, s4 = 0.0f;
      for (int i = imin; i <= imax; ++i) {
        const float d = r(i) - o.Rmea;
        s3 += d * d * d * g(i);
        s4 += d * d * d * d * g(i);
      }
      o.pmo3 = s3 / W;
      o.pmo4 = s4 / W;
      o.skew = o.pmo3 / (sigma * sigma * sigma);
      o.kurt = o.pmo4 / (sigma * sigma * sigma * sigma) - 3.0f;
      o.cum4 = o.pmo4 - 3.0f * o.var * o.var;
      for (int i = imin, k = 0; i <= imax; ++i, ++k) {
        const float d = r(i) - o.Rmea;
        x[k] = d * d * d;
      }
      o.epmo3 = errana(m, w.data(), x.data(), o.pmo3);
      for (int i = imin, k = 0; i <= imax; ++i, ++k) {
        const float d = r(i) - o.Rmea;
        x[k] = d * d * d * d;
      }
      o.epmo4 = errana(m, w.data(), x.data(), o.pmo4);
    } else {
      o.pmo3 = o.skew = o.pmo4 = o.kurt = o.cum4 = o.epmo3 = o.epmo4 = 0.0f;
    }
  }
  return 0;
}

// Run this after pdfana and with imax above imin. A difference of 150 gives eskew 0.2 and ekurt
// 0.4. ecum4 adds the error of 3 var², which is 6 var evar, linearly to epmo4.
void complete_errors(SampleStats& s, int imin, int imax) {
  const float n = static_cast<float>(imax - imin);
  s.eskew = std::sqrt(6.0f / n);
  s.ekurt = std::sqrt(24.0f / n);
  s.ecum4 = 6.0f * s.var * s.evar + s.epmo4;
}

float betacf(float a, float b, float x, const Pause& pause) {
  float am = 1.0f, bm = 1.0f, az = 1.0f;
  const float qab = a + b, qap = a + 1.0f, qam = a - 1.0f;
  float bz = 1.0f - qab * x / qap;
  for (int m = 1; m <= ITMAX; ++m) {
    const float em = static_cast<float>(m), tem = em + em;
    float d = em * (b - em) * x / ((qam + tem) * (a + tem));
    const float ap = az + d * am, bp = bz + d * bm;
    d = -(a + em) * (qab + em) * x / ((a + tem) * (qap + tem));
    const float app = ap + d * az, bpp = bp + d * bz;
    const float aold = az;
    // Dividing by bpp each pass resets bz to 1, which keeps the recurrence from overflowing and
    // makes az the current estimate.
    am = ap / bpp;
    bm = bp / bpp;
    az = app / bpp;
    bz = 1.0f;
    if (std::fabs(az - aold) < EPS * std::fabs(az)) return az;
  }
  pause("A or B too big, or ITMAX too small");
  return az;
}

float betai(float a, float b, float x, const Pause& pause) {
  if (x < 0.0f || x > 1.0f) pause("bad argument X in BETAI");
  float bt = 0.0f;
  // At the end points bt stays 0, which avoids log(0) and yields exactly 0 or 1.
  if (x != 0.0f && x != 1.0f)
    bt = std::exp(kernels::gammln(a + b) - kernels::gammln(a) - kernels::gammln(b) + a * std::log(x) +
                  b * std::log(1.0f - x));
  // The fraction converges quickly only below this bound, so larger x uses the symmetry with a, b
  // and x, 1 - x swapped. For a = 4, b = 0.5 the bound is about 0.77.
  if (x < (a + 1.0f) / (a + b + 2.0f)) return bt * betacf(a, b, x, pause) / a;
  return 1.0f - bt * betacf(b, a, 1.0f - x, pause) / b;
}

// The returned callable holds pause by reference and must not outlive it.
kernels::GammaReport gamma_pauses(const Pause& pause) {
  return [&pause](kernels::GammaFault f) {
    const bool limit = f == kernels::GammaFault::series_limit || f == kernels::GammaFault::fraction_limit;
    pause(limit ? "A too large, ITMAX too small" : "");
  };
}

float gammq(float a, float x, const Pause& pause) { return kernels::gammq(a, x, gamma_pauses(pause)); }

void tutest(int na, int nb, float ma, float mb, float va, float vb, float& t, float& df, float& prob,
            const Pause& pause) {
  const float ua = va / static_cast<float>(na), ub = vb / static_cast<float>(nb);
  t = (ma - mb) / std::sqrt(ua + ub);
  // Equal sizes of 11 and variances of 11 give ua = ub = 1 and df = 4 / 0.2 = 20.
  df = (ua + ub) * (ua + ub) / (ua * ua / static_cast<float>(na - 1) + ub * ub / static_cast<float>(nb - 1));
  prob = betai(0.5f * df, 0.5f, df / (df + t * t), pause);
}

void ftest(int na, int nb, float va, float vb, float& f, float& prob, const Pause& pause) {
  float da, db;
  // The larger variance goes on top, so f is at least 1, and the degrees of freedom must swap with
  // it.
  if (va > vb) {
    f = va / vb;
    da = static_cast<float>(na - 1);
    db = static_cast<float>(nb - 1);
  } else {
    f = vb / va;
    da = static_cast<float>(nb - 1);
    db = static_cast<float>(na - 1);
  }
  const float pa = betai(0.5f * db, 0.5f * da, db / (db + da * f), pause);
  const float pb = betai(0.5f * da, 0.5f * db, da / (da + db / f), pause);
  // Sums two tail areas for a two-sided result; equal variances and sizes give 0.5 + 0.5 = 1.
  prob = pa + (1.0f - pb);
}

// Bins are paired by index without looking at r, so both samples need the same grid. Bins 10 to 29
// with no constraints start at df = 18, and three empty bins lower it to 15.
void ditest(const Tables& t, int imin, int imax, const int col[MSAM], long long nconstr, float& df, float& chsq,
            float& prob, const Pause& pause) {
  // In 64 bits: constraint counts near the 32-bit limit would overflow.
  df = static_cast<float>(static_cast<long long>(imax - imin) - nconstr - 1);
  chsq = 0.0f;
  for (int i = imin; i <= imax; ++i) {
    const float ga = t.g(i - 1, col[0] - 1, 0), gb = t.g(i - 1, col[1] - 1, 1);
    // Both zero, or values that cancel and would divide by zero: an empty bin.
    if (ga + gb == 0.0f) {
      df -= 1.0f;
    } else {
      const float d = ga - gb;
      chsq += d * d / (ga + gb);
    }
  }
  prob = gammq(0.5f * df, 0.5f * chsq, pause);
}

TestResults statana(const Tables& t, int imin, int imax, const int col[MSAM], long long nconstr,
                    const SampleStats st[MSAM], const Pause& pause) {
  TestResults r;
  // tutest and ftest use n - 1, so the window needs at least three bins.
  const int n = imax - imin;
  tutest(n, n, st[0].Rmea, st[1].Rmea, st[0].var, st[1].var, r.tstud, r.tdoff, r.tsgfc, pause);
  ftest(n, n, st[0].var, st[1].var, r.fstud, r.fsgfc, pause);
  ditest(t, imin, imax, col, nconstr, r.cdoff, r.chsq, r.csgfc, pause);
  return r;
}

}  // namespace tools::dulmet

#include "rmc/calc/mc_fit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/textfile.h"
#include "rmc/calc/exafs.h"

namespace rmc {

float gmovei(const UniformFn& uniform, float step, float current, float& displacement) {
  const float u = uniform();
  displacement = (2.0f * u - 1.0f) * step;
  return displacement + current;
}

float gestima(int n, const float* data, const float* y, const float* err) { return estimd(n, data, y, err); }

bool gmonte(int& ntried, int& naccepted, const UniformFn& uniform, float trial, float& current, float chitry,
            float& chicur) {
  ++ntried;
  const float d = chitry - chicur;
  if (d > 0.0f && !(std::exp(-d) > uniform())) return false;
  current = trial;
  chicur = chitry;
  ++naccepted;
  return true;
}

float gadjust(int& ntried, int gnadjst, int& naccepted, float gacrtio, float gadjst, float& atmov) {
  const float ratio = ntried != 0 ? static_cast<float>(naccepted) / static_cast<float>(ntried) : 1.0f;
  // An interval of 0 would divide by zero: adjust after every trial instead.
  if (ntried % std::max(gnadjst, 1) == 0) {
    atmov = ratio > gacrtio ? atmov * (1.0f + gadjst) : atmov * (1.0f - gadjst);
    ntried = 0;
    naccepted = 0;
  }
  return ratio;
}

void correlate(int npar, float* para, const int* icrr, const float* acrr, const float* bcrr) {
  for (int j = 0; j < npar; ++j)
    if (icrr[j] > 0) para[j] = acrr[j] * para[icrr[j] - 1] + bcrr[j];
}

namespace {

std::string cycle_row(int ic, int ip, std::initializer_list<float> values) {
  std::string row = " " + common::fmt_i(ic, 6) + " " + common::fmt_i(ip, 6);
  for (float v : values) row += " " + common::g13(v);
  return row;
}

}  // namespace

void gmc(const UniformFn& uniform, int n, int nspar, int npar, const float* x, const float* data, float* aux,
         float* y, const float* err, const float* spar, float* para, const float* pmin, const float* pmax,
         const float* pmov, float* perr, const int* icrr, const float* acrr, const float* bcrr,
         const McFitControl& c, float& atmov, const McModelFn& model, int& first, McFitMemory& mem,
         std::ostream& log) {
  auto evaluate = [&] {
    model(n, spar, nspar, para, npar, x, aux, y, first, log);
    return gestima(n, data, y, err);
  };
  float chi = evaluate();
  float chibest = chi;
  if (c.ncyc <= 0) return;
  float chicur = chi;
  float r = resval(n, data, y);
  common::TextFile cyc;
  const std::string cyc_name = npar == 8 ? "deb.cyc" : "axs.cyc";
  if (int status = cyc.open(cyc_name, "unknown"); status != 0)
    log << (common::FreeLine() << "gmc: open file error" << status).str() << '\n';
  auto write = [&](const std::string& row) {
    if (cyc.is_open()) cyc.write_line(row);
  };
  write("# ic  ip  para chisq  ratio  dtmov  rval");
  write(cycle_row(0, 0, {0.0f, chi, 1.0f, mem.last_step, r}));

  int ntried = 0, naccepted = 0;
  std::vector<float> best(para, para + npar), w(npar, 0.0f), s1(npar, 0.0f), s2(npar, 0.0f);
  for (int i = 0; i < npar; ++i) perr[i] = 0.0f;
  for (int ic = 1; ic <= c.ncyc; ++ic)
    for (int ip = 0; ip < npar; ++ip) {
      const float step = pmov[ip] * atmov;
      mem.last_step = step;
      if (step <= 0.0f) continue;
      float pold = para[ip], disp = 0.0f;
      const float trial = gmovei(uniform, step, pold, disp);
      bool accepted = false;
      if (pmin[ip] < trial && trial < pmax[ip]) {
        para[ip] = trial;
        correlate(npar, para, icrr, acrr, bcrr);
        const float chitry = evaluate();
        mem.last_chi = chitry;
        r = resval(n, data, y);
        accepted = gmonte(ntried, naccepted, uniform, trial, pold, chitry, chicur);
        para[ip] = pold;
        correlate(npar, para, icrr, acrr, bcrr);
        // A perfect fit has no finite weight: it is left out of the spread.
        if (accepted && chicur != 0.0f) {
          w[ip] += 1.0f / chicur;
          s1[ip] += para[ip] / chicur;
          s2[ip] += para[ip] * para[ip] / chicur;
        }
        if (accepted && chicur < chibest) {
          best[ip] = para[ip];
          chibest = chicur;
        }
      }
      const float ratio = gadjust(ntried, c.gnadjst, naccepted, c.gacrtio, c.gadjst, atmov);
      write(cycle_row(ic, ip + 1, {para[ip], mem.last_chi, ratio, step, r}));
    }
  for (int i = 0; i < npar; ++i) {
    if (pmov[i] != 0.0f && w[i] != 0.0f) {
      const float m1 = s1[i] / w[i], m2 = s2[i] / w[i];
      para[i] = best[i];
      perr[i] = std::sqrt(std::fabs(m2 - m1 * m1));
    } else {
      perr[i] = 0.0f;
    }
  }
  correlate(npar, para, icrr, acrr, bcrr);
  model(n, spar, nspar, para, npar, x, aux, y, first, log);
  cyc.close();
}

void axs(int n, const float*, int, const float* p, int, const float* x, float* aux, float* y, int&, std::ostream&) {
  const float q = p[4] < 1e-18f ? 1e-18f : p[4];
  for (int i = 0; i < n; ++i) {
    const float k = x[i];
    const float a = std::exp(-2.0f * q * p[1]) * p[0] * std::exp(-2.0f * p[2] * p[2] * k * k) / (q * q);
    const float theta = (2.0f * q * k + p[3]) + k * k * p[5];
    y[i] = std::sin(theta) * a * aux[i];
  }
}

}  // namespace rmc

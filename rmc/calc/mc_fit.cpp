#include "rmc/calc/mc_fit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/console.h"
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
  // Only d <= 0 is taken without a draw: a NaN difference draws and is rejected.
  if (!(d <= 0.0f) && !(std::exp(-d) > uniform())) return false;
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

// A cycle-log row: ic and ip, then the reals, at most seven to a line.
void write_row(common::TextFile& cyc, int ic, int ip, const std::vector<float>& values) {
  if (!cyc.is_open()) return;
  std::string row = " " + common::fmt_i(ic, 6) + " " + common::fmt_i(ip, 6);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0 && i % 7 == 0) {
      cyc.write_line(row);
      row.clear();
    }
    row += " " + common::g13(values[i]);
  }
  cyc.write_line(row);
}

std::vector<float> row_values(float para, float chi, float ratio, float step, const std::vector<float>& r) {
  std::vector<float> v{para, chi, ratio, step};
  v.insert(v.end(), r.begin(), r.end());
  return v;
}

// The 1/chi-square-weighted spread of one parameter's accepted values, kept in 8 bytes
// about the running mean: sums of value and value^2 in 4 bytes cancel to rounding noise
// when the spread is small beside the value (a cell length of 3.6 A moving by 1e-4 A).
struct Spread {
  double w = 0.0, mean = 0.0, m2 = 0.0;
  void add(float value, double weight) {
    if (!(weight > 0.0) || !std::isfinite(weight)) return;
    const double x = static_cast<double>(value), delta = x - mean;
    w += weight;
    mean += delta * weight / w;
    m2 += weight * delta * (x - mean);
  }
  double variance() const { return m2 > 0.0 ? m2 / w : 0.0; }
};

// The cycles both fitters share, from the initial chi-square on. evaluate() runs the
// model on the current parameters, sets r and returns the chi-square.
void cycles(const UniformFn& uniform, int npar, float* para, const float* pmin, const float* pmax, const float* pmov,
            float* perr, const int* icrr, const float* acrr, const float* bcrr, const McFitControl& c, float& atmov,
            McFitMemory& mem, float chi, const std::function<float()>& evaluate, std::vector<float>& r,
            common::TextFile& cyc) {
  float chibest = chi, chicur = chi;
  write_row(cyc, 0, 0, row_values(0.0f, chi, 1.0f, mem.last_step, r));
  int ntried = 0, naccepted = 0;
  std::vector<float> best(para, para + npar);
  std::vector<Spread> spread(static_cast<std::size_t>(npar > 0 ? npar : 0));
  for (int i = 0; i < npar; ++i) perr[i] = 0.0f;
  for (int ic = 1; ic <= c.ncyc; ++ic)
    for (int ip = 0; ip < npar; ++ip) {
      const float step = pmov[ip] * atmov;
      mem.last_step = step;
      if (step <= 0.0f) continue;
      float pold = para[ip], disp = 0.0f;
      const float trial = gmovei(uniform, step, pold, disp);
      if (pmin[ip] < trial && trial < pmax[ip]) {
        para[ip] = trial;
        correlate(npar, para, icrr, acrr, bcrr);
        const float chitry = evaluate();
        mem.last_chi = chitry;
        const bool accepted = gmonte(ntried, naccepted, uniform, trial, pold, chitry, chicur);
        para[ip] = pold;
        correlate(npar, para, icrr, acrr, bcrr);
        // A perfect fit has no finite weight: it is left out of the spread.
        if (accepted && chicur != 0.0f) spread[ip].add(para[ip], 1.0 / static_cast<double>(chicur));
        if (accepted && chicur < chibest) {
          best[ip] = para[ip];
          chibest = chicur;
        }
      }
      const float ratio = gadjust(ntried, c.gnadjst, naccepted, c.gacrtio, c.gadjst, atmov);
      write_row(cyc, ic, ip + 1, row_values(para[ip], mem.last_chi, ratio, step, r));
    }
  for (int i = 0; i < npar; ++i) {
    if (pmov[i] != 0.0f && spread[i].w != 0.0) {
      para[i] = best[i];
      perr[i] = static_cast<float>(std::sqrt(spread[i].variance()));
    } else {
      perr[i] = 0.0f;
    }
  }
  correlate(npar, para, icrr, acrr, bcrr);
}

void open_cycle_log(common::TextFile& cyc, const std::string& name, const char* header, std::ostream& log) {
  if (int status = cyc.open(name, "unknown"); status != 0) {
    log << (common::FreeLine() << "gmc: open file error" << status).str() << '\n';
    return;
  }
  cyc.write_line(header);
}

}  // namespace

void gmc(const UniformFn& uniform, int n, int nspar, int npar, const float* x, const float* data, float* aux,
         float* y, const float* err, const float* spar, float* para, const float* pmin, const float* pmax,
         const float* pmov, float* perr, const int* icrr, const float* acrr, const float* bcrr,
         const McFitControl& c, float& atmov, const McModelFn& model, int& first, McFitMemory& mem,
         std::ostream& log) {
  std::vector<float> r(1, 0.0f);
  auto evaluate = [&] {
    model(n, spar, nspar, para, npar, x, aux, y, first, log);
    r[0] = resval(n, data, y);
    return gestima(n, data, y, err);
  };
  const float chi = evaluate();
  if (c.ncyc <= 0) return;
  common::TextFile cyc;
  open_cycle_log(cyc, npar == 8 ? "deb.cyc" : "axs.cyc", "# ic  ip  para chisq  ratio  dtmov  rval", log);
  cycles(uniform, npar, para, pmin, pmax, pmov, perr, icrr, acrr, bcrr, c, atmov, mem, chi, evaluate, r, cyc);
  model(n, spar, nspar, para, npar, x, aux, y, first, log);
  cyc.close();
}

void gmcm(const UniformFn& uniform, const int* ndatd, int ndiff, int nspar, int npar, const common::Array<float>& x,
          const common::Array<float>& data, common::Array<float>& aux, common::Array<float>& y,
          const common::Array<float>& err, float* spar, float* para, const float* pmin, const float* pmax,
          const float* pmov, float* perr, const int* icrr, const float* acrr, const float* bcrr,
          const McFitControl& c, float& atmov, const McModelFn& model, int& first, McFitMemory& mem,
          std::ostream& log) {
  const std::size_t cap = x.extent(0);
  std::vector<float> wx(cap), wdata(cap), waux(cap), werr(cap), wy(cap), r(static_cast<std::size_t>(ndiff), 0.0f);
  // Every set through the model on work copies; copy_back keeps its model and aux.
  // The initial evaluation hands the caller's flag to set 1 and 1 to the others; every
  // later one passes 0.
  auto evaluate = [&](bool copy_back, bool initial) {
    float total = 0.0f;
    for (int s = 0; s < ndiff; ++s) {
      if (!initial) first = 0;
      spar[0] = static_cast<float>(s + 1);
      const int n = ndatd[s];
      std::copy_n(x.column(s), n, wx.begin());
      std::copy_n(data.column(s), n, wdata.begin());
      std::copy_n(aux.column(s), n, waux.begin());
      std::copy_n(err.column(s), n, werr.begin());
      model(n, spar, nspar, para, npar, wx.data(), waux.data(), wy.data(), first, log);
      total += gestima(n, wdata.data(), wy.data(), werr.data());
      r[s] = resval(n, wdata.data(), wy.data());
      if (copy_back) {
        std::copy_n(wy.begin(), n, y.column(s));
        std::copy_n(waux.begin(), n, aux.column(s));
      }
      if (initial) first = 1;
    }
    first = 0;
    return total;
  };
  const float chi = evaluate(true, true);
  if (c.ncyc <= 0) return;
  if (npar > 29 && static_cast<int>(spar[1]) != ndiff)
    throw common::RunStop{"inconsistent number of multiple data sets"};
  common::TextFile cyc;
  open_cycle_log(cyc, "rie.cyc", "# ic  ip  para chisq  ratio  dtmov  rval rval rval", log);
  cycles(uniform, npar, para, pmin, pmax, pmov, perr, icrr, acrr, bcrr, c, atmov, mem, chi,
         [&] { return evaluate(false, false); }, r, cyc);
  evaluate(true, false);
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

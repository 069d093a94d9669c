#include "rmc/calc/mc_fit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/signals.h"
#include "rmc/calc/exafs.h"
#include "rmc/input/outputs.h"

namespace rmc {

float fit_trial_value(const UniformFn& uniform, float step, float current, float& displacement) {
  const float u = uniform();
  displacement = (2.0f * u - 1.0f) * step;
  return displacement + current;
}

float fit_chisq(int n, const float* data, const float* y, const float* err) { return weighted_chisq(n, data, y, err); }

bool fit_metropolis(int& ntried, int& naccepted, const UniformFn& uniform, float trial, float& current, float chitry,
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

float adjust_step(int& ntried, int gnadjst, int& naccepted, float gacrtio, float gadjst, float& atmov) {
  const float ratio = ntried != 0 ? static_cast<float>(naccepted) / static_cast<float>(ntried) : 1.0f;
  // An interval of 0 would divide by zero: adjust after every trial instead.
  if (ntried % std::max(gnadjst, 1) == 0) {
    atmov = ratio > gacrtio ? atmov * (1.0f + gadjst) : atmov * (1.0f - gadjst);
    ntried = 0;
    naccepted = 0;
  }
  return ratio;
}

void correlate(const FitParameters& p) {
  for (int j : correlation_order({p.icrr, static_cast<std::size_t>(std::max(p.npar, 0))}).rows)
    p.para[j] = p.acrr[j] * p.para[p.icrr[j] - 1] + p.bcrr[j];
}

namespace {

// A cycle-log row: ic and ip, then the reals, at most seven to a line. Each row goes to
// the file at once, so that a long fit can be followed there (tail -f).
void write_row(common::OutputFile& cyc, int ic, int ip, const std::vector<float>& values) {
  std::string row = " " + common::fmt_i(ic, 6) + " " + common::fmt_i(ip, 6);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0 && i % 7 == 0) {
      cyc.line(row);
      row.clear();
    }
    row += " " + common::g13(values[i]);
  }
  cyc.line(row);
  cyc.flush();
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

// What the cycles of both fitters work with: the draws, the parameters, the control of
// the call and the routine's memory.
struct Cycles {
  const UniformFn& uniform;
  const FitParameters& par;
  const McFitSettings& settings;
  int ncyc;
  float& atmov;
  McFitMemory& mem;
};

// The cycles both fitters share, from the initial chi-square on. evaluate() runs the
// model on the current parameters, sets r and returns the chi-square.
void cycles(const Cycles& c, float chi, const std::function<float()>& evaluate, std::vector<float>& r,
            common::OutputFile& cyc) {
  const FitParameters& p = c.par;
  const int npar = p.npar;
  float* para = p.para;
  const float *pmin = p.pmin, *pmax = p.pmax, *pmov = p.pmov;
  float* perr = p.perr;
  float& atmov = c.atmov;
  McFitMemory& mem = c.mem;
  float chibest = chi, chicur = chi;
  write_row(cyc, 0, 0, row_values(0.0f, chi, 1.0f, mem.last_step, r));
  int ntried = 0, naccepted = 0;
  // The set of lowest chi-square evaluated, trials that were refused included: each
  // parameter's own best value, taken from different moments, can combine to a set
  // worse than the start.
  std::vector<float> best(para, para + npar);
  std::vector<Spread> spread(static_cast<std::size_t>(npar > 0 ? npar : 0));
  for (int i = 0; i < npar; ++i) perr[i] = 0.0f;
  // A stop asked before the fit ends the start here. One asked during it ends the fit
  // with the best parameters so far: the start then ends at its next stop point, the
  // cycles before their next move.
  common::stop_point();
  for (int ic = 1; ic <= c.ncyc && common::stop_signal() == 0; ++ic)
    for (int ip = 0; ip < npar && common::stop_signal() == 0; ++ip) {
      const float step = pmov[ip] * atmov;
      mem.last_step = step;
      if (step <= 0.0f) continue;
      float pold = para[ip], disp = 0.0f;
      const float trial = fit_trial_value(c.uniform, step, pold, disp);
      if (pmin[ip] < trial && trial < pmax[ip]) {
        para[ip] = trial;
        correlate(p);
        const float chitry = evaluate();
        mem.last_chi = chitry;
        if (chitry < chibest) {
          chibest = chitry;
          std::copy(para, para + npar, best.begin());
        }
        const bool accepted = fit_metropolis(ntried, naccepted, c.uniform, trial, pold, chitry, chicur);
        para[ip] = pold;
        correlate(p);
        // A perfect fit has no finite weight: it is left out of the spread.
        if (accepted && chicur != 0.0f) spread[ip].add(para[ip], 1.0 / static_cast<double>(chicur));
      }
      const float ratio =
          adjust_step(ntried, c.settings.gnadjst, naccepted, c.settings.gacrtio, c.settings.gadjst, atmov);
      write_row(cyc, ic, ip + 1, row_values(para[ip], mem.last_chi, ratio, step, r));
    }
  std::copy(best.begin(), best.end(), para);
  for (int i = 0; i < npar; ++i)
    perr[i] = pmov[i] != 0.0f && spread[i].w != 0.0 ? static_cast<float>(std::sqrt(spread[i].variance())) : 0.0f;
  correlate(p);
}

// The cycle log of one fit, replaced whole when the fit ends.
void open_cycle_log(common::OutputFile& cyc, const char* header) {
  cyc.open_or_stop();
  cyc.line(header);
}

}  // namespace

void mc_fit_set(const UniformFn& uniform, const McModel& model, const FitPoints& pt, const FitParameters& par,
                const McFitSettings& settings, int ncyc, float& atmov, McFitMemory& mem, std::ostream& log,
                const std::string& cycle_log) {
  const std::span<const float> para(par.para, static_cast<std::size_t>(par.npar));
  const ModelPoints points{pt.n, pt.x, pt.aux, pt.y};
  std::vector<float> r(1, 0.0f);
  auto evaluate = [&] {
    model.fn(1, para, points, model.first, log);
    r[0] = r_value(pt.n, pt.data, pt.y);
    return fit_chisq(pt.n, pt.data, pt.y, pt.err);
  };
  const float chi = evaluate();
  if (ncyc <= 0) return;
  common::OutputFile cyc(cycle_log, "gmc");
  open_cycle_log(cyc, "# ic  ip  para chisq  ratio  dtmov  rval");
  cycles({uniform, par, settings, ncyc, atmov, mem}, chi, evaluate, r, cyc);
  model.fn(1, para, points, model.first, log);
  cyc.commit_or_stop();
}

void mc_fit_sets(const UniformFn& uniform, const McModel& model, std::span<const FitPoints> sets,
                 const FitParameters& par, const McFitSettings& settings, int ncyc, float& atmov, McFitMemory& mem,
                 std::ostream& log) {
  const int ndiff = static_cast<int>(sets.size());
  const std::span<const float> para(par.para, static_cast<std::size_t>(par.npar));
  int& first = model.first;
  std::size_t most = 0;
  for (const FitPoints& set : sets) most = std::max(most, static_cast<std::size_t>(std::max(set.n, 0)));
  // The model of a trial must not reach the sets' own model and aux: it goes to work copies.
  std::vector<float> waux(most), wy(most), r(static_cast<std::size_t>(ndiff), 0.0f);
  // Every set through the model; copy_back keeps its model and aux. The initial
  // evaluation hands the caller's flag to set 1 and 1 to the others; every later one
  // passes 0.
  auto evaluate = [&](bool copy_back, bool initial) {
    float total = 0.0f;
    for (int s = 0; s < ndiff; ++s) {
      if (!initial) first = 0;
      const FitPoints& set = sets[static_cast<std::size_t>(s)];
      const int n = set.n;
      std::copy_n(set.aux, n, waux.begin());
      model.fn(s + 1, para, {n, set.x, waux.data(), wy.data()}, first, log);
      total += fit_chisq(n, set.data, wy.data(), set.err);
      r[s] = r_value(n, set.data, wy.data());
      if (copy_back) {
        std::copy_n(wy.begin(), n, set.y);
        std::copy_n(waux.begin(), n, set.aux);
      }
      if (initial) first = 1;
    }
    first = 0;
    return total;
  };
  const float chi = evaluate(true, true);
  if (ncyc <= 0) return;
  if (par.npar > 29 && model.nsets != ndiff) throw common::RunStop{"inconsistent number of multiple data sets"};
  common::OutputFile cyc(outputs::rie_cycles, "gmc");
  open_cycle_log(cyc, "# ic  ip  para chisq  ratio  dtmov  rval rval rval");
  cycles(
      {uniform, par, settings, ncyc, atmov, mem}, chi, [&] { return evaluate(false, false); }, r, cyc);
  evaluate(true, false);
  cyc.commit_or_stop();
}

void axs(int, std::span<const float> para, const ModelPoints& pt, int&, std::ostream&) {
  const float* p = para.data();
  const float* x = pt.x;
  const float* aux = pt.aux;
  float* y = pt.y;
  const float q = p[4] < 1e-18f ? 1e-18f : p[4];
  for (int i = 0; i < pt.n; ++i) {
    const float k = x[i];
    const float a = std::exp(-2.0f * q * p[1]) * p[0] * std::exp(-2.0f * p[2] * p[2] * k * k) / (q * q);
    const float theta = (2.0f * q * k + p[3]) + k * k * p[5];
    y[i] = std::sin(theta) * a * aux[i];
  }
}

}  // namespace rmc

// The Monte Carlo fitter of global parameters (one data set or several together) and
// the AXAFS model. Correlation indices stay 1-based.
#pragma once
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "rmc/calc/fit_params.h"

namespace rmc {

// The points a model fills: y(1..n) at the n values of x, from its auxiliary input aux
// (which it may overwrite).
struct ModelPoints {
  int n = 0;
  const float* x = nullptr;
  float* aux = nullptr;
  float* y = nullptr;
};

// A model of the fitter: fills the points of data set `set` (1-based) from the parameters
// para; first != 0 asks for its set-up echo on the log, and it may change it.
using McModelFn =
    std::function<void(int set, std::span<const float> para, const ModelPoints& points, int& first, std::ostream& log)>;
// One uniform draw in [0, 1] from the run's one stream (the driver binds random_uniform(seed)).
using UniformFn = std::function<float()>;

// A model as the fitter calls it: the function, the number of data sets it is set up for
// and its echo flag.
struct McModel {
  McModelFn fn;
  int nsets;
  int& first;
};

// The points of one fit: the model's points and the data they are fitted to, with errors.
struct FitPoints {
  int n = 0;
  const float* x = nullptr;
  const float* data = nullptr;
  const float* err = nullptr;
  float* aux = nullptr;
  float* y = nullptr;
};

// What a fitter routine leaves for its next call: the step of its last parameter visit
// and the chi-square of its last trial evaluation, both shown in the cycle log.
struct McFitMemory {
  float last_step = 0.0f;
  float last_chi = 0.0f;
};

// Trial value current + (2u - 1) step; displacement out.
float fit_trial_value(const UniformFn& uniform, float step, float current, float& displacement);
// sum (data - y)^2 / err^2.
float fit_chisq(int n, const float* data, const float* y, const float* err);
// Metropolis without temperature; true when the trial is taken (current and chicur
// then hold it).
bool fit_metropolis(int& ntried, int& naccepted, const UniformFn& uniform, float trial, float& current, float chitry,
                    float& chicur);
// Step multiplier towards the target acceptance every gnadjst trials (gnadjst <= 0
// counts as 1); returns the acceptance ratio.
float adjust_step(int& ntried, int gnadjst, int& naccepted, float gacrtio, float gadjst, float& atmov);
// para(i) := acrr(i) para(icrr(i)) + bcrr(i) for the correlated ones, each after the row
// it follows (correlation_order): a chain follows through in any row order.
void correlate(const FitParameters& par);

// Fits the parameters of model to the points in ncyc cycles (0: one evaluation only),
// under the acceptance control of settings; atmov, the step multiplier, is adapted in
// place. With ncyc > 0 the values become the set of lowest chi-square the call evaluated
// (the start included) and the errors the spread of the accepted values; y and aux hold
// the model of the final parameters. The cycles are logged to the file cycle_log.
void mc_fit_set(const UniformFn& uniform, const McModel& model, const FitPoints& points, const FitParameters& par,
                const McFitSettings& settings, int ncyc, float& atmov, McFitMemory& memory, std::ostream& log,
                const std::string& cycle_log);

// Fits one parameter vector against several data sets together (chi-square summed),
// evaluating the model set by set; with more than 29 parameters the model must be set
// up for the number of sets given. y and aux of every set hold the final model, first is
// 0 on return; the cycle log is "rie.cyc".
void mc_fit_sets(const UniformFn& uniform, const McModel& model, std::span<const FitPoints> sets,
                 const FitParameters& par, const McFitSettings& settings, int ncyc, float& atmov, McFitMemory& memory,
                 std::ostream& log);

// The AXAFS part: sin(2 q k + p4 + p6 k^2) p1 exp(-2 q p2) exp(-2 p3^2 k^2) / q^2 aux,
// with q = p5 floored at 1e-18.
void axs(int set, std::span<const float> para, const ModelPoints& points, int& first, std::ostream& log);

}  // namespace rmc

// The Monte Carlo fitter of global parameters (one data set) and the AXAFS model.
// 1-D arrays are pointers with element 1 at [0]; correlation indices stay 1-based.
#pragma once
#include <functional>
#include <ostream>

#include "common/array.h"

namespace rmc {

// A model of the fitter: fills y(1..n) from the parameters, x, aux and the set-up
// vector; may overwrite aux; first != 0 asks for its set-up echo, and it may change it.
using McModelFn = std::function<void(int n, const float* spar, int nspar, const float* para, int npar,
                                     const float* x, float* aux, float* y, int& first, std::ostream& log)>;
// One uniform draw in [0, 1] from the run's one stream (the driver binds ranf(seed)).
using UniformFn = std::function<float()>;

// What a fitter routine leaves for its next call: the step of its last parameter visit
// and the chi-square of its last trial evaluation, both shown in the cycle log.
struct McFitMemory {
  float last_step = 0.0f;
  float last_chi = 0.0f;
};

// Trial value current + (2u - 1) step; displacement out.
float gmovei(const UniformFn& uniform, float step, float current, float& displacement);
// sum (data - y)^2 / err^2.
float gestima(int n, const float* data, const float* y, const float* err);
// Metropolis without temperature; true when the trial is taken (current and chicur
// then hold it).
bool gmonte(int& ntried, int& naccepted, const UniformFn& uniform, float trial, float& current, float chitry,
            float& chicur);
// Step multiplier towards the target acceptance every gnadjst trials (gnadjst <= 0
// counts as 1); returns the acceptance ratio.
float gadjust(int& ntried, int gnadjst, int& naccepted, float gacrtio, float gadjst, float& atmov);
// para(i) := acrr(i) para(icrr(i)) + bcrr(i) for the correlated ones, in index order.
void correlate(int npar, float* para, const int* icrr, const float* acrr, const float* bcrr);

struct McFitControl {
  int ncyc = 0, gnadjst = 1;
  float gacrtio = 0.0f, gadjst = 0.0f;
};

// Fits para(1..npar) of model to data(1..n) in ncyc cycles (0: one evaluation only).
// y and aux hold the model of the final parameters; para and perr are set when
// ncyc > 0; atmov is adapted. The cycle log is "deb.cyc" for 8 parameters, else
// "axs.cyc".
void gmc(const UniformFn& uniform, int n, int nspar, int npar, const float* x, const float* data, float* aux,
         float* y, const float* err, const float* spar, float* para, const float* pmin, const float* pmax,
         const float* pmov, float* perr, const int* icrr, const float* acrr, const float* bcrr,
         const McFitControl& control, float& atmov, const McModelFn& model, int& first, McFitMemory& memory,
         std::ostream& log);

// Fits one parameter vector against the diffraction sets 1..ndiff together (chi-square
// summed): x, data, aux, y, err of extents (point capacity, sets), ndatd(s) points each.
// Each evaluation sets spar(1) to the set's number; with more than 29 parameters
// trunc(spar(2)) must equal ndiff. y and aux of every set hold the final model, first
// is 0 on return; the cycle log is "rie.cyc".
void gmcm(const UniformFn& uniform, const int* ndatd, int ndiff, int nspar, int npar, const common::Array<float>& x,
          const common::Array<float>& data, common::Array<float>& aux, common::Array<float>& y,
          const common::Array<float>& err, float* spar, float* para, const float* pmin, const float* pmax,
          const float* pmov, float* perr, const int* icrr, const float* acrr, const float* bcrr,
          const McFitControl& control, float& atmov, const McModelFn& model, int& first, McFitMemory& memory,
          std::ostream& log);

// The AXAFS part: sin(2 q k + p4 + p6 k^2) p1 exp(-2 q p2) exp(-2 p3^2 k^2) / q^2 aux,
// with q = p5 floored at 1e-18.
void axs(int n, const float* spar, int nspar, const float* para, int npar, const float* x, float* aux, float* y,
         int& first, std::ostream& log);

}  // namespace rmc

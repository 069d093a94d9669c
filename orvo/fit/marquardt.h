// The Levenberg-Marquardt core: damped steps on the normal equations with derivatives
// by central differences. Console-free; messages go to the stream given.
#pragma once
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "orvo/fit/fit.h"
#include "orvo/fit/parameters.h"

namespace orvo {

// The points and the model of one fit.
struct LmProblem {
  int n = 0;  // points
  const float* x = nullptr;
  const float* y = nullptr;
  const float* sig = nullptr;  // absolute errors, none zero
  float* ymod = nullptr;       // out: the model at the vector evaluated last
  int ncon = 0;
  const float* con = nullptr;
  int ld = 1, ncol = 0;
  const float* aux = nullptr;
  std::string fitname;
  const fit_model_fn* model = nullptr;
  float h = 0.001f;  // relative finite difference
  int dof = 1;
};

inline constexpr int LM_LD = FIT_MAX_PARAMETERS;  // leading dimension of the matrices

// Working storage kept from one step (and one fit) to the next, sized once.
struct LmWork {
  std::array<float, LM_LD * LM_LD> alpha{}, covar{};  // rows in lista order
  std::array<float, LM_LD> beta{}, da{}, trial{};
  float ochisq = 0.0f;
  // After the covariance call: the free parameters (lista order) the data do not fix.
  std::array<bool, LM_LD> undetermined{};
  std::array<float, LM_LD> plus{}, minus{};
  std::vector<float> dyda = std::vector<float>(LM_LD * FIT_MAX_POINTS);  // [l * points + i]
  std::vector<float> yplus = std::vector<float>(FIT_MAX_POINTS);
  std::vector<float> yminus = std::vector<float>(FIT_MAX_POINTS);
};

// One step. lambda < 0 starts a fit (completes the fixed part of lista, lambda 0.001,
// normal equations at a, then the first trial); lambda == 0 only leaves the inverse of
// alpha in work.covar (non-negative definite, the undetermined directions left out and
// flagged in work.undetermined). A step that lowers chi-square is taken (lambda / 10), otherwise
// lambda * 10 and chisq stays. lista may be completed in place.
void mrqmin(const LmProblem& pb, FitParameters& par, LmWork& work, float* a, float& chisq, float& trial_chisq,
            float& lambda, std::ostream& out);

}  // namespace orvo

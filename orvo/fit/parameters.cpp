// The parameter set's reset and the two operations the Levenberg-Marquardt back end
// applies with it: correlations of fixed parameters and limits of free ones.
#include "orvo/fit/parameters.h"

namespace orvo {

void FitParameters::reset(int count) {
  np = count;
  free_count = count;
  confined_count = 0;
  correlated_count = 0;
  for (int i = 0; i < FIT_MAX_PARAMETERS; ++i) {
    lista[i] = i + 1;
    partner[i] = 0;
    offset[i] = slope[i] = 0.0f;
    lower[i] = upper[i] = 0.0f;
  }
}

void pacorr(const FitParameters& par, float* v) {
  for (int k = par.free_count; k < par.np; ++k) {
    const int i = par.lista[k] - 1;
    if (!par.correlated(i)) continue;
    const int j = par.partner[i] - 1;
    // A partner outside the parameters (a hand-edited results file) follows nothing.
    const float follows = j >= 0 && j < par.np ? v[j] : 0.0f;
    v[i] = par.slope[i] * follows + par.offset[i];
  }
}

void confin(const FitParameters& par, float* v) {
  for (int k = 0; k < par.free_count; ++k) {
    const int i = par.lista[k] - 1;
    if (!par.limited(i)) continue;
    if (par.lower[i] >= v[i])
      v[i] = par.lower[i];
    else if (v[i] >= par.upper[i])
      v[i] = par.upper[i];
  }
}

}  // namespace orvo

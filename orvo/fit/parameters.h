// The fit engine's part of the fit parameters: free/fixed order, limits of free
// parameters and linear correlations of fixed ones. Names, values and errors stay in
// the calling command's arrays. Console-free.
#pragma once
#include <array>

#include "orvo/fit/fit.h"

namespace orvo {

struct FitParameters {
  int np = 0;  // parameter_count
  int free_count = 0;
  int confined_count = 0;    // as last counted by "co" (or read back)
  int correlated_count = 0;  // as last counted by "rr" (or read back)
  // Parameter numbers 1..np: free ones in positions 0 .. free_count-1, fixed ones after.
  std::array<int, FIT_MAX_PARAMETERS> lista{};
  // Per parameter, indexed by parameter number - 1.
  std::array<float, FIT_MAX_PARAMETERS> start_value{};
  std::array<float, FIT_MAX_PARAMETERS> lower{}, upper{};   // both 0.0: no limits
  std::array<int, FIT_MAX_PARAMETERS> partner{};            // 1-based, 0 none
  std::array<float, FIT_MAX_PARAMETERS> offset{}, slope{};  // both 0.0: not correlated

  // Every parameter free, without limits and correlations.
  void reset(int count);
  bool limited(int i) const { return !(lower[i] == 0.0f && upper[i] == 0.0f); }
  bool correlated(int i) const { return !(offset[i] == 0.0f && slope[i] == 0.0f); }
};

// Correlated fixed entries of v := slope * v(partner) + offset, in lista order.
void pacorr(const FitParameters& par, float* v);
// Free entries of v that lie outside their limits are put onto the limit.
void confin(const FitParameters& par, float* v);

}  // namespace orvo

// Parameter errors, correlation coefficients and goodness of fit.
#include <cmath>

#include "kernels/gamma.h"
#include "orvo/fit/numerics.h"
#include "orvo/shell/kernels.h"

namespace orvo {

void correl(int ld, int nfree, const int* lista, const float* covar, float chisq, int dof, int& confidence_limit,
            float error_mode, float& q, float* corr, float* errors, std::ostream& out) {
  // The limit is in standard deviations; variances scale with its square.
  float f = 4.0f;
  switch (confidence_limit) {
    case 1:
      f = 1.0f;
      break;
    case 2:
      f = 4.0f;
      break;
    case 3:
      f = 9.0f;
      break;
    default:
      confidence_limit = 2;
      break;
  }
  auto c = [&](int i, int j) { return covar[i * ld + j]; };
  if (nfree >= 2) {
    for (int i = 0; i < nfree; ++i) {
      for (int j = 0; j < nfree; ++j) {
        const float d = std::sqrt(std::fabs(c(i, i) * c(j, j)));
        corr[(lista[i] - 1) * ld + (lista[j] - 1)] = d < 1.0e-30f ? 1.0f : c(i, j) / d;
      }
    }
  }
  q = gammq(0.5f * static_cast<float>(dof), 0.5f * chisq, out);
  for (int i = 0; i < nfree; ++i) {
    // With unit point errors the covariance carries no scale: take it from chi-square.
    const float e = error_mode != 0.0f ? f * c(i, i) : f * chisq * c(i, i);
    errors[lista[i] - 1] = std::sqrt(std::fabs(e));
  }
}

}  // namespace orvo

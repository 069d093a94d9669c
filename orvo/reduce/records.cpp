/*
 * Averages errors with their signs kept, so negative entries lower the mean.
 */
#include "orvo/reduce/records.h"

namespace orvo {

float mean_error(const float* err, int n) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += err[i];
  return sum / static_cast<float>(n);
}

}  // namespace orvo

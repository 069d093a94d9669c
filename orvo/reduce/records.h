// The mean error that the reduction commands record (the records: orvo/shell/history).
#pragma once
#include "orvo/shell/history.h"

namespace orvo {

// Sum of err[0..n-1] over n; 0 when n < 1.
float mean_error(const float* err, int n);

}  // namespace orvo

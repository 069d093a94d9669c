#include "orvo/reduce/records.h"

#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "orvo/shell/dataset.h"

namespace orvo {

void put_mean_error_field(std::string& line3, float mean_error) {
  line3 = common::pad(common::pad(line3, 39) + common::g13(mean_error), HIST_LEN);
}

float mean_error(const float* err, int n) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += err[i];
  return sum / static_cast<float>(n);
}

bool edge_energy(const std::string& line6, float& e0) {
  float v = 0.0f;
  if (!common::read_real(common::column(line6, 12, 13), 6, v) || !std::isfinite(v)) return false;
  e0 = v;
  return true;
}

}  // namespace orvo

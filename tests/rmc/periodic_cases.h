// The table of the periodic rule: values at and around every whole number and half from
// -2 to 2.5 (the value and the floats on either side of it) and a few between, each with
// what the rule makes of it, worked out here from the C library's rounding in 8 bytes.
// Every caller of the rule is tried on it.
#pragma once
#include <cmath>
#include <vector>

namespace rmc_test {

// Taken back into the box: less the nearest whole number, halves away from zero.
inline float box_of(float v) {
  const double d = v;
  return static_cast<float>(d - std::round(d));
}
// Taken back into the cell: in [0, 1), a value a rounding short of a whole number at 0.
inline float cell_of(float v) {
  const double d = v;
  const float w = static_cast<float>(d - std::floor(d));
  return w == 1.0f ? 0.0f : w;
}

inline std::vector<float> periodic_values() {
  std::vector<float> values;
  for (int k = -4; k <= 5; ++k) {
    const float at = 0.5f * static_cast<float>(k);
    values.push_back(std::nextafter(at, -10.0f));
    values.push_back(at);
    values.push_back(std::nextafter(at, 10.0f));
  }
  for (float v : {2.3f, -0.3f, 0.98f, -1.02f, 1e-8f, -1e-8f, 0.25f, -0.75f}) values.push_back(v);
  return values;
}

}  // namespace rmc_test

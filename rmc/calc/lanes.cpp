/*
 * Keeps one switch for wide lanes, on only where the processor reports AVX2.
 */
#include "rmc/calc/lanes.h"

namespace rmc {

namespace {

bool has_wide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool wide = has_wide();

}  // namespace

bool wide_lanes() { return wide; }

void use_wide_lanes(bool on) { wide = on && has_wide(); }

}  // namespace rmc

/*
 * Sizes a spectrum's data and model arrays to one capacity, a negative one counting as 0.
 */
#include "rmc/input/datasets.h"

#include <algorithm>

namespace rmc {

void Spectrum::allocate(int mpx) {
  const std::size_t n = static_cast<std::size_t>(std::max(mpx, 0));
  for (auto* a : {&VEC, &DAT, &ERY, &KPOW, &SIM, &GSIM, &TSIM}) a->assign(n, 0.0f);
}

}  // namespace rmc

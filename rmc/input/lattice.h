// The lattice points of a box of unit cells, shared by the box generated from a cell and
// the box rebuilt from a refined one: which site each cell holds, and cell units to box
// units.
#pragma once
#include <cmath>

#include "rmc/input/geometry.h"
#include "rmc/input/periodic.h"
#include "rmc/input/random.h"

namespace rmc {

// One cell-and-site decision for every cell and site, a draw each, in the order of the
// loops; place(t, ia, ib, ic) appends an atom of site t (0-based). llatp holds the
// partner of each site (1-based, itself when none).
template <class Place>
void occupy(int na, int nb, int nc, int nu, const float* occ, const int* llatp, RandomStream& rs, int& seed,
            Place place) {
  for (int ia = 0; ia < na; ++ia)
    for (int ib = 0; ib < nb; ++ib)
      for (int ic = 0; ic < nc; ++ic)
        for (int s = 0; s < nu; ++s) {
          float u = random_uniform(rs, seed);
          int k = llatp[s] - 1;
          if (occ[s] >= 1.0f) {
            place(s, ia, ib, ic);
          } else if (llatp[k] - 1 == k) {
            if (occ[s] >= u) place(s, ia, ib, ic);
          } else if (k > s) {
            place(occ[s] >= u ? s : k, ia, ib, ic);
          }
        }
}

// Two site coordinates on one lattice point: equal, or whole cells apart (0 and 1.0),
// exactly as read.
inline bool same_lattice_coordinate(float a, float b) {
  const double d = static_cast<double>(b) - static_cast<double>(a);
  return d == std::round(d);
}

}  // namespace rmc

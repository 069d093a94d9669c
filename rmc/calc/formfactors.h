// Scattering amplitudes of the atom types: the coefficient file of one data set and the
// amplitudes on a grid of q values. Probes: "x" X-rays and "e" electrons (four Gaussians
// and a constant), "n" neutrons (one scattering length per type).
#pragma once
#include <string>

#include "common/array.h"
#include "rmc/input/runio.h"

namespace rmc {

// Reads the coefficients of types 1..ntyp (elements 0..ntyp-1) from the named file and
// echoes them to the log. A neutron set writes only A1. Stops the run on a missing or
// unreadable file, an unreadable value or a file that ends before the last type.
void inaff(RunIO& io, int mtyp, int ntyp, const std::string& name, char probe, common::Array<float>& A1,
           common::Array<float>& A2, common::Array<float>& A3, common::Array<float>& A4, common::Array<float>& B1,
           common::Array<float>& B2, common::Array<float>& B3, common::Array<float>& B4, common::Array<float>& C);

// amp(type, point) for types 0..ntyp-1 and points 0..npts-1 of q (1/A). Any probe other
// than x, e, n stops the run at the first amplitude asked for.
void affa(RunIO& io, int mtyp, int ntyp, int mpts, int npts, const float* q, const common::Array<float>& A1,
          const common::Array<float>& A2, const common::Array<float>& A3, const common::Array<float>& A4,
          const common::Array<float>& B1, const common::Array<float>& B2, const common::Array<float>& B3,
          const common::Array<float>& B4, const common::Array<float>& C, common::Array<float>& amp, char probe);

}  // namespace rmc

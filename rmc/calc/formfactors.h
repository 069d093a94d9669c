// Scattering amplitudes of the atom types: the coefficient file of one data set and the
// amplitudes on a grid of q values. Probes: "x" X-rays and "e" electrons (four Gaussians
// and a constant), "n" neutrons (one scattering length per type).
#pragma once
#include <cstddef>
#include <string>

#include "common/array.h"
#include "rmc/input/modes.h"
#include "rmc/input/runio.h"

namespace rmc {

// The scattering factor of every type (one element each): X-rays and electrons
// f(q) = A1 exp(-B1 s^2) + .. + A4 exp(-B4 s^2) + C with s = q / 4 pi; neutrons the
// scattering length A1.
struct FormFactorCoefficients {
  common::Array<float> A1, A2, A3, A4;  // amplitudes of the four Gaussians, or the scattering length
  common::Array<float> B1, B2, B3, B4;  // their widths (A^2)
  common::Array<float> C;               // the constant
  FormFactorCoefficients() = default;
  explicit FormFactorCoefficients(std::size_t ntyp)
      : A1(ntyp), A2(ntyp), A3(ntyp), A4(ntyp), B1(ntyp), B2(ntyp), B3(ntyp), B4(ntyp), C(ntyp) {}
};

// Reads the coefficients of types 1..ntyp (elements 0..ntyp-1) from the named file and
// echoes them to the log. A neutron set writes only A1. Stops the run on a missing or
// unreadable file, an unreadable value or a file that ends before the last type.
void read_form_factors(RunIO& io, int mtyp, int ntyp, const std::string& name, Probe probe, FormFactorCoefficients& f);

// amp[type + mtyp * point] for types 0..ntyp-1 and points 0..npts-1 of q (1/A). Any
// probe other than x, e, n stops the run at the first amplitude asked for.
void form_factor_amplitudes(RunIO& io, int mtyp, int ntyp, int mpts, int npts, const float* q,
                            const FormFactorCoefficients& f, float* amp, Probe probe);

// Stops the run for a chi-square of data set `set` (1-based) that is not finite at its
// point (0-based), naming the point and the record of rmc.aff.<set> with the largest
// amplitude there (amp: the ntyp amplitudes of the point), the likeliest cause.
[[noreturn]] void unfinite_chisq(const std::string& what, int set, int point, float q, float model, float data,
                                 const float* amp, int ntyp);

}  // namespace rmc

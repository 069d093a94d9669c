#include "rmc/calc/formfactors.h"

#include <cerrno>
#include <cmath>
#include <sstream>

#include "common/constants.h"
#include "common/freefmt.h"
#include "rmc/calc/pdf.h"

namespace rmc {

using common::FreeLine;

void inaff(RunIO& io, int mtyp, int ntyp, const std::string& name, char probe, FormFactorCoefficients& f) {
  auto& [A1, A2, A3, A4, B1, B2, B3, B4, C] = f;
  (void)mtyp;
  put(io.term, FreeLine() << "INAFF");
  io.log << " \n";
  put(io.log, FreeLine() << "INAFF");
  // Read-only: a missing file reads as empty (and is never created), so it stops the run
  // at its first record like an empty one.
  std::string content;
  int status = 0;
  if (!read_input(name, content, status)) stop(FreeLine() << "INAFF: open file error" << (status != 0 ? status : EIO));
  const bool gauss = probe == 'x' || probe == 'e';
  put(io.log, FreeLine() << (gauss ? "coeff. for atomic form factors (a1,b1,...a4,b4,c)"
                                   : "coeff. for atomic form factors (b)"));
  std::istringstream in(content);
  for (int i = 0; i < ntyp; ++i) {
    common::FreeStatus st = common::FreeStatus::ok;
    if (gauss) {
      st = common::free_read_items(in, A1(i), B1(i), A2(i), B2(i), A3(i), B3(i), A4(i), B4(i), C(i));
    } else if (probe == 'n') {
      st = common::free_read_items(in, A1(i));
    } else {
      continue;
    }
    if (st == common::FreeStatus::end_of_file && !input_exists(name)) stop("INAFF: no such file: " + name);
    if (st == common::FreeStatus::end_of_file)
      stop(FreeLine() << "INAFF: input error, end of file before type" << (i + 1) << " in " << name);
    // A word for a number, a quote left open, or a value without a finite size (it
    // would reach every amplitude as NaN or infinity).
    bool finite = true;
    for (const common::Array<float>* v : {&A1, &B1, &A2, &B2, &A3, &B3, &A4, &B4, &C}) {
      finite = finite && std::isfinite((*v)(i));
      if (!gauss) break;
    }
    if (st == common::FreeStatus::error || !finite)
      stop(FreeLine() << "INAFF: input error in type" << (i + 1) << " of " << name);
    if (gauss)
      put(io.log, FreeLine() << A1(i) << B1(i) << A2(i) << B2(i) << A3(i) << B3(i) << A4(i) << B4(i) << C(i));
    else
      put(io.log, FreeLine() << A1(i));
  }
}

void affa(RunIO& io, int mtyp, int ntyp, int mpts, int npts, const float* q, const FormFactorCoefficients& f,
          float* amp, char probe) {
  const auto& [A1, A2, A3, A4, B1, B2, B3, B4, C] = f;
  (void)mpts;
  const auto at = [amp, mtyp](int i, int j) -> float& {
    return amp[static_cast<std::size_t>(i) + static_cast<std::size_t>(mtyp) * j];
  };
  if (ntyp <= 0 || npts <= 0) return;
  if (probe != 'x' && probe != 'e' && probe != 'n') {
    put(io.term, FreeLine() << std::string(1, probe) + " scattering unavailable");
    stop(std::string(1, probe) + " scattering unavailable");
  }
  const float div = (16.0f * common::kPi) * common::kPi;
  for (int i = 0; i < ntyp; ++i) {
    if (probe == 'n') {
      for (int j = 0; j < npts; ++j) at(i, j) = A1(i);
      continue;
    }
    const float a1 = A1(i), a2 = A2(i), a3 = A3(i), a4 = A4(i);
    const float b1 = B1(i), b2 = B2(i), b3 = B3(i), b4 = B4(i), c = C(i);
    for (int j = 0; j < npts; ++j) {
      const float s = q[j] * q[j] / div;
      at(i, j) = a1 * std::exp(-b1 * s) + a2 * std::exp(-b2 * s) + a3 * std::exp(-b3 * s) + a4 * std::exp(-b4 * s) + c;
    }
  }
}

}  // namespace rmc

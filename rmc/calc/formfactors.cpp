/*
 * Loads the coefficients of each atom type and turns them into a table of amplitudes over a q
 * grid. read_form_factors fills f record by record and ends the run on a bad one, and
 * form_factor_amplitudes then evaluates f without checking the values again. Both need the same
 * probe, since it decides which coefficients are filled and which are used. unfinite_chisq takes
 * one point's amplitudes to name a likely cause when a chi-square breaks down.
 */
#include "rmc/calc/formfactors.h"

#include <cerrno>
#include <cmath>

#include "common/constants.h"
#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "common/textfile.h"
#include "rmc/calc/pdf.h"

namespace rmc {

using common::FreeLine;

void read_form_factors(RunIO& io, int mtyp, int ntyp, const std::string& name, Probe probe, FormFactorCoefficients& f) {
  auto& [A1, A2, A3, A4, B1, B2, B3, B4, C] = f;
  (void)mtyp;
  put(io.term, FreeLine() << "INAFF");
  io.log << " \n";
  put(io.log, FreeLine() << "INAFF");
  // Read-only: a missing file reads as empty (and is never created), so it stops the run
  // at its first record like an empty one.
  std::string content;
  int status = 0;
  if (!read_input(name, content, status)) {
    // A failure that left no error number is reported as EIO, so the message never carries 0.
    const int err = status != 0 ? status : EIO;
    stop(FreeLine() << "INAFF: open file error" << err << " (" + common::errno_words(err) + ") " + common::rtrim(name));
  }
  const bool gauss = probe == Probe::xray || probe == Probe::electron;
  put(io.log, FreeLine() << (gauss ? "coeff. for atomic form factors (a1,b1,...a4,b4,c)"
                                   : "coeff. for atomic form factors (b)"));
  // Taken before content is moved into the reader, after which the string can't be relied on; the
  // warning waits until the types are read.
  const bool open_end = common::ends_open(content);
  common::FreeRecords in(std::move(content));
  for (int i = 0; i < ntyp; ++i) {
    common::RecordStatus st = common::RecordStatus::ok;
    // A record holds its values alone: a number after them may be the next type's record
    // run on into this line.
    if (gauss) {
      // The record interleaves amplitudes and widths while the struct groups them, so this order
      // must stay.
      st = in.read({&A1(i), &B1(i), &A2(i), &B2(i), &A3(i), &B3(i), &A4(i), &B4(i), &C(i)}, 9, 9);
    } else if (probe == Probe::neutron) {
      st = in.read({&A1(i)}, 1, 1);
    } else {
      // Another probe consumes no record and leaves f as it was; form_factor_amplitudes refuses it
      // once there are types and points.
      continue;
    }
    if (st == common::RecordStatus::end && !input_exists(name)) stop("INAFF: no such file: " + name);
    if (st == common::RecordStatus::end)
      stop(FreeLine() << "INAFF: input error, end of file before type" << (i + 1) << " in " << name);
    // A record is a line: one that lost a number would take it from the next type's; a
    // value without a finite size would reach every amplitude as NaN or infinity.
    if (st != common::RecordStatus::ok)
      stop(FreeLine() << "INAFF: input error in line:" << in.line() << " of " << name << ": " + in.fault());
    if (in.last().more_numbers) put_both(io, FreeLine() << common::more_items_warning(name, in.line()));
    if (gauss)
      put(io.log, FreeLine() << A1(i) << B1(i) << A2(i) << B2(i) << A3(i) << B3(i) << A4(i) << B4(i) << C(i));
    else
      put(io.log, FreeLine() << A1(i));
  }
  if (open_end) put_both(io, FreeLine() << common::open_end_warning(name));
}

void form_factor_amplitudes(RunIO& io, int mtyp, int ntyp, int mpts, int npts, const float* q,
                            const FormFactorCoefficients& f, float* amp, Probe probe) {
  const auto& [A1, A2, A3, A4, B1, B2, B3, B4, C] = f;
  (void)mpts;
  // The stride is mtyp, not ntyp: with mtyp 5, type index 1 at point index 2 is element 11.
  const auto at = [amp, mtyp](int i, int j) -> float& {
    return amp[static_cast<std::size_t>(i) + static_cast<std::size_t>(mtyp) * j];
  };
  if (ntyp <= 0 || npts <= 0) return;
  // Past this check, a probe that is not neutron is handled as X-ray or electron.
  if (!known(probe)) {
    put(io.term, FreeLine() << letter_text(probe) + " scattering unavailable");
    stop(letter_text(probe) + " scattering unavailable");
  }
  const float div = (16.0f * common::kPi) * common::kPi;
  for (int i = 0; i < ntyp; ++i) {
    if (probe == Probe::neutron) {
      for (int j = 0; j < npts; ++j) at(i, j) = A1(i);
      continue;
    }
    const float a1 = A1(i), a2 = A2(i), a3 = A3(i), a4 = A4(i);
    const float b1 = B1(i), b2 = B2(i), b3 = B3(i), b4 = B4(i), c = C(i);
    for (int j = 0; j < npts; ++j) {
      // s is already the square of q / 4 pi, so the widths multiply it directly: q = 12.566 gives
      // about 1, and a width of 2 then damps its term by exp(-2).
      const float s = q[j] * q[j] / div;
      at(i, j) = a1 * std::exp(-b1 * s) + a2 * std::exp(-b2 * s) + a3 * std::exp(-b3 * s) + a4 * std::exp(-b4 * s) + c;
    }
  }
}

[[noreturn]] void unfinite_chisq(const std::string& what, int set, int point, float q, float model, float data,
                                 const float* amp, int ntyp) {
  int big = 0;
  for (int t = 1; t < ntyp; ++t)
    if (!(std::fabs(amp[t]) <= std::fabs(amp[big]))) big = t;
  auto g = [](float v) { return common::trim(common::g13(v)); };
  std::string text = "ERROR: chi-square of " + what + " data set " + std::to_string(set) + " not finite at point " +
                     std::to_string(point + 1) + ", q = " + g(q) + " (model " + g(model) + ", data " + g(data) + ")";
  // With no types, amp has no element to read, so the message ends at the data value.
  if (ntyp > 0)
    text += ": the largest form factor there is " + g(amp[big]) + ", type " + std::to_string(big + 1) + " of rmc.aff." +
            std::to_string(set);
  stop(text);
}

}  // namespace rmc

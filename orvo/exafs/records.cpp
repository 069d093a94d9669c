/*
 * Builds and reads the fixed-column history texts of the Fourier transforms and of a FEFF import.
 * The writers pad to HIST_LEN, and the readers cut numbers out by starting column, counted from 1,
 * and width, so a changed label or width in a writer has to be followed in its reader. On text
 * that does not fit, a reader leaves the caller's record alone or puts in a default value.
 */
#include "orvo/exafs/records.h"

#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "orvo/shell/dataset.h"

namespace orvo {

using common::column;
using common::fmt_f;
using common::fmt_g;
using common::pad;

std::string forward_transform_record(const WindowSettings& ws) {
  // Both taper labels are 16 characters long, so the last number starts at column 69 for either
  // window.
  return pad("fft: kpower: " + fmt_f(ws.power, 3, 1) + " kmin= " + fmt_g(ws.xmin, 11, 4) +
                 " kmax= " + fmt_g(ws.xmax, 11, 4) +
                 (ws.wtype == 'h' ? "hanning fract.: " : "bessel wheight: ") + fmt_g(ws.param, 11, 4),
             HIST_LEN);
}

std::string phase_correction_record(char flag) {
  return pad(std::string("fft: phase corr.: ") + flag, HIST_LEN);
}

std::string back_transform_record(float rmin, float rmax, float param) {
  return pad("bft: Rpower: " + fmt_f(0.0, 3, 1) + " Rmin= " + fmt_g(rmin, 11, 4) +
                 " Rmax= " + fmt_g(rmax, 11, 4) + "hanning fract.: " + fmt_g(param, 11, 4),
             HIST_LEN);
}

bool read_forward_record(const std::string& line12, ForwardRecord& rec) {
  ForwardRecord r;
  bool ok = common::read_real(column(line12, 14, 3), 1, r.power) &&
            common::read_real(column(line12, 24, 11), 4, r.kmin) &&
            common::read_real(column(line12, 42, 11), 4, r.kmax) &&
            common::read_real(column(line12, 69, 11), 4, r.param);
  if (!ok) return false;
  // Column 53 is the first character of the taper label: h for hanning, b for bessel, so it is not
  // the wtype letter k.
  r.letter = column(line12, 53, 1)[0];
  rec = r;
  return true;
}

void read_back_window(const std::string& line15, float& rmin, float& rmax) {
  if (!common::read_real(column(line15, 24, 11), 4, rmin)) rmin = 0.0f;
  if (!common::read_real(column(line15, 42, 11), 4, rmax)) rmax = 0.0f;
}

std::string feff_record(double n, double r, double s02, double sig2, bool mean_free_path) {
  return pad("input: fefchi: deg= " + fmt_f(n, 3, 1) + " reff= " + fmt_f(r, 5, 3) +
                 " s02= " + fmt_f(s02, 5, 3) + " sig2= " + fmt_g(sig2, 11, 4) +
                 (mean_free_path ? " lambda(k) = var" : " lambda(k) = 1.0"),
             HIST_LEN);
}

bool is_feff_record(const std::string& line3) { return column(line3, 8, 6) == "fefchi"; }

// rec changes only when all three numbers are read and finite; s02, in columns 42 to 46, is not
// read back.
bool read_feff_record(const std::string& line3, FeffRecord& rec) {
  FeffRecord f;
  if (!is_feff_record(line3) || !common::read_real(column(line3, 21, 3), 1, f.n) ||
      !common::read_real(column(line3, 31, 5), 3, f.r) ||
      !common::read_real(column(line3, 54, 11), 4, f.sig2) || !std::isfinite(f.n) || !std::isfinite(f.r) ||
      !std::isfinite(f.sig2))
    return false;
  rec = f;
  return true;
}

float mean_error(const std::string& line3) {
  float e = 0.0f;
  // Text that is unreadable or not finite gives 1.0.
  return common::read_real(column(line3, 40, 13), 6, e) && std::isfinite(e) ? e : 1.0f;
}

}  // namespace orvo

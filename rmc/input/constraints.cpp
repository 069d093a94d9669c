#include "rmc/input/constraints.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/shell/numeric.h"

namespace rmc {

namespace {

void logline(std::ostream& out, const common::FreeLine& l) { out << l.str() << '\n'; }

// Bin of a radius: the number of bin centres strictly below it, at least 1.
int bin_of(std::span<const float> RAD, int nr, float r) {
  const int j = orvo::locate(RAD.data(), nr, r);
  return j < 1 ? 1 : j;
}

}  // namespace

void icnst(int mr, int nr, int mpair, int npdf, int& ncst, std::span<const float> RAD, std::span<int> LCPAIR,
           std::span<int> INCST1, std::span<int> INCST2, std::span<float> CNCST, std::span<float> SIGCST,
           std::string_view name, std::ostream& log, std::ostream& term) {
  (void)mr;
  ncst = 0;
  logline(log, common::FreeLine() << "input coordination number constraints");
  log << " \n";

  // Read-only: a missing file holds no constraint and is not created.
  const std::string path = common::rtrim(name);
  std::error_code ec;
  const bool present = std::filesystem::exists(path, ec);
  std::ifstream in;
  if (present) {
    errno = 0;
    if (std::filesystem::is_directory(path, ec)) errno = EISDIR;
    else in.open(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
      logline(log, common::FreeLine() << "incst: open file error" << (errno != 0 ? errno : EIO));
      return;
    }
  }

  int k = 0;
  while (present) {
    int l = 0;
    float r1 = 0.0f, r2 = 0.0f, cn = 0.0f, sig = 0.0f;
    const common::FreeStatus st = common::free_read_items(in, l, r1, r2, cn, sig);
    if (st == common::FreeStatus::end_of_file) break;
    // One more record than the slots hold, a pPDF the run does not have, or a zero
    // sigma (a division by zero in every penalty) are read errors like a bad item.
    if (st == common::FreeStatus::error || k >= mpair || k >= static_cast<int>(LCPAIR.size()) || l < 1 ||
        l > npdf || sig == 0.0f) {
      logline(log, common::FreeLine() << "incst: input error");
      return;
    }
    LCPAIR[k] = l;
    CNCST[k] = cn;
    SIGCST[k] = sig;
    INCST1[k] = bin_of(RAD, nr, r1);
    INCST2[k] = bin_of(RAD, nr, r2);
    ++k;
  }
  ncst = k;

  const std::string title = "Coordination number constraints applied: ";
  log << title << '\n';
  logline(term, common::FreeLine() << title);
  const std::string gap(8, ' ');
  log << ' ' << "pdf#" << ' ' << " R1/A " << gap << " R2/A " << gap << " CN   " << gap << "weight" << '\n';
  logline(term, common::FreeLine() << "pdf# " << " R1/A " << " R2/A " << " CN " << " weight");
  for (int c = 0; c < ncst; ++c) {
    const float a = RAD[INCST1[c] - 1], b = RAD[INCST2[c] - 1];
    log << ' ' << common::fmt_i(LCPAIR[c], 3) << ' ' << common::g13(a) << ' ' << common::g13(b) << ' '
        << common::g13(CNCST[c]) << ' ' << common::g13(SIGCST[c]) << '\n';
    logline(term, common::FreeLine() << LCPAIR[c] << a << b << CNCST[c] << SIGCST[c]);
  }
  log << " \n";
  term << " \n";
}

float constr(int mr, int mpair, int ncst, std::span<const int> LCPAIR, std::span<const int> INCST1,
             std::span<const int> INCST2, const common::Array<float>& CON, std::span<const float> CNCST,
             std::span<const float> SIGCST) {
  (void)mr;
  (void)mpair;
  float penalty = 0.0f;
  for (int k = 0; k < ncst; ++k) {
    const int l = LCPAIR[k] - 1;
    const float d = CON(INCST2[k] - 1, l) - CON(INCST1[k] - 1, l);
    const float q = (CNCST[k] - d) / SIGCST[k];
    penalty = penalty + q * q;
  }
  return penalty;
}

}  // namespace rmc

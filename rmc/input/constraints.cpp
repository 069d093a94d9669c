#include "rmc/input/constraints.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/numeric.h"
#include "rmc/input/constants.h"
#include "rmc/input/runio.h"

namespace rmc {

namespace {

void logline(std::ostream& out, const common::FreeLine& l) { out << l.str() << '\n'; }

// Bin of a radius: the last whose centre lies strictly below it, the first when none does.
int bin_of(std::span<const float> RAD, float r) {
  const int below = kernels::locate(RAD.data(), static_cast<int>(RAD.size()), r);
  return below > 0 ? below - 1 : 0;
}

}  // namespace

int constraint_records(std::string_view name) {
  std::string text;
  int status = 0;
  if (!read_input(common::rtrim(name), text, status)) return 0;
  common::FreeRecords in(std::move(text));
  int k = 0, l = 0;
  float r1 = 0.0f, r2 = 0.0f, cn = 0.0f, sig = 0.0f;
  while (in.read({&l, &r1, &r2, &cn, &sig}, 5, 5) == common::RecordStatus::ok) ++k;
  return k;
}

void read_constraints(std::span<const float> RAD, int npdf, int& ncst, const ConstraintSlots& table,
                      std::string_view name, std::ostream& log, std::ostream& term) {
  const std::span<int> LCPAIR = table.LCPAIR, INCST1 = table.INCST1, INCST2 = table.INCST2;
  const std::span<float> CNCST = table.CNCST, SIGCST = table.SIGCST;
  ncst = 0;
  logline(log, common::FreeLine() << "input coordination number constraints");
  log << " \n";

  // Read-only: a missing file holds no constraint and is not created. A constraint file
  // asked for that cannot be read leaves the run without what it was asked to hold.
  const std::string path = common::rtrim(name);
  std::string text;
  int status = 0;
  if (!read_input(path, text, status))
    stop(common::FreeLine() << "incst: open file error" << status << " (" + common::errno_words(status) + ") " + path);
  if (text.empty() && !input_exists(path)) {
    const common::FreeLine w = common::FreeLine() << "WARNING: no file " + path + ": no constraint applied";
    logline(log, w);
    logline(term, w);
  }
  // Every bin of a record is a bin of the grid.
  if (RAD.empty()) stop("incst: no r bins for the constraints");

  const bool open_end = common::ends_open(text);
  const bool missing = text.empty() && !input_exists(path);
  common::FreeRecords in(std::move(text));
  const std::size_t slots = std::min({LCPAIR.size(), INCST1.size(), INCST2.size(), CNCST.size(), SIGCST.size()});
  int k = 0;
  for (;;) {
    int l = 0;
    float r1 = 0.0f, r2 = 0.0f, cn = 0.0f, sig = 0.0f;
    // A record is a line: one of fewer than five numbers would take the rest from the next.
    const common::RecordStatus st = in.read({&l, &r1, &r2, &cn, &sig}, 5, 5);
    if (st == common::RecordStatus::end) break;
    auto refuse = [&](const std::string& why) {
      stop(common::FreeLine() << "incst: input error in line: " << in.line() << " of " + path + ": " + why);
    };
    if (st != common::RecordStatus::ok) refuse(in.fault());
    if (in.last().more_numbers) {
      const common::FreeLine w = common::FreeLine()
                                 << "WARNING: more items than read in line: " << in.line() << " of " + path;
      logline(log, w);
      logline(term, w);
    }
    if (static_cast<std::size_t>(k) >= slots) refuse("more constraints than the run holds");
    const std::string line = in.line_text();
    auto check = [&](std::size_t item, const common::InputItem& what, double v, common::GivenBounds given = {}) {
      if (const common::TokenFault f =
              common::check_item(what, v, common::row_token(line, {&l, &r1, &r2, &cn, &sig}, item), {}, given))
        refuse(f.text());
    };
    namespace items = common::items;
    check(0, items::con_pair, l, {NAN, static_cast<double>(npdf)});
    check(1, items::con_lower, r1);
    // The bins between the radii hold the count: none between them holds nothing.
    check(2, items::con_upper, r2, {r1, NAN});
    check(3, items::con_number, cn);
    // Every penalty divides by it; a smaller one gives a penalty beyond 4-byte reals.
    check(4, items::con_sigma, sig);
    LCPAIR[k] = pdf_index(l);
    CNCST[k] = cn;
    SIGCST[k] = sig;
    INCST1[k] = bin_of(RAD, r1);
    INCST2[k] = bin_of(RAD, r2);
    ++k;
  }
  // Line 21 of rmc.par asks for the constraints: a file that holds none would drop them.
  if (k == 0 && !missing) stop("incst: no constraint in " + path + ", though line 21 of rmc.par asks for them");
  ncst = k;
  if (open_end) {
    const common::FreeLine w = common::FreeLine() << common::open_end_warning(path);
    logline(log, w);
    logline(term, w);
  }

  const std::string title = "Coordination number constraints applied: ";
  log << title << '\n';
  logline(term, common::FreeLine() << title);
  const std::string gap(8, ' ');
  log << ' ' << "pdf#" << ' ' << " R1/A " << gap << " R2/A " << gap << " CN   " << gap << "weight" << '\n';
  logline(term, common::FreeLine() << "pdf# "
                                   << " R1/A "
                                   << " R2/A "
                                   << " CN "
                                   << " weight");
  for (int c = 0; c < ncst; ++c) {
    const float a = RAD[INCST1[c]], b = RAD[INCST2[c]];
    log << ' ' << common::fmt_i(pdf_number(LCPAIR[c]), 3) << ' ' << common::g13(a) << ' ' << common::g13(b) << ' '
        << common::g13(CNCST[c]) << ' ' << common::g13(SIGCST[c]) << '\n';
    logline(term, common::FreeLine() << pdf_number(LCPAIR[c]) << a << b << CNCST[c] << SIGCST[c]);
  }
  log << " \n";
  term << " \n";
}

float constraint_penalty(int ncst, std::span<const int> LCPAIR, std::span<const int> INCST1,
                         std::span<const int> INCST2, const common::Array<float>& CON, std::span<const float> CNCST,
                         std::span<const float> SIGCST) {
  float penalty = 0.0f;
  for (int k = 0; k < ncst; ++k) {
    const int l = LCPAIR[k];
    const float d = CON(INCST2[k], l) - CON(INCST1[k], l);
    const float q = (CNCST[k] - d) / SIGCST[k];
    penalty = penalty + q * q;
  }
  return penalty;
}

}  // namespace rmc

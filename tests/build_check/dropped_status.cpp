// Compiled by the build check alone: with DROP set, one read's or write's status, or a
// command's outcome, is dropped and the compile must fail; without it, every status is
// kept and it compiles. The outcome's type is [[nodiscard]] itself: a routine that
// returns one needs no mark of its own.
#include <string>

#include "common/freefmt.h"
#include "kernels/datafile.h"
#include "kernels/history.h"
#include "kernels/record_fields.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/logbook.h"

bool check(orvo::Context& ctx, kernels::DataSet& ds, std::string& stem) {
  kernels::DataFileVersion version;
  float v = 0.0f;
#if DROP == 1
  orvo::readat(ctx, ds);
#elif DROP == 2
  orvo::wridat(ctx, ds);
#elif DROP == 3
  orvo::write_columns(ctx, ds, {}, "", "xan", stem);
#elif DROP == 4
  kernels::read_data_file("a.xan", ds, version);
#elif DROP == 5
  kernels::write_data_file("a.xan", ds, "", "");
#elif DROP == 6
  kernels::read_record_field(stem, kernels::fields::fft_kmin, v);
#elif DROP == 7
  common::read_room(stem, kernels::fields::fft_kmin.at, v);
#elif DROP == 8
  kernels::read_mean_error(stem, v);
#elif DROP == 9
  kernels::read_back_window(stem, v, v);
#elif DROP == 10
  orvo::session(ctx);
#else
  return orvo::readat(ctx, ds) == orvo::Outcome::taken && orvo::wridat(ctx, ds) == orvo::Outcome::taken &&
         orvo::write_columns(ctx, ds, {}, "", "xan", stem) == orvo::Outcome::taken &&
         kernels::read_data_file("a.xan", ds, version).status == 0 &&
         kernels::write_data_file("a.xan", ds, "", "").status == 0 &&
         !kernels::read_record_field(stem, kernels::fields::fft_kmin, v) &&
         !common::read_room(stem, kernels::fields::fft_kmin.at, v) && kernels::read_mean_error(stem, v).ok() &&
         kernels::read_back_window(stem, v, v).ok() && orvo::session(ctx) == orvo::Outcome::taken;
#endif
  return false;
}

// Compiled by the build check alone: with DROP set, one read's or write's status, or a
// command's outcome, is dropped and the compile must fail; without it, every status is
// kept and it compiles. The outcome's type is [[nodiscard]] itself: a routine that
// returns one needs no mark of its own.
#include <string>

#include "kernels/datafile.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/logbook.h"

bool check(orvo::Context& ctx, kernels::DataSet& ds, std::string& stem) {
  kernels::DataFileVersion version;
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
  orvo::session(ctx);
#else
  return orvo::readat(ctx, ds) == orvo::Outcome::taken && orvo::wridat(ctx, ds) == orvo::Outcome::taken &&
         orvo::write_columns(ctx, ds, {}, "", "xan", stem) == orvo::Outcome::taken &&
         kernels::read_data_file("a.xan", ds, version).status == 0 &&
         kernels::write_data_file("a.xan", ds, "", "").status == 0 && orvo::session(ctx) == orvo::Outcome::taken;
#endif
  return false;
}

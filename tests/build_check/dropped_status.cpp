// Compiled by the build check alone: with DROP set, one read's or write's status is
// dropped and the compile must fail; without it, every status is kept and it compiles.
#include <string>

#include "kernels/datafile.h"
#include "orvo/shell/datafile.h"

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
#else
  return orvo::readat(ctx, ds) == orvo::Outcome::taken && orvo::wridat(ctx, ds) == orvo::Outcome::taken &&
         orvo::write_columns(ctx, ds, {}, "", "xan", stem) == orvo::Outcome::taken &&
         kernels::read_data_file("a.xan", ds, version).status == 0 &&
         kernels::write_data_file("a.xan", ds, "", "").status == 0;
#endif
  return false;
}

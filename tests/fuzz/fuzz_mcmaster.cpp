// "mc": the table McMaster.dat in the home directory.
#include "fuzz_reader.h"
#include "orvo/reduce/reduce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The Cu K entry, confirmed; typed values if the entry is refused; the plot.
  fuzzing::read_as("McMaster.dat", data, size, "cu\nk\n\n\n8.979 1 -2 0 0\n\n\n",
                   [](testing_support::OrvoRun& s, kernels::DataSet& ds) {
                     const float k[] = {0.0f, 2.5f, 5.0f, 10.0f, 15.0f};
                     for (int i = 0; i < 5; ++i) {
                       ds.x[i] = k[i];
                       ds.y[i] = 0.1f / (1.0f + k[i]);
                       ds.err[i] = 0.01f;
                     }
                     ds.npts = 5;
                     ds.hist[0] = kernels::version_line();
                     (void)orvo::mcmstr(s.ctx, ds);
                   });
  return 0;
}

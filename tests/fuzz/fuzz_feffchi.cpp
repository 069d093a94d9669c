// "fe": FEFF's chi.dat.
#include "fuzz_reader.h"
#include "orvo/exafs/exafs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The name and its confirmation, the title, the amplitude factor, the plot, no save.
  fuzzing::read_as("chi.dat", data, size, "chi.dat\n\n\n\n\nn\n",
                   [](testing_support::OrvoRun& s, kernels::DataSet& ds) { (void)orvo::feffin(s.ctx, ds); });
  return 0;
}

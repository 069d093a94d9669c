// "ma": a FEFF path file feffNNNN.dat.
#include "fuzz_reader.h"
#include "orvo/exafs/exafs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The name and its confirmation, the title, the parameters at their defaults, the plot, no save.
  fuzzing::read_as("feff0001.dat", data, size, "feff0001.dat\n\n\n\n\n\n\n\n\nn\n",
                   [](testing_support::OrvoRun& s, kernels::DataSet& ds) { (void)orvo::fefchi(s.ctx, ds); });
  return 0;
}

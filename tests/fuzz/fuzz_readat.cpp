// The column data file read by "re".
#include "fuzz_reader.h"
#include "orvo/shell/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The name, its confirmation, the plot question.
  fuzzing::read_as("in.dat", data, size, "in.dat\n\n\n",
                   [](testing_support::OrvoRun& s, kernels::DataSet& ds) { (void)orvo::readat(s.ctx, ds); });
  return 0;
}

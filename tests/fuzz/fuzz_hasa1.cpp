// "a1": a file of HASYLAB beamline A1.
#include "fuzz_reader.h"
#include "orvo/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file name and its confirmation, then every question at its default.
  fuzzing::read_as(
      "scan.dat", data, size, "scan.dat\n\n\n\n\n\n\n\n",
      [](testing_support::OrvoRun& s, kernels::DataSet& ds) { (void)orvo::hasa1(s.ctx, s.import.a1, ds); });
  return 0;
}

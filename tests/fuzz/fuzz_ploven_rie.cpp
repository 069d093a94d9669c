// "rie.par", the Rietveld parameters (mode r, the box folded into the cell).
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven", "ploven_rie"}, {"rie.par"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

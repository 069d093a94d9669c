// "rmc.the.1", the FEFF path list of the first absorber.
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"rmc.the.1"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

// "rmc.par", the run parameter file; the world holds every other input a run may name.
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"rmc.par"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

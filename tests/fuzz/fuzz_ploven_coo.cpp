// "rmc.coo.1", the starting configuration of phase 1 (input mode c).
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven", "ploven_coo"}, {"rmc.coo.1"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

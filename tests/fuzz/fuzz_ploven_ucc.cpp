// "rmc.ucc.1", the unit cell of phase 1, from which the box is generated.
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"rmc.ucc.1"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

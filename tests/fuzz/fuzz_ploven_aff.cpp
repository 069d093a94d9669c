// "rmc.aff.1", the X-ray form factors of the scattering set.
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"rmc.aff.1"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

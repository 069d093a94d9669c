// The X-ray total scattering set, read as q and intensity (mode s).
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"sq.dat"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

// "deb.par", the scale and background fitter settings of the scattering set.
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"deb.par"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

// "axs.par", the AXAFS fitter settings and parameters of the spectrum.
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"axs.par"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

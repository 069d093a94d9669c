// The EXAFS spectrum, an orvo column file with 23 header lines.
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"chi.dat"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

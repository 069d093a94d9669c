// feff0001.dat, the first FEFF path file of the path list.
#include "fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"feff0001.dat"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

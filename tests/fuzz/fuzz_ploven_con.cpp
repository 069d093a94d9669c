// "rmc.con", the coordination constraints.
#include "fuzz_program.h"

// With one slot the whole input becomes rmc.con, "%%" lines included.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"ploven"}, {"rmc.con"}};
  fuzzing::run_ploven(t, data, size);
  return 0;
}

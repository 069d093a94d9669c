// lorvane: its answers, the spectrum table and the FEFF reference they name.
#include "fuzz_program.h"

int tool_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{}, {"-", "rmc.spe.1", "feff0001.dat.ffc"}};
  fuzzing::run_tool(t, data, size, tool_main);
  return 0;
}

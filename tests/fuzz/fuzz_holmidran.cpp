// holmidran: its answers (pattern and phase counts, unit-cell names) and the unit cell "rmc.uc.1".
#include "fuzz_program.h"

int tool_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{}, {"-", "rmc.uc.1"}};
  fuzzing::run_tool(t, data, size, tool_main);
  return 0;
}

// transformation: "transfo.par" and the configuration "cu.coo" it names.
#include "fuzz_program.h"

int tool_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{}, {"transfo.par", "cu.coo"}};
  fuzzing::run_tool(t, data, size, tool_main);
  return 0;
}

// rebin: "reb.par" and the data file it names.
#include "fuzz_program.h"

int tool_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{}, {"reb.par", "cu_10k.xmu"}};
  fuzzing::run_tool(t, data, size, tool_main);
  return 0;
}

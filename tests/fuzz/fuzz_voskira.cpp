// voskira: "voskira.par", the pdf table, the FEFF path list and the spectrum it names.
#include "fuzz_program.h"

int tool_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"voskira"}, {"voskira.par", "rmc.pdf", "rmc.the.1", "chi.dat"}};
  fuzzing::run_tool(t, data, size, tool_main);
  return 0;
}

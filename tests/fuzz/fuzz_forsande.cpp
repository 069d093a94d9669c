// forsande: its answers, "feff.inp", "files.dat" and the head of the first FEFF path file.
#include "fuzz_program.h"

int tool_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{"forsande"}, {"-", "feff.inp", "files.dat", "feff0001.dat"}};
  fuzzing::run_tool(t, data, size, tool_main);
  return 0;
}

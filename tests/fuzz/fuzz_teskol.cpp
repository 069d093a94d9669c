// teskol: "teskol.par" and the configuration "cu.coo" it names.
#include "fuzz_dir.h"
#include "fuzz_program.h"
#include "support/tempdir.h"

int tool_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Target t{{}, {"teskol.par", "cu.coo"}};
  // Line 4 is the base name of the two files teskol writes: with a slash in it they would
  // land outside the fuzz directory.
  const auto par = testing_support::split_lines(fuzzing::sections_of(fuzzing::text_of(data, size), 2)[0]);
  if (par.size() >= 4 && par[3].find('/') != std::string::npos) return 0;
  fuzzing::run_tool(t, data, size, tool_main);
  return 0;
}

// "orvo.pref": the fit settings read at start-up, and the personal format that "my" reads
// from it and writes back.
#include "fuzz_reader.h"
#include "orvo/import/import.h"
#include "orvo/shell/orvo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keep the format, the file name and its confirmation, then every default, no save.
  fuzzing::read_as(
      "orvo.pref", data, size, "\nscan.dat\n\n\n\n\nn\n\n\n", [](testing_support::OrvoRun& s, kernels::DataSet& ds) {
        testing_support::write_file("scan.dat", "a title\n8979.0 1000 400\n8980.0 1010 390\n8981.0 990 300\n");
        orvo::read_preferences(s.ctx);
        (void)orvo::myform(s.ctx, s.import.personal, ds);
      });
  return 0;
}

// "my": a column file in the personal format of "orvo.pref".
#include "column_layout.h"
#include "fuzz_reader.h"
#include "orvo/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The format a user would enter on looking at the file, already in orvo.pref; then keep
  // it, the file name and its confirmation, keep the title, the plot, save.
  const fuzzing::ColumnLayout l = fuzzing::guess_layout(fuzzing::text_of(data, size));
  fuzzing::read_as(
      "scan.dat", data, size, "\nscan.dat\n\n\n\n\n\n\n\n", [&](testing_support::OrvoRun& s, kernels::DataSet& ds) {
        testing_support::write_file("orvo.pref", "   0.00000    \n     20\n  0.100000E-02\n  0.100000E-02\n      2\n" +
                                                     std::to_string(l.header_lines) + " " +
                                                     std::to_string(l.header_lines ? 1 : 0) + "\n" +
                                                     std::to_string(l.columns) + "\n" + l.letters + "\n");
        (void)orvo::myform(s.ctx, s.import.personal, ds);
      });
  return 0;
}

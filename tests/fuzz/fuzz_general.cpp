// "ge": a column file described by dialogue.
#include "column_layout.h"
#include "fuzz_reader.h"
#include "orvo/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The answers a user would give on looking at the file: the first header line is the
  // title, the others comments, then the columns and their letters; the plot, save, and
  // the names of the saved files.
  const fuzzing::ColumnLayout l = fuzzing::guess_layout(fuzzing::text_of(data, size));
  std::string answers = "scan.dat\n\n";
  for (int i = 0; i < l.header_lines; ++i) answers += i == 0 ? "t\nn\n" : "c\n";
  answers += "d\n" + std::to_string(l.columns) + "\n" + l.letters + "\n\n\n\n\n\n\n\n";
  fuzzing::read_as("scan.dat", data, size, answers, [](testing_support::OrvoRun& s, kernels::DataSet& ds) {
    (void)orvo::generl(s.ctx, s.import.general, ds);
  });
  return 0;
}

// "re" of the fit dialogue: a fit report name.ccc.res read back into the parameters.
#include "fuzz_reader.h"
#include "orvo/fit/fit_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::fresh_directory();
  testing_support::write_file("sample1.spl.res", fuzzing::text_of(data, size));
  // The four parameters of the report in the seeds, fitted as "spline".
  fit_testing::FitCase f;
  f.points(
      10, 1.0f, 1.0f, [](float x) { return x; }, 0.1f);
  f.parameters({{"amp", 1.5f}, {"slope", -2.25f}, {"shift", 0.0f}, {"offset", -1234.5e-9f}});
  f.callback = fit_testing::power_model();
  f.fitname = "spline";
  // Read the report, then simulate with what it gave, and leave.
  fuzzing::run("re\nsample1.spl.res\n\nsi\n\nend\n", [&](testing_support::OrvoRun& s) { (void)f.run(s); });
  return 0;
}

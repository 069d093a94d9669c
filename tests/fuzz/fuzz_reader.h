// One libFuzzer input through one of orvo's file readers: the input becomes a file in a
// private working directory, the reader runs on scripted answers with its screen
// discarded, and nothing is checked but that it returns; the sanitizers catch the rest.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/console.h"
#include "fuzz_dir.h"
#include "kernels/dataset.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"

namespace fuzzing {

// The lines of the input, for answers a user would give after looking at the file.
inline std::vector<std::string> lines_of(const std::string& text) { return testing_support::split_lines(text); }

// The reader on a fresh session; the end of the scripted answers and a stop of the run
// are normal ends. Anything else escapes and is a finding.
template <class Reader>
void run(const std::string& answers, Reader reader) {
  testing_support::OrvoRun s(answers);
  try {
    reader(s);
  } catch (const common::InputEnded&) {
  } catch (const common::RunStop&) {
  }
  // For looking at what a reader made of an input: FUZZ_SCREEN=1 prog input.
  if (chdir(start_directory().c_str()) != 0) std::abort();
  static const bool show = std::getenv("FUZZ_SCREEN") != nullptr;
  if (show) std::fputs(s.screen().c_str(), stderr);
}

// The common case: the input as the file `name`, read into a fresh data set by
// `reader(session, ds)`.
template <class Reader>
void read_as(const std::string& name, const uint8_t* data, size_t size, const std::string& answers, Reader reader) {
  fresh_directory();
  testing_support::write_file(name, text_of(data, size));
  run(answers, [&](testing_support::OrvoRun& s) {
    kernels::DataSet ds;
    reader(s, ds);
  });
}

}  // namespace fuzzing

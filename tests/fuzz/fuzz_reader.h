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
#include "orvo/kernels/dataset.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"

namespace fuzzing {

// The process's own directory under TMPDIR, made on first use and removed at exit.
inline const std::string& work_directory() {
  static const std::string dir = [] {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/suite-fuzz.XXXXXX";
    std::vector<char> t(tmpl.begin(), tmpl.end());
    t.push_back('\0');
    if (!mkdtemp(t.data())) std::abort();
    std::string made = t.data();
    static std::string removed_at_exit = made;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed_at_exit, ec);
    });
    return made;
  }();
  return dir;
}

// Where the process was started: libFuzzer opens its corpus and artifact paths from here.
inline const std::string& start_directory() {
  static const std::string dir = std::filesystem::current_path().string();
  return dir;
}

// The working directory emptied of what the input before left there, and entered; run()
// goes back to the start directory.
inline void fresh_directory() {
  start_directory();
  namespace fs = std::filesystem;
  const std::string& dir = work_directory();
  if (chdir(dir.c_str()) != 0) std::abort();
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
}

inline std::string text_of(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The lines of the input, for answers a user would give after looking at the file.
inline std::vector<std::string> lines_of(const std::string& text) {
  return testing_support::split_lines(text);
}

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
void read_as(const std::string& name, const uint8_t* data, size_t size, const std::string& answers,
             Reader reader) {
  fresh_directory();
  testing_support::write_file(name, text_of(data, size));
  run(answers, [&](testing_support::OrvoRun& s) {
    orvo::DataSet ds;
    reader(s, ds);
  });
}

}  // namespace fuzzing

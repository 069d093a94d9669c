// The private working directory of a fuzz program: made on first use, emptied before
// each input and removed at exit.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace fuzzing

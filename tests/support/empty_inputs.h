// A program given an input that holds nothing: no bytes, blank lines alone, or a
// directory in the file's place. It must stop naming the file, and leave its outputs.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace testing_support {

// program runs with answers; file is the input given empty; each refusal shows its screen
// line; the kept outputs are written "old" beforehand; setup writes the run's other
// inputs; head goes before the nothing (a header that the reader skips).
inline void expect_empty_inputs_refused(
    const std::string& program, const std::string& answers, const std::string& file, const std::string& empty_message,
    const std::string& dir_message, const std::vector<std::string>& kept, const std::function<void()>& setup = [] {},
    const std::string& head = "") {
  struct Empty {
    const char* what;
    std::string text;
    bool directory;
  };
  for (const Empty& e :
       {Empty{"no bytes", "", false}, Empty{"blank lines", "\n  \n\n", false}, Empty{"a directory", "", true}}) {
    TempDir dir;
    setup();
    if (e.directory)
      std::filesystem::create_directory(file);
    else
      write_file(file, head + e.text);
    for (const std::string& k : kept) write_file(k, "old\n");
    ProgramRun run = run_program(program, answers);
    EXPECT_EQ(run.status, 1) << e.what;
    const std::string& message = e.directory ? dir_message : empty_message;
    EXPECT_NE(run.screen.find(" " + message + "\n"), std::string::npos) << e.what << "\n" << run.screen;
    for (const std::string& k : kept) EXPECT_EQ(read_file(k), "old\n") << k << " " << e.what;
  }
}

}  // namespace testing_support

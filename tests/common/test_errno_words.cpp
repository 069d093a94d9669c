// Messages that show an error number say what it means.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/errno_words.h"
#include "common/outfile.h"
#include "support/tempdir.h"

using namespace testing_support;

TEST(ErrnoWords, TheNumbersAFileMeetsAndTheRest) {
  const struct {
    int err;
    const char* words;
  } cases[] = {
      {ENOENT, "no such file"},
      {EISDIR, "is a directory"},
      {EACCES, "permission denied"},
      {ENOSPC, "no space left on the device"},
      {EFBIG, "file too large"},
      {ELOOP, "a symbolic link or a loop of them"},
      {ENXIO, "not a regular file"},
      // Beyond the list: the system's text, lower-case.
      {ENOEXEC, "exec format error"},
  };
  for (const auto& c : cases) EXPECT_EQ(common::errno_words(c.err), c.words) << c.err;
}

// An output that is a directory, and one in a directory that is not there.
TEST(ErrnoWords, AnOutputThatCannotBeOpenedSaysWhy) {
  TempDir dir;
  std::filesystem::create_directory("reb.dat");
  common::OutputFile d("reb.dat", "rebin");
  EXPECT_EQ(common::open_error_message("rebin", "reb.dat", d.open()),
            "rebin: open file error          21 (is a directory) reb.dat");
  common::OutputFile m("none/out.dat", "x");
  EXPECT_EQ(common::open_error_message("x", "none/out.dat", m.open()),
            "x: open file error           2 (no such file) none/out.dat");
}

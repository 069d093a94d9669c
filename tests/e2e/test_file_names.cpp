// File names that the programs read from files: a control character in one (a NUL would
// end the name early and open another file) stops the run naming its place (names cut to
// another file's name: tests/e2e/test_number_rule.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/e2e.h"

namespace {

using namespace testing_support;

struct Case {
  const char* program;
  const char* example;  // under examples/
  const char* file;     // the file changed, and its text replaced
  std::string from, to;
  std::string message;  // the screen's line
};

// Every file of the example in the current directory, then the change.
void inputs(const Case& c) {
  for (const auto& e : std::filesystem::directory_iterator(source_file(std::string("examples/") + c.example)))
    if (e.is_regular_file()) copy_in(std::string("examples/") + c.example + "/" + e.path().filename().string());
  std::string text = read_file(c.file);
  const std::size_t at = text.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.file << ": " << c.from;
  write_file(c.file, text.replace(at, c.from.size(), c.to));
}

// The names of the files of the current directory.
std::set<std::string> names() {
  std::set<std::string> all;
  for (const auto& e : std::filesystem::directory_iterator(".")) all.insert(e.path().filename().string());
  return all;
}

std::string bin(const char* program) {
  const std::string p = program;
  if (p == "ploven") return PLOVEN_BIN;
  if (p == "voskira") return VOSKIRA_BIN;
  if (p == "rebin") return REBIN_BIN;
  if (p == "transformation") return TRANSFORMATION_BIN;
  return FORSANDE_BIN;
}

}  // namespace

TEST(FileNames, AControlCharacterInANameReadFromAFileStopsTheRun) {
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"ploven", "ploven/exafs", "rmc.par", "0 cu_metal_rt.xdi.chi", "0 'cu_metal_rt.xdi.chi" + nul + "x'",
       " inidat: input error in line:           29 of rmc.par: control character in file name"},
      {"ploven", "ploven/exafs", "rmc.the.1", "feff0001.dat", "feff0001.dat\tx",
       " ff2chi: input error in line:            1 of rmc.the.1: control character in the file name"},
      {"voskira", "tools/voskira", "voskira.par", "\nrmc.pdf\n", "\n'rmc.pdf\x7f'\n",
       " inpar: input error in line: 14 of voskira.par: control character in file name"},
      {"voskira", "tools/voskira", "voskira.par", "0 cu_metal_rt.xdi.chi", "0 'cu_metal_rt.xdi.chi\x01'",
       " inpar: input error in line: 13 of voskira.par: control character in file name"},
      {"rebin", "tools/rebin", "reb.par", "cu_10k.xmu", "cu_10k.xmu" + nul,
       " rebin: input error in reb.par: the data file name holds a control character"},
      {"transformation", "tools/transformation", "transfo.par", "cu.coo", "cu.coo\t",
       " transformation: input error in transfo.par: the configuration name holds a control character"},
      {"forsande", "tools/forsande", "files.dat", "feff0002.dat", "feff" + nul + "002.dat",
       " forsande: input error in files.dat: a path file name holds a control character"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    inputs(c);
    const std::string answers = std::filesystem::exists("answers") ? read_file("answers") : "";
    const std::set<std::string> before = names();
    const ProgramRun run = run_program(bin(c.program), answers);
    EXPECT_EQ(run.status, 1) << c.message << "\n" << run.screen;
    EXPECT_NE(run.screen.find(c.message + "\n"), std::string::npos) << c.message << "\n" << run.screen;
    // A tool's outputs wait for its run to succeed (PLOVEN writes its initial box before
    // it reads the FEFF paths).
    if (std::string(c.program) != "ploven") {
      EXPECT_EQ(names(), before) << c.message;
    }
  }
}

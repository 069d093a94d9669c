// "-h" and "--help" on every program: a few lines naming its README section, exit 0,
// and not a file created, however the program starts otherwise. Any other argument, an
// option or not, is refused with the usage line, exit 2, and no file created either.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct Program {
  const char* name;
  const char* bin;
  const char* section;
};
const Program programs[] = {
    {"orvo", ORVO_BIN, "orvo"},
    {"ploven", PLOVEN_BIN, "PLOVEN"},
    {"dulmet", DULMET_BIN, "The tools"},
    {"lorvane", LORVANE_BIN, "The tools"},
    {"pandrel", PANDREL_BIN, "The tools"},
    {"quimbrel", QUIMBREL_BIN, "The tools"},
    {"teskol", TESKOL_BIN, "The tools"},
    {"transformation", TRANSFORMATION_BIN, "The tools"},
    {"voskira", VOSKIRA_BIN, "The tools"},
    {"cylinder", CYLINDER_BIN, "The tools"},
    {"forsande", FORSANDE_BIN, "The tools"},
    {"holmidran", HOLMIDRAN_BIN, "The tools"},
    {"rebin", REBIN_BIN, "The tools"},
    {"substitute", SUBSTITUTE_BIN, "The tools"},
    {"rieerr", RIEERR_BIN, "The tools"},
};

}  // namespace

TEST(ProgramHelp, EveryProgramAnswersAndTouchesNoFile) {
  for (const Program& p : programs) {
    for (const char* flag : {" --help", " -h"}) {
      TempDir dir;
      ProgramRun run = run_program(std::string(p.bin) + flag, "");
      const std::string what = std::string(p.name) + flag;
      EXPECT_EQ(run.status, 0) << what << "\n" << run.screen;
      EXPECT_EQ(run.screen.rfind(std::string(p.name) + ": ", 0), 0u) << what << "\n" << run.screen;
      const std::string see = std::string("See README.md, section \"") + p.section + "\".\n";
      EXPECT_NE(run.screen.find(see), std::string::npos) << what << "\n" << run.screen;
      EXPECT_TRUE(fs::is_empty(dir.path())) << what;
    }
  }
}

TEST(ProgramHelp, EveryProgramRefusesAnyOtherArgument) {
  // (The forms of an option are the frame's own test.)
  const struct {
    const char* argument;
    const char* refusal;
  } arguments[] = {{" -x", ": unknown option -x\n"}, {" rmc.par", ": unexpected argument rmc.par\n"}};
  for (const Program& p : programs) {
    for (const auto& a : arguments) {
      TempDir dir;
      const std::string what = std::string(p.name) + a.argument;
      // Answers that would start a run, for the programs that ask.
      ProgramRun run = run_program(std::string(p.bin) + a.argument, "1\n1\n1\n");
      EXPECT_EQ(run.status, 2) << what << "\n" << run.screen;
      // PLOVEN says where its inputs come from: a file named here is not read.
      const std::string where =
          std::string(p.name) == "ploven"
              ? "ploven: rmc.par and the other inputs are read from the working directory: start ploven there, "
                "without arguments\n"
              : "";
      EXPECT_EQ(run.screen, p.name + std::string(a.refusal) + "usage: " + p.name + " [-h | --help]\n" + where) << what;
      EXPECT_TRUE(fs::is_empty(dir.path())) << what;
    }
  }
}

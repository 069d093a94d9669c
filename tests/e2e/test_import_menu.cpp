// orvo run whole: "in", the import sub-menu, then the main loop on what was imported.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "orvo/import/import_fixtures.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

TEST(ImportE2E, CuFoilPersonalFormatSavedAndReadBack) {
  TempDir dir;
  copy_in("examples/orvo/cu_metal_rt.xdi");
  // The first run creates orvo.pref with its defaults.
  ASSERT_EQ(run_orvo("\nend\n").status, 0);
  const std::string pref_before = read_file("orvo.pref");
  ProgramRun run = run_orvo(
      "\nin\nmy\ny\n26\n24\n4\ne r t d\n\ncu_metal_rt.xdi\n\n\n\n\n\nend\n"
      "re\ncu_metal_rt.xdi.tra\n\n\nend\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.screen, {"orvo/input> ", " input of data in user defined format:",
                                    " number of data is:          408", " # Cu foil Room Temperature",
                                    " transmission spectrum", "pause graphics ", "open: cu_metal_rt.xdi.tra",
                                    "orvo(cu_metal_rt.xdi.myf)> ", " data are of type tra",
                                    " number of data:          408", "orvo(cu_metal_rt.xdi.tra)> "}))
      << run.screen;
  EXPECT_EQ(count_of(run.plots, "load 'gnuorvo'"), 1);
  auto pref = split_lines(read_file("orvo.pref"));
  auto before = split_lines(pref_before);
  ASSERT_EQ(pref.size(), 8u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pref[i], before[i]);
  EXPECT_EQ(pref[7], "e r t d ");
  auto lines = read_lines("cu_metal_rt.xdi.tra");
  ASSERT_EQ(lines.size(), 23u + 408u);
  EXPECT_EQ(lines[4].substr(0, 41), "# input: myform; average absolute error: ");
}

TEST(ImportE2E, HasylabFileAndEndOfInputInsideTheMenu) {
  TempDir dir;
  fixtures::Hasylab h;
  fixtures::write_hasylab("r.dat", h, 40, 9950.0, 2.0, 8979.0);
  ProgramRun run = run_orvo("\nin\nha\nr.dat\n\n\n\n\n\nend\nend\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.screen, {" read exafs data of hasylab format", " e0 of calibration: max(dc/de)= ",
                                    "open: r.dat.hsb", "orvo(r.dat.hsb)> "}))
      << run.screen;
  EXPECT_EQ(read_lines("r.dat.hsb").size(), 63u);

  // The input ends in the middle of an import: orvo ends as at "end", nothing half written.
  ProgramRun cut = run_orvo("\nin\nha\nr.dat\n\n");
  EXPECT_EQ(cut.status, 0);
  EXPECT_TRUE(cut.screen.find("mono step, I0, Itrans, Icalib") != std::string::npos) << cut.screen;
  EXPECT_EQ(read_lines("r.dat.hsb").size(), 63u);
}

// Every reader that cannot open its file says which: the opener's line and the reader's
// own message both end with the name.
TEST(ImportE2E, MissingFilesAreNamed) {
  TempDir dir;
  ProgramRun run = run_orvo(
      "\nin\nmy\n\nnone-my.dat\n\nge\nnone-ge.dat\n\nha\nnone-ha.dat\n\na1\nnone-a1.dat\n\n"
      "mu\nnone-mu.lst\n\nmm\n\nnone-mm.lst\n\nse\n\n8979\n\n\n\nnone-se.lst\n\n"
      "fe\nnone-fe.dat\n\nma\nnone-ma.dat\n\nend\nre\nnone-re.xan\n\nlo\nnone-lo.xan\n\nend\n");
  EXPECT_EQ(run.status, 0);
  const std::pair<const char*, const char*> named[] = {
      {"MYFORM: open/close file error ", "none-my.dat"},   {"GENERL: open/close file error ", "none-ge.dat"},
      {"HASYLB: open/close file error ", "none-ha.dat"},   {"HASA1: open/close file error ", "none-a1.dat"},
      {"HASYLM: open/close file error: ", "none-mu.lst"},  {"MMFORM: open/close file error ", "none-mm.lst"},
      {"SEREME: open/close file error ", "none-se.lst"},   {"FEFFIN: error: file open/close ", "none-fe.dat"},
      {"FEFCHI: open file error ", "none-ma.dat"},         {"READAT ERROR: open/close file error ", "none-re.xan"},
      {"SESSION: open/close file error ", "none-lo.xan"},
  };
  std::vector<std::string> expected;
  for (const auto& [message, name] : named) {
    expected.push_back(std::string(" FILOPN could not open file:            2 (no such file) ") + name + "\n");
    expected.push_back(std::string(" ") + message + name + "\n");
  }
  EXPECT_TRUE(in_order(run.screen, expected)) << run.screen;
  for (const auto& [message, name] : named) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// An import whose file cannot be opened leaves the stored name as it was: the prompt names
// the file read before, not the one that is missing.
TEST(ImportE2E, FailedImportKeepsTheNameBeforeIt) {
  const struct {
    const char* reader;
    const char* type;
    const char* message;
  } cases[] = {{"my\n\nni_metal_rt.xdl\n\n", "myf", " MYFORM: open/close file error ni_metal_rt.xdl\n"},
               {"ma\nni_metal_rt.xdl\n\n", "ffc", " FEFCHI: open file error ni_metal_rt.xdl\n"}};
  for (const auto& c : cases) {
    TempDir dir;
    copy_in("examples/orvo/cu_metal_rt.xdi");
    copy_in("examples/orvo/orvo.pref");
    ProgramRun run = run_orvo("\nin\nmy\n\ncu_metal_rt.xdi\n\n\n\nn\nend\nin\n" + std::string(c.reader) + "end\nend\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(in_order(run.screen, {"orvo(cu_metal_rt.xdi.myf)> ", c.message,
                                      "orvo(cu_metal_rt.xdi." + std::string(c.type) + ")> "}))
        << run.screen;
    EXPECT_EQ(count_of(run.screen, "orvo(ni_metal_rt"), 0) << run.screen;
  }
}

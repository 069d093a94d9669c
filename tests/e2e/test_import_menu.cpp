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
  EXPECT_TRUE(in_order(run.screen,
                       {"orvo/input> ", " input of data in user defined format:", " number of data is:          408",
                        " # Cu foil Room Temperature", " transmission spectrum", "pause graphics ",
                        "open: cu_metal_rt.xdi.tra", "orvo(cu_metal_rt.xdi.myf)> ", " data are of type tra",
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
  EXPECT_TRUE(in_order(run.screen, {" read exafs data of hasylab format",
                                    " e0 of calibration: max(dc/de)= ", "open: r.dat.hsb", "orvo(r.dat.hsb)> "}))
      << run.screen;
  EXPECT_EQ(read_lines("r.dat.hsb").size(), 63u);

  // The input ends in the middle of an import: orvo stops, saying so, nothing half written.
  ProgramRun cut = run_orvo("\nin\nha\nr.dat\n\n");
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.screen.find(" input ended inside \"in\": the command is left, and orvo stops\n"), std::string::npos);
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
      {"MYFORM: open/close file error ", "none-my.dat"},  {"GENERL: open/close file error ", "none-ge.dat"},
      {"HASYLB: open/close file error ", "none-ha.dat"},  {"HASA1: open/close file error ", "none-a1.dat"},
      {"HASYLM: open/close file error: ", "none-mu.lst"}, {"MMFORM: open/close file error ", "none-mm.lst"},
      {"SEREME: open/close file error ", "none-se.lst"},  {"FEFFIN: error: file open/close ", "none-fe.dat"},
      {"FEFCHI: open file error ", "none-ma.dat"},        {"READAT ERROR: open/close file error ", "none-re.xan"},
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

// An import whose file cannot be opened leaves the set as it was, its name and type too:
// the prompt names the file read before, not the one that is missing.
TEST(ImportE2E, FailedImportKeepsTheNameBeforeIt) {
  const struct {
    const char* reader;
    const char* message;
  } cases[] = {{"my\n\nni_metal_rt.xdl\n\n", " MYFORM: open/close file error ni_metal_rt.xdl\n"},
               {"ma\nni_metal_rt.xdl\n\n", " FEFCHI: open file error ni_metal_rt.xdl\n"}};
  for (const auto& c : cases) {
    TempDir dir;
    copy_in("examples/orvo/cu_metal_rt.xdi");
    copy_in("examples/orvo/orvo.pref");
    ProgramRun run = run_orvo("\nin\nmy\n\ncu_metal_rt.xdi\n\n\n\nn\nend\nin\n" + std::string(c.reader) + "end\nend\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(in_order(run.screen, {"orvo(cu_metal_rt.xdi.myf)> ", c.message, "orvo(cu_metal_rt.xdi.myf)> "}))
        << run.screen;
    EXPECT_EQ(count_of(run.screen, "orvo(ni_metal_rt"), 0) << run.screen;
  }
}

// An import that reads nothing leaves the set as it was before "in", here a fresh run's,
// with no data to write: "wr" refuses, and the good file of an earlier run stays as it
// was. "in" left without an import changes nothing.
TEST(ImportE2E, FailedImportWritesNoFileOverAGoodOne) {
  TempDir dir;
  fixtures::write_pref();
  fixtures::write_scan("scan.dat", 1, 30, 8950.0, 1.0, 8979.0);
  ASSERT_EQ(run_orvo("\nin\nmy\n\nscan.dat\n\n\n\nn\nend\nwr\n\nend\n").status, 0);
  const std::string good = read_file("scan.dat.myf");
  ASSERT_EQ(split_lines(good).size(), 23u + 30u);
  const struct {
    const char* content;  // of scan.dat; nullptr: as written
    const char* answers;
    const char* failure;
    const char* refusal;
  } cases[] = {
      {"", "\nin\nmy\n\nscan.dat\n\nend\nwr\n\n\nend\n", " MYFORM ERROR: end of file inside the header\n",
       " WRIDAT ERROR: the data set holds no data (0 rows), nothing written\n"},
      {"a test scan\n", "\nin\nmy\n\nscan.dat\n\nend\nwr\n\n\nend\n", " MYFORM: no data\n",
       " WRIDAT ERROR: the data set holds no data (0 rows), nothing written\n"},
  };
  for (const auto& c : cases) {
    if (c.content) write_file("scan.dat", c.content);
    ProgramRun run = run_orvo(c.answers);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(in_order(run.screen, {c.failure, c.refusal, " WRIDAT exit\n"})) << run.screen;
    // Refused before any question: nothing asked, nothing written.
    EXPECT_NE(run.screen.find(">  WRIDAT ERROR: the data set holds no data"), std::string::npos);
    EXPECT_EQ(read_file("scan.dat.myf"), good);
    EXPECT_FALSE(std::filesystem::exists("scan.dat.raw"));
  }
  ProgramRun left = run_orvo("\nre\nscan.dat.myf\n\n\nin\nend\nend\n");
  EXPECT_TRUE(in_order(left.screen, {"orvo/input> ", "orvo(scan.dat.myf)> "})) << left.screen;
}

// Names are taken whole: a typed name with a blank is refused and asked again; a stem
// that leaves no room for the companion file's "_cal.tra" is refused before either file
// is written, and the name typed instead is the set's name afterwards.
TEST(ImportE2E, NamesAreTakenWholeOrAskedAgain) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      4", "e r t c ");
  const std::string longest(243, 's');
  fixtures::write_scan("my scan.dat", 1, 30, 8950.0, 1.0, 8979.0);
  fixtures::write_scan(longest, 1, 30, 8950.0, 1.0, 8979.0);
  ProgramRun run = run_orvo("\nin\nmy\n\nmy scan.dat\n" + longest + "\n\n\n\n\n\nshort\n\n\nend\nwr\n\nend\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.screen, {" FILDIA ERROR: a file name cannot hold a blank: my scan.dat\n",
                                    " filename (at most 252 characters): \n", " input from " + longest,
                                    " WRIDAT ERROR: a file name has at most 250 characters: " + longest + "_cal.tra\n",
                                    " filename (at most 252 characters): \n", " open: short.tra\n",
                                    " open: short_cal.tra\n", "orvo(short.myf)> ", " open: short.myf\n"}))
      << run.screen;
  EXPECT_EQ(read_lines("short.tra").size(), 23u + 30u);
  EXPECT_EQ(read_lines("short_cal.tra").size(), 23u + 30u);
  EXPECT_EQ(read_lines("short.myf").size(), 23u + 30u);
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name[0], '.') << name;
    EXPECT_TRUE(name == longest || name.find(longest) == std::string::npos) << name;
  }
}

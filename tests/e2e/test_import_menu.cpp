// orvo run whole: "in", the import sub-menu, then the main loop on what was imported.
#include <gtest/gtest.h>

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
  EXPECT_EQ(count_of(run.plots, "gnuplot -persist"), 1);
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

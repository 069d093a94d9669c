// History records that one command writes and a later one reads, through orvo whole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/format.h"
#include "common/text.h"
#include "orvo/import/import_fixtures.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

// "ff" with a typed window (power, xmin, xmax, weight), then "bf" with a typed r window,
// then "wr" and "end".
std::string ff_bf_wr(const std::string& window) {
  return "ff\n\n\n\n\n\nn\n" + window + "\n\n\n\nbf\n\n\nn\n0.01 50 0\n\n\n\n\n\nwr\n\nend\n";
}

// An import through the sub-menu, then "ff", "bf" and "wr": the back-transformed file's
// error column holds the mean error of the import record (columns 40-52 of line 3).
void import_then_back_transform(const std::string& import_answers, const std::string& window, const std::string& stem,
                                const std::string& type, const std::string& record_text) {
  ProgramRun run = run_orvo("\nin\n" + import_answers + "end\n" + ff_bf_wr(window));
  ASSERT_EQ(run.status, 0);
  ASSERT_TRUE(in_order(run.screen, {"open: " + stem + "." + type, "back transformation", "orvo(" + stem + ".ksp)> ",
                                    "open: " + stem + ".ksp"}))
      << run.screen;
  auto lines = read_lines(stem + ".ksp");
  ASSERT_GT(lines.size(), 23u + 100u);
  const std::string h3 = lines[4].substr(2);
  EXPECT_EQ(h3.substr(0, record_text.size()), record_text);
  const std::string field = h3.substr(39, 13);
  float mean = 0.0f;
  ASSERT_TRUE(common::read_real(field, 6, mean)) << h3;
  EXPECT_GT(mean, 0.0f);
  EXPECT_NE(mean, 1.0f);
  for (std::size_t i = 23; i < lines.size(); ++i) ASSERT_EQ(lines[i].substr(57, 13), field) << i;
}

}  // namespace

// Two transmission scans whose abscissa runs over 2 to 12 (a k-like range the transforms
// keep); "mm" averages them, and the back transform takes its errors from the record.
TEST(HistoryE2E, AveragedImportGivesTheBackTransformItsMeanError) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      4", "e r t c ");
  for (int k = 0; k < 2; ++k) fixtures::write_scan("m" + std::to_string(k) + ".dat", 1, 400, 2.0, 0.025, 6.0);
  fixtures::write_list("list", {"m0.dat", "m1.dat"});
  import_then_back_transform("mm\n\nlist\n\nn\n\n\n\n\n", "0 3 11 4", "m1.dat", "mym",
                             "input: mmform; av. abs. error: ");
}

// Two scans of y and its error (letters e x a) around an edge at 10 eV, rebinned by "se".
TEST(HistoryE2E, RebinnedImportGivesTheBackTransformItsMeanError) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      3", "e x a ");
  for (int k = 0; k < 2; ++k) {
    std::string s = "dense scan\n";
    for (int i = 0; i < 2400; ++i) {
      double e = -190.0 + 0.5 * i;
      s += fixtures::fmt("%.2f", e) + " " + fixtures::fmt("%.6f", 0.2 * std::sin(0.3 * e) + 0.01 * k) + " 0.01\n";
    }
    write_file("d" + std::to_string(k) + ".dat", s);
  }
  fixtures::write_list("list", {"d0.dat", "d1.dat"});
  import_then_back_transform("se\n\n10\n\n\n\nlist\n\n\n\n\n", "0 20 90 4", "d1.dat", "srm",
                             "input: sereme; av. abs. error: ");
}

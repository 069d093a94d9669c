// orvo itself: a FEFF path made into a reference through the import menu, then used for
// the phase-corrected transform of the copper foil.
#include <gtest/gtest.h>

#include <string>

#include "orvo/exafs/exafs_fixtures.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

// Scripts one orvo session: the menu turns a FEFF path into feff0001.dat.ffc, cu.chi is read, and
// the forward transform takes the .ffc file as its phase reference. Each answer feeds the next
// prompt, so the import has to come before "ff". The screen and both written files are then
// checked.
TEST(ExafsEndToEnd, FeffPathReferenceCorrectsThePhase) {
  TempDir dir;
  exafs_test::copy_fixture("feff0001.dat");
  exafs_test::write_column_file("cu.chi", exafs_test::cu_chi());
  std::string answers = "\n";
  answers += "in\nma\n" + exafs_test::file_answer("feff0001.dat") + "\n" + "\n\n\n\n\n" + "\n" + "\n\n" + "end\n";
  answers += "re\n" + exafs_test::file_answer("cu.chi") + "\n";
  answers += "ff\ny\n" + exafs_test::file_answer("feff0001.dat.ffc") + "\n" + "\n" + "\n" + std::string(6, '\n');
  answers += "wr\n\nend\n";
  ProgramRun run = run_orvo(answers);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(run.screen,
                       {" input of feffnnn.dat (5.x) to calculate chi:\n", " open: feff0001.dat.ffc\n", "orvo/input> ",
                        "orvo(cu.chi)> ", " FFT warning: data not of type ksp\n", "orvo(cu.opt)> ", " open: cu.opt\n"}))
      << run.screen;

  auto ffc = read_lines("feff0001.dat.ffc");
  // 23 header lines precede the 401 rows; the assertion also keeps the index below in range.
  ASSERT_EQ(ffc.size(), 23u + 401u);
  EXPECT_EQ(ffc[4], "# input: fefchi: deg= 9.0 reff= 2.548 s02= 1.000 sig2=  0.5000E-02 lambda(k) = var");
  auto opt = read_lines("cu.opt");
  ASSERT_EQ(opt.size(), 23u + 907u);
  EXPECT_EQ(opt[14], "# " + common::pad("fft: phase corr.: y", 80));
}

// Links nothing but the routines PLOVEN and the tools take from orvo: should one of them
// come to need a dialogue, this program no longer links.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orvo/kernels/datafile.h"
#include "orvo/kernels/exafs_numerics.h"
#include "orvo/kernels/fourier.h"
#include "orvo/kernels/gamma.h"
#include "orvo/kernels/history.h"
#include "orvo/kernels/numeric.h"
#include "orvo/kernels/stamp.h"
#include "support/tempdir.h"

namespace {

TEST(KernelLink, TableSearchAndFill) {
  const float up[] = {1.0f, 2.0f, 3.0f, 4.0f};
  EXPECT_EQ(orvo::locate(up, 4, 1.0f), 0);
  EXPECT_EQ(orvo::locate(up, 4, 2.5f), 2);
  EXPECT_EQ(orvo::locate(up, 4, 4.0f), 3);
  EXPECT_EQ(orvo::locate(up, 4, 9.0f), 4);
  const double table[] = {1.0, 2.0, 3.0};
  EXPECT_EQ(orvo::locat(0.5, 3, table), 0);
  EXPECT_EQ(orvo::locat(2.0, 3, table), 2);
  EXPECT_EQ(orvo::locat(3.0, 3, table), 3);
  std::vector<float> a(5, 7.0f);
  orvo::initd(a.data(), 3, 0.5f);
  EXPECT_EQ(a, (std::vector<float>{0.5f, 0.5f, 0.5f, 7.0f, 7.0f}));
}

TEST(KernelLink, Interpolation) {
  const float xa[] = {0.0f, 1.0f, 2.0f};
  const float ya[] = {10.0f, 20.0f, 40.0f};
  EXPECT_FLOAT_EQ(orvo::lintpo(1.0f, 2.0f, 20.0f, 40.0f, 1.25f), 25.0f);
  EXPECT_EQ(orvo::approx(xa, ya, 3, 2.0f), 40.0f);
  EXPECT_FLOAT_EQ(orvo::approx(xa, ya, 3, 0.5f), 15.0f);
  EXPECT_EQ(orvo::approx(xa, ya, 3, 3.0f), 0.0f);
}

TEST(KernelLink, GammaFourierAndWindow) {
  EXPECT_NEAR(orvo::gammln(5.0f), std::log(24.0f), 1e-5f);
  // A unit impulse has a flat spectrum.
  std::vector<float> data(16, 0.0f);
  data[0] = 1.0f;
  orvo::four1(data.data(), 8, 1);
  for (int m = 0; m < 8; ++m) {
    EXPECT_FLOAT_EQ(data[2 * m], 1.0f);
    EXPECT_FLOAT_EQ(data[2 * m + 1], 0.0f);
  }
  EXPECT_NEAR(orvo::bessi0(1.0f), 1.2660658777f, 1e-6f);  // tabulated I0(1)
  EXPECT_EQ(orvo::kaibes(2.0f, 12.0f, 0.0f, 5.0f), 1.0f);
  EXPECT_EQ(orvo::kaibes(2.0f, 12.0f, 3.0f, 2.0f), 0.0f);
  EXPECT_NEAR(orvo::kaibes(2.0f, 12.0f, 3.0f, 7.0f), 1.0f, 1e-6f);
}

// The data file as lorvane writes it and PLOVEN reads it: stamp, title, history records,
// labels and rows, back through the reader.
TEST(KernelLink, DataFileStampAndHistoryRecords) {
  testing_support::TempDir dir;
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 3;
  tm.tm_hour = 4;
  tm.tm_min = 30;
  tm.tm_sec = 7;
  std::string time, date;
  orvo::timdat(tm, time, date);
  EXPECT_EQ(time, " 4:30: 7");
  EXPECT_EQ(date, " 3/ 3/26 ");

  orvo::DataSet ds;
  ds.npts = 2;
  ds.x[0] = 3.0f;
  ds.x[1] = 3.05f;
  ds.y[1] = -0.25f;
  ds.set_title("rmc spectrum");
  ds.hist[0] = orvo::version_line();
  ds.set_history(orvo::slot::fft_window, orvo::fft_window_record(3.0f, 2.5f, 14.0f, 'b', 4.0f));
  ds.set_history(orvo::slot::fft_phase, orvo::fft_phase_record('y'));
  ds.set_history(orvo::slot::import_record, orvo::feff_record(9.0, 2.548, 1.0, 0.005, true));
  ASSERT_EQ(orvo::write_data_file("spe.ksp", ds, time, date).status, 0);

  orvo::DataSet back;
  orvo::DataFileVersion version;
  ASSERT_EQ(orvo::read_data_file("spe.ksp", back, version).status, 0);
  EXPECT_EQ(back.npts, 2);
  EXPECT_FLOAT_EQ(back.x[1], 3.05f);
  EXPECT_FLOAT_EQ(back.y[1], -0.25f);
  EXPECT_TRUE(orvo::phase_corrected(back.history(orvo::slot::fft_phase)));
  orvo::ForwardRecord fr;
  ASSERT_TRUE(orvo::read_forward_record(back.history(orvo::slot::fft_window), fr));
  EXPECT_EQ(fr.kmin, 2.5f);
  EXPECT_EQ(fr.kmax, 14.0f);
  orvo::FeffRecord feff;
  ASSERT_TRUE(orvo::read_feff_record(back.history(orvo::slot::import_record), feff));
  EXPECT_FLOAT_EQ(feff.r, 2.548f);
  // The reference radius where lorvane takes it: columns 31 to 35.
  EXPECT_EQ(back.history(orvo::slot::import_record).substr(30, 5), "2.548");
}

}  // namespace

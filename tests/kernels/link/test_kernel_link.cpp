// Links nothing but the kernel library, the routines orvo, PLOVEN and the tools share,
// and calls every one of them: should a kernel come to need a dialogue, this program no
// longer links (and check_every_kernel_called.sh names a kernel left out).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include "common/text.h"
#include "kernels/datafile.h"
#include "kernels/dataset.h"
#include "kernels/exafs_numerics.h"
#include "kernels/fourier.h"
#include "kernels/gamma.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "kernels/record_fields.h"
#include "kernels/stamp.h"
#include "support/tempdir.h"

namespace {

TEST(KernelLink, TableSearchAndFill) {
  const float up[] = {1.0f, 2.0f, 3.0f, 4.0f};
  EXPECT_EQ(kernels::locate(up, 4, 1.0f), 0);
  EXPECT_EQ(kernels::locate(up, 4, 2.5f), 2);
  EXPECT_EQ(kernels::locate(up, 4, 4.0f), 3);
  EXPECT_EQ(kernels::locate(up, 4, 9.0f), 4);
  const double table[] = {1.0, 2.0, 3.0};
  EXPECT_EQ(kernels::locat(0.5, 3, table), 0);
  EXPECT_EQ(kernels::locat(2.0, 3, table), 2);
  EXPECT_EQ(kernels::locat(3.0, 3, table), 3);
  std::vector<float> a(5, 7.0f);
  kernels::initd(a.data(), 3, 0.5f);
  EXPECT_EQ(a, (std::vector<float>{0.5f, 0.5f, 0.5f, 7.0f, 7.0f}));
}

TEST(KernelLink, Interpolation) {
  const float xa[] = {0.0f, 1.0f, 2.0f};
  const float ya[] = {10.0f, 20.0f, 40.0f};
  EXPECT_FLOAT_EQ(kernels::lintpo(1.0f, 2.0f, 20.0f, 40.0f, 1.25f), 25.0f);
  EXPECT_EQ(kernels::approx(xa, ya, 3, 2.0f), 40.0f);
  EXPECT_FLOAT_EQ(kernels::approx(xa, ya, 3, 0.5f), 15.0f);
  EXPECT_EQ(kernels::approx(xa, ya, 3, 3.0f), 0.0f);

  // The table added in at each point, 0 beyond it.
  const float xs[] = {0.5f, 2.0f, 3.0f};
  float ys[] = {1.0f, 1.0f, 1.0f};
  kernels::merge(xs, ys, 3, xa, ya, 3);
  EXPECT_FLOAT_EQ(ys[0], 16.0f);
  EXPECT_FLOAT_EQ(ys[1], 41.0f);
  EXPECT_FLOAT_EQ(ys[2], 1.0f);

  // y = x^2: central slopes 2x inside, the ends take their neighbour's.
  const float x[] = {0.0f, 1.0f, 2.0f, 3.0f};
  const float y[] = {0.0f, 1.0f, 4.0f, 9.0f};
  float d[4];
  kernels::deriv(x, y, 4, d);
  EXPECT_EQ(std::vector<float>(d, d + 4), (std::vector<float>{2.0f, 2.0f, 4.0f, 4.0f}));

  const double xt[] = {0.0, 1.0, 2.0}, yt[] = {0.0, 10.0, 40.0};
  double y0 = -1.0;
  ASSERT_TRUE(kernels::lint_table(xt, yt, 3, 1.5, y0));
  EXPECT_DOUBLE_EQ(y0, 25.0);
  ASSERT_TRUE(kernels::lint_table(xt, yt, 3, 3.0, y0));
  EXPECT_DOUBLE_EQ(y0, 70.0);  // the last interval extrapolated
  const double flat[] = {1.0, 1.0};
  y0 = -1.0;
  EXPECT_FALSE(kernels::lint_table(flat, yt, 2, 1.0, y0));
  EXPECT_EQ(y0, -1.0);
}

TEST(KernelLink, GammaFunctions) {
  EXPECT_NEAR(kernels::gammln(5.0f), std::log(24.0f), 1e-5f);
  // Q(1, x) = exp(-x), by the series below x = a + 1 and the continued fraction above.
  std::ostringstream out;
  EXPECT_NEAR(kernels::gammq(1.0f, 0.5f, out), std::exp(-0.5), 1e-6);
  EXPECT_NEAR(kernels::gammq(1.0f, 3.0f, out), std::exp(-3.0), 1e-6);
  float p = 0.0f, q = 0.0f, gln = -1.0f;
  kernels::gser(p, 1.0f, 0.5f, gln, out);
  EXPECT_NEAR(p, 1.0 - std::exp(-0.5), 1e-6);
  EXPECT_NEAR(gln, 0.0f, 1e-6f);
  kernels::gcf(q, 2.0f, 3.0f, gln, out);
  EXPECT_NEAR(q, 4.0 * std::exp(-3.0), 1e-6);  // Q(2, x) = (1 + x) exp(-x)
  EXPECT_EQ(out.str(), "");
}

TEST(KernelLink, FourierTransforms) {
  // A unit impulse has a flat spectrum.
  std::vector<float> data(16, 0.0f);
  data[0] = 1.0f;
  kernels::four1(data.data(), 8, 1);
  for (int m = 0; m < 8; ++m) {
    EXPECT_FLOAT_EQ(data[2 * m], 1.0f);
    EXPECT_FLOAT_EQ(data[2 * m + 1], 0.0f);
  }
  // Eight ones: F(0) = 8 and nothing else; back again, n = 4 times the input.
  std::vector<float> real(10, 1.0f);
  kernels::realft(4, real.data(), 1);
  EXPECT_FLOAT_EQ(real[0], 8.0f);
  for (int j = 1; j < 8; ++j) EXPECT_NEAR(real[j], 0.0f, 1e-6f) << j;
  kernels::realft(4, real.data(), -1);
  for (int j = 0; j < 8; ++j) EXPECT_NEAR(real[j], 4.0f, 1e-6f) << j;
  // sin(2 pi j / 8) transforms to n / 2 at k = 2.
  std::vector<float> s(10, 0.0f);
  for (int j = 0; j < 8; ++j) s[j] = static_cast<float>(std::sin(std::numbers::pi * 2.0 * j / 8.0));
  kernels::sinft(8, s.data());
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(s[k], k == 2 ? 4.0f : 0.0f, 1e-5f) << k;
}

TEST(KernelLink, WindowsAndPhaseTurns) {
  EXPECT_NEAR(kernels::bessi0(1.0f), 1.2660658777f, 1e-6f);  // tabulated I0(1)
  EXPECT_EQ(kernels::kaibes(2.0f, 12.0f, 0.0f, 5.0f), 1.0f);
  EXPECT_EQ(kernels::kaibes(2.0f, 12.0f, 3.0f, 2.0f), 0.0f);
  EXPECT_NEAR(kernels::kaibes(2.0f, 12.0f, 3.0f, 7.0f), 1.0f, 1e-6f);
  EXPECT_EQ(kernels::hansq(2.0f, 12.0f, 0.1f, 7.0f), 1.0f);
  EXPECT_EQ(kernels::hansq(2.0f, 12.0f, 0.1f, 1.0f), 0.0f);
  // Whole turns of 2 pi (pi in 4-byte precision) towards the reference.
  double ph = 7.0;
  ASSERT_TRUE(kernels::nearest_turn(ph, 0.5));
  EXPECT_NEAR(ph, 7.0 - 2.0 * static_cast<double>(3.1415927f), 1e-12);
  ph = 1.0;
  EXPECT_FALSE(kernels::nearest_turn(ph, std::nan("")));
  EXPECT_EQ(ph, 1.0);
}

// The fixed-length fields of the data set.
TEST(KernelLink, DataSetFields) {
  kernels::DataSet ds(16);
  EXPECT_EQ(ds.ndim, 16);
  ASSERT_EQ(ds.x.size(), 16u);
  ds.clear_columns();
  EXPECT_EQ(ds.x[15], 0.0f);
  EXPECT_EQ(ds.err[15], 1.0f);
  kernels::DataSet::fill(ds.v, 2.5f);
  EXPECT_EQ(ds.v[0], 2.5f);
  ds.set_labels("k", "chi", "mag", "phase");
  ds.set_label(5, "error(absolute)");
  EXPECT_EQ(ds.lab[1], common::pad("chi", 31));
  EXPECT_EQ(ds.lab[4], common::pad("error(absolute)", 31));
  ds.set_title("title");
  ds.set_stem("sample1");
  ds.set_type("kspx");
  EXPECT_EQ(ds.title.size(), 80u);
  EXPECT_EQ(ds.stem.size(), 256u);
  EXPECT_EQ(ds.data_type, "ksp");
  ds.hist[0] = kernels::version_line();
  ds.set_history(4, "record");
  ds.blank_history();
  EXPECT_EQ(ds.history(1), common::pad("orvo version: 3.9 X64 ZV250121", 80));
  EXPECT_EQ(ds.history(4), std::string(80, ' '));
}

// Every record through a data file, as one program writes it and another reads it: each
// line comes back as written, and the readers find their fields.
TEST(KernelLink, HistoryRecordsThroughADataFile) {
  testing_support::TempDir dir;
  const float coefficients[4] = {1.0f, -2.0f, 0.5f, 0.25f};
  const float errors[] = {0.1f, 0.3f};
  kernels::DataSet ds;
  ds.npts = 2;
  ds.x[0] = 3.0f;
  ds.x[1] = 3.05f;
  ds.y[1] = -0.25f;
  ds.set_title("rmc spectrum");
  ds.hist[0] = kernels::version_line();
  using namespace kernels::slot;
  ds.set_history(calibration, kernels::calibration_record("input: cal: ", 8979.0f, 8981.5f));
  ds.set_history(import_record, kernels::import_error_record("input: hasylb; average absolute error: ",
                                                             kernels::mean_error(errors, 2)));
  ds.set_history(deglitch, kernels::deglitch_record(3));
  ds.set_history(pre_edge, kernels::pre_edge_record("victor"));
  ds.set_history(edge_fit_e0, kernels::edge_fit_e0_record(8985.1f, 2.68f, "e00"));
  ds.set_history(edge_fit_width, kernels::edge_fit_width_record(4.5f));
  ds.set_history(edge_fit_shape, kernels::edge_fit_shape_record(0.25f, 8979.0f));
  ds.set_history(background, kernels::background_record(3.0f, 7, "spline"));
  ds.set_history(smoothing, kernels::smoothing_record(0.05f));
  ds.set_history(mcmaster, kernels::mcmaster_record("Cu", "K", 8.979f, coefficients));
  ds.set_history(fft_window, kernels::fft_window_record(3.0f, 2.5f, 14.0f, 'b', 4.0f));
  ds.set_history(fft_phase, kernels::fft_phase_record('y'));
  ds.set_history(bft_window, kernels::back_transform_record(1.5f, 3.0f, 0.0f));
  ds.set_history(16, kernels::hasylm_count_record(4));
  ds.set_history(17, kernels::average_count_record(5));
  ds.set_history(18, kernels::average_import_record("input: mmform; av. abs. error: ", 0.02f, 3));
  ds.set_history(19, kernels::feffin_record(0.93f));
  ASSERT_EQ(kernels::write_data_file("spe.ksp", ds, " 4:30: 7", " 3/ 3/26 ").status, 0);

  kernels::DataSet back;
  kernels::DataFileVersion version;
  const kernels::DataFileRead r = kernels::read_data_file("spe.ksp", back, version);
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_TRUE(version.known);
  EXPECT_FLOAT_EQ(version.version, 3.9f);
  for (int n = 2; n <= kernels::NHIST; ++n) EXPECT_EQ(back.history(n), ds.history(n)) << "line " << n;
  // Every record as written reads by the number rule.
  EXPECT_EQ(kernels::history_fault(back.hist).slot, 0) << kernels::history_fault(back.hist).fault.text();
  EXPECT_EQ(back.npts, 2);
  EXPECT_FLOAT_EQ(back.x[1], 3.05f);
  EXPECT_FLOAT_EQ(back.y[1], -0.25f);

  float mean = 0.0f;
  ASSERT_TRUE(kernels::read_mean_error(back.history(import_record), mean).ok());
  EXPECT_FLOAT_EQ(mean, 0.2f);
  float e0 = 0.0f, width = 0.0f;
  ASSERT_TRUE(kernels::edge_energy(back.history(edge_fit_e0), e0).ok());
  EXPECT_FLOAT_EQ(e0, 8985.1f);
  ASSERT_TRUE(kernels::edge_width(back.history(edge_fit_width), width).ok());
  EXPECT_FLOAT_EQ(width, 4.5f);
  EXPECT_EQ(back.history(mcmaster).rfind("McMa: CuK", 0), 0u);
  EXPECT_EQ(kernels::mcmaster_off_record(), common::pad("McMaster correction: no", 80));
  kernels::ForwardRecord fr;
  ASSERT_TRUE(kernels::read_forward_record(back.history(fft_window), fr).ok());
  EXPECT_EQ(fr.power, 3.0f);
  EXPECT_EQ(fr.kmin, 2.5f);
  EXPECT_EQ(fr.kmax, 14.0f);
  EXPECT_EQ(fr.letter, 'b');
  EXPECT_EQ(fr.param, 4.0f);
  EXPECT_TRUE(kernels::phase_corrected(back.history(fft_phase)));
  float rmin = 0.0f, rmax = 0.0f;
  ASSERT_TRUE(kernels::read_back_window(back.history(bft_window), rmin, rmax).ok());
  EXPECT_EQ(rmin, 1.5f);
  EXPECT_EQ(rmax, 3.0f);
  std::string line = back.history(18);
  ASSERT_TRUE(kernels::read_mean_error(line, mean).ok());
  EXPECT_FLOAT_EQ(mean, 0.02f);
  kernels::put_mean_error_field(line, 0.5f);
  ASSERT_TRUE(kernels::read_mean_error(line, mean).ok());
  EXPECT_FLOAT_EQ(mean, 0.5f);
  EXPECT_FALSE(kernels::is_feff_record(back.history(19)));
  // Each field of the records' table reads what its writer puts in its room (kmax and Rmax
  // above a kmin and Rmin of 1).
  for (const kernels::RecordField* f : kernels::record_fields()) {
    const std::string at(f->at.room_first() - 1, ' ');
    float v = 0.0f;
    int n = 0;
    const std::string text = at + kernels::field_text(*f, 3.0);
    const common::GivenBounds other{1.0, NAN};
    EXPECT_FALSE(f->form == 'I' ? kernels::read_record_field(text, *f, n, other)
                                : kernels::read_record_field(text, *f, v, other))
        << f->item.name;
    EXPECT_EQ(f->form == 'I' ? static_cast<float>(n) : v, 3.0f);
  }

  // The labels and rows as the file holds them: five fields of 13 after one blank.
  std::vector<std::string> lines;
  {
    common::TextFile f;
    ASSERT_EQ(f.open("spe.ksp", "old"), 0);
    for (std::string l; f.read_line(l);) lines.push_back(l);
  }
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[22], kernels::label_line(ds));
  EXPECT_EQ(lines[24], kernels::data_row(3.05f, -0.25f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(lines[24].substr(0, 14), "   3.05000    ");
}

// The data file as lorvane writes it and PLOVEN reads it: stamp, FEFF record, and the
// reader on an open file.
TEST(KernelLink, DataFileStampAndFeffRecord) {
  testing_support::TempDir dir;
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 3;
  tm.tm_hour = 4;
  tm.tm_min = 30;
  tm.tm_sec = 7;
  std::string time, date;
  kernels::timdat(tm, time, date);
  EXPECT_EQ(time, " 4:30: 7");
  EXPECT_EQ(date, " 3/ 3/26 ");

  kernels::DataSet ds;
  ds.npts = 1;
  ds.hist[0] = kernels::version_line();
  ds.set_history(kernels::slot::import_record, kernels::feff_record(9.0, 2.548, 1.0, 0.005, true));
  {
    common::TextFile f;
    ASSERT_EQ(f.open("ref.ffc", "unknown"), 0);
    ASSERT_EQ(kernels::write_data_file(f, ds, "ref", time, date).status, 0);
    ASSERT_EQ(f.close(), 0);
  }
  kernels::DataSet back;
  kernels::DataFileVersion version;
  common::TextFile f;
  ASSERT_EQ(f.open("ref.ffc", "old"), 0);
  ASSERT_EQ(kernels::read_data_file(f, back, version).status, 0);
  const std::string& line3 = back.history(kernels::slot::import_record);
  EXPECT_TRUE(kernels::is_feff_record(line3));
  kernels::FeffRecord feff;
  ASSERT_TRUE(kernels::read_feff_record(line3, feff).ok());
  EXPECT_EQ(feff.n, 9.0f);
  EXPECT_FLOAT_EQ(feff.r, 2.548f);
  EXPECT_FLOAT_EQ(feff.sig2, 0.005f);
  // The reference radius where lorvane takes it: columns 31 to 35.
  EXPECT_EQ(line3.substr(30, 5), "2.548");
}

}  // namespace

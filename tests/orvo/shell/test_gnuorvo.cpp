// The shipped plot script in the real gnuplot, as a person sees its plots: drawn as SVG
// from what orvo hands over, with the axes' names, the curves in the key, the ranges of
// both axes and gnuplot's complaints read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "orvo/shell/plot.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

struct Drawn {
  std::string svg, errors;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0, y2min = 0, y2max = 0;
  // A text of the drawing: an axis label, a key entry, a tic.
  bool shows(const std::string& text) const { return svg.find(">" + text + "</") != std::string::npos; }
};

// gnuplot on `commands` in the current directory, drawing into an SVG file.
Drawn draw(const std::string& commands) {
  write_file("cmds.gp", "set terminal svg size 800,600\nset output 'plot.svg'\n" + commands +
                            "set output\nset print 'ranges'\n"
                            "print GPVAL_X_MIN, GPVAL_X_MAX, GPVAL_Y_MIN, GPVAL_Y_MAX, GPVAL_Y2_MIN, GPVAL_Y2_MAX\n");
  // The plots' Latin-1 texts pass through iconv, which the C locale of a bare root
  // cannot do for the degree sign: a person's terminal has a UTF-8 one.
  EXPECT_EQ(std::system("LC_ALL=C.UTF-8 gnuplot cmds.gp 2> errors"), 0);
  Drawn d;
  d.svg = read_file("plot.svg");
  d.errors = read_file("errors");
  std::istringstream r(read_file("ranges"));
  r >> d.xmin >> d.xmax >> d.ymin >> d.ymax >> d.y2min >> d.y2max;
  return d;
}

// kgraph writes gorvo and gnuorvo; its commands are drawn.
Drawn plot(OrvoSession& s, const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& u,
           const std::array<std::string, 5>& lab, const orvo::PlotView& view = {}) {
  s.plots.clear();
  orvo::kgraph(s.ctx, static_cast<int>(x.size()), x.data(), y.data(), u.data(), u.data(), u.data(), lab, view);
  return draw(s.plots.at(0));
}

bool have_gnuplot() { return std::system("command -v gnuplot > /dev/null 2>&1") == 0; }

}  // namespace

// The transform: magnitude and imaginary part on one axis named for both, over r in A
// up to the last point and no further.
TEST(GnuorvoScript, TransformOnOneAxisEndingWithTheData) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot missing";
  TempDir dir;
  OrvoSession s;
  std::vector<float> r, mag, im;
  for (int i = 0; i <= 204; ++i) {
    r.push_back(0.1f * static_cast<float>(i));
    mag.push_back(40.0f / (1.0f + (r.back() - 2.2f) * (r.back() - 2.2f)));
    im.push_back(-0.9f * mag.back());
  }
  const Drawn d = plot(s, r, mag, im, {"r/A\x81", "magnitude", "imaginary", "real_part", ""},
                       {.left = "Fourier transform of k^3 chi(k)"});
  EXPECT_EQ(d.errors, "");
  EXPECT_TRUE(d.shows("r (\xc5)")) << d.svg;
  EXPECT_TRUE(d.shows("Fourier transform of k^3 chi(k)"));
  EXPECT_TRUE(d.shows("magnitude"));
  EXPECT_TRUE(d.shows("imaginary part"));
  EXPECT_FALSE(d.shows("real part"));
  EXPECT_DOUBLE_EQ(d.xmin, 0.0);
  EXPECT_NEAR(d.xmax, 20.4, 1e-4);
  // Both curves on the left axis.
  EXPECT_LE(d.ymin, -0.9 * 40.0);
  EXPECT_GE(d.ymax, 40.0);
}

// After the background: chi(k) within +-0.2 keeps the left axis to itself, the slope of
// the background (down to -7.6) goes to its own axis on the right.
TEST(GnuorvoScript, AnotherQuantityOnTheRightAxis) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot missing";
  TempDir dir;
  OrvoSession s;
  std::vector<float> k, chi, slope;
  for (int i = 0; i < 170; ++i) {
    k.push_back(0.5f + 0.1f * static_cast<float>(i));
    chi.push_back(0.2f * std::sin(5.0f * k.back()));
    slope.push_back(-7.6f / (k.back() * k.back() * 4.0f));
  }
  const Drawn d = plot(s, k, chi, slope, {"k*A", "chi", "d(spline)/dk", "spline", "error(absolute)"});
  EXPECT_EQ(d.errors, "");
  EXPECT_TRUE(d.shows("k (1/\xc5)"));
  EXPECT_TRUE(d.shows("chi(k)"));
  EXPECT_TRUE(d.shows("d(spline)/dk"));
  EXPECT_GE(d.ymin, -0.5);
  EXPECT_LE(d.ymax, 0.5);
  EXPECT_LE(d.y2min, -7.6);
  EXPECT_NEAR(d.xmax, k.back(), 1e-4);
}

// A raw spectrum without calibration: its zero column "z" is not drawn.
TEST(GnuorvoScript, ZeroColumnLeftOut) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot missing";
  TempDir dir;
  OrvoSession s;
  const std::vector<float> e = {8900, 8950, 8980, 9000, 9100}, mu = {-1.3f, -1.3f, 0.2f, 1.4f, 1.2f}, z(5, 0.0f);
  const Drawn d = plot(s, e, mu, z, {"E/eV", "ln(I0/It)", "z", "z", "error"});
  EXPECT_EQ(d.errors, "");
  EXPECT_TRUE(d.shows("E (eV)"));
  EXPECT_TRUE(d.shows("absorbance"));
  EXPECT_TRUE(d.shows("ln(I0/It)"));
  EXPECT_FALSE(d.shows("z"));
  EXPECT_DOUBLE_EQ(d.xmin, 8900.0);
  EXPECT_DOUBLE_EQ(d.xmax, 9100.0);
  EXPECT_GE(d.ymin, -1.5);
}

// No rows: an empty frame saying so, no complaint from gnuplot.
TEST(GnuorvoScript, NoRows) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot missing";
  TempDir dir;
  OrvoSession s;
  const Drawn d = plot(s, {}, {}, {}, {"x", "y", "u", "v", "error(absolute)"});
  EXPECT_EQ(d.errors, "");
  EXPECT_TRUE(d.shows("no data"));
}

// Run by hand, without orvo's names: gorvo's labels, both curves on one axis.
TEST(GnuorvoScript, ByHandFromTheLabelsOfGorvo) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot missing";
  TempDir dir;
  OrvoSession s;
  const std::vector<float> k = {1, 2, 3}, chi = {0.1f, -0.1f, 0.05f}, mag = {0.1f, 0.1f, 0.05f};
  plot(s, k, chi, mag, {"k*A\x81", "chi(feff)", "magnitude", "phase", ""});
  const Drawn d = draw("load 'gnuorvo'\n");
  EXPECT_EQ(d.errors, "");
  EXPECT_TRUE(d.shows("k*A")) << d.svg;
  EXPECT_TRUE(d.shows("chi(feff)"));
  EXPECT_TRUE(d.shows("magnitude"));
}

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orvo/exafs/transform.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using namespace orvo;
using testing_support::OrvoSession;
using testing_support::TempDir;

namespace {

struct Columns {
  std::vector<float> x, y, u, v;
  explicit Columns(int n) : x(n), y(n), u(n, 5.0f), v(n, 7.0f) {}
};

// A sine on k = 0, 0.1 .. 19.9 with its nodes at multiples of 1.
Columns sine() {
  Columns c(200);
  for (int i = 0; i < 200; ++i) {
    c.x[i] = 0.1f * static_cast<float>(i);
    c.y[i] = std::sin(3.1415927f * c.x[i]) + 0.01f;
  }
  return c;
}

int run_hansel(OrvoSession& s, Columns& c, WindowSettings& ws, char mode) {
  return hansel(s.ctx, static_cast<int>(c.x.size()), c.x.data(), c.y.data(), c.u.data(), c.v.data(), ws, mode);
}

}  // namespace

TEST(Hansel, ForwardDefaultsFindTheNodesAndNormalise) {
  TempDir dir;
  Columns c = sine();
  WindowSettings ws;
  OrvoSession s("\n\n\n\n\n");
  ASSERT_EQ(run_hansel(s, c, ws, 'f'), 0);
  EXPECT_EQ(ws.power, 3.0f);
  EXPECT_EQ(ws.wtype, 'k');
  EXPECT_EQ(ws.param, 4.0f);
  // The offset moves the nodes just above the integers: the window runs from the
  // point before the first one (1.0) to the point after the last one below 16 (16.0).
  EXPECT_NEAR(ws.xmin, 1.0f, 1e-5f);
  EXPECT_NEAR(ws.xmax, 16.0f, 1e-5f);
  float top = 0.0f;
  for (float y : c.y) top = std::max(top, std::fabs(y));
  EXPECT_NEAR(top, 1.0f, 1e-6f);
  EXPECT_EQ(c.u[50], 0.0f);  // weighting clears u and v
  EXPECT_NE(s.screen().find(" apply k-weighting\n \n power of k:     3.00000     correct ? [y] \n"), std::string::npos);
  EXPECT_NE(s.screen().find(" (h)anning/square or (k)aiser-bessel window ? [k] \n \n applying kaiser-bessel window\n"),
            std::string::npos);
  EXPECT_NE(s.screen().find(" window ends at:       16.0000    \n bessel wheight:       4.00000    \n"
                            "                correct ? [y] \n normalization\n"),
            std::string::npos);
  EXPECT_EQ(s.plots.size(), 2u);
}

TEST(Hansel, PowerZeroKeepsTheColumnsAndRowsAtZeroKeepTheirValue) {
  TempDir dir;
  Columns c = sine();
  c.y[0] = 0.5f;
  WindowSettings ws;
  // power 0 typed, Hanning window, then the window changed to a square one over 0..19.9.
  OrvoSession s("n\n0\n\n\nh\n\nn\n0 0 19.9 0\n\n\n");
  ASSERT_EQ(run_hansel(s, c, ws, 'f'), 0);
  EXPECT_EQ(ws.power, 0.0f);
  EXPECT_EQ(ws.wtype, 'h');
  // A square window keeps every row; the largest |y| is 1.01 at the crests.
  float norm = ws.norm;
  EXPECT_NEAR(c.y[0], 0.5f / norm, 1e-6f);
  EXPECT_NEAR(c.u[3], 5.0f / norm, 1e-5f);
  EXPECT_NEAR(c.v[3], 7.0f / norm, 1e-5f);

  Columns d = sine();
  d.y[0] = 0.5f;
  OrvoSession t("\n\nh\n\nn\n3 0 19.9 0\n\n\n");
  ASSERT_EQ(run_hansel(t, d, ws, 'f'), 0);
  EXPECT_NEAR(d.y[0], 0.5f / ws.norm, 1e-6f);  // x = 0 is not weighted
  EXPECT_NEAR(d.y[20], (8.0f * (std::sin(3.1415927f * 2.0f) + 0.01f)) / ws.norm, 1e-5f);
}

// A decimal comma ("3 2,5 12 0,5" went on as the window 2 to 5 with fraction 12) is
// refused saying why, and asked again like a window out of order.
TEST(Hansel, ChangeDialogueRefusesBadWindowsAndAsksAgain) {
  TempDir dir;
  Columns c = sine();
  WindowSettings ws;
  OrvoSession s("\n\nh\n\nn\n3 2 12 1.01\n3 5 5 0.5\n3 2,5 12 0,5\n3 -1 12 0.5\n3 2 12 -0.1\n3 2 12 1.0\n\n\n");
  ASSERT_EQ(run_hansel(s, c, ws, 'f'), 0);
  EXPECT_NE(s.screen().find(" power,xmin, xmax and hanning fraction: \n hanning fraction too large ( < 1.0 ) !\n"
                            " power,xmin, xmax and hanning fraction: \n xmin larger than xmax !\n"
                            " power,xmin, xmax and hanning fraction: \n"
                            " 2,5 reads as two numbers, 2 and 5: type it again with a decimal point, 2.5\n"
                            " power,xmin, xmax and hanning fraction: \n xmin below 0 !\n"
                            " power,xmin, xmax and hanning fraction: \n hanning fraction below 0 !\n"
                            " power,xmin, xmax and hanning fraction: \n"),
            std::string::npos)
      << s.screen();
  EXPECT_EQ(ws.xmin, 2.0f);
  EXPECT_EQ(ws.xmax, 12.0f);
  EXPECT_EQ(ws.param, 1.0f);
  EXPECT_EQ(c.y[5], 0.0f);  // k = 0.5, outside the window
}

TEST(Hansel, EscapeLeavesWithItsExitLine) {
  TempDir dir;
  for (const char* answers : {"end\n", "\n\nquit\n", "\n\n\n\nexit\n", "n\nend\n"}) {
    Columns c = sine();
    WindowSettings ws;
    OrvoSession s(answers);
    EXPECT_EQ(run_hansel(s, c, ws, 'f'), 1) << answers;
    EXPECT_NE(s.screen().find(" HANSEL: exit\n"), std::string::npos) << answers;
  }
}

TEST(Hansel, NoSignChangeKeepsTheLastLimitsAndAnEmptyWindowIsRefused) {
  TempDir dir;
  Columns c(100);
  for (int i = 0; i < 100; ++i) {
    c.x[i] = 0.1f * static_cast<float>(i + 1);
    c.y[i] = 1.0f;
  }
  WindowSettings ws;  // limits 0, 0 as before the first transform
  OrvoSession s("\n\n\n\n\n3 1 9 4\n\n\n");
  ASSERT_EQ(run_hansel(s, c, ws, 'f'), 0);
  const std::string screen = s.screen();
  EXPECT_NE(screen.find(" HANSEL warning: no sign change found, window start of the last transform kept\n"),
            std::string::npos);
  EXPECT_NE(screen.find(" HANSEL ERROR: no data inside the window, change it\n"
                        " power,xmin, xmax and bessel wheight: \n"),
            std::string::npos);
  EXPECT_EQ(ws.xmin, 1.0f);
  EXPECT_EQ(ws.xmax, 9.0f);
  for (float y : c.y) EXPECT_TRUE(std::isfinite(y));
}

TEST(Hansel, BackModeWindowsTheFirstPeak) {
  TempDir dir;
  // A Gaussian peak at r = 2.2 (sigma 0.2) on r = 0, 0.022 .. : half height at
  // 2.2 - 0.2355, so the window is 2.2 -+ 0.471 within a grid step.
  Columns c(907);
  for (int i = 0; i < 907; ++i) {
    c.x[i] = 0.0220971f * static_cast<float>(i);
    float d = (c.x[i] - 2.2f) / 0.2f;
    c.y[i] = 10.0f * std::exp(-0.5f * d * d);
  }
  WindowSettings ws;
  OrvoSession s("\n\n\n");
  ASSERT_EQ(run_hansel(s, c, ws, 'b'), 0);
  EXPECT_NEAR(0.5f * (ws.xmin + ws.xmax), 2.2f, 0.023f);
  EXPECT_NEAR(ws.xmax - ws.xmin, 4.0f * 0.2355f, 0.09f);
  EXPECT_EQ(ws.param, 0.0f);
  EXPECT_EQ(s.screen().find("power of k"), std::string::npos);
  EXPECT_NE(s.screen().find(" window starts at: "), std::string::npos);

  // No peak at r >= 0.8: row 75 stands for it (a falling curve: half height below it
  // is never reached, so the window is twice the peak's distance from r = 0 wide, and
  // starts at 0).
  Columns f(907);
  for (int i = 0; i < 907; ++i) {
    f.x[i] = 0.0220971f * static_cast<float>(i);
    f.y[i] = 1.0f - 0.001f * static_cast<float>(i);
  }
  OrvoSession t("\n\n\n");
  ASSERT_EQ(run_hansel(t, f, ws, 'b'), 0);
  float w = 2.0f * (f.x[74] - f.x[0]);
  EXPECT_EQ(ws.xmin, 0.0f);
  EXPECT_FLOAT_EQ(ws.xmax, f.x[74] + w);
}

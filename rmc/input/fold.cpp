#include "rmc/input/fold.h"

#include <cmath>
#include <vector>

namespace rmc {

namespace {

inline float wrap_once(float v) {
  if (v >= 1.0f) v -= 1.0f;
  if (v < 0.0f) v += 1.0f;
  return v;
}

// Position of a box coordinate within its own cell; sites first read at 0 keep their
// atoms together around 0.
inline float in_cell(float x, int n, float ref) {
  const float v = (0.5f + x) * static_cast<float>(n);
  float f = v - std::trunc(v);
  if (ref == 0.0f && f > 0.5f) f -= 1.0f;
  return f;
}

}  // namespace

void fold_box_into_cell(const BoxGrid& g, const double* gmet1, const Xyz<const common::Array<float>>& ur,
                        const Xyz<const float>& uin, const Xyz<const float>& cr, int* NUC, const CellColumns& uc,
                        float& rms, const int* lsite) {
  const int p = g.p, natom = g.natom, nu = g.nu, na = g.na, nb = g.nb, nc = g.nc;
  const common::Array<float>&XUR = *ur.x, &YUR = *ur.y, &ZUR = *ur.z;
  const float *XUIN = uin.x, *YUIN = uin.y, *ZUIN = uin.z;
  const float *XCR = cr.x, *YCR = cr.y, *ZCR = cr.z;
  float *XUC = uc.x, *YUC = uc.y, *ZUC = uc.z, *UMSQ = uc.umsq;
  for (int s = 0; s < nu; ++s) NUC[s] = 0, XUC[s] = YUC[s] = ZUC[s] = 0.0f;
  for (int n = 0; n < natom; ++n) {
    const int s = lsite[n] - 1;
    ++NUC[s];
    XUC[s] += in_cell(XCR[n], na, XUR(s, p));
    YUC[s] += in_cell(YCR[n], nb, YUR(s, p));
    ZUC[s] += in_cell(ZCR[n], nc, ZUR(s, p));
  }
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  int occupied = 0;
  for (int s = 0; s < nu; ++s) {
    const float xin = wrap_once(XUIN[s]), yin = wrap_once(YUIN[s]), zin = wrap_once(ZUIN[s]);
    // No atom, no mean: the site stays where it is and does not enter the drift.
    if (NUC[s] == 0) {
      XUC[s] = xin, YUC[s] = yin, ZUC[s] = zin;
      continue;
    }
    const float cnt = static_cast<float>(NUC[s]);
    XUC[s] = wrap_once(XUC[s] / cnt);
    YUC[s] = wrap_once(YUC[s] / cnt);
    ZUC[s] = wrap_once(ZUC[s] / cnt);
    const float dx = XUC[s] - xin, dy = YUC[s] - yin, dz = ZUC[s] - zin;
    sx += dx - round_half_away(dx);
    sy += dy - round_half_away(dy);
    sz += dz - round_half_away(dz);
    ++occupied;
  }
  if (occupied > 0) {
    const float m = static_cast<float>(occupied);
    sx /= m, sy /= m, sz /= m;
  }
  rms = std::sqrt((sx * sx + sy * sy + sz * sz) / 3.0f);
  if (rms < 1e-6f) rms = 1e-6f;
  std::vector<float> sum(static_cast<std::size_t>(nu), 0.0f);
  for (int n = 0; n < natom; ++n) {
    const int s = lsite[n] - 1;
    const float fx = wrap_once(in_cell(XCR[n], na, XUR(s, p)));
    const float fy = wrap_once(in_cell(YCR[n], nb, YUR(s, p)));
    const float fz = wrap_once(in_cell(ZCR[n], nc, ZUR(s, p)));
    const float d = metric_distance(gmet1, fx, fy, fz, XUC[s], YUC[s], ZUC[s]);
    sum[static_cast<std::size_t>(s)] += d * d;
  }
  // Per direction, as the structure factor's exp(-u Q^2) and the rebuilt box's blur take
  // it: a box blurred by s^2 on each axis folds to s^2.
  for (int s = 0; s < nu; ++s)
    if (NUC[s] > 0) UMSQ[s] = sum[static_cast<std::size_t>(s)] / (3.0f * static_cast<float>(NUC[s]));
}

}  // namespace rmc

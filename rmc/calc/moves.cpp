/*
 * Proposes a displaced position for one atom, then accepts or rejects it; Trial carries the
 * proposal from trial_move to metropolis, which also needs the caller's chisqtry for it.
 */
#include "rmc/calc/moves.h"

#include <cmath>

#include "rmc/input/periodic.h"

namespace rmc {

namespace {
// 0.5 wraps to -0.5 and -0.5 to 0.5.
float wrap(float v) { return BoxPosition{v}.wrapped().v; }
}  // namespace

void trial_move(const Ranf& random_uniform, float dxmax, float dymax, float dzmax, Trial& t) {
  float &xnew = t.xnew, &ynew = t.ynew, &znew = t.znew, &dx = t.dx, &dy = t.dy, &dz = t.dz;
  const float x = t.x, y = t.y, z = t.z;
  const float u1 = random_uniform();
  const float u2 = random_uniform();
  const float u3 = random_uniform();
  dx = (2.0f * u1 - 1.0f) * dxmax;
  dy = (2.0f * u2 - 1.0f) * dymax;
  dz = (2.0f * u3 - 1.0f) * dzmax;
  // From x = 0.45 a dx of 0.1 gives 0.55, stored as -0.45, while dx stays 0.1.
  xnew = wrap(x + dx);
  ynew = wrap(y + dy);
  znew = wrap(z + dz);
}

bool metropolis(std::int64_t& ntry, std::int64_t& nacc, const Ranf& random_uniform, const ToCartesian& box_to_cartesian,
                Trial& t, float& dstep, float chisqtry, float& chisq) {
  const float xnew = t.xnew, ynew = t.ynew, znew = t.znew, dx = t.dx, dy = t.dy, dz = t.dz;
  dstep = 0.0f;
  ++ntry;
  const float delta = chisqtry - chisq;
  bool accept = delta <= 0.0f;
  if (!accept) {
    const float u = random_uniform();
    // A rise of 1 passes when the draw is below about 0.37; a NaN delta fails both comparisons and
    // is rejected.
    accept = std::exp(-delta) > u;
  }
  if (!accept) return false;
  t.x = xnew;
  t.y = ynew;
  t.z = znew;
  chisq = chisqtry;
  ++nacc;
  float u = 0.0f, v = 0.0f, w = 0.0f;
  // Using xnew - x here would turn a small step across the box edge into nearly a whole box
  // length.
  box_to_cartesian(dx, dy, dz, u, v, w);
  dstep = std::sqrt(u * u + v * v + w * w);
  return true;
}

}  // namespace rmc

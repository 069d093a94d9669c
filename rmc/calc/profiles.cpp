#include "rmc/calc/profiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/constants.h"

namespace rmc {

namespace {

using common::kPi;
constexpr float kLn2x4 = 2.7725887f;

inline float background_angle(float q, float lambda) {
  return 720.0f * std::asin(q * lambda / (4.0f * kPi)) / (2.0f * kPi);
}

// The profile value from the reflection's width and mixing.
inline float profile_at(float h, float eta, float d) {
  const float hh = h * h;
  const float lor = 2.0f / (kPi * h * (1.0f + 4.0f * d * d / hh));
  const float gau = std::exp(-kLn2x4 * d * d / hh) * std::sqrt(kLn2x4 / (kPi * hh));
  return (1.0f - eta) * gau + eta * lor;
}

}  // namespace

double grid_angle(float q, float lambda) {
  const double s = static_cast<double>(q) * lambda / (4.0 * common::kPiDouble);
  return 360.0 * std::asin(std::min(s, 1.0)) / common::kPiDouble;
}

namespace {

// The Gaussian width squared and the Lorentzian width of a line at tpos.
void widths(const ProfileShape& shape, double tpos, float& hg2, float& hl) {
  const float lambda = shape.lambda, u = shape.u, v = shape.v, w = shape.w, strain = shape.strain,
              column = shape.column;
  const double theta = common::kPiDouble * tpos / 360.0;
  const float c = static_cast<float>(std::cos(theta)), t = static_cast<float>(std::tan(theta));
  const float e = (180.0f / kPi) * strain;
  const float s = ((180.0f / kPi) * lambda) / column;
  hl = (2.0f / kPi) * (e * t + s / c);
  const float up = (kLn2x4 / kPi) * e * e + u;
  const float pp = (kLn2x4 / kPi) * s * s;
  hg2 = pp / (c * c) + (up * t * t + v * t + w);
}

}  // namespace

float gaussian_width_squared(const ProfileShape& shape, double tpos) {
  float hg2, hl;
  widths(shape, tpos, hg2, hl);
  return hg2;
}

void profile_width(const ProfileShape& shape, double tpos, float& fwhm, float& eta) {
  float rad, hl;
  widths(shape, tpos, rad, hl);
  if (rad < 0.0f) rad = 0.0f;  // a negative V can make it negative: no width, not NaN
  const float hg = std::sqrt(rad);
  const float hg2 = hg * hg, hg3 = hg2 * hg, hg4 = hg3 * hg, hg5 = hg4 * hg;
  const float hl2 = hl * hl, hl3 = hl2 * hl, hl4 = hl3 * hl, hl5 = hl4 * hl;
  float sum = hg5;
  sum += 2.69269f * hg4 * hl;
  sum += 2.42843f * hg3 * hl2;
  sum += 4.47163f * hg2 * hl3;
  sum += 0.07842f * hg * hl4;
  sum += hl5;
  const float h = std::pow(sum, 0.2f);
  const float r = hl / h;
  fwhm = h;
  // The published coefficients (Thompson, Cox and Hastings 1987), whose sum is 1: a line
  // without a Gaussian width is a Lorentzian.
  eta = 1.36603f * r - 0.47719f * r * r + 0.11116f * r * r * r;
}

void pseudo_voigt(const ProfileShape& shape, double tpos, double a, float& value) {
  float h, eta;
  profile_width(shape, tpos, h, eta);
  value = profile_at(h, eta, static_cast<float>(a - tpos));
}

void pattern_profile(const ProfileShape& shape, int nrefl, const double* pos, const float* intensity, int npts,
                     const float* q, float* profile) {
  const float lambda = shape.lambda;
  // The widths depend on the reflection alone: once per reflection, the same values as
  // a call of pseudo_voigt at every point.
  std::vector<float> h(static_cast<std::size_t>(nrefl > 0 ? nrefl : 0)), eta(h.size());
  for (int k = 0; k < nrefl; ++k) profile_width(shape, pos[k], h[k], eta[k]);
  for (int i = 0; i < npts; ++i) {
    const double ti = grid_angle(q[i], lambda);
    float sum = 0.0f;
    for (int k = 0; k < nrefl; ++k) sum += profile_at(h[k], eta[k], static_cast<float>(ti - pos[k])) * intensity[k];
    profile[i] = sum;
  }
}

void pattern_background(int mpts, int npts, float lambda, float* b, const float* q, float* background) {
  (void)mpts;
  if (b[12] <= 1.0f) b[12] = 1.0f;
  for (int i = 0; i < npts; ++i) {
    const float x = background_angle(q[i], lambda) / b[12] - 1.0f;
    float sum = b[0];
    float xp = 1.0f;
    for (int j = 2; j <= 12; ++j) {
      xp *= x;
      sum += xp * b[j - 1];
    }
    background[i] = sum;
  }
}

}  // namespace rmc

// The line shapes of the edge fit and their sum, the fit's model.
#include <cmath>

#include "common/text.h"
#include "orvo/fit/fit.h"
#include "orvo/reduce/edge.h"

namespace orvo {

namespace {

constexpr float PI = 3.1415927f;
const float PI_INV = 1.0f / PI;

// Clamps through the reference, so the caller's parameter itself changes; a NaN fails both tests
// and stays.
float clamp_fraction(float& f) {
  if (f <= 0.0f) f = 0.0f;
  if (f >= 1.0f) f = 1.0f;
  return f;
}

// A zero width makes every shape its sharp limit rather than 0/0.
float lorentz(float x, float x0, float w, float h) {
  if (w == 0.0f) return x == x0 ? h : 0.0f;
  // q is (w/2)^2, so w is the full width at half height: at x = x0 + w/2 the result is h/2.
  const float q = w * w * 0.25f;
  return h * q / ((x - x0) * (x - x0) + q);
}

// Here w is two standard deviations, not the width at half height: at x0 + w/2 the value is h *
// exp(-0.5), about 0.61 h.
float gauss(float x, float x0, float w, float h) {
  if (w == 0.0f) return x == x0 ? h : 0.0f;
  return h * std::exp(-(x - x0) * (x - x0) * 2.0f / (w * w));
}

// Half the height at x0 itself agrees with what errorf and arctan give there for any nonzero
// width.
float sharp_step(float x, float x0, float h) { return x > x0 ? h : x == x0 ? 0.5f * h : 0.0f; }

// A negative w turns the rising step into a falling one.
float errorf(float x, float x0, float w, float h) {
  if (w == 0.0f) return sharp_step(x, x0, h);
  return h * 0.5f * (1.0f + std::erf((x - x0) / w));
}

// At x0 + w/2 the arctangent is pi/4, which gives 0.75 h.
float arctan(float x, float x0, float w, float h) {
  if (w == 0.0f) return sharp_step(x, x0, h);
  return h * (0.5f + std::atan(2.0f * (x - x0) / w) * PI_INV);
}

float fano(float x, float x0, float w, float h, float q, float c) {
  // The limits of the formula below: eps is 0 at x0, leaving h * q * q, and grows without bound
  // elsewhere, leaving h.
  if (w == 0.0f) return (x == x0 ? h * q * q : h) + c;
  const float eps = 2.0f * (x - x0) / w;
  return h * (eps + q) * (eps + q) / (1.0f + eps * eps) + c;
}

}  // namespace

// These counts must cover the indices line_shape_value reads, because e0fun steps through the
// parameter list by them.
int line_shape_count(char letter) {
  switch (letter) {
    case 'l':
    case 'g':
    case 'e':
    case 'a':
      return 3;
    case 'v':
    case 's':
      return 4;
    case 'b':
    case 'p':
      return 5;
    default:
      return 0;
  }
}

std::string line_shape_name(char letter) {
  switch (letter) {
    case 'l':
      return "lorenz";
    case 'g':
      return "gauss ";
    case 'v':
      return "pvoigt";
    case 'e':
      return "errorf";
    case 'a':
      return "arctan";
    case 's':
      return "stepge";
    case 'b':
      return "brwifa";
    case 'p':
      return "polyno";
    default:
      return "";
  }
}

std::string edge_letters(const std::string& fitname) {
  const std::string name = common::pad(fitname, FIT_NAME_LEN);
  const std::size_t n = name.find_first_of("0 ");
  return name.substr(0, n == std::string::npos ? name.size() : n);
}

float line_shape_value(char letter, float* p, float x, float height_scale) {
  // Returns before the height is made positive, since p[2] is here a signed quadratic coefficient.
  if (letter == 'p') return p[0] + p[1] * x + p[2] * x * x + p[3] * x * x * x + p[4] * x * x * x * x;
  p[2] = std::fabs(p[2]);
  // Only the local h is scaled, so repeated calls on the same p don't compound the factor.
  const float x0 = p[0], w = p[1], h = p[2] * height_scale;
  switch (letter) {
    case 'l':
      return lorentz(x, x0, w, h);
    case 'g':
      return gauss(x, x0, w, h);
    case 'v': {
      const float lf = clamp_fraction(p[3]);
      return (1.0f - lf) * gauss(x, x0, w, h) + lf * lorentz(x, x0, w, h);
    }
    case 'e':
      return errorf(x, x0, w, h);
    case 'a':
      return arctan(x, x0, w, h);
    case 's': {
      const float af = clamp_fraction(p[3]);
      return (1.0f - af) * errorf(x, x0, w, h) + af * arctan(x, x0, w, h);
    }
    case 'b':
      return fano(x, x0, w, h, p[3], p[4]);
    default:
      return 0.0f;
  }
}

// Parameters lie end to end in letter order: for "lg", l takes p[0..2] and g p[3..5]; with np = 5
// only l is summed.
void e0fun(int npts, int np, int, int, int, const float*, const float*, float* p, const float* x, float* y_out,
           const std::string& fitname) {
  const std::string letters = edge_letters(fitname);
  for (int i = 0; i < npts; ++i) {
    float sum = 0.0f;
    int pos = 0;
    for (char letter : letters) {
      const int count = line_shape_count(letter);
      // A shape without its parameters in the list ends the sum.
      if (count == 0 || pos + count > np) break;
      sum += line_shape_value(letter, p + pos, x[i]);
      pos += count;
    }
    y_out[i] = sum;
  }
}

}  // namespace orvo

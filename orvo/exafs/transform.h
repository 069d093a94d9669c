// The window dialogue and the numerical cores of the forward and back transforms.
#pragma once
#include <vector>

#include "orvo/exafs/records.h"
#include "orvo/shell/context.h"

namespace orvo {

// Complex points of both transforms; the k and r grids are steps of pi/sqrt(2048).
constexpr int FFT_N = 2048;
constexpr float FT_PI = 3.1415927f;
float grid_step();

// Copies of the first rows of y, u and v, put back when a step has to be undone.
class SavedColumns {
 public:
  SavedColumns(int n, const float* y, const float* u, const float* v) : y_(y, y + n), u_(u, u + n), v_(v, v + n) {}
  void restore(float* y, float* u, float* v) const;
  const float* y() const { return y_.data(); }

 private:
  std::vector<float> y_, u_, v_;
};

// The window step of both transforms. Mode 'f': k weighting of y, window over k;
// mode 'b': window over r. y, u and v of rows 0..npts-1 are weighted, windowed and
// divided by the largest windowed |y|, and ws gets the settings (limits that the
// automatic search does not find stay as ws holds them). 0 go on, 1 left.
int hansel(Context& ctx, int npts, float* x, float* y, float* u, float* v, WindowSettings& ws, char mode);

// Rows 0..m-1 of (x = k, y) put on the k grid (zero at or below x[1] and above
// x[m-1]), taken times i (phi null) or exp(i phi[i]), transformed. Leaves r, magnitude,
// imaginary and real part times dk norm in rows 0..1023 of x, y, u, v (y, u, v zero
// above, up to FFT_N rows) and returns the rows up to the first r above 20 A (907).
// work holds 2 FFT_N values.
int forward_transform(int m, float* x, float* y, float* u, float* v, float norm, const float* phi, float* work);
// Rows 0..n-1 of (x = r, u = imaginary, v = real part) put on the r grid (zero at or
// below x[1] and above x[n-1]) and transformed back, scaled by mnorm dr 2/pi so that a
// forward then back transform returns the windowed input. Leaves k, amplitude,
// imaginary and real part in rows 0..1023 of x, y, u, v (zero above, up to FFT_N rows)
// and returns 1024.
int back_transform(int n, float* x, float* y, float* u, float* v, float mnorm, float* work);

}  // namespace orvo

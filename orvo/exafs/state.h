// What the transforms and the distribution reconstruction keep from one call to the
// next within a run; the program owns one of each and hands it in.
#pragma once
#include <vector>

#include "kernels/dataset.h"
#include "orvo/exafs/records.h"
#include "orvo/exafs/transform.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// The forward transform: its window, the phase reference and its distance and E0.
struct FftState {
  WindowSettings ws;
  DataSet ref;
  float r = 0.0f, e0 = 0.0f;
  std::vector<float> work = std::vector<float>(2 * FFT_N);
  std::vector<float> phi = std::vector<float>(FFT_N);
};

// The back transform's window.
struct BftState {
  WindowSettings ws;
  std::vector<float> work = std::vector<float>(2 * FFT_N);
};

// The default kmax of the last "di" of the run, used when no sign change is found.
struct SpliceState {
  float kmax = 0.0f;
};

}  // namespace orvo

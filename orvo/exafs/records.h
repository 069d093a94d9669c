// The transform settings and their history records (laid out in orvo/shell/history).
#pragma once
#include <string>

#include "kernels/history.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// What the window dialogue hands back and a transform keeps between calls.
struct WindowSettings {
  float power = 0.0f;  // k power (forward only)
  float xmin = 0.0f;   // window start and end, in the unit of the x column
  float xmax = 0.0f;
  float param = 0.0f;  // taper fraction ('h') or Kaiser-Bessel weight ('k')
  float norm = 0.0f;   // largest windowed value, by which the columns were divided
  char wtype = 'k';
};

// History line 12 of a forward transform with these settings.
inline std::string forward_transform_record(const WindowSettings& ws) {
  return fft_window_record(ws.power, ws.xmin, ws.xmax, ws.wtype, ws.param);
}

}  // namespace orvo

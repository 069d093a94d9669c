// orvo works on the shared kernels' data set, data file and history records as on its
// own: their names are orvo's too.
#pragma once

namespace kernels {}
namespace orvo {
using namespace kernels;
}

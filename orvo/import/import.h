// The import sub-menu that brings raw spectra into the current data set.
#pragma once
#include "orvo/shell/context.h"
#include "orvo/shell/dataset.h"

namespace orvo {

void dinput(Context& ctx, DataSet& ds);

}  // namespace orvo

// Plots: "gorvo" and "gnuorvo" in the home directory, drawn by gnuplot.
#pragma once
#include <array>
#include <string>

#include "orvo/shell/context.h"
#include "orvo/shell/dataset.h"

namespace orvo {

// Writes the five columns of rows 0..npts-1 and their labels to "gorvo", creates
// "gnuorvo" when it is missing, and runs gnuplot on it. The caller pauses.
void kgraph(Context& ctx, int npts, const float* x, const float* y, const float* u,
            const float* v, const float* err, const std::array<std::string, 5>& lab);
void kgraph(Context& ctx, const DataSet& ds);

}  // namespace orvo

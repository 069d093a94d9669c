// Plots: "gorvo" and "gnuorvo" in the home directory, drawn by gnuplot.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "orvo/shell/context.h"
#include "kernels/dataset.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// Writes the five columns of rows 0..npts-1 and their labels to "gorvo", creates
// "gnuorvo" when it is missing, and runs gnuplot on it. The caller pauses.
void kgraph(Context& ctx, int npts, const float* x, const float* y, const float* u,
            const float* v, const float* err, const std::array<std::string, 5>& lab);
void kgraph(Context& ctx, const DataSet& ds);

// A label as gnuplot shows it: the Angstrom sign of the files (the byte 0x81, alone or
// after an "A") as a UTF-8 "\u00c5", or as "A" on a text terminal; control characters
// as blanks, trailing blanks dropped.
std::string gnuplot_label(std::string_view label, bool text_terminal);
// The commands of one plot: a fresh state, the labels as orvo_lab1 .. orvo_lab5 for the
// terminal in use, then the script "gnuorvo".
std::string plot_commands(const std::array<std::string, 5>& lab);

}  // namespace orvo

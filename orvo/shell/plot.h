// Plots: "gorvo" and "gnuorvo" in the home directory, drawn by gnuplot.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "kernels/dataset.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// What a plot tells a person beside its numbers: the x axis (quantity and unit), the
// names of the two curves drawn (column y as points, column u as a line) and the names
// of their axes. Curve u is drawn on an axis of its own, on the right, when `right` is
// set; otherwise it shares the left one.
struct PlotView {
  std::string x{}, y{}, u{};
  std::string left{}, right{};
};

// The view of the columns' labels as orvo's commands give them: each label's name for a
// reader (the file labels, cut to 13 characters, included), curves of one quantity on
// one axis, another quantity on the right. An unknown label stands as it is and shares.
PlotView plot_view(const std::array<std::string, 5>& lab);
// One label's name for a reader.
std::string plot_name(std::string_view label);
// The view of a fit's plots, of points whose x and y columns carry these labels: the
// data and the model on y's axis.
PlotView fit_view(std::string_view x_label, std::string_view y_label);
// A quantity weighted by k to a power, as a plot names it: "k^3 chi(k)"; the quantity
// alone for the power 0.
std::string k_weighted(float power, std::string_view quantity);

// Writes the five columns of rows 0..npts-1 and their labels to "gorvo", creates
// "gnuorvo" when it is missing, and runs gnuplot on it. The caller pauses. The names of
// `view` replace those the labels give; its axes, when `left` is set, replace theirs.
void kgraph(Context& ctx, int npts, const float* x, const float* y, const float* u, const float* v, const float* err,
            const std::array<std::string, 5>& lab, const PlotView& view = {});
void kgraph(Context& ctx, const DataSet& ds);

// A label as gnuplot shows it: the Angstrom sign of the files (the byte 0x81, alone or
// after an "A") as the Latin-1 "\xc5" of a window, or as "A" on a text terminal; control
// characters as blanks, trailing blanks dropped.
std::string gnuplot_label(std::string_view label, bool text_terminal);

// What the script is told of one plot besides the file.
struct PlotFacts {
  std::array<std::string, 5> names{};  // each column's name, x with its unit
  std::string left{}, right{};         // the axes' names; right empty: one axis
  int rows = 0;
  bool show_y = true, show_u = true;  // false: left out (all zero, or unnamed)
};
// The commands of one plot: a fresh state, the facts as orvo_* variables for the
// terminal in use, then the script "gnuorvo".
std::string plot_commands(const PlotFacts& facts);

}  // namespace orvo

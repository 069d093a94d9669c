// Small dialogue pieces of the reduction commands.
#pragma once
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "orvo/shell/context.h"
#include "orvo/shell/plot.h"

namespace orvo {

// The line before a number question is asked again.
inline constexpr const char* NOT_READABLE = "input not readable, numbers expected: please repeat";

// One free-format read of the given numbers. An answer that does not read as them, or
// gives a value that is not finite, is refused and `prompt` shown again.
void read_reals(Context& ctx, std::string_view prompt, std::initializer_list<float*> values);

// Shows `before`, the value and `after` on one line until the answer is other than "n";
// "n" shows `prompt` and reads a new value. With an `exit_line` the escape words leave
// (the line shown, result 1); without one they accept like any other answer.
int confirm_real(Context& ctx, const char* before, float& value, const char* after, const char* prompt,
                 const char* exit_line, bool blank_line_first = false);

// The five columns plotted (with the names of `view` where it has them), then the pause
// "graphics!".
void plot_and_pause(Context& ctx, int npts, const float* x, const float* y, const float* u, const float* v,
                    const float* err, const std::array<std::string, 5>& labels, const PlotView& view = {});

// True when x[0..n-1] never falls and, for two rows or more, rises from first to last,
// so that bisection takes the table as ascending.
bool ascending(const float* x, int n);

}  // namespace orvo

/*
 * Asks for numbers and confirmations on the console, and gives the reduction commands a plot step
 * and an order check. confirm_real reads its replacement value through read_reals, so both refuse
 * unreadable and non-finite input alike.
 */
#include "orvo/reduce/dialogue.h"

#include <cmath>
#include <vector>

#include "common/text.h"
#include "orvo/shell/ask.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/plot.h"

namespace orvo {

void read_reals(Context& ctx, std::string_view prompt, std::initializer_list<float*> values) {
  NumberQuestion q{" " + std::string(prompt)};
  q.finite = true;
  q.retry = NOT_READABLE;
  // The callers print the prompt themselves before this call; q carries it for the repeat after a
  // refused answer.
  q.asked = true;
  ask_numbers(ctx, q, std::vector<common::FreeItem>(values.begin(), values.end()));
}

int confirm_real(Context& ctx, const char* before, float& value, const char* after, const char* prompt,
                 const char* exit_line, bool blank_line_first) {
  auto& con = ctx.con;
  for (;;) {
    if (blank_line_first) con.line();
    con.free_line(common::FreeLine() << before << value << after);
    std::string answer = con.read(80);
    // A null exit_line skips the dia call altogether, so the answer is then compared with "n"
    // alone.
    if (exit_line && dia(ctx, answer)) {
      con.line(exit_line);
      return 1;
    }
    if (!common::same_field(answer, "n")) return 0;
    con.line(prompt);
    read_reals(ctx, prompt, {&value});
  }
}

void plot_and_pause(Context& ctx, int npts, const float* x, const float* y, const float* u, const float* v,
                    const float* err, const std::array<std::string, 5>& labels, const PlotView& view) {
  kgraph(ctx, npts, x, y, u, v, err, labels, view);
  fpause(ctx, "graphics!");
}

bool ascending(const float* x, int n) {
  for (int i = 1; i < n; ++i)
    if (x[i] < x[i - 1]) return false;
  // Equal neighbours pass, but a wholly flat table does not: 1, 1, 2 is accepted and 1, 1, 1
  // refused.
  return n < 2 || x[n - 1] > x[0];
}

}  // namespace orvo

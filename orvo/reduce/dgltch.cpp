// "de": single points whose derivative jumps above the noise are removed.
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/reduce/reduce.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"

namespace orvo {

using common::FreeLine;

// Takes the derivative once, averages its jumps over a range the user calls free of glitches, and
// drops the interior rows whose jump exceeds four times that average. The first and last rows are
// never tested, so at least two rows remain. Both ways to leave come before the columns are
// touched.
Outcome dgltch(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  con.line();
  con.line("deglitching by removal of data by searching for ");
  con.line(" sudden changes in the derivative of the x-ray");
  con.line(" absorption coefficient");
  con.line();

  const int n = ds.npts;
  if (n < 3) {
    // Only interior rows can be glitches, and their noise needs interior rows too.
    const Outcome refused = refuse(ctx, "DGLTCH ERROR: at least 3 data points needed");
    con.line("DGLTCH: exit");
    return refused;
  }
  // The derivative of the data as they are now: adjacent glitches are judged on it alike.
  std::vector<float> e(ds.x.begin(), ds.x.begin() + n), d(n), zero(n, 0.0f);
  deriv(e.data(), ds.y.data(), n, d.data());
  plot_and_pause(ctx, n, e.data(), d.data(), zero.data(), zero.data(), ds.err.data(),
                 {"E/eV", "dln(I/I0)/dE", "", "", ""});
  // Twice the slope size at i less the sizes at both neighbours: an even slope gives 0, while
  // slopes 1, 5, 1 give 10 - 1 - 1 = 8. The row beside a spike scores as well: 1, 1, 5 gives 4. It
  // reads rows i-1 and i+1, so i must stay within 1 to n-2.
  auto measure = [&d](int i) { return std::abs(2.0f * std::abs(d[i]) - std::abs(d[i + 1]) - std::abs(d[i - 1])); };

  const char* range_prompt = "select Emin and Emax without glitches: ";
  float emin = 0.0f, emax = 0.0f, noise = 0.0f;
  con.line(range_prompt);
  read_reals(ctx, range_prompt, {&emin, &emax});
  for (;;) {
    con.line();
    con.free_line(FreeLine() << "are Emin= " << emin << " and Emax= " << emax << " correct [y] ?");
    std::string answer = con.read(80);
    if (dia(ctx, answer)) {
      con.line("DGLTCH: exit");
      return Outcome::left;
    }
    if (!common::same_field(answer, "n")) {
      float sum = 0.0f;
      int count = 0;
      for (int i = 1; i < n - 1; ++i) {
        if (e[i] >= emin && e[i] <= emax) {
          sum = sum + measure(i);
          ++count;
        }
      }
      if (count > 0) {
        // The threshold is four times the mean jump: 10 rows that sum to 0.5 give 0.2. The value
        // passes by reference to the next question, where the user can replace it.
        noise = 4.0f * sum / static_cast<float>(count);
        break;
      }
      // No noise level without interior rows in the range: a new range is asked.
      con.line("DGLTCH ERROR: no data between Emin and Emax (first and last point excluded)");
    }
    con.line();
    con.line(range_prompt);
    read_reals(ctx, range_prompt, {&emin, &emax});
  }

  if (confirm_real(ctx, "is the noise level (*4.0): ", noise, " correct [y] ?", "noise level: ", "DGLTCH: exit"))
    return Outcome::left;

  float start = 0.0f;
  con.line();
  con.line("deglitch from energy: ");
  con.line();
  read_reals(ctx, "deglitch from energy: ", {&start});

  std::vector<char> remove(n, 0);
  std::vector<float> kept_e, kept_d;
  int glitches = 0;
  for (int i = 1; i < n - 1; ++i) {
    // A jump equal to the noise level keeps its row, and rows below the start energy are kept
    // whatever their jump.
    if (!(start > e[i]) && !(noise >= measure(i))) {
      ++glitches;
      remove[i] = 1;
      con.free_line(FreeLine() << "glitch # " << glitches << " found at " << e[i] << " eV");
    } else {
      kept_e.push_back(e[i]);
      kept_d.push_back(d[i]);
    }
  }
  con.line();
  con.free_line(FreeLine() << glitches << " glitches detected and removed");
  con.line();
  const int nk = static_cast<int>(kept_e.size());
  plot_and_pause(ctx, nk, kept_e.data(), kept_d.data(), zero.data(), zero.data(), ds.err.data(),
                 {"E/eV(deglitched)", "dln(I/I0)/dE(deglitched)", "", "", ""});

  int m = 0;
  // Packs the kept rows to the front in place. This works because m never runs ahead of i, so a
  // row is read before its place is overwritten: with row 3 removed, row 4 moves to 3 and row 5 to
  // 4.
  for (int i = 0; i < n; ++i) {
    if (remove[i]) continue;
    ds.x[m] = ds.x[i];
    ds.y[m] = ds.y[i];
    ds.u[m] = ds.u[i];
    ds.err[m] = ds.err[i];
    ++m;
  }
  ds.npts = m;
  con.free_line(FreeLine() << "number of deglitched data: " << ds.npts);
  con.line();
  ds.set_history(slot::deglitch, deglitch_record(glitches));
  return Outcome::taken;
}

}  // namespace orvo

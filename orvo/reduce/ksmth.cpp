// "sm": chi(k) averaged in groups of a k interval.
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/history.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/reduce/reduce.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"

namespace orvo {

using common::FreeLine;

Outcome ksmth(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  con.line("average data on a linear (k-space) grid");
  con.line();
  const int n_in = ds.npts;
  // The grouping needs a successor for every row it uses, and k that never falls (falling
  // k would gather everything after it into one group).
  if (n_in < 2) return refuse(ctx, "KSMTH ERROR: at least 2 data points needed, data unchanged");
  // A k that is no number passes every comparison unseen and ends no group.
  for (int i = 0; i < n_in; ++i) {
    if (!std::isfinite(ds.x[i]) || !std::isfinite(ds.y[i]) || !std::isfinite(ds.err[i]))
      return refuse(ctx,
                    "KSMTH ERROR: row " + std::to_string(i + 1) + " holds a value that is not finite, data unchanged");
  }
  for (int i = 1; i < n_in; ++i) {
    if (ds.x[i] < ds.x[i - 1]) return refuse(ctx, "KSMTH ERROR: k values are not ascending, data unchanged");
  }

  std::vector<float> e_abs(n_in), e2(n_in);
  for (int i = 0; i < n_in; ++i) {
    ds.u[i] = ds.x[i];
    ds.v[i] = ds.y[i];
    e_abs[i] = std::abs(ds.err[i]);
    e2[i] = ds.err[i] * ds.err[i];
  }
  DataSet::fill(ds.x, 0.0f);
  DataSet::fill(ds.y, 0.0f);
  DataSet::fill(ds.err, 0.0f);
  const std::vector<float>& k = ds.u;
  const std::vector<float>& chi = ds.v;

  float dk = 0.04f;
  // No escape here: the escape words accept the interval.
  confirm_real(ctx, "interval of k-space grid: ", dk, " [y] ?", "interval of k-space grid ?", nullptr);

  // 0-based: the last input row (n_in - 1) only ever serves as a successor.
  int i = 0, m = 0;
  while (i <= n_in - 2) {
    ++m;
    if (k[i + 1] - k[i] >= dk) {
      ds.x[m - 1] = k[i];
      ds.y[m - 1] = chi[i];
      ds.err[m - 1] = e_abs[i];
      ++i;
      continue;
    }
    const float k0 = k[i];
    float sum_k = 0.0f, sum_y = 0.0f, sum_e2 = 0.0f;
    int c = 0;
    // The group's first row always belongs to it, so every pass moves on.
    while (i < n_in - 1 && (c == 0 || k[i] <= k0 + dk)) {
      sum_k = sum_k + k[i];
      sum_y = sum_y + chi[i];
      sum_e2 = sum_e2 + e2[i];
      ++c;
      ++i;
    }
    if (m >= 2 && !(sum_k > ds.x[m - 2])) con.free_line(FreeLine() << m << c << k0 << sum_k << k[i]);
    // c >= 1: with rising k a group is entered only when dk > k(i+1) - k(i) >= 0.
    const float fc = static_cast<float>(c);
    ds.x[m - 1] = sum_k / fc;
    ds.y[m - 1] = sum_y / fc;
    ds.err[m - 1] = std::sqrt(sum_e2) / fc;
  }
  ds.npts = m;

  const float mean = mean_error(ds.err.data(), m);
  con.free_line(FreeLine() << "number of original data points: " << n_in);
  con.free_line(FreeLine() << "number of averaged data points: " << ds.npts);
  con.free_line(FreeLine() << "average absolute error:         " << mean);
  con.line();
  put_mean_error_field(ds.history(slot::import_record), mean);
  ds.set_history(slot::smoothing, smoothing_record(dk));
  return Outcome::taken;
}

}  // namespace orvo

// "su": a weighted second spectrum, mapped by a local spline, subtracted from a first.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/freefmt.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "orvo/fit/numerics.h"
#include "orvo/reduce/combine.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/reduce/reduce.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"

namespace orvo {

using common::FreeLine;

// Lowers each grid point of the first set by w times the second set's value there and multiplies
// the rest by a. The second set's value comes from a cubic spline through the four rows around the
// point. Errors travel as variances from read_set until the root is taken after the loop.
Outcome differ(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  const DataSet entry = ds;  // what an empty difference gives back
  ds.clear_columns();

  con.line("difference of 2 data sets");
  con.line("The abscissa of the first data set is used as ");
  con.line("a grid for binning the following data sets");
  con.line();

  DataSet first(ds.ndim), second(ds.ndim);
  auto take_first = [&ds](const DataSet& s) {
    ds.u = s.u;
    ds.v = s.v;
    // Slot 0 stays that of ds; the other records come from the first set, and the later read of
    // the second set leaves them alone.
    for (int h = 1; h < NHIST; ++h) ds.hist[h] = s.hist[h];
    ds.stem = s.stem;
  };
  if (const Outcome o = read_set(ctx, first, "DIFFER", "is this the correct first data set [y] ?", 1, take_first);
      o != Outcome::taken)
    return o;
  con.line();
  con.line("input data to subtract !");
  auto take_uv = [&ds](const DataSet& s) {
    ds.u = s.u;
    ds.v = s.v;
  };
  if (const Outcome o = read_set(ctx, second, "DIFFER", "is this the correct data set [y] ?", 1, take_uv);
      o != Outcome::taken)
    return o;
  if (const Outcome o = shift_energies(ctx, second, "DIFFER", "adjust energy scale of 2nd data set [n] ?");
      o != Outcome::taken)
    return o;

  // Taken after the shift, so the common range and the mapping both use the calibrated energies of
  // the second set.
  const int m1 = first.npts, m2 = second.npts;
  const float* x1 = first.x.data();
  const float* x2 = second.x.data();
  const float inf = std::numeric_limits<float>::infinity();
  // The infinities give way to the first row seen. A second set of fewer than five rows leaves its
  // pair untouched, the common range is then empty, and the command ends in the refusal below.
  float min1 = inf, max1 = -inf, min2 = inf, max2 = -inf;
  for (int i = 0; i < m1; ++i) {
    min1 = std::min(min1, x1[i]);
    max1 = std::max(max1, x1[i]);
  }
  // The first two and last two rows of the second set only serve the spline.
  for (int i = 2; i <= m2 - 3; ++i) {
    min2 = std::min(min2, x2[i]);
    max2 = std::max(max2, x2[i]);
  }

  float w = 0.0f, a = 0.0f;
  con.line();
  con.line("weight of 2nd data set ");
  read_reals(ctx, "weight of 2nd data set ", {&w});
  con.line();
  const float xmin = std::max(min1, min2), xmax = std::min(max1, max2);
  // The located row counts from 1 but serves as a 0-based index, so the loop starts one row later:
  // for x1 = 1 to 8 and xmin = 2.5, locate gives 2, and index 2 holds 3, the first energy inside
  // the range.
  const int i_lo = std::max(locate(x1, m1, xmin), 1);
  const int i_hi = std::min(locate(x1, m1, xmax), m1);
  con.line();
  con.free_line(FreeLine() << "common minimum abscissa: " << xmin);
  con.free_line(FreeLine() << "common maximum abscissa: " << xmax);
  con.line();
  con.line("map second data set by cubic spline interpolation");
  con.line(" and substract it from the first ");
  con.line();
  con.line("amplitude of difference ");
  read_reals(ctx, "amplitude of difference ", {&a});
  con.line();

  // Rows i_lo+1 .. i_hi-2 counted from 1.
  int m = 0;
  for (int i = i_lo; i <= i_hi - 3; ++i) {
    const int j = locate(x2, m2, x1[i]);  // x2(j) < x1(i) <= x2(j+1), from 1
    const int l0 = j - 2;                 // 0-based row of x2(j-1)
    // The bounds are settled before the loop reads x2, since l0 may be negative or the four rows
    // may run past the end. With j = 5, l0 is 3: rows 3 to 6 are used and the point lies in the
    // middle interval, between rows 4 and 5.
    bool rising = l0 >= 0 && l0 + 3 < m2;
    for (int l = l0 + 1; rising && l <= l0 + 3; ++l) rising = x2[l] > x2[l - 1];
    if (!rising) {
      // Repeated energies give the spline no interval; the point is left out.
      con.free_line(FreeLine() << "WARNING: repeated energies of the 2nd data set near " << x1[i] << ", point skipped");
      continue;
    }
    float y2[4];
    spline(4, x2 + l0, second.y.data() + l0, 1.0e32f, 1.0e32f, y2);
    const float s = splint(4, x2 + l0, second.y.data() + l0, y2, x1[i]);
    const float* e2 = second.err.data() + l0;
    ds.x[m] = x1[i];
    // With a = 2, w = 0.5, a first value of 1.0 and a mapped value of 0.8 this gives 2 * (1.0 -
    // 0.4) = 1.2.
    ds.y[m] = a * (first.y[i] - w * s);
    // Amplitude and weight scale the errors as they scale the values.
    ds.err[m] = first.err[i] + w * w * (e2[0] + e2[1] + e2[2] + e2[3]);
    ++m;
  }
  if (m == 0) {
    const Outcome refused = refuse(ctx, "DIFFER ERROR: no common range of the two data sets, data unchanged");
    con.line("DIFFER: exit");
    ds = entry;
    return refused;
  }
  ds.npts = m;
  con.free_line(FreeLine() << "number of data in difference set: " << m);
  con.line();
  // The root comes first and the amplitude enters by its size, so a negative one still gives
  // positive errors: variance 0.04 and a = -2 give 0.4.
  for (int i = 0; i < m; ++i) ds.err[i] = std::abs(a) * std::sqrt(ds.err[i]);
  DataSet::fill(ds.u, 0.0f);
  DataSet::fill(ds.v, 0.0f);
  plot_and_pause(ctx, m, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(),
                 {"x", "difference", "", "", "error(absolute)"});

  const float mean = mean_error(ds.err.data(), m);
  con.line();
  con.free_line(FreeLine() << "average absolute error:       " << mean);
  con.line();
  // Has to come before the save, which writes the history along with the columns.
  put_mean_error_field(ds.history(slot::import_record), mean);
  return save_result(ctx, ds, "DIFFER", {"x", "difference", "0", "0", "error(absolute)"}, first.title, "dff");
}

}  // namespace orvo

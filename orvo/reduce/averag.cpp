// "av" and "bi": spectra read from files combined on the energy grid of the first.
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "orvo/reduce/combine.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/reduce/reduce.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"

namespace orvo {

using common::FreeLine;

namespace {

// Selects how further sets reach the grid and, with that, the messages, the normalisation and the
// suffix given to the save.
enum class Mode { interpolate, bin };

// Adds the further set at the first set's energies (0 outside its range); count[i]
// counts the sets that reach row i, so that a row is divided only by those.
void add_interpolated(DataSet& ds, const DataSet& s, std::vector<float>& count) {
  merge(ds.x.data(), ds.y.data(), ds.npts, s.x.data(), s.y.data(), s.npts);
  merge(ds.x.data(), ds.err.data(), ds.npts, s.x.data(), s.err.data(), s.npts);
  // Both end energies count as reached, and s must have at least one row. A set from 100 to 200
  // raises the count of a row at 200 but not of one at 200.5.
  const float first = s.x[0], last = s.x[s.npts - 1];
  for (int i = 0; i < ds.npts; ++i)
    if (ds.x[i] >= first && ds.x[i] <= last) count[i] += 1.0f;
}

// Each row owns the energies from half-way to its lower neighbour (included) to
// half-way to its upper one (excluded); the end rows are symmetric.
void add_binned(DataSet& ds, const DataSet& s, std::vector<float>& count) {
  const int n = ds.npts;
  // On a grid of 10, 12, 16 the rows own 9 to 11, 11 to 14 and 14 to 18. The end rows take their
  // width from their one neighbour, so the grid needs at least two rows.
  for (int i = 0; i < n; ++i) {
    float lo, hi;
    if (i == 0) {
      lo = hi = (ds.x[1] - ds.x[0]) / 2.0f;
    } else if (i == n - 1) {
      lo = hi = (ds.x[n - 1] - ds.x[n - 2]) / 2.0f;
    } else {
      lo = (ds.x[i] - ds.x[i - 1]) / 2.0f;
      hi = (ds.x[i + 1] - ds.x[i]) / 2.0f;
    }
    const float lower = ds.x[i] - lo, upper = ds.x[i] + hi;
    for (int j = 0; j < s.npts; ++j) {
      // The half-open test gives a point at 11 on that grid to the second row only; points below 9
      // or from 18 up are dropped.
      if (lower <= s.x[j] && s.x[j] < upper) {
        ds.y[i] = ds.y[i] + s.y[j];
        ds.err[i] = ds.err[i] + s.err[j];
        // Counts points, not sets: three points of one set in the same bin add 3.
        count[i] += 1.0f;
      }
    }
  }
}

// Uses ds as the running sum until the normalisation below. An early return leaves it part-way,
// and run_command gives back the earlier records for an outcome other than taken.
Outcome average(Context& ctx, DataSet& ds, Mode mode) {
  auto& con = ctx.con;
  const bool bin = mode == Mode::bin;
  const char* routine = bin ? "BINAVG" : "AVERAG";

  ds.clear_columns();
  // Starts at 1 because the first set already fills each row, which also keeps the later division
  // away from zero.
  std::vector<float> count(ds.ndim, 1.0f);

  if (bin) {
    con.line("bin-averaging of data");
    con.line("The abscissa of the first data set is used as ");
    con.line("a grid for binning the following data sets");
  } else {
    con.line("averaging of data after background subtraction");
    con.line("(of type \"xan\")");
    con.line("The abscissa of the first data set is used as ");
    con.line("a grid for linear interpolation mapping ");
    con.line("of the following data sets");
  }
  con.line();

  // The first set goes into the current one; its title only into the saved file.
  DataSet set(ds.ndim);
  auto take_first = [&ds](const DataSet& s) {
    ds.x = s.x;
    ds.y = s.y;
    ds.u = s.u;
    ds.v = s.v;
    ds.err = s.err;
    ds.npts = s.npts;
    // Starts at 1, so ds.hist[0] is not taken from the first set.
    for (int h = 1; h < NHIST; ++h) ds.hist[h] = s.hist[h];
    ds.stem = s.stem;
  };
  if (const Outcome o =
          read_set(ctx, set, routine, "is this the correct first data set [y] ?", bin ? 2 : 1, take_first);
      o != Outcome::taken)
    return o;
  // Kept now because set is read into again for each further set.
  const std::string first_title = set.title;
  int n_sets = 1;

  con.line("input of data sets to average !");
  // The question comes after the merge, so at least two sets are combined; an answer other than
  // "y" ends the loop.
  for (;;) {
    // Acceptance passes on only u and v; y and err are added after the energy shift.
    auto take_uv = [&ds](const DataSet& s) {
      ds.u = s.u;
      ds.v = s.v;
    };
    if (const Outcome o = read_set(ctx, set, routine, "is this the correct data set [y] ?", 1, take_uv);
        o != Outcome::taken)
      return o;
    ++n_sets;
    // Must precede the merge, which places the data by set.x; once summed, a set can no longer be
    // moved.
    if (const Outcome o = shift_energies(ctx, set, routine, "adjust energy scale of data [n] ?"); o != Outcome::taken)
      return o;
    con.line("merging of data");
    if (bin)
      add_binned(ds, set, count);
    else
      add_interpolated(ds, set, count);
    con.line("more data to average with [n] ?");
    std::string answer = con.read(80);
    if (dia(ctx, answer)) {
      con.line(std::string(routine) + ": exit");
      return Outcome::left;
    }
    if (!common::same_field(answer, "y")) break;
  }

  con.line("normalize average");
  // A row holding 1.0 that gained 2.0 and 3.0 has y = 6.0 and count 3, giving 2.0. The root is
  // taken of the summed err before dividing: 0.04 with count 2 becomes 0.1.
  for (int i = 0; i < ds.npts; ++i) {
    if (bin) {
      ds.y[i] = ds.y[i] / count[i];
      ds.err[i] = std::sqrt(ds.err[i]) / count[i];
    } else {
      // Multiplying by the reciprocal can round differently from the division above, so merging
      // the branches may change last digits.
      const float r = 1.0f / count[i];
      ds.y[i] = ds.y[i] * r;
      ds.err[i] = std::sqrt(ds.err[i]) * r;
    }
  }
  // Clears what the last accepted set left in u and v, so the plot and the save get zeros there.
  DataSet::fill(ds.u, 0.0f);
  DataSet::fill(ds.v, 0.0f);
  plot_and_pause(ctx, ds.npts, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(),
                 {"E/eV", "ln(I0/I0)(averaged)", "", "", "error(absolute)"});

  // Taken after the normalisation, so it describes the errors of the average, not the sums.
  const float mean = mean_error(ds.err.data(), ds.npts);
  con.line();
  con.free_line(FreeLine() << "number of averaged data sets: " << n_sets);
  con.free_line(FreeLine() << "average absolute error:       " << mean);
  con.line();
  put_mean_error_field(ds.history(slot::import_record), mean);
  ds.set_history(slot::edge_fit_shape, average_count_record(n_sets));

  return save_result(ctx, ds, routine, {"E/eV", "ln(I0/I0)(averaged)", "0", "0", "error(absolute)"}, first_title,
                     bin ? "bav" : "avg");
}

}  // namespace

Outcome averag(Context& ctx, DataSet& ds) { return average(ctx, ds, Mode::interpolate); }

Outcome binavg(Context& ctx, DataSet& ds) { return average(ctx, ds, Mode::bin); }

}  // namespace orvo

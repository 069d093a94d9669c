// "nu": one shell as a histogram of 25 bins around its reference's distance, every bin
// height fitted, with a common scale, shift, disorder and energy shift.
#include <cmath>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/exafs/cumulant.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/fitmodels.h"
#include "orvo/exafs/records.h"
#include "orvo/exafs/structfit.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;
using common::pad;

// Treats each bin as a small shell at its own distance: all bins share the reference's magnitude
// and phase, the damping, the shift and the energy term, and differ only in distance and height.
void nudfun(int npts, int np, int, int ld, int, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string&) {
  const int bins = np - 4;
  // Scale and heights enter by absolute value, so the engine may step through negative parameters
  // without producing a negative coordination number.
  const float f = std::fabs(p[0]), shift = p[1];
  for (int m = 0; m < npts; ++m) y_out[m] = 0.0f;
  for (int m = 0; m < npts; ++m) {
    const float k = x[m];
    if (k == 0.0f) continue;
    const float* t = aux + static_cast<std::size_t>(m) * ld;
    // Depends on k but not on the bin, so it is worked out once per point. It equals the table's
    // magnitude when the fitted s2 matches the reference's.
    const float damped = t[0] * std::exp(2.0f * k * k * (con[2] - p[2]));
    const float rk = 1.0f / k;
    for (int j = 1; j <= bins; ++j) {
      // j counts from 1: the first centre is con[3], after N, R and s2, and the first height is
      // p[4], after the four common parameters.
      const float rj = con[2 + j];
      const float r = rj + shift;
      if (r == 0.0f) continue;
      // Scale 1, height 0.5, reference N = 6 and R = 2, bin at r = 2: 0.5*4 / (6*4) = 0.083.
      const float s = f * std::fabs(p[3 + j]) * con[1] * con[1] / (con[0] * r * r);
      y_out[m] = y_out[m] + s * damped * std::sin(t[1] + 2.0f * k * (rj - con[1] + shift) - C_ENERGY * p[3] * r * rk);
    }
  }
}

namespace {

// An odd count gives a middle bin with 12 on either side, which the factor 12.0f in the start and
// end formulas relies on.
constexpr int BINS = 25;

struct ReferenceConstants {
  float n = 0.0f, r = 0.0f, s2 = 0.0f;
};

FreeLine constants_line(const char* lead, const ReferenceConstants& c) {
  FreeLine l;
  l << lead << c.n << " r/\x81= " << c.r << " s^2/\x81^2= " << c.s2;
  return l;
}

// N, R and s2 of the reference: from its FEFF record, or typed and confirmed.
Outcome reference_constants(StructFit& f, ReferenceConstants& c) {
  auto& con = f.ctx.con;
  con.line("input reference parameter: ");
  con.line();
  FeffRecord rec;
  // Constants found in the record are shown and taken without a question; only typed ones have to
  // be confirmed.
  if (feff_constants(f, rec)) {
    c = {rec.n, rec.r, rec.sig2};
    con.free_line(constants_line("n= ", c));
    return Outcome::taken;
  }
  for (;;) {
    if (!read_numbers(f.ctx, "coordination number: ", c.n)) return f.leave();
    if (!read_numbers(f.ctx, "coordination distance [\x81]: ", c.r)) return f.leave();
    if (!read_numbers(f.ctx, "debye waller factor [\x81^2]: ", c.s2)) return f.leave();
    // The model divides by both.
    if (c.n == 0.0f || c.r == 0.0f) {
      f.error("N and R of a reference must not be 0");
      continue;
    }
    bool again = false;
    if (!f.ask(constants_line("are n= ", c) << " correct ? [y]", "n", again)) return Outcome::left;
    if (!again) return Outcome::taken;
  }
}

// The histogram's centre and bin width, confirmed or typed.
Outcome histogram(StructFit& f, float& centre, float& width) {
  auto& con = f.ctx.con;
  for (;;) {
    // These are the centres of the outermost bins. A centre of 2.50 and a width of 0.02 give 2.26
    // and 2.74, while the bins themselves reach from 2.25 to 2.75.
    const float start = centre - 12.0f * width, end = centre + 12.0f * width;
    con.line();
    con.free_line(FreeLine() << pad("average coordination radius (estimated):", 40) << centre << " [\x81]");
    con.free_line(FreeLine() << pad("histogram start at:", 40) << start << " [\x81]");
    con.free_line(FreeLine() << pad("histogram end at:", 40) << end << " [\x81]");
    bool change = false;
    if (!f.ask(FreeLine() << pad("and bin width:", 40) << width << " [\x81] correct ? [y] ", "n", change))
      return Outcome::left;
    if (!change) return Outcome::taken;
    for (;;) {
      if (!read_numbers(f.ctx, "average coordination radius, bin width:", centre, width)) return f.leave();
      // A width of 0 would put all the bins at one distance, and a negative one would reverse
      // their order.
      if (width > 0.0f) break;
      f.error("the bin width must be above 0");
    }
  }
}

}  // namespace

// Gathers points, reference, constants and histogram, fits, then turns the bin heights into a
// distribution that is reported, plotted and, if wanted, saved. Each step hands back an outcome,
// and leaving at any of them ends the fit there.
Outcome nudfit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds) {
  auto& con = ctx.con;
  con.line();
  con.line("numerical distribution EXAFS fit");
  con.line();
  StructFit f(ctx, fs, ft, ds, "NUDFIT", 2);
  if (const Outcome o = start_fit(f, false); o != Outcome::taken) return o;
  // Starts true so that the body runs at least once. The points are selected and the reference is
  // read again for as long as read_reference_set reports a narrowed range.
  for (bool narrowed = true; narrowed;) {
    if (const Outcome o = select_points(f); o != Outcome::taken) return o;
    con.line();
    clear_table(f, 2);
    f.nsh = 1;
    if (const Outcome o = read_reference_set(f, 0, "input reference data", narrowed, true); o != Outcome::taken)
      return o;
  }
  fill_table(f, 0);
  ReferenceConstants rc;
  if (const Outcome o = reference_constants(f, rc); o != Outcome::taken) return o;
  float centre = rc.r, width = 0.02f;
  if (const Outcome o = histogram(f, centre, width); o != Outcome::taken) return o;

  // Worked out afresh, because the dialogue may have changed both centre and width.
  const float start = centre - 12.0f * width;
  std::array<float, BINS> rj{};
  // The parameters are added in the order nudfun reads them: four common ones, then 25 heights, 29
  // in all.
  f.np = 0;
  f.add_parameter("Nfactor", 0, "", 1.0f);
  f.add_parameter("Rshift/A\x81", 0, "", 0.0f);
  // Starting from the reference's own s2 makes the extra damping factor exp(0) = 1 at first.
  f.add_parameter("s2/A2", 0, "", rc.s2);
  f.add_parameter("E/eV", 0, "", 0.0f);
  for (int j = 0; j < BINS; ++j) {
    rj[j] = start + static_cast<float>(j) * width;
    f.add_parameter("N @ " + common::fmt_g(rj[j], 10, 3) + " / \x81  ", 0, "", 0.01f);
  }
  // f.con is the model's table of constants, not the console that the local con refers to. Its
  // layout must match nudfun: N, R, s2, then the bin centres.
  f.con.fill(0.0f);
  f.con[0] = rc.n;
  f.con[1] = rc.r;
  f.con[2] = rc.s2;
  for (int j = 0; j < BINS; ++j) f.con[3 + j] = rj[j];
  con.line("nonlinear numerical distribution fit");
  con.line();
  // Without a fit the bins hold their start values: a distribution of them would pass for
  // a result, and no results file waits for the block.
  if (const Outcome o =
          run_engine(f, fit_model_fn(nudfun), "nun nonli. num. dist", FIT_MAX_PARAMETERS, 2, "no distribution");
      o != Outcome::taken)
    return o;

  // The distribution: bin contents, running integral, total and mean distance.
  const float shift = f.p[1];
  std::array<float, BINS> d{}, integral{};
  float total = 0.0f, weighted = 0.0f;
  for (int j = 0; j < BINS; ++j) {
    // The same product of absolute values as in the model, so what is reported is what was fitted.
    d[j] = std::fabs(f.p[0] * f.p[4 + j]);
    total = total + d[j];
    integral[j] = total;
    // Distances are weighted after the shift. Contents of 1 at 2.48 and 3 at 2.50 with a shift of
    // 0.01 give (2.49 + 7.53) / 4 = 2.505.
    weighted = weighted + (rj[j] + shift) * d[j];
  }
  // Empty bins are no distribution: it has no mean distance to report or save.
  if (!(total > 0.0f)) return f.fail("all bins are empty: no distribution");
  const float mean = weighted / total;
  con.line();
  con.free_line(FreeLine() << "average coordination distance: " << mean << " /\x81");
  con.free_line(FreeLine() << "total coordination number:     " << total);
  con.line();
  constexpr int ROWS = 2 * BINS;
  std::array<float, ROWS> r{}, dd{}, ii{}, centres{};
  for (int j = 0; j < BINS; ++j) {
    // Each bin becomes two rows, its left and right edge with the same height, so the curve is
    // drawn as steps. A centre of 2.50, width 0.02 and shift 0.01 give rows at 2.50 and 2.52.
    r[2 * j] = rj[j] - width / 2.0f + shift;
    r[2 * j + 1] = rj[j] + width / 2.0f + shift;
    dd[2 * j] = dd[2 * j + 1] = d[j];
    ii[2 * j] = ii[2 * j + 1] = integral[j];
    // Unshifted centres, one per bin: they fill the first 25 rows and the other 25 stay 0.
    centres[j] = rj[j];
  }
  kgraph(ctx, ROWS, r.data(), dd.data(), ii.data(), centres.data(), centres.data(),
         {"r/A\x81", "distribution(Pdr)", "integral{Pdr}", "", ""});
  fpause(ctx, "graphics!");
  bool no = false;
  if (!f.ask(FreeLine() << "save distribution [y] ?", "n", no)) return Outcome::left;
  // Only leaving the save dialogue ends the fit; with any other outcome storing goes on.
  if (!no &&
      save_columns(f, ROWS, {r.data(), dd.data(), ii.data(), centres.data(), centres.data()},
                   {"r/A\x81", "distribution_function", "integral_distribution", "", ""}, "nud") == Outcome::left)
    return Outcome::left;
  if (const Outcome o = store_fit(f, "num"); o != Outcome::taken) return o;
  if (const Outcome o = residual_transform(f, "nur"); o != Outcome::taken) return o;
  // The results are written last, so leaving while the fit is stored or its residual transformed
  // adds no results block.
  std::vector<std::string> lines = results_head(f);
  lines.push_back((FreeLine() << "reference data set: " << pad(f.ref_names[0], STEM_LEN)).str());
  lines.push_back(" ");
  lines.push_back(result_line("N", rc.n, 0.0f, false));
  lines.push_back(result_line("R/A", rc.r, 0.0f, false));
  lines.push_back(result_line("  s2/A2", rc.s2, 0.0f, false));
  lines.push_back(" ");
  lines.push_back((FreeLine() << "total coordination number:     " << total).str());
  lines.push_back((FreeLine() << "average coordination distance: " << mean << " /\x81").str());
  lines.push_back(" ");
  append_results(f, lines);
  return Outcome::taken;
}

}  // namespace orvo

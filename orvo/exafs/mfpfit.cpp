// "me": the Seah-Dench mean free path fitted to a FEFF mean-free-path curve.
#include <array>
#include <vector>

#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/exafs/cumulant.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/fit/fit.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;

// Copies the rows of a confirmed k range into work columns, has the engine fit eta, xi and n to
// them, and leaves the fitted curve in ds.u beside the data in ds.y.
Outcome mfpfit(Context& ctx, FitState& fs, DataSet& ds) {
  auto& con = ctx.con;
  auto leave = [&] {
    con.line("MFPFIT: exit");
    return Outcome::left;
  };
  con.line();
  con.line("fit electron mean free path (feffnnn.dat) ");
  con.line(" with Seah-Dench function");
  con.line();
  std::vector<float> sk(NDIM, 0.0f), smfp(NDIM, 0.0f), serr(NDIM, 1.0f);
  DataSet::fill(ds.u, 0.0f);
  const int npts = ds.npts;
  // Has to precede the default for kmax, which reads the last row.
  if (npts < 1) return refuse(ctx, "MFPFIT ERROR: no data to fit");

  float kmin = 2.0f, kmax = ds.x[npts - 1];
  int nsel = 0;
  std::string a;
  for (;;) {
    con.free_line(FreeLine() << "are kmin= " << kmin << " and kmax= " << kmax << " correct [y] ?");
    if (!read_answer(ctx, a)) return leave();
    if (is_answer(a, "n")) {
      if (!read_numbers(ctx, "select kmin, kmax: ", kmin, kmax)) return leave();
      // Typed limits are not used at once: the question is put again with the new values until
      // they are accepted.
      continue;
    }
    // An empty selection brings the loop round again, so the count restarts on each pass.
    nsel = 0;
    for (int i = 0; i < npts; ++i) {
      // Both limits are inclusive. In this negated form a row whose k is not a number is skipped
      // too.
      if (!(kmin <= ds.x[i] && ds.x[i] <= kmax)) continue;
      sk[nsel] = ds.x[i];
      smfp[nsel] = ds.y[i];
      serr[nsel] = ds.err[i];
      ++nsel;
    }
    if (nsel > 0) break;
    con.line("MFPFIT ERROR: no data between kmin and kmax");
  }
  con.free_line(FreeLine() << "there are " << nsel << " data selected ");
  con.free_line(FreeLine() << "between k= " << kmin << " and k= " << kmax);

  const std::array<std::string, 3> names = {common::pad("eta", 20), common::pad("xi", 20), common::pad("n", 20)};
  std::array<float, 3> p = {0.53f, 3.91f, 1.5f}, perr{};
  FitProblem pb;
  // Every selected point counts as independent, so nind equals npts.
  pb.points = {.npts = nsel, .nind = nsel, .xmin = kmin, .xmax = kmax, .x = sk, .y = smfp, .model = ds.u, .err = serr};
  pb.parameters = {.np = 3, .names = names, .p = p, .perr = perr};
  pb.name = common::pad("mfpathuniversal", 20);
  pb.model = fit_model_fn(mfpfun);
  pb.set_source(ds);
  pb.view = fit_view("k*A", "mfp/A(feff)");
  if (fit(ctx, fs, pb) != Outcome::taken) {
    con.line("MFPFIT: no fit made: data unchanged");
    return Outcome::no_result;
  }
  // The fit dialogue can change the selection, so its final count and limits replace the ones
  // chosen above before the curve is drawn.
  nsel = pb.points.npts;
  kmin = pb.points.xmin;
  kmax = pb.points.xmax;
  ds.stem = pb.stem;

  // The curve of the parameters the dialogue ended with, at every row of the final
  // range: the engine's model array may belong to an earlier selection.
  const float first = nsel > 0 ? smfp[0] : 0.0f;
  for (int i = 0; i < npts; ++i) {
    const float k = ds.x[i];
    // With a range of 2 to 15, a row at k = 1 gets the first selected value, one at k = 10 the
    // fitted function and one at k = 16 zero.
    ds.u[i] = k < kmin ? first : k <= kmax ? seah_dench(p.data(), k) : 0.0f;
  }
  // Fills the plot column that has a blank label.
  const std::vector<float> zeros(NDIM, 0.0f);
  kgraph(ctx, npts, ds.x.data(), ds.y.data(), ds.u.data(), zeros.data(), ds.err.data(),
         {"k*A\x81", "mfp(feff)/\x81", "mfp(Redezo)/\x81", " ", "error(absolute)"});
  fpause(ctx, "graphics!");
  return Outcome::taken;
}

}  // namespace orvo

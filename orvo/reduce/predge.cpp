// "pr": pre-edge background, a Victoreen curve or a quadratic polynomial in 1/lambda
// fitted below the edge and subtracted from the whole spectrum.
#include <array>
#include <vector>

#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "orvo/fit/engine.h"
#include "orvo/fit/fit.h"
#include "orvo/reduce/reduce.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;
using common::same_field;

namespace {

constexpr float HC = 12398.6f;          // eV Angstrom
constexpr float HC_INV = 8.065427e-5f;  // its reciprocal, as the polynomial basis uses it

// c lambda^3 - d lambda^4 with lambda = hc / E.
void victor(int npts, int, int, int, int, const float*, const float*, float* p, const float* x, float* y_out,
            const std::string&) {
  const float c = p[0] * HC * HC * HC;
  const float d = p[1] * HC * HC * HC * HC;
  for (int i = 0; i < npts; ++i) {
    const float h = 1.0f / x[i];
    y_out[i] = h * h * c * h - h * h * d * h * h;
  }
}

// 1, E/hc, (E/hc)^2.
void polfun(int, float* afunc, const float*, float x) {
  const float e = x * HC_INV;
  afunc[0] = 1.0f;
  afunc[1] = e;
  afunc[2] = e * e;
}

}  // namespace

Outcome predge(Context& ctx, FitState& fs, DataSet& ds) {
  auto& con = ctx.con;
  const int npts = ds.npts;
  auto left = [&] {
    con.line("PREDGE: exit");
    return Outcome::left;
  };

  // The edge: the first row where dy/dE is largest.
  deriv(ds.x.data(), ds.y.data(), npts, ds.u.data());
  float biggest = -1.0e35f, edge = 0.0f;
  for (int i = 0; i < npts; ++i) {
    if (ds.u[i] > biggest) {
      biggest = ds.u[i];
      edge = ds.x[i];
    }
  }
  std::vector<float> fx(NDIM, 0.0f), fy(NDIM, 0.0f), ferr(NDIM, 1.0f);
  DataSet::fill(ds.u, 0.0f);
  float emin = ds.x[1];
  float emax = edge - 100.0f;
  if (emin >= emax) emax = ds.x[4];

  con.line("pre edge background subtraction by (v)ictoreen or (p)olynominal fit ? [v]");
  const std::string answer = con.read(80);
  if (dia(ctx, answer)) return left();
  const bool poly = same_field(answer, "p");

  int m = 0;
  for (;;) {
    con.free_line(FreeLine() << "are Emin= " << emin << " and Emax= " << emax << " correct [y] ?");
    const std::string ok = con.read(80);
    if (dia(ctx, ok)) return left();
    if (same_field(ok, "n")) {
      ask_numbers(ctx, " select Emin, Emax: ", emin, emax);
      continue;
    }
    m = 0;
    for (int i = 0; i < npts; ++i) {
      if (emin <= ds.x[i] && ds.x[i] <= emax) {
        fx[m] = ds.x[i];
        fy[m] = ds.y[i];
        ferr[m] = ds.err[i];
        ++m;
      }
    }
    con.free_line(FreeLine() << "there are " << m << " data selected ");
    con.free_line(FreeLine() << "between E= " << emin << " and E= " << emax);
    // The start values need two points of different energy.
    if (m >= 2 && fx[m - 1] > fx[0]) break;
    con.line("PREDGE ERROR: at least two data of different energy needed !");
  }

  const std::string fitname = common::pad(poly ? "polynom" : "victor", FIT_NAME_LEN);
  const int np = poly ? 3 : 2;
  std::array<std::string, FIT_MAX_PARAMETERS> names;
  std::array<float, FIT_MAX_PARAMETERS> p{}, perr{};
  const float e1 = fx[0], y1 = fy[0], em = fx[m - 1], ym = fy[m - 1];
  if (poly) {
    names[0] = "a0";
    names[1] = "a1";
    names[2] = "a2";
    p[1] = (ym - y1) / (em - e1);
    p[0] = ym - p[1] * em;
    p[2] = 0.0f;
  } else {
    names[0] = "c";
    names[1] = "d";
    const float hc3 = HC * HC * HC;
    const float emin4 = emin * emin * emin * emin, emax4 = emax * emax * emax * emax;
    p[0] = (emax4 * ym - emin4 * y1) / ((emax - emin) * hc3);
    p[1] = (p[0] * emin - y1 * emin4) / (hc3 * HC);
  }
  FitProblem pb;
  pb.points = {.npts = m, .nind = m, .xmin = emin, .xmax = emax, .x = fx, .y = fy, .model = ds.u, .err = ferr};
  pb.parameters = {.np = np, .names = names, .p = p, .perr = perr};
  pb.name = fitname;
  pb.model = poly ? fit_callback(fit_basis_fn(polfun)) : fit_callback(fit_model_fn(victor));
  pb.set_source(ds);
  pb.view = fit_view("E/eV", ds.lab[1]);
  pb.view.u = "pre-edge fit";
  // Without a fit the start values, a line through the range's ends, are the background.
  (void)fit(ctx, fs, pb);
  ds.stem = pb.stem;

  con.line("pre edge subtraction");
  for (int i = 0; i < npts; ++i) {
    const float e = ds.x[i];
    if (poly) {
      const float s = e / HC;
      ds.y[i] -= p[0] + p[1] * s + p[2] * s * s;
    } else {
      // No wavelength belongs to E = 0: such a row keeps its value.
      if (e != 0.0f) {
        const float l = HC / e;
        ds.y[i] -= p[0] * l * l * l - p[1] * l * l * l * l;
      }
      ds.u[i] = 0.0f;
    }
    fy[i] = 0.0f;
  }
  kgraph(ctx, npts, ds.x.data(), ds.y.data(), fy.data(), ds.u.data(), ds.err.data(),
         {"E/eV", "ln(I/I0)(pre-edge-corrected)", "", "", ""});
  fpause(ctx, "graphics!");
  ds.set_history(slot::pre_edge, pre_edge_record(fitname));
  return Outcome::taken;
}

}  // namespace orvo

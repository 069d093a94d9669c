// The two back ends of "fi": Levenberg-Marquardt with numerical derivatives, and
// linear least squares by singular value decomposition.
#include <cmath>

#include "common/format.h"
#include "common/freefmt.h"
#include "orvo/fit/engine.h"
#include "orvo/fit/numerics.h"
#include "orvo/shell/files.h"

namespace orvo {

namespace {

std::string step_line(const char* text, int step, float lambda, float chi) {
  return std::string(text) + common::fmt_i(step, 3) + " lamda= " + common::fmt_g(lambda, 8, 1) +
         " chi= " + common::fmt_g(chi, 11, 4);
}

}  // namespace

// Drives mrqmin through its three phases by the sign of lambda: negative to initialise, positive
// to iterate, zero to get the covariance at the end. The iteration state lives in d.fs.marquardt,
// so a report written between steps can show it.
Outcome fitn(Dialogue& d) {
  Context& ctx = d.ctx;
  auto& con = ctx.con;
  FitSession& s = d.s;
  FitParameters& par = d.par;
  MarquardtState& st = d.fs.marquardt;
  const FitCon& fc = ctx.fitcon;
  con.line();
  con.line("Levenberg-Marquardt fit routine");
  con.line();
  if (no_points(d)) return Outcome::refused;
  // With 20 independent points and 5 free parameters dof is 14. The question below may change dof,
  // so it has to come before dof is copied into the problem.
  int dof = d.pt.nind - par.free_count - 1;
  const int go = dof_question(d, dof, "FITN: exit");
  if (go <= 0) return go < 0 ? Outcome::left : Outcome::no_result;
  if (!results_target(d)) {
    con.line("FITN: exit");
    return Outcome::left;
  }
  s.result_made = true;

  const fit_model_fn& model = d.model_fn();
  LmProblem pb;
  pb.n = s.selected_count;
  pb.x = s.selected_x.data();
  pb.y = s.selected_y.data();
  pb.sig = s.weights.data();
  // mrqmin and the closing run_model both write into d.pt.model through this pointer, and the
  // residuals are taken from there.
  pb.ymod = d.pt.model.data();
  pb.ncon = d.ncon();
  pb.con = d.pb.constants.data();
  pb.ld = d.pb.table.ld;
  pb.ncol = d.pb.table.ncol;
  pb.aux = d.table();
  pb.fitname = d.fitname;
  pb.model = &model;
  pb.h = fc.finite_difference;
  pb.dof = dof;

  // The report of the current state; errors, Q and correlations are what the last
  // estimate left until this fit makes its own.
  auto report = [&](float chi) {
    FitReport rep = make_report(d, LM_METHOD);
    rep.dof = dof;
    rep.steps = st.iteration;
    rep.lambda = st.lambda;
    rep.chi = chi;
    rep.r = st.r;
    rep.q = st.q;
    rep.converged = st.converged;
    rep.corr = st.corr.data();
    rep.n = s.selected_count;
    rep.nind = d.pt.nind;
    rep.xmin = s.selected_xmin;
    rep.xmax = s.selected_xmax;
    return rep;
  };

  float* a = d.values.p.data();
  float chisq = 0.0f, trial = 0.0f, lambda = -1.0f;
  mrqmin(pb, par, st.work, a, chisq, trial, lambda, con.out());
  float chi = std::sqrt(chisq);
  con.line(step_line("initialization - step: ", 0, lambda, chi));
  for (int step = 1; step <= fc.max_iterations; ++step) {
    const float old = chisq;
    mrqmin(pb, par, st.work, a, chisq, trial, lambda, con.out());
    chi = std::sqrt(chisq);
    // A fall of chi-square from 10 to 9.99 gives rel = 0.001. A step that brings no gain leaves
    // rel at 0, so the test below also asks that chi-square really fell; otherwise a rejected step
    // would pass as convergence.
    const float rel = std::fabs(chisq - old) / chisq;
    st.iteration = step;
    st.lambda = lambda;
    if (fc.convergence_criterion > rel && chisq < old) {
      st.converged = 1;
      con.line(step_line("converged!     - step: ", step, lambda, chi));
      break;
    }
    st.converged = 0;
    con.line(step_line("not converged! - step: ", step, lambda, chi));
    // Lambda grows while steps are rejected, so a huge value means that no improving step is being
    // found. The loop ends with converged still 0, and the errors and the final report are made
    // all the same.
    if (lambda > 1.0e30f) break;
    // Every unconverged step that goes on rewrites the results file, and any outcome but taken
    // ends the fit here, before the error estimate.
    if (const Outcome o = write_results(d, report(chi), "FITN"); o != Outcome::taken) return o;
  }

  if (par.correlated_count > 0) pacorr(par, a);
  // The last trial inside mrqmin may have been a rejected one, so the model is run again at the
  // final parameters before the residuals are formed.
  d.run_model(pb.n, a, pb.x, pb.ymod);
  for (int i = 0; i < pb.n; ++i) s.residuals[i] = s.selected_y[i] - d.pt.model[i];
  st.r = r_factor(d, "FITN error: R norm = 0");
  plot_fit(d);
  con.line();
  con.line("estimate errors and correlations");
  con.line();
  // Only the local lambda is set to zero; st.lambda keeps the value of the last step, which is
  // what the final report shows.
  lambda = 0.0f;
  mrqmin(pb, par, st.work, a, chisq, trial, lambda, con.out());
  std::string undetermined;
  // The undetermined flags go by position among the free parameters, and lista turns a position
  // into the parameter number shown to the user.
  for (int j = 0; j < par.free_count; ++j)
    if (st.work.undetermined[j]) undetermined += common::fmt_i(par.lista[j], 3);
  if (!undetermined.empty())
    con.line("FITN WARNING: singular covariance matrix, not determined by the data:" + undetermined);
  // At confidence limit 2 the variance is multiplied by 4, so with a nonzero error mode a
  // covariance of 0.25 gives an error of sqrt(4 * 0.25) = 1. A limit outside 1 to 3 is reset to 2
  // in the context itself.
  correl(LM_LD, par.free_count, par.lista.data(), st.work.covar.data(), chisq, dof, ctx.fitcon.confidence_limit,
         fc.error_mode, st.q, st.corr.data(), d.values.perr.data(), con.out());
  report_to_screen(d, report(chi));
  if (const Outcome o = write_results(d, report(chi), "FITN"); o != Outcome::taken) return o;
  s.fit_made = true;
  return Outcome::taken;
}

// Solves for the free coefficients in a single pass, without start values for lambda or a loop,
// then goes through the same residual, error and report steps as fitn.
Outcome fitl(Dialogue& d) {
  Context& ctx = d.ctx;
  auto& con = ctx.con;
  FitSession& s = d.s;
  FitParameters& par = d.par;
  LinearState& st = d.fs.linear;
  con.line("general linear least square fit");
  con.line("by singular value decomposition");
  con.line();
  if (no_points(d)) return Outcome::refused;
  int dof = d.pt.nind - par.free_count - 1;
  const int go = dof_question(d, dof, "FITL: exit");
  if (go <= 0) return go < 0 ? Outcome::left : Outcome::no_result;
  if (!results_target(d)) {
    con.line("FITL: exit");
    return Outcome::left;
  }
  s.result_made = true;

  const int n = s.selected_count;
  const int np = par.np;
  const fit_basis_fn& basis_fn = d.basis_fn();
  const float* con_values = d.pb.constants.data();
  // The basis gets its full room, whatever np is.
  std::array<float, FIT_BASIS_ROOM> room{};
  // The user's basis writes into room, and only the first np values are copied on, so one that
  // fills more than np terms does not run over the array given by svdfit.
  BasisFn basis = [&](float xv, float* f) {
    basis_fn(np, room.data(), con_values, xv);
    for (int j = 0; j < np; ++j) f[j] = room[j];
  };
  const SvdPoints points{n, s.selected_x.data(), s.selected_y.data(), s.weights.data(), d.pt.model.data()};
  const SvdCoefficients coefficients{np, par.free_count, par.lista.data(), d.values.p.data()};
  const SvdRoom decomposition{st.u.data(), FIT_MAX_PARAMETERS, st.v.data(), LM_LD, st.w.data()};
  const float chisq = svdfit(points, coefficients, dof, basis, decomposition, con.out());
  // svdvar needs v and w as svdfit left them, and the covariance it makes must be ready before
  // correl reads it.
  svdvar(st.v.data(), par.free_count, LM_LD, st.w.data(), st.covar.data());
  const float chi = std::sqrt(chisq);
  for (int i = 0; i < n; ++i) s.residuals[i] = s.selected_y[i] - d.pt.model[i];
  const float r = r_factor(d, "FITL error: R norm = 0");
  plot_fit(d);
  con.line();
  con.line("errors and correlations");
  float q = 0.0f;
  correl(LM_LD, par.free_count, par.lista.data(), st.covar.data(), chisq, dof, ctx.fitcon.confidence_limit,
         ctx.fitcon.error_mode, q, st.corr.data(), d.values.perr.data(), con.out());

  FitReport rep = make_report(d, SVD_METHOD);
  // Limits and correlations take no part in a linear fit, and its report shows none.
  rep.par.correlated_count = rep.par.confined_count = 0;
  // rep.par is a copy, so clearing it here leaves the limits and correlations of the session in
  // place for a later nonlinear fit.
  rep.par.lower.fill(0.0f);
  rep.par.upper.fill(0.0f);
  rep.par.offset.fill(0.0f);
  rep.par.slope.fill(0.0f);
  rep.convergence_criterion = rep.finite_difference = 0.0f;
  rep.dof = dof;
  rep.chi = chi;
  rep.r = r;
  rep.q = q;
  // A linear solution has no iterations that could fail to settle, so the report is always marked
  // converged.
  rep.converged = 1;
  rep.corr = st.corr.data();
  rep.n = n;
  rep.nind = d.pt.nind;
  rep.xmin = s.selected_xmin;
  rep.xmax = s.selected_xmax;
  report_to_screen(d, rep);
  if (const Outcome o = write_results(d, rep, "FITL"); o != Outcome::taken) return o;
  s.fit_made = true;
  return Outcome::taken;
}

}  // namespace orvo

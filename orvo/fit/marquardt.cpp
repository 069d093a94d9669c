// Levenberg-Marquardt steps: normal equations from central-difference derivatives,
// damped and solved by Gauss-Jordan elimination.
#include "orvo/fit/marquardt.h"

#include <algorithm>

#include "orvo/fit/numerics.h"

namespace orvo {

namespace {

void evaluate(const LmProblem& pb, int np, float* v, float* yout) {
  (*pb.model)(pb.n, np, pb.ncon, pb.ld, pb.ncol, pb.aux, pb.con, v, pb.x, yout, pb.fitname);
}

// Model values at v into ymod and dyda(l, i) for each free parameter l. The correlated
// entries of v are brought in line first; in the displaced vectors they move with the
// parameter displaced, so its derivative carries their influence.
void fderiv(const LmProblem& pb, const FitParameters& par, LmWork& w, float* v) {
  const float up = 1.0f + pb.h / 2.0f, down = 1.0f - pb.h / 2.0f;
  const bool corr = par.correlated_count > 0;
  if (corr) pacorr(par, v);
  evaluate(pb, par.np, v, pb.ymod);
  std::copy(v, v + par.np, w.plus.begin());
  std::copy(v, v + par.np, w.minus.begin());
  for (int j = 0; j < par.free_count; ++j) {
    const int l = par.lista[j] - 1;
    const float value = v[l];
    if (value == 0.0f) {
      w.plus[l] = pb.h / 2.0f;
      w.minus[l] = -pb.h / 2.0f;
    } else {
      w.plus[l] = value * up;
      w.minus[l] = value * down;
    }
    const float r = 1.0f / (w.plus[l] - w.minus[l]);
    if (corr) {
      pacorr(par, w.plus.data());
      pacorr(par, w.minus.data());
    }
    evaluate(pb, par.np, w.plus.data(), w.yplus.data());
    evaluate(pb, par.np, w.minus.data(), w.yminus.data());
    float* d = &w.dyda[static_cast<std::size_t>(l) * FIT_MAX_POINTS];
    for (int i = 0; i < pb.n; ++i) d[i] = (w.yplus[i] - w.yminus[i]) * r;
    w.plus[l] = value;
    w.minus[l] = value;
  }
}

// Curvature alpha and gradient beta of the free parameters (lista order) at v, and the
// normalised chi-square.
float mrqcof(const LmProblem& pb, const FitParameters& par, LmWork& w, float* v, float* alpha, float* beta) {
  const int nfree = par.free_count;
  const int m = pb.dof + nfree + 1;
  for (int j = 0; j < nfree; ++j) {
    for (int k = 0; k <= j; ++k) alpha[j * LM_LD + k] = 0.0f;
    beta[j] = 0.0f;
  }
  float chisq = 0.0f;
  fderiv(pb, par, w, v);
  auto dyda = [&](int j, int i) { return w.dyda[static_cast<std::size_t>(par.lista[j] - 1) * FIT_MAX_POINTS + i]; };
  for (int i = 0; i < pb.n; ++i) {
    const float wt = 1.0f / (pb.sig[i] * pb.sig[i]);
    const float dy = pb.y[i] - pb.ymod[i];
    for (int j = 0; j < nfree; ++j) {
      const float t = dyda(j, i) * wt;
      for (int k = 0; k <= j; ++k) alpha[j * LM_LD + k] += t * dyda(k, i);
      beta[j] += dy * t;
    }
    chisq += dy * dy * wt;
  }
  chisq = chisq * static_cast<float>(m) / static_cast<float>(pb.dof * pb.n);
  for (int j = 1; j < nfree; ++j)
    for (int k = 0; k < j; ++k) alpha[k * LM_LD + j] = alpha[j * LM_LD + k];
  return chisq;
}

// The numbers that are not free follow in increasing order.
void complete_lista(FitParameters& par, std::ostream& out) {
  int k = par.free_count;
  for (int j = 1; j <= par.np; ++j) {
    const auto free_end = par.lista.begin() + par.free_count;
    const auto times = std::count(par.lista.begin(), free_end, j);
    if (times == 0) {
      if (k < par.np) par.lista[k] = j;
      ++k;
    } else if (times > 1) {
      out << " MRQMIN ERROR improper permutation in lista 1\n";
    }
  }
  if (k != par.np) out << " MRQMIN ERROR improper permutation in lista 2\n";
}

}  // namespace

void mrqmin(const LmProblem& pb, FitParameters& par, LmWork& w, float* a, float& chisq, float& trial_chisq,
            float& lambda, std::ostream& out) {
  const int nfree = par.free_count;
  if (lambda < 0.0f) {
    complete_lista(par, out);
    lambda = 0.001f;
    chisq = mrqcof(pb, par, w, a, w.alpha.data(), w.beta.data());
    w.ochisq = chisq;
    std::copy(a, a + par.np, w.trial.begin());
  }
  for (int j = 0; j < nfree; ++j) {
    for (int k = 0; k < nfree; ++k) w.covar[j * LM_LD + k] = w.alpha[j * LM_LD + k];
    w.covar[j * LM_LD + j] = w.alpha[j * LM_LD + j] * (1.0f + lambda);
    w.da[j] = w.beta[j];
  }
  if (lambda == 0.0f) {
    // The covariance: Gauss-Jordan gives no non-negative definite inverse of an
    // ill-conditioned curvature matrix in 4-byte reals.
    curvature_inverse(w.alpha.data(), nfree, LM_LD, w.covar.data(), LM_LD, w.undetermined.data(), out);
    return;
  }
  if (!gaussj_solve(w.covar.data(), nfree, LM_LD, w.da.data())) {
    // A singular damped matrix: no step along the directions the data do not fix.
    std::array<float, LM_LD* LM_LD> damped = w.alpha;
    for (int j = 0; j < nfree; ++j) damped[j * LM_LD + j] *= 1.0f + lambda;
    std::array<bool, LM_LD> unused{};
    curvature_inverse(damped.data(), nfree, LM_LD, w.covar.data(), LM_LD, unused.data(), out);
    for (int j = 0; j < nfree; ++j) {
      float s = 0.0f;
      for (int k = 0; k < nfree; ++k) s += w.covar[j * LM_LD + k] * w.beta[k];
      w.da[j] = s;
    }
  }

  for (int j = 0; j < nfree; ++j) {
    const int l = par.lista[j] - 1;
    w.trial[l] = a[l] + w.da[j];
  }
  if (par.confined_count > 0) confin(par, w.trial.data());
  chisq = mrqcof(pb, par, w, w.trial.data(), w.covar.data(), w.da.data());
  trial_chisq = chisq;
  if (chisq < w.ochisq) {
    lambda *= 0.1f;
    w.ochisq = chisq;
    for (int j = 0; j < nfree; ++j) {
      for (int k = 0; k < nfree; ++k) w.alpha[j * LM_LD + k] = w.covar[j * LM_LD + k];
      w.beta[j] = w.da[j];
      const int l = par.lista[j] - 1;
      a[l] = w.trial[l];
    }
  } else {
    lambda *= 10.0f;
    chisq = w.ochisq;
  }
}

}  // namespace orvo

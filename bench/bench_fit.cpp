// The fit engine's two back ends at their cores: one Levenberg-Marquardt step of the
// Victoreen pre-edge model, and one linear least-squares fit by singular value
// decomposition of the pre-edge polynomial, on 700 points each.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <vector>

#include "orvo/fit/marquardt.h"
#include "orvo/fit/numerics.h"
#include "orvo/fit/parameters.h"

namespace {

constexpr int N = 700;
constexpr float HC = 12398.6f;

// One data set in parallel arrays of N. The equal sig gives every point the same weight, and model
// starts at zero as the buffer lent to the fits.
struct Points {
  std::vector<float> x = std::vector<float>(N), y = std::vector<float>(N), sig = std::vector<float>(N, 0.001f),
                     model = std::vector<float>(N);
};

Points pre_edge(float c, float d) {
  Points pts;
  for (int i = 0; i < N; ++i) {
    const float e = 8000.0f + static_cast<float>(i);
    const float l = HC / e;
    pts.x[i] = e;
    // The ripple runs through seven steps from -0.003 to 0.003, up to three sig, so the smooth
    // curve cannot meet every point. At i = 0, l is about 1.55 and y about 1.284 - 0.003 = 1.281.
    pts.y[i] = c * l * l * l - d * l * l * l * l + 1.0e-3f * static_cast<float>(i % 7 - 3);
  }
  return pts;
}

void BM_MarquardtStepVictoreen(benchmark::State& state) {
  Points pts = pre_edge(0.5f, 0.1f);
  const orvo::fit_model_fn victor = [](int n, int, int, int, int, const float*, const float*, float* p, const float* x,
                                       float* yout, const std::string&) {
    // Taking HC into the coefficients lets the loop work with 1/x alone, yet p keeps the scale of
    // c and d in pre_edge.
    const float c = p[0] * HC * HC * HC, d = p[1] * HC * HC * HC * HC;
    for (int i = 0; i < n; ++i) {
      const float h = 1.0f / x[i];
      yout[i] = h * h * c * h - h * h * d * h * h;
    }
  };
  // The problem holds bare pointers into pts and to victor, so both must outlive every mrqmin
  // call.
  orvo::LmProblem pb;
  pb.n = N;
  pb.x = pts.x.data();
  pb.y = pts.y.data();
  pb.sig = pts.sig.data();
  pb.ymod = pts.model.data();
  pb.fitname = "victor";
  pb.model = &victor;
  pb.dof = N - 3;
  orvo::FitParameters par;
  par.reset(2);
  auto work = std::make_unique<orvo::LmWork>();
  std::ostringstream out;
  float a[2] = {0.6f, 0.08f}, chisq = 0.0f, trial = 0.0f, lambda = -1.0f;
  // Untimed first call with a negative lambda, by mrqmin custom the request to set up the work
  // state that later steps continue from.
  orvo::mrqmin(pb, par, *work, a, chisq, trial, lambda, out);
  for (auto _ : state) {
    // Steady damping, so that every step costs the same.
    lambda = 0.001f;
    orvo::mrqmin(pb, par, *work, a, chisq, trial, lambda, out);
    benchmark::DoNotOptimize(chisq);
  }
}
BENCHMARK(BM_MarquardtStepVictoreen);

void BM_SvdFitPolynomial(benchmark::State& state) {
  Points pts = pre_edge(0.5f, 0.1f);
  const orvo::BasisFn basis = [](float x, float* f) {
    // Scaling brings 8000 to about 0.645, so the three basis columns stay of similar size;
    // unscaled, the square would reach 6.4e7.
    const float e = x * 8.065427e-5f;
    f[0] = 1.0f;
    f[1] = e;
    f[2] = e * e;
  };
  const int lista[3] = {1, 2, 3};
  // Work space is allocated once, outside the timing; the 30 must match the row widths passed to
  // svdfit.
  std::vector<float> u(N * 30), v(30 * 30), w(30);
  std::ostringstream out;
  for (auto _ : state) {
    float a[3] = {0.0f, 0.0f, 0.0f};
    const float chisq = orvo::svdfit({N, pts.x.data(), pts.y.data(), pts.sig.data(), pts.model.data()},
                                     {3, 3, lista, a}, N - 4, basis, {u.data(), 30, v.data(), 30, w.data()}, out);
    benchmark::DoNotOptimize(chisq);
  }
}
BENCHMARK(BM_SvdFitPolynomial);

}  // namespace

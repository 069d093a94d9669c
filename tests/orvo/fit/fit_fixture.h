// A fitting command in miniature: points, parameters and a callback handed to `fit`,
// with the dialogue's answers scripted.
#pragma once
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/fit/engine.h"
#include "orvo/fit/fit.h"
#include "support/orvo_run.h"

namespace fit_testing {

using orvo::fit_basis_fn;
using orvo::fit_model_fn;

struct FitCase {
  std::vector<float> x, y, err, model;
  int npts = 0, nind = 0;
  float xmin = 0.0f, xmax = 0.0f;
  int np = 0;
  std::array<std::string, orvo::FIT_MAX_PARAMETERS> names;
  std::array<float, orvo::FIT_MAX_PARAMETERS> p{}, perr{};
  int ld = 1, ncol = 0;
  std::vector<float> aux;
  std::string stem = common::pad("sample1", kernels::STEM_LEN);
  std::string title = common::pad("test data", kernels::TITLE_LEN);
  std::array<std::string, kernels::NHIST> hist;
  orvo::fit_callback callback;
  std::string fitname;

  FitCase() {
    for (auto& h : hist) h = common::pad("", kernels::HIST_LEN);
    hist[0] = kernels::version_line();
  }
  // The case as a fitting command hands it to the engine; what the engine hands back
  // comes back into the case.
  orvo::Outcome run(testing_support::OrvoRun& s) {
    orvo::FitProblem pb;
    pb.points = {.npts = npts, .nind = nind, .xmin = xmin, .xmax = xmax, .x = x, .y = y, .model = model, .err = err};
    pb.parameters = {.np = np, .names = names, .p = p, .perr = perr};
    pb.table = {.ld = ld, .ncol = ncol, .values = aux};
    pb.name = fitname;
    pb.model = callback;
    pb.stem = stem;
    pb.title = title;
    pb.hist = hist;
    const orvo::Outcome status = orvo::fit(s.ctx, s.fit, pb);
    npts = pb.points.npts;
    nind = pb.points.nind;
    xmin = pb.points.xmin;
    xmax = pb.points.xmax;
    stem = pb.stem;
    return status;
  }
  // Points x0, x0 + dx, ... with y from f, error sigma, and noise of sigma when seeded.
  template <class F>
  void points(int n, float x0, float dx, F f, float sigma, unsigned seed = 0) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, sigma);
    x.assign(orvo::FIT_MAX_POINTS, 0.0f);
    y = err = model = x;
    for (int i = 0; i < n; ++i) {
      x[i] = x0 + dx * static_cast<float>(i);
      y[i] = f(x[i]) + (seed ? noise(gen) : 0.0f);
      err[i] = sigma;
    }
    npts = nind = n;
    xmin = x[0];
    xmax = x[n - 1];
  }
  void parameters(std::initializer_list<std::pair<const char*, float>> list) {
    np = 0;
    for (const auto& [name, value] : list) {
      names[np] = name;
      p[np++] = value;
    }
  }
};

// y = p1 + p2 x (+ p3 x^2 + p4 x^3 when there are more parameters), by Levenberg-Marquardt.
inline fit_model_fn power_model() {
  return [](int n, int np, int, int, int, const float*, const float*, float* p, const float* x, float* yout,
            const std::string&) {
    for (int i = 0; i < n; ++i) {
      float s = 0.0f, t = 1.0f;
      for (int j = 0; j < np; ++j, t *= x[i]) s += p[j] * t;
      yout[i] = s;
    }
  };
}

// 1, x, x^2, ... as a linear basis.
inline fit_basis_fn power_basis() {
  return [](int np, float* f, const float*, float x) {
    float t = 1.0f;
    for (int j = 0; j < np; ++j, t *= x) f[j] = t;
  };
}

// The Victoreen background: c (hc/E)^3 - d (hc/E)^4.
inline float victoreen(float c, float d, float e) {
  const float l = 12398.6f / e;
  return c * l * l * l - d * l * l * l * l;
}
inline fit_model_fn victoreen_model() {
  return [](int n, int, int, int, int, const float*, const float*, float* p, const float* x, float* yout,
            const std::string&) {
    for (int i = 0; i < n; ++i) yout[i] = victoreen(p[0], p[1], x[i]);
  };
}

// A case of n points on a straight line fitted by Levenberg-Marquardt ("line").
inline FitCase line_case(int n = 20, float sigma = 0.1f, unsigned seed = 0) {
  FitCase c;
  c.points(
      n, 1.0f, 1.0f, [](float x) { return 2.0f + 0.5f * x; }, sigma, seed);
  c.parameters({{"offset", 1.0f}, {"slope", 1.0f}});
  c.callback = power_model();
  c.fitname = "line";
  return c;
}

// A quadratic through n points, fitted by the linear back end ("polynom").
inline FitCase polynom_case(int n = 21, float sigma = 0.05f, unsigned seed = 0) {
  FitCase c;
  c.points(
      n, -1.0f, 0.1f, [](float x) { return 1.0f - 2.0f * x + 3.0f * x * x; }, sigma, seed);
  c.parameters({{"a0", 0.0f}, {"a1", 0.0f}, {"a2", 0.0f}});
  c.callback = power_basis();
  c.fitname = "polynom";
  return c;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
    out.push_back(text.substr(start, p - start));
  return out;
}

// The text between the n-th (from 1) and the next "orvo/fit> " prompt, menus dropped.
inline std::string after_prompt(const std::string& screen, int n) {
  std::size_t p = 0;
  for (int i = 0; i < n; ++i) {
    p = screen.find("orvo/fit> ", p);
    if (p == std::string::npos) return {};
    p += 10;
  }
  const std::size_t menu = screen.find(" \n (na)me fit results", p);
  return screen.substr(p, menu == std::string::npos ? std::string::npos : menu - p);
}

}  // namespace fit_testing

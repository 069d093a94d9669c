#include "rmc/calc/exafs.h"

#include <cmath>
#include <limits>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "common/textfile.h"

namespace rmc {

namespace {
constexpr float pi = 3.1415927f;
}

float model_kweight(float k, float kpow) { return k == 0.0f ? 1.0f : std::pow(k, kpow - 1.0f); }

void gamx(int ndat, int nrx, int ntpa, int ntpe, int a, int s, const float* rad, const common::Array<float>& vec,
          const common::Array<float>& amp, const common::Array<float>& pha, const common::Array<float>& lamff,
          common::Array<float>& gam, float deltar) {
  for (int t = ntpa; t <= ntpe; ++t)
    for (int m = 0; m < nrx; ++m) {
      const float r = rad[m];
      for (int j = 0; j < ndat; ++j)
        gam(j, m, t - 1, a - 1) = std::exp(-2.0f * r * lamff(j, m, t - 1, a - 1)) * amp(j, m, t - 1, a - 1) *
                                  std::sin(2.0f * vec(j, s - 1) * r + pha(j, m, t - 1, a - 1)) * deltar;
    }
}

void gamt(int ndat, int nrx, int ntpa, int ntpe, int a, int s, const common::Array<float>& vec, const float* rad,
          const common::Array<float>& amp, const common::Array<float>& pha, const common::Array<float>& lamff,
          common::Array<float>& chitrunc, float deltar) {
  // 2 A of tail; a bin wider than that (or no width at all) leaves none.
  const float steps = deltar > 0.0f ? 2.0f / deltar : 0.0f;
  const int nt = steps < 1.0e6f ? static_cast<int>(steps) : 1000000;
  if (nrx < 1) return;
  const int last = nrx - 1;
  const float rl = rad[last];
  for (int t = ntpa; t <= ntpe; ++t)
    for (int j = 0; j < ndat; ++j) {
      const float k = vec(j, s - 1);
      const float A = amp(j, last, t - 1, a - 1), P = pha(j, last, t - 1, a - 1), L = lamff(j, last, t - 1, a - 1);
      float sum = 0.0f;
      for (int u = 1; u <= nt; ++u) {
        const float r = deltar * static_cast<float>(u) + rl;
        const float w = std::cos(0.5f * (r - (rl + deltar)) * (pi / 2.0f));
        sum = sum + w * w * A * std::exp(-2.0f * r * L) * std::sin(2.0f * k * r + P) * deltar;
      }
      chitrunc(j, t - 1, a - 1) = sum;
    }
}

void xafscw(int ndat, int nrx, int ntpa, int ntpe, const common::Array<int>& lpair, const float* dens,
            const float* wspc, int s, int a, const common::Array<float>& g, const common::Array<float>& gam,
            const common::Array<float>& chitrunc, const common::Array<float>& kpow, common::Array<float>& sitsim) {
  // The bins outside and the k points inside: each point still sums its bins in order,
  // and the inner loop runs along the contiguous k index of the kernel.
  std::vector<float> total(static_cast<std::size_t>(ndat), 0.0f), sum(static_cast<std::size_t>(ndat));
  const float w = wspc[a - 1];
  for (int t = ntpa; t <= ntpe; ++t) {
    const float d = dens[t - 1];
    const float* gt = g.column(lpair(a - 1, t - 1) - 1);
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (int m = 0; m < nrx; ++m) {
      const float gm = gt[m];
      const float* kern = gam.column(m, t - 1, a - 1);
      for (int j = 0; j < ndat; ++j) sum[j] = sum[j] + kern[j] * gm * d * w;
    }
    const float* tail = chitrunc.column(t - 1, a - 1);
    for (int j = 0; j < ndat; ++j) total[j] = tail[j] * d * w + (sum[j] + total[j]);
  }
  const float* kp = kpow.column(s - 1);
  float* out = sitsim.column(a - 1);
  for (int j = 0; j < ndat; ++j) out[j] = 4.0f * total[j] * pi * kp[j];
}

float estima(int ndat, int s, const common::Array<float>& dat, const common::Array<float>& tsim, const float* resq) {
  float sum = 0.0f;
  for (int j = 0; j < ndat; ++j) {
    const float d = dat(j, s - 1) - tsim(j, s - 1);
    sum = sum + d * d;
  }
  return resq[s - 1] * sum;
}

float estimd(int n, const float* data, const float* model, const float* err) {
  float chi = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = data[i] - model[i];
    chi = chi + d * d / (err[i] * err[i]);
  }
  return chi;
}

float resval(int n, const float* data, const float* model) {
  float r = 0.0f, sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    r = r + std::fabs(data[i] - model[i]);
    sum = sum + std::fabs(data[i]);
  }
  // All data zero: no misfit can be measured against them.
  return sum == 0.0f ? 0.0f : 100.0f * r / sum;
}

void outspe(int ndat, int s, const common::Array<float>& vec, const common::Array<float>& dat,
            const common::Array<float>& tsim, const common::Array<float>& sim, const common::Array<float>& gsim,
            const common::Array<float>& ery, float& r, const std::string& name, std::ostream& log) {
  common::TextFile f;
  if (int status = f.open(common::rtrim(name), "unknown"); status != 0) {
    log << (common::FreeLine() << "outspe: open file error" << status).str() << '\n';
    return;
  }
  const int c = s - 1;
  std::string row;
  for (int j = 0; j < ndat; ++j) {
    row.clear();
    for (float v : {vec(j, c), dat(j, c), tsim(j, c), sim(j, c), gsim(j, c), dat(j, c) - tsim(j, c), ery(j, c)})
      row += common::g13(v) + ' ';
    if (!f.write_line(row)) {
      log << " outspe: output error\n";
      return;
    }
  }
  if (f.close() != 0) {
    log << " outspe: output error\n";
    return;
  }
  r = resval(ndat, dat.column(c), tsim.column(c));
}

}  // namespace rmc

/*
 * Turns the FEFF amplitude, phase and damping tables into a model EXAFS spectrum and measures it
 * against the data. The tables must be filled first; from them come the kernel of each distance
 * bin and a fixed tail beyond the last bin, both untouched by later changes of the pair
 * distribution. Each spectrum evaluation then only weights those kernels by the current or trial
 * distribution, reusing bin terms whose factors have not changed. The misfit functions work on the
 * finished model, and the last two routines stop on a non-finite chi-square and write the table.
 */
#include "rmc/calc/exafs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/constants.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/text.h"
#include "rmc/input/runio.h"

namespace rmc {

using common::kPi;

// Negative sizes count as 0. The point index comes first, so the points of one bin lie side by
// side and can be taken as one column.
void ExafsTables::allocate(int mpx, int mr, int mtyp) {
  const auto n = [](int v) { return static_cast<std::size_t>(v > 0 ? v : 0); };
  for (auto* a : {&AMP, &PHA, &LAMFF, &GAM}) a->resize(n(mpx), n(mr), n(mtyp), n(mtyp));
  CHITRUNC.resize(n(mpx), n(mtyp), n(mtyp));
  SITSIM.resize(n(mpx), n(mtyp));
}

void bin_kernels(const Spectrum& sp, int a, int ntpa, int ntpe, std::span<const float> rad, float width,
                 ExafsTables& tab) {
  const int ndat = sp.NDAT, nrx = static_cast<int>(rad.size());
  const float* vec = sp.VEC.data();
  const common::Array<float>& amp = tab.AMP;
  const common::Array<float>& pha = tab.PHA;
  const common::Array<float>& lamff = tab.LAMFF;
  common::Array<float>& gam = tab.GAM;
  // The kept terms are matched only by distribution value, density and weight, not by kernel, so
  // without this a sum could reuse terms of the old kernels.
  tab.terms.clear();  // terms formed from the kernels before
  const int ac = a - 1;
  for (int t = ntpa - 1; t < ntpe; ++t)
    for (int m = 0; m < nrx; ++m) {
      const float r = rad[m];
      // The tables have the damping and the 2kr phase of their own path distance divided out, so
      // both are applied here at the bin's r. No 1/r^2 appears because it cancels the r^2 of the
      // shell volume 4 pi r^2 width; the 4 pi enters in absorber_spectrum.
      for (int j = 0; j < ndat; ++j)
        gam(j, m, t, ac) = std::exp(-2.0f * r * lamff(j, m, t, ac)) * amp(j, m, t, ac) *
                           std::sin(2.0f * vec[j] * r + pha(j, m, t, ac)) * width;
    }
}

void tail_kernels(const Spectrum& sp, int a, int ntpa, int ntpe, std::span<const float> rad, float width,
                  ExafsTables& tab) {
  const int ndat = sp.NDAT, nrx = static_cast<int>(rad.size());
  const common::Array<float>& amp = tab.AMP;
  const common::Array<float>& pha = tab.PHA;
  const common::Array<float>& lamff = tab.LAMFF;
  common::Array<float>& chitrunc = tab.CHITRUNC;
  // 2 A of tail; a bin wider than that (or no width at all) leaves none.
  const float steps = width > 0.0f ? 2.0f / width : 0.0f;
  // The cap keeps the conversion to int in range for a tiny width. A width of 0.3 gives 6 whole
  // steps, so that tail ends 1.8 A past the last bin.
  const int nt = steps < 1.0e6f ? static_cast<int>(steps) : 1000000;
  // Without bins there is no last table to extend, and CHITRUNC stays as it was.
  if (nrx < 1) return;
  const int last = nrx - 1;
  const float rl = rad[last];
  const int ac = a - 1;
  for (int t = ntpa - 1; t < ntpe; ++t)
    for (int j = 0; j < ndat; ++j) {
      const float k = sp.VEC[j];
      const float A = amp(j, last, t, ac), P = pha(j, last, t, ac), L = lamff(j, last, t, ac);
      float sum = 0.0f;
      for (int u = 1; u <= nt; ++u) {
        const float r = width * static_cast<float>(u) + rl;
        // The taper is 1 at the first step and nears 0 at 2 A: with a width of 0.5 the four
        // weights are 1, 0.85, 0.5 and 0.15.
        const float w = std::cos(0.5f * (r - (rl + width)) * (kPi / 2.0f));
        sum = sum + w * w * A * std::exp(-2.0f * r * L) * std::sin(2.0f * k * r + P) * width;
      }
      chitrunc(j, t, ac) = sum;
    }
}

void absorber_spectrum(const Spectrum& sp, int a, int ntpa, int ntpe, int nrx, const common::Array<int>& lpair,
                       std::span<const float> dens, std::span<const float> wspc, const common::Array<float>& g,
                       ExafsTables& tab) {
  const int ndat = sp.NDAT;
  const common::Array<float>& gam = tab.GAM;
  const common::Array<float>& chitrunc = tab.CHITRUNC;
  // Each point sums its bins in order; the terms of a bin (kern g d w) come from the
  // kept ones where its factors are those of before. A block of points is summed over
  // all bins at once, one lane a point.
  std::vector<float>& total_v = tab.scratch.total;
  total_v.assign(static_cast<std::size_t>(ndat), 0.0f);
  tab.scratch.sum.resize(static_cast<std::size_t>(ndat));
  float* __restrict total = total_v.data();
  float* __restrict sum = tab.scratch.sum.data();
  const int ac = a - 1;
  const float w = wspc[ac];
  const std::size_t mtyp = lpair.extent(0);
  // Kernels built anew leave this list empty, so the first sum afterwards starts every pair with
  // fresh terms.
  if (tab.terms.size() != mtyp * mtyp) tab.terms.assign(mtyp * mtyp, {});
  std::vector<const float*>& rows = tab.scratch.rows;
  rows.resize(static_cast<std::size_t>(nrx > 0 ? nrx : 0));
  for (int t = ntpa - 1; t < ntpe; ++t) {
    const float d = dens[t];
    const int l = lpair(ac, t);  // the pair's column of g
    const float* gt = g.column(l);
    BinTerms& kept = tab.terms[static_cast<std::size_t>(ac) * mtyp + static_cast<std::size_t>(t)];
    kept.shape(ndat, nrx);
    int nrows = 0;  // the bins whose terms are not all 0
    for (int m = 0; m < nrx; ++m) {
      const float gm = gt[m];
      const float* __restrict kern = gam.column(m, t, ac);
      // The lambda forms a bin's terms from the kernel; the three factors in braces are what
      // decides whether the kept ones still hold.
      const float* terms = kept.row(m, {gm, d, w}, [&](float* __restrict out) {
        each_point(
            ndat, [&](int j) __attribute__((always_inline)) { out[j] = kern[j] * gm * d * w; });
      });
      // Bins without a contribution are skipped and the others packed together in bin order, which
      // keeps the order of the sum.
      if (terms != nullptr) rows[nrows++] = terms;
    }
    sum_rows(nullptr, rows.data(), nrows, ndat, sum);
    const float* __restrict tail = chitrunc.column(t, ac);
    // The tail takes the same density and weight as the bins. The grouping fixes the 4-byte
    // rounding, so regrouping can change the last digits.
    for (int j = 0; j < ndat; ++j) total[j] = tail[j] * d * w + (sum[j] + total[j]);
  }
  const float* __restrict kp = sp.KPOW.data();
  float* __restrict out = tab.SITSIM.column(ac);
  // Only this absorber's column is written; its weight w is already in every term.
  for (int j = 0; j < ndat; ++j) out[j] = 4.0f * total[j] * kPi * kp[j];
}

namespace {

// sum_i term(i) for i < n, added one by one in order: the terms, independent of each
// other, are formed a block at a time into a buffer (so in vector lanes), the sum is not.
template <class Term>
float ordered_sum(int n, Term&& term) {
  // With n = 600 the blocks hold 256, 256 and 88 terms. Adding them in order gives the same
  // rounding as a plain loop.
  constexpr int kBlock = 256;
  float t[kBlock];
  float sum = 0.0f;
  for (int b = 0; b < n; b += kBlock) {
    const int m = n - b < kBlock ? n - b : kBlock;
    for (int i = 0; i < m; ++i) t[i] = term(b + i);
    for (int i = 0; i < m; ++i) sum = sum + t[i];
  }
  return sum;
}

}  // namespace

// The model needs at least NDAT values. RESQ multiplies the finished sum, not each term.
float spectrum_chisq(const Spectrum& sp, const std::vector<float>& model) {
  const float* __restrict dt = sp.DAT.data();
  const float* __restrict ts = model.data();
  const float sum = ordered_sum(
      sp.NDAT, [&](int j) __attribute__((always_inline)) {
        const float d = dt[j] - ts[j];
        return d * d;
      });
  return sp.RESQ * sum;
}

float weighted_chisq(int n, const float* data, const float* model, const float* err) {
  const float* __restrict y = data;
  const float* __restrict f = model;
  const float* __restrict e = err;
  return ordered_sum(
      n, [&](int i) __attribute__((always_inline)) {
        const float d = y[i] - f[i];
        return d * d / (e[i] * e[i]);
      });
}

float r_value(int n, const float* data, const float* model) {
  float r = 0.0f, sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    r = r + std::fabs(data[i] - model[i]);
    sum = sum + std::fabs(data[i]);
  }
  // All data zero: no misfit can be measured against them.
  return sum == 0.0f ? 0.0f : 100.0f * r / sum;
}

// Each term is formed in 4-byte reals as in the chi-square, so a finite model can still fail: a
// difference of 2e19 squares to 4e38, beyond their range.
int unfinite_point(int n, const float* data, const float* model, const float* err, float factor) {
  for (int i = 0; i < n; ++i) {
    const float d = data[i] - model[i];
    const float term = err ? factor * (d * d / (err[i] * err[i])) : factor * (d * d);
    if (!std::isfinite(model[i]) || !std::isfinite(term)) return i;
  }
  return -1;
}

void check_spectrum_model(const Spectrum& sp, int s) {
  if (std::isfinite(sp.CHISQX1)) return;
  // The sum can overflow although each term is finite; the search then returns -1 and the message
  // names the first point.
  const int j = std::max(0, unfinite_point(sp.NDAT, sp.DAT.data(), sp.TSIM.data(), nullptr, sp.RESQ));
  auto g = [](float v) { return common::trim(common::g13(v)); };
  stop("ERROR: EXAFS model of spectrum " + std::to_string(s + 1) + " not finite against point " +
       std::to_string(j + 1) + " of " + common::rtrim(sp.file.name) + ", k = " + g(sp.VEC[j]) + " (model " +
       g(sp.TSIM[j]) + ", data " + g(sp.DAT[j]) + ")");
}

void write_spectrum_table(Spectrum& sp, const std::string& name, std::ostream& log) {
  (void)log;
  const int ndat = sp.NDAT;
  common::OutputFile f(common::rtrim(name), "outspe");
  f.open_or_stop();
  std::string row;
  for (int j = 0; j < ndat; ++j) {
    row.clear();
    for (float v : {sp.VEC[j], sp.DAT[j], sp.TSIM[j], sp.SIM[j], sp.GSIM[j], sp.DAT[j] - sp.TSIM[j], sp.ERY[j]})
      row += common::g13(v) + ' ';
    // A failed write only ends the loop; the commit below then stops the run.
    if (!f.line(row)) break;
  }
  f.commit_or_stop();
  sp.RAG = r_value(ndat, sp.DAT.data(), sp.TSIM.data());
}

}  // namespace rmc

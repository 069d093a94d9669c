/*
 * Turns partial pair distributions g(r) and per-type form factors into scattering curves over q,
 * then adds a scale and background and writes the result as a table. debye sums over the atoms of
 * a box and their pair counts, while structure_factor_model and intensity_model share pair_sum, an
 * integral over g - 1, and differ in how they normalise it. deb scales a finished curve and adds
 * the background in blocks; write_scattering_table works out the same background point by point
 * beside data and model. Form factors are looked up as aff(type, point) with types from 0,
 * although typ and the ta to te ranges count from 1.
 */
#include "rmc/calc/scattering.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "common/constants.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/signals.h"
#include "common/text.h"
#include "rmc/calc/pdf.h"

namespace rmc {

using common::FreeLine;
using common::kPi;

namespace {

// sin(x)/x, 1 at x = 0 where the quotient has no value.
inline float sinc(float x) { return x == 0.0f ? 1.0f : std::sin(x) / x; }

// The pair sum of structure_factor_model and compsca: the region below the histogram with g = 0, then
// the histogram, at point i.
float pair_sum(const PdfTables& pdf, int ipdfa, int ipdfed, float rho, const ScatteringPoints& set, float q, int i) {
  const BinAxis& bins = pdf.bins;
  const int nr = bins.count();
  const float width = bins.width();
  const common::Array<float>&GIJ = pdf.GIJ, &CONC = pdf.CONC;
  const common::Array<int>& LTYPES = pdf.LTYPES;
  float ds = 0.0f;
  below_histogram(bins, [&](float rm, float part) {
    const float s = sinc(rm * q);
    for (int l = ipdfa; l <= ipdfed; ++l) {
      const auto [a, b] = pair_types(LTYPES, l);
      // An unlike pair stands for a-b and b-a, hence the weight 2. With concentrations 0.25 and
      // 0.75 the weights are 0.0625, 0.375 and 0.5625, which add up to 1.
      const float w = a == b ? 1.0f : 2.0f;
      const float c = w * CONC(a) * CONC(b) * set.aff(a, i) * set.aff(b, i);
      // With g = 0 the factor g - 1 is -1, so the term is subtracted; part takes the place of the
      // bin width used below.
      ds -= 4.0f * c * kPi * rho * rm * rm * s * part;
    }
  });
  for (int m = 0; m < nr; ++m) {
    const float rm = bins.centre(m);
    const float s = sinc(rm * q);
    for (int l = ipdfa; l <= ipdfed; ++l) {
      const auto [a, b] = pair_types(LTYPES, l);
      const float w = a == b ? 1.0f : 2.0f;
      const float c = w * CONC(a) * CONC(b) * set.aff(a, i) * set.aff(b, i);
      // Only the departure from g = 1 counts: a bin at 1 adds nothing, one at 1.5 adds half its
      // shell, one at 0 takes a whole shell away.
      ds += 4.0f * c * kPi * rho * rm * rm * (GIJ(m, l) - 1.0f) * s * width;
    }
  }
  return ds;
}

}  // namespace

// Gives the unnormalised sum for the whole box: f squared of each atom, then each histogram bin
// turned back into a number of pairs and weighted by sin(qr)/(qr). The pairs used are IPDFA(p) to
// IPDFED(p), both included.
void debye(const ScatteringPoints& set, const PdfTables& pdf, int p, const common::Array<int>& IPDFA,
           const common::Array<int>& IPDFED, const int* typ, int natom, float rho, float* DS1) {
  const BinAxis& bins = pdf.bins;
  const int npts = set.npts, nr = bins.count();
  const common::Array<float>&GIJ = pdf.GIJ, &CONC = pdf.CONC;
  const common::Array<int>& LTYPES = pdf.LTYPES;
  const int la = IPDFA(p), le = IPDFED(p);
  // Pair counts per unit of g, as the histograms divided by them: the same products for
  // every point.
  const double A = pdf_pair_factor(rho, natom);
  // An empty pair range gives 0 columns, and the loops over l then never index nbin.
  const int npdf = le >= la ? le - la + 1 : 0;
  std::vector<float> nbin(static_cast<std::size_t>(nr) * static_cast<std::size_t>(npdf > 0 ? npdf : 0));
  for (int m = 0; m < nr; ++m) {
    for (int l = la; l <= le; ++l) {
      const auto [a, b] = pair_types(LTYPES, l);
      // Bins are the rows and pairs the columns, counted from la: with la = 3 and le = 5, bin 2 of
      // pair 4 is at 2 * 3 + 1 = 7. The read in the point loop must use the same index.
      nbin[static_cast<std::size_t>(m) * npdf + (l - la)] =
          static_cast<float>(pdf_bin_pairs(bins, A, CONC(a), CONC(b), m));
    }
  }
  for (int i = 0; i < npts; ++i) {
    // A point sums over every atom of the box.
    common::stop_point();
    float ds = 0.0f;
    for (int j = 0; j < natom; ++j) {
      // typ counts types from 1, aff from 0.
      const float f = set.aff(typ[j] - 1, i);
      ds += f * f;
    }
    const float q = set.QV[i];
    for (int m = 0; m < nr; ++m) {
      const float s = sinc(bins.centre(m) * q);
      for (int l = la; l <= le; ++l) {
        const auto [a, b] = pair_types(LTYPES, l);
        const float fa = set.aff(a, i), fb = set.aff(b, i);
        const float n = nbin[static_cast<std::size_t>(m) * npdf + (l - la)];
        if (a == b)
          ds += fb * fa * GIJ(m, l) * n * s;
        else
          ds += 2.0f * fa * fb * GIJ(m, l) * n * s;
      }
    }
    DS1[i] = ds;
  }
}

// Divides the pair sum by the square of the mean form factor. No 1 is added, so the result is 0
// where the pair sum is 0. Types ta to te count from 1, both included: 2 to 3 visits t = 1 and 2.
void structure_factor_model(const ScatteringPoints& set, const PdfTables& pdf, int ta, int te, int ipdfa, int ipdfed,
                            float rho, float* DS1) {
  const int npts = set.npts;
  const common::Array<float>& CONC = pdf.CONC;
  for (int i = 0; i < npts; ++i) {
    float f = 0.0f;
    for (int t = ta - 1; t < te; ++t) f += set.aff(t, i) * CONC(t);
    f = f * f;
    const float ds = pair_sum(pdf, ipdfa, ipdfed, rho, set, set.QV[i], i);
    DS1[i] = ds / f;
  }
}

// Adds the mean of the squared form factors to the pair sum and divides by nothing. This is not
// the square of the mean that structure_factor_model uses: equal shares of f = 1 and f = 3 give 5
// here and 4 there.
void intensity_model(const ScatteringPoints& set, const PdfTables& pdf, int ta, int te, int ipdfa, int ipdfed,
                     float rho, float* DS1) {
  const int npts = set.npts;
  const common::Array<float>& CONC = pdf.CONC;
  for (int i = 0; i < npts; ++i) {
    float f = 0.0f;
    for (int t = ta - 1; t < te; ++t) f += set.aff(t, i) * CONC(t) * set.aff(t, i);
    const float ds = pair_sum(pdf, ipdfa, ipdfed, rho, set, set.QV[i], i);
    DS1[i] = ds + f;
  }
}

// Even powers of x from -6 to 6. A zero coefficient skips its term, so x = 0 gives no 0/0 from an
// unused negative power. With c1 = 1, c2 = 2, c4 = 4 and the rest 0, x = 2 gives 1 + 8 + 32 = 41.
float deb_background(float x, float c1, float c2, float c3, float c4, float c5, float c6, float c7) {
  const float x2 = x * x;
  const float x4 = x2 * x2;
  const float x6 = x4 * x2;
  float b = c1;
  if (c2 != 0.0f) b += c2 * x2;
  if (c3 != 0.0f) b += c3 / x2;
  if (c4 != 0.0f) b += c4 * x4 / 2.0f;
  if (c5 != 0.0f) b += 2.0f * c5 / x4;
  if (c6 != 0.0f) b += c6 * x6 / 6.0f;
  if (c7 != 0.0f) b += 6.0f * c7 / x6;
  return b;
}

// Needs at least eight parameters; para[0] is the scale, which deb applies. The terms must stay
// those of deb_background, since the table takes its background from there.
void background(std::span<const float> para, int n, const float* X, float* B) {
  const float c1 = para[1], c2 = para[2], c3 = para[3], c4 = para[4], c5 = para[5], c6 = para[6], c7 = para[7];
  // A block of points at a time, term by term in deb_background's order (the points in vector lanes).
  constexpr int kBlock = 256;
  float x2[kBlock], x4[kBlock], x6[kBlock];
  for (int o = 0; o < n; o += kBlock) {
    // The last block may be short: 600 points run as 256, 256 and 88.
    const int m = n - o < kBlock ? n - o : kBlock;
    const float* x = X + o;
    float* b = B + o;
    for (int i = 0; i < m; ++i) {
      x2[i] = x[i] * x[i];
      x4[i] = x2[i] * x2[i];
      x6[i] = x4[i] * x2[i];
      b[i] = c1;
    }
    if (c2 != 0.0f)
      for (int i = 0; i < m; ++i) b[i] += c2 * x2[i];
    if (c3 != 0.0f)
      for (int i = 0; i < m; ++i) b[i] += c3 / x2[i];
    if (c4 != 0.0f)
      for (int i = 0; i < m; ++i) b[i] += c4 * x4[i] / 2.0f;
    if (c5 != 0.0f)
      for (int i = 0; i < m; ++i) b[i] += 2.0f * c5 / x4[i];
    if (c6 != 0.0f)
      for (int i = 0; i < m; ++i) b[i] += c6 * x6[i] / 6.0f;
    if (c7 != 0.0f)
      for (int i = 0; i < m; ++i) b[i] += 6.0f * c7 / x6[i];
  }
}

void deb(int, std::span<const float> para, const ModelPoints& pt, int&, std::ostream&) {
  const float p1 = para[0];
  const int n = pt.n;
  const float* AUX = pt.aux;
  float* Y = pt.y;
  // The background a block at a time, then the scaled model; Y may be one of the inputs.
  constexpr int kBlock = 256;
  float b[kBlock];
  for (int o = 0; o < n; o += kBlock) {
    const int m = n - o < kBlock ? n - o : kBlock;
    // The block's x is read in full before its Y is written, so Y may start at the same address as
    // x or aux.
    background(para, m, pt.x + o, b);
    for (int i = 0; i < m; ++i) Y[o + i] = p1 * AUX[o + i] + b[i];
  }
}

// Bragg's law, sin(theta) = q lambda / (4 pi), with the angle in degrees: s = 0.5 gives 60. When
// it returns false tth is left untouched, which write_scattering_table relies on. The negated test
// also refuses a NaN.
bool two_theta(float q, float lambda, float& tth) {
  const float s = q * lambda / (4.0f * kPi);
  if (!(std::fabs(s) <= 1.0f)) return false;
  tth = 720.0f * std::asin(s) / (2.0f * kPi);
  return true;
}

// Stops at the first bad point. The angle is tested with lambda; mean_lambda only appears in the
// message.
void check_q_range(int set, int npts, const float* q, float lambda, float mean_lambda) {
  for (int i = 0; i < npts; ++i) {
    float tth;
    // Written as a negation so that a NaN q is refused too.
    if (!(q[i] > 0.0f))
      stop(FreeLine() << "ERROR: q of 0 or less in data set" << set << ", point" << (i + 1) << ":" << q[i]);
    if (!two_theta(q[i], lambda, tth))
      stop(FreeLine() << "ERROR: q beyond the 2theta range in data set" << set << ", point" << (i + 1) << ":" << q[i]
                      << ": the x column must hold q = 4 pi sin(theta) / lambda in 1/A, lambda the mean wavelength"
                      << mean_lambda << " A");
  }
}

// R is the summed absolute difference as a percentage of the summed absolute data: data 10 and 30
// against model 9 and 33 give 100 * 4 / 40 = 10.
void write_scattering_table(std::span<const float> PARA, const SetColumns& set, float& R, const std::string& name,
                            Probe probe, float lambda, RunIO& io) {
  const int npts = set.npts;
  const float *QV1 = set.QV1, *DI1 = set.DI1, *DT1 = set.DT1, *DE1 = set.DE1;
  // Tested before the output file is opened.
  if (!known(probe)) {
    put(io.term, FreeLine() << letter_text(probe) + " scattering unavailable");
    stop(letter_text(probe) + " scattering unavailable");
  }
  const float p2 = PARA[1], p3 = PARA[2], p4 = PARA[3], p5 = PARA[4], p6 = PARA[5], p7 = PARA[6], p8 = PARA[7];
  common::OutputFile out(common::rtrim(name), "outdif");
  out.open_or_stop();
  float r = 0.0f, d = 0.0f;
  std::string row;
  for (int i = 0; i < npts; ++i) {
    const float diff = DI1[i] - DT1[i];
    r += std::fabs(diff);
    d += std::fabs(DI1[i]);
    // A q beyond 4 pi / lambda has no angle: its 2-theta is NaN, the rest of the row
    // (and the R value) stands.
    float tth = std::numeric_limits<float>::quiet_NaN();
    two_theta(QV1[i], lambda, tth);
    const float bg = deb_background(QV1[i], p2, p3, p4, p5, p6, p7, p8);
    row.clear();
    for (float v : {QV1[i], tth, DI1[i], DT1[i], bg, diff, DE1[i]}) {
      row += common::g13(v);
      row += ' ';
    }
    row += '\n';
    if (!out.write(row)) break;
  }
  out.commit_or_stop();
  // All data zero: no relative residual to speak of.
  R = d != 0.0f ? 100.0f * r / d : 0.0f;
}

}  // namespace rmc

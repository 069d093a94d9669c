// The metric form is inlined into the wide lanes' loop, whose vectors never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "rmc/calc/neighbours.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "rmc/calc/lanes.h"
#include "rmc/input/periodic.h"

namespace rmc {

namespace {

// Diagonal of the inverse of a symmetric 3x3 matrix.
std::array<double, 3> inverse_diagonal(const double* g) {
  auto e = [g](int i, int j) { return g[i + 3 * j]; };
  const double c00 = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
  const double c11 = e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0);
  const double c22 = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
  const double det = e(0, 0) * c00 - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                     e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
  return {c00 / det, c11 / det, c22 / det};
}

int cell_index(float v, int n) { return BoxPosition{v}.cell_among(n); }

// Smallest and largest distance to the nearest whole number over [a, b].
void whole_distance(double a, double b, double& lo, double& hi) {
  if (b - a >= 1.0) {
    lo = 0.0;
    hi = 0.5;
    return;
  }
  auto to_whole = [](double t) { return std::fabs(nearest_image(t)); };
  lo = std::ceil(a) <= std::floor(b) ? 0.0 : std::min(to_whole(a), to_whole(b));
  hi = std::ceil(a - 0.5) <= std::floor(b - 0.5) ? 0.5 : std::max(to_whole(a), to_whole(b));
}

// Smallest and largest eigenvalue of a symmetric 3x3 matrix, a little wide.
void eigen_range(const double* g, double& lmin, double& lmax) {
  auto e = [g](int i, int j) { return g[i + 3 * j]; };
  const double q = (e(0, 0) + e(1, 1) + e(2, 2)) / 3.0;
  const double p1 = e(0, 1) * e(0, 1) + e(0, 2) * e(0, 2) + e(1, 2) * e(1, 2);
  const double p2 =
      (e(0, 0) - q) * (e(0, 0) - q) + (e(1, 1) - q) * (e(1, 1) - q) + (e(2, 2) - q) * (e(2, 2) - q) + 2.0 * p1;
  const double p = std::sqrt(p2 / 6.0);
  double hi = q, lo = q;
  if (p > 0.0) {
    auto b = [&](int i, int j) { return (e(i, j) - (i == j ? q : 0.0)) / p; };
    const double det = b(0, 0) * (b(1, 1) * b(2, 2) - b(1, 2) * b(2, 1)) -
                       b(0, 1) * (b(1, 0) * b(2, 2) - b(1, 2) * b(2, 0)) +
                       b(0, 2) * (b(1, 0) * b(2, 1) - b(1, 1) * b(2, 0));
    const double phi = std::acos(std::clamp(det / 2.0, -1.0, 1.0)) / 3.0;
    hi = q + 2.0 * p * std::cos(phi);
    lo = q + 2.0 * p * std::cos(phi + 2.0 * 3.141592653589793 / 3.0);
  }
  const double slack = 1e-9 * (std::fabs(hi) + std::fabs(lo));
  lmin = std::max(0.0, lo - slack);
  lmax = hi + slack;
}

}  // namespace

void NeighbourGrid::build(const double* gmet, float cutoff, int natom, const float* x, const float* y, const float* z) {
  // A pair closer than the cut-off differs along axis d by at most cutoff*sqrt(Ginv(d,d))
  // box units, whichever image the distance takes. The margin covers rounding.
  const std::array<double, 3> ginv = inverse_diagonal(gmet);
  useful_ = std::isfinite(ginv[0]) && std::isfinite(ginv[1]) && std::isfinite(ginv[2]);
  std::array<double, 3> reach;
  std::array<int, 3> n;
  for (int d = 0; d < 3; ++d) {
    reach[d] = ginv[d] > 0.0 ? static_cast<double>(cutoff) * std::sqrt(ginv[d]) * 1.001 + 1e-6 : 1.0;
    // Counts are formed only from a reach within (0, 1): a cut-off beyond the box or a
    // box far beyond the cut-off (cell edges of 1e-30 or 1e30) overflows no conversion.
    const bool within = reach[d] > 0.0 && reach[d] < 1.0;
    n[d] = within ? (reach[d] > kPerCutoff / 256.0 ? static_cast<int>(kPerCutoff / reach[d]) : 256) : 1;
  }
  // More cells than a few per atom are mostly empty ones to visit: coarser cells find
  // the same atoms.
  const long long most = std::max(27LL, 8LL * natom);
  while (static_cast<long long>(n[0]) * n[1] * n[2] > most) {
    int& big = n[0] >= n[1] && n[0] >= n[2] ? n[0] : (n[1] >= n[2] ? n[1] : n[2]);
    big = std::max(1, big / 2);
  }
  for (int d = 0; d < 3; ++d) {
    int r = reach[d] < 1.0 ? static_cast<int>(reach[d] * n[d]) + 1 : 0;
    int m = n[d];
    if (m < 2 || 2 * r + 1 > m || !useful_) {
      // the whole axis anyway: one layer, visited once
      m = 1;
      r = 0;
    }
    n_[d] = m;
    reach_[d] = r;
  }
  useful_ = useful_ && (n_[0] > 1 || n_[1] > 1 || n_[2] > 1);
  // What passes over a cell: along each axis the gap to it, in the metric; the cross
  // terms of a skewed box at most take off the products of the largest differences.
  auto g = [gmet](int i, int j) { return gmet[i + 3 * j]; };
  std::array<double, 3> apart;
  for (int d = 0; d < 3; ++d) {
    weight_[d] = g(d, d);
    apart[d] = std::min(0.5, (reach_[d] + 1.0) / n_[d]);
  }
  cross_ = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j) cross_ += std::fabs(g(i, j)) * apart[i] * apart[j];
  double lmax = 0.0;
  eigen_range(gmet, lmin_, lmax);
  cut2_ = static_cast<double>(cutoff) * static_cast<double>(cutoff) * (1.0 + 1e-6);
  within2_ = cut2_;
  for (int k = 0; k < 9; ++k) g_[k] = gmet[k];
  if (!std::isfinite(cross_) || !std::isfinite(lmin_) || !std::isfinite(cut2_)) {
    // No bound can be trusted: every cell in reach is visited.
    cross_ = 0.0;
    lmin_ = 0.0;
    weight_ = {0.0, 0.0, 0.0};
    cut2_ = 0.0;
    within2_ = std::numeric_limits<double>::infinity();
  }
  cells_.assign(static_cast<std::size_t>(n_[0]) * n_[1] * n_[2], {});
  cell_.assign(static_cast<std::size_t>(natom), 0);
  slot_.assign(static_cast<std::size_t>(natom), 0);
  wide_ = false;
  for (int a = 0; a < natom; ++a) {
    wide_ = wide_ || !(std::fabs(x[a]) <= kNear && std::fabs(y[a]) <= kNear && std::fabs(z[a]) <= kNear);
    const std::array<int, 3> c = cell_of(x[a], y[a], z[a]);
    const std::size_t i = index(c[0], c[1], c[2]);
    cell_[a] = i;
    slot_[a] = cells_[i].size();
    cells_[i].push_back({x[a], y[a], z[a], a});
  }
}

void NeighbourGrid::move(int atom, float x, float y, float z) {
  wide_ = wide_ || !(std::fabs(x) <= kNear && std::fabs(y) <= kNear && std::fabs(z) <= kNear);
  const std::array<int, 3> c = cell_of(x, y, z);
  const std::size_t to = index(c[0], c[1], c[2]);
  const std::size_t from = cell_[atom];
  if (to == from) {
    cells_[from][slot_[atom]] = {x, y, z, atom};
    return;
  }
  std::vector<Entry>& old = cells_[from];
  const Entry last = old.back();
  old[slot_[atom]] = last;
  slot_[last.atom] = slot_[atom];
  old.pop_back();
  cell_[atom] = to;
  slot_[atom] = cells_[to].size();
  cells_[to].push_back({x, y, z, atom});
}

void NeighbourGrid::Gathered::grow() {
  const std::size_t n = x.size() < 64 ? 256 : 2 * x.size();
  x.resize(n);
  y.resize(n);
  z.resize(n);
  atom.resize(n);
  r2.resize(n);
}

void NeighbourGrid::squared_distances(float x, float y, float z, std::size_t m) const {
  // a copy the stores below cannot reach
  const std::array<double, 9> metric = g_;
  const double* g = metric.data();
  const float* __restrict bx = gathered_.x.data();
  const float* __restrict by = gathered_.y.data();
  const float* __restrict bz = gathered_.z.data();
  double* __restrict r2 = gathered_.r2.data();
  const double x1 = x, y1 = y, z1 = z;
  auto reduce = [](double d) __attribute__((always_inline)) { return nearest_image_within(d); };
  // Two at a time in vector lanes, with the same operations.
  typedef double v2d __attribute__((vector_size(16)));
  typedef long long v2l __attribute__((vector_size(16)));
  auto reduce2 = [](v2d d) __attribute__((always_inline)) { return nearest_image_within<v2d, v2l>(d); };
  std::size_t i = 0;
  for (; i + 2 <= m; i += 2) {
    const v2d px = {static_cast<double>(bx[i]), static_cast<double>(bx[i + 1])};
    const v2d py = {static_cast<double>(by[i]), static_cast<double>(by[i + 1])};
    const v2d pz = {static_cast<double>(bz[i]), static_cast<double>(bz[i + 1])};
    const v2d dx = reduce2(x1 - px), dy = reduce2(y1 - py), dz = reduce2(z1 - pz);
    const v2d q = metric_form(g, dx, dy, dz);
    r2[i] = q[0];
    r2[i + 1] = q[1];
  }
  for (; i < m; ++i) {
    const double dx = reduce(x1 - static_cast<double>(bx[i]));
    const double dy = reduce(y1 - static_cast<double>(by[i]));
    const double dz = reduce(z1 - static_cast<double>(bz[i]));
    r2[i] = metric_form(g, dx, dy, dz);
  }
}

void NeighbourGrid::Both::grow() {
  const std::size_t n = entry.size() < 64 ? 256 : 2 * entry.size();
  entry.resize(n);
  atom.resize(n);
  ra.resize(n);
  rb.resize(n);
}

namespace {

// The distances of the atoms e[0..m) from two places a and b as metric_distance gives
// them, +inf where the square is not within w2: each lane does squared_distances'
// operations, then the root and the rounding to float.
struct Places {
  const double* g;
  double a[3], b[3], w2;
};

template <class Entry>
inline void distances_scalar(const Places& p, const Entry* e, std::size_t i, std::size_t m, float* ra, float* rb) {
  auto reduce = [](double d) __attribute__((always_inline)) { return nearest_image_within(d); };
  constexpr float inf = std::numeric_limits<float>::infinity();
  for (; i < m; ++i) {
    const double x = e[i].x, y = e[i].y, z = e[i].z;
    const double qa = metric_form(p.g, reduce(p.a[0] - x), reduce(p.a[1] - y), reduce(p.a[2] - z));
    const double qb = metric_form(p.g, reduce(p.b[0] - x), reduce(p.b[1] - y), reduce(p.b[2] - z));
    ra[i] = qa <= p.w2 ? static_cast<float>(std::sqrt(qa)) : inf;
    rb[i] = qb <= p.w2 ? static_cast<float>(std::sqrt(qb)) : inf;
  }
}

typedef double v2d __attribute__((vector_size(16)));
typedef long long v2l __attribute__((vector_size(16)));

template <class Entry>
void distances_narrow(const Places& p, const Entry* e, std::size_t m, float* ra, float* rb) {
  const v2d w2 = {p.w2, p.w2};
  const v2l inf = (v2l)v2d{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  auto reduce = [](v2d d) __attribute__((always_inline)) { return nearest_image_within<v2d, v2l>(d); };
  auto root = [&](v2d q, float* out) __attribute__((always_inline)) {
    const v2l in = q <= w2;
    const v2d r = (v2d)(((v2l)_mm_sqrt_pd(q) & in) | (inf & ~in));
    const __m128 f = _mm_cvtpd_ps(r);
    out[0] = _mm_cvtss_f32(f);
    out[1] = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
  };
  std::size_t i = 0;
  for (; i + 2 <= m; i += 2) {
    const v2d x = {static_cast<double>(e[i].x), static_cast<double>(e[i + 1].x)};
    const v2d y = {static_cast<double>(e[i].y), static_cast<double>(e[i + 1].y)};
    const v2d z = {static_cast<double>(e[i].z), static_cast<double>(e[i + 1].z)};
    root(metric_form(p.g, reduce(p.a[0] - x), reduce(p.a[1] - y), reduce(p.a[2] - z)), ra + i);
    root(metric_form(p.g, reduce(p.b[0] - x), reduce(p.b[1] - y), reduce(p.b[2] - z)), rb + i);
  }
  distances_scalar(p, e, i, m, ra, rb);
}

typedef double v4d __attribute__((vector_size(32)));
typedef long long v4l __attribute__((vector_size(32)));

#define RMC_WIDE __attribute__((target("avx2"), always_inline)) inline

// nearest_image_within's operations, lane for lane; written out for the reason below.
RMC_WIDE v4d reduce_wide(v4d d) {
  const v4l sign = (v4l)_mm256_set1_pd(-0.0);
  const v4d a = (v4d)((v4l)d & ~sign);
  const v4l reach = a >= (v4d)_mm256_set1_pd(0.5);
  const v4d s = (v4d)(((v4l)d & sign) | (v4l)_mm256_set1_pd(1.0));
  return d - (v4d)((v4l)s & reach);
}

// metric_form's sum, term for term; written out because a wide vector may not cross into a
// function built for the common instruction set.
RMC_WIDE v4d form_wide(const double* g, v4d dx, v4d dy, v4d dz) {
  return g[0] * dx * dx + g[4] * dy * dy + g[8] * dz * dz + 2.0 * g[3] * dx * dy + 2.0 * g[7] * dy * dz +
         2.0 * g[6] * dx * dz;
}

RMC_WIDE void root_wide(v4d q, double w2, float* out) {
  const v4l in = q <= (v4d)_mm256_set1_pd(w2);
  const v4l inf = (v4l)_mm256_set1_pd(std::numeric_limits<double>::infinity());
  const v4d r = (v4d)(((v4l)_mm256_sqrt_pd((__m256d)q) & in) | (inf & ~in));
  _mm_storeu_ps(out, _mm256_cvtpd_ps((__m256d)r));
}

template <class Entry>
__attribute__((target("avx2"))) void distances_wide(const Places& p, const Entry* e, std::size_t m, float* ra,
                                                    float* rb) {
  static_assert(sizeof(Entry) == 4 * sizeof(float));
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    // four entries of x, y, z, atom turned into columns
    __m128 c0 = _mm_loadu_ps(&e[i].x), c1 = _mm_loadu_ps(&e[i + 1].x), c2 = _mm_loadu_ps(&e[i + 2].x),
           c3 = _mm_loadu_ps(&e[i + 3].x);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const v4d x = (v4d)_mm256_cvtps_pd(c0), y = (v4d)_mm256_cvtps_pd(c1), z = (v4d)_mm256_cvtps_pd(c2);
    root_wide(form_wide(p.g, reduce_wide(p.a[0] - x), reduce_wide(p.a[1] - y), reduce_wide(p.a[2] - z)), p.w2, ra + i);
    root_wide(form_wide(p.g, reduce_wide(p.b[0] - x), reduce_wide(p.b[1] - y), reduce_wide(p.b[2] - z)), p.w2, rb + i);
  }
  distances_scalar(p, e, i, m, ra, rb);
}

#undef RMC_WIDE

}  // namespace

std::size_t NeighbourGrid::gather_both(const float* a, const float* b) const {
  for (const float* v : {a, b})
    if (wide_ || !(std::fabs(v[0]) <= kNear && std::fabs(v[1]) <= kNear && std::fabs(v[2]) <= kNear)) return kApart;
  // Along each axis the cells in reach of either place: those of a, widened by one where
  // b lies in the cell beside.
  constexpr int kMost = kSpan + 1;
  std::array<std::array<int, kMost>, 3> idx;
  std::array<std::array<double, kMost>, 3> ga, gb;
  std::array<int, 3> cnt;
  for (int d = 0; d < 3; ++d) {
    const int n = n_[d];
    const Place pa = place(a[d], n), pb = place(b[d], n);
    int delta = pb.cell - pa.cell;
    if (2 * delta > n) delta -= n;
    if (2 * delta < -n) delta += n;
    if (delta < -1 || delta > 1) return kApart;
    const int lo = -reach_[d] + std::min(delta, 0);
    cnt[d] = 2 * reach_[d] + 1 + (delta != 0 ? 1 : 0);
    if (cnt[d] > n) return kApart;  // a cell would be met twice
    for (int s = 0; s < cnt[d]; ++s) {
      const int o = lo + s;
      const int c = pa.cell + o;
      idx[d][s] = c < 0 ? c + n : c >= n ? c - n : c;
      ga[d][s] = cell_gap(o, pa.within, n);
      gb[d][s] = cell_gap(o - delta, pb.within, n);
    }
  }
  Both& u = both_;
  std::size_t m = 0;
  const std::size_t plane = static_cast<std::size_t>(n_[0]) * static_cast<std::size_t>(n_[1]);
  for (int i = 0; i < cnt[0]; ++i) {
    const double qa0 = weight_[0] * ga[0][i], sa0 = ga[0][i], qb0 = weight_[0] * gb[0][i], sb0 = gb[0][i];
    if (bound(qa0, sa0) > cut2_ && bound(qb0, sb0) > cut2_) continue;
    for (int j = 0; j < cnt[1]; ++j) {
      const double qa1 = qa0 + weight_[1] * ga[1][j], sa1 = sa0 + ga[1][j];
      const double qb1 = qb0 + weight_[1] * gb[1][j], sb1 = sb0 + gb[1][j];
      if (bound(qa1, sa1) > cut2_ && bound(qb1, sb1) > cut2_) continue;
      // The cells passed along the last axis are those from the first to the last that
      // either place may reach: the gaps grow away from each place's own cell, and the
      // cells of the two lie side by side.
      auto reached = [&](int k) __attribute__((always_inline)) {
        return bound(qa1 + weight_[2] * ga[2][k], sa1 + ga[2][k]) <= cut2_ ||
               bound(qb1 + weight_[2] * gb[2][k], sb1 + gb[2][k]) <= cut2_;
      };
      int first = 0, last = cnt[2] - 1;
      while (first <= last && !reached(first)) ++first;
      while (last > first && !reached(last)) --last;
      const std::size_t row = index(idx[0][i], idx[1][j], 0);
      for (int k = first; k <= last; ++k) {
        const std::vector<Entry>& cell = cells_[row + plane * static_cast<std::size_t>(idx[2][k])];
        const std::size_t size = cell.size();
        while (m + size > u.entry.size()) u.grow();
        // a few entries a cell: copied one by one, without a call
        const Entry* from = cell.data();
        Entry* to = u.entry.data() + m;
        for (std::size_t e = 0; e < size; ++e) to[e] = from[e];
        m += size;
      }
    }
  }
  const Places p{g_.data(), {a[0], a[1], a[2]}, {b[0], b[1], b[2]}, within2_};
  float *ra = u.ra.data(), *rb = u.rb.data();
  if (wide_lanes())
    distances_wide(p, u.entry.data(), m, ra, rb);
  else
    distances_narrow(p, u.entry.data(), m, ra, rb);
  // Only those within the cut-off of one place are offered.
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::size_t kept = 0;
  int* atom = u.atom.data();
  for (std::size_t i = 0; i < m; ++i) {
    const float x = ra[i], y = rb[i];
    atom[kept] = u.entry[i].atom;
    ra[kept] = x;
    rb[kept] = y;
    kept += (x != inf) | (y != inf);
  }
  return kept;
}

NeighbourGrid::Place NeighbourGrid::place(float v, int n) { return BoxPosition{v}.grid_place(n); }

std::array<int, 3> NeighbourGrid::cell_of(float x, float y, float z) const {
  return {cell_index(x, n_[0]), cell_index(y, n_[1]), cell_index(z, n_[2])};
}

bool CellPairs::build(const double* gmet, int natom, const float* x, const float* y, const float* z) {
  start_.clear();
  atoms_.clear();
  offsets_.clear();
  // Beyond this a coordinate plus 0.5, times the cell count, is no longer exact enough
  // to place it in its cell.
  constexpr float far = 1048576.0f;
  for (int a = 0; a < natom; ++a)
    for (float v : {x[a], y[a], z[a]})
      if (!(std::fabs(v) <= far)) return false;
  auto g = [gmet](int i, int j) { return gmet[i + 3 * j]; };
  const std::array<double, 3> ginv = inverse_diagonal(gmet);
  const double det = g(0, 0) * (g(1, 1) * g(2, 2) - g(1, 2) * g(2, 1)) -
                     g(0, 1) * (g(1, 0) * g(2, 2) - g(1, 2) * g(2, 0)) +
                     g(0, 2) * (g(1, 0) * g(2, 1) - g(1, 1) * g(2, 0));
  if (natom < 2 || !(det > 0.0) || !std::isfinite(det)) return false;
  for (double v : ginv)
    if (!(v > 0.0) || !std::isfinite(v)) return false;
  // About eight atoms a cell; the thickness of the box across each pair of faces sets
  // its share of the cells.
  const double edge = std::cbrt(8.0 * std::sqrt(det) / natom);
  for (int d = 0; d < 3; ++d) {
    const double cells = 1.0 / (std::sqrt(ginv[d]) * edge);
    n_[d] = cells >= 2.0 ? static_cast<int>(std::min(cells, 1024.0)) : 1;
  }
  while (static_cast<long long>(n_[0]) * n_[1] * n_[2] > natom) {
    int& big = n_[0] >= n_[1] && n_[0] >= n_[2] ? n_[0] : (n_[1] >= n_[2] ? n_[1] : n_[2]);
    big = std::max(1, big / 2);
  }
  const std::size_t ncell = static_cast<std::size_t>(n_[0]) * n_[1] * n_[2];
  std::vector<std::size_t> cell(static_cast<std::size_t>(natom));
  start_.assign(ncell + 1, 0);
  for (int a = 0; a < natom; ++a) {
    cell[a] = index(cell_index(x[a], n_[0]), cell_index(y[a], n_[1]), cell_index(z[a], n_[2]));
    ++start_[cell[a] + 1];
  }
  for (std::size_t k = 0; k < ncell; ++k) start_[k + 1] += start_[k];
  atoms_.resize(static_cast<std::size_t>(natom));
  std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
  for (int a = 0; a < natom; ++a) atoms_[fill[cell[a]]++] = a;

  // Across offset o along an axis of n cells a pair differs by (o - 1)/n .. (o + 1)/n box
  // units, to a whole number: the run's minimum image takes what is left of it.
  double lmin = 0.0, lmax = 0.0;
  eigen_range(gmet, lmin, lmax);
  constexpr double slack = 1e-9;
  std::array<std::vector<double>, 3> lo, hi;
  for (int d = 0; d < 3; ++d) {
    lo[d].resize(static_cast<std::size_t>(n_[d]));
    hi[d].resize(static_cast<std::size_t>(n_[d]));
    for (int o = 0; o < n_[d]; ++o) {
      if (n_[d] == 1) {
        lo[d][0] = 0.0;
        hi[d][0] = 0.5;
      } else {
        whole_distance((o - 1.0) / n_[d] - slack, (o + 1.0) / n_[d] + slack, lo[d][o], hi[d][o]);
      }
    }
  }
  offsets_.reserve(ncell);
  for (int a = 0; a < n_[0]; ++a)
    for (int b = 0; b < n_[1]; ++b)
      for (int c = 0; c < n_[2]; ++c) {
        const double l[3] = {lo[0][a], lo[1][b], lo[2][c]}, h[3] = {hi[0][a], hi[1][b], hi[2][c]};
        double cross = 0.0, upper = 0.0, lower = 0.0, lsum = 0.0, hsum = 0.0;
        for (int i = 0; i < 3; ++i) {
          lower += g(i, i) * l[i] * l[i];
          lsum += l[i] * l[i];
          hsum += h[i] * h[i];
          for (int j = 0; j < 3; ++j) {
            upper += std::fabs(g(i, j)) * h[i] * h[j];
            if (i != j) cross += std::fabs(g(i, j)) * h[i] * h[j];
          }
        }
        upper = std::min(upper, lmax * hsum);
        lower = std::max({lower - cross, lmin * lsum, 0.0});
        offsets_.push_back({{a, b, c}, std::sqrt(lower * (1.0 - 1e-6)), std::sqrt(upper * (1.0 + 1e-6))});
      }
  return true;
}

}  // namespace rmc

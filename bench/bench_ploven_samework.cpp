// The work a PLOVEN move cannot do without, written out on its own: the yardstick of the
// program's cost per move in bench_ploven_whole. The examples' boxes of fcc Cu scaled to
// 2,048, 16,384 and 500,000 atoms, with their bins, points, radii and move limits; a sweep
// visits every atom once in order:
// - a step drawn within the move limit, the new place wrapped into the box;
// - the atoms near the old and the new place through a cell list (cells half the reach
//   wide holding their atoms' places, those around both places visited once), both
//   distances PLOVEN's minimum-image metric form in double precision, the root within
//   reach only; a pair closer than the closest approach refuses the move;
// - the bins whose pair counts change, with their changes;
// - the model at every data point over the changed bins alone (count change times a
//   kernel per pair count, in floats), or the constraint's coordination number;
// - the chi-square in one pass over the points;
// - Metropolis (exp(-delta) against a uniform draw); an accepted move moves the atom in
//   the cell list and keeps the counts, the model and the chi-square.
// The model's data are the modes' own: the X-ray example's S(q) (mode s), the same as an
// intensity (mode i, as scripts/ploven-workdir.sh makes it for PLOVEN), and for EXAFS and
// the constraint a target the model meets in a blurred box.
// Each iteration makes a fresh box and runs the cycles bench_ploven_whole gives PLOVEN
// (10 at 2,048 atoms, 2 at 16,384, 1 at 500,000), timed without the set-up. Counters:
// cpu_us/move (user and system time over the moves, as bench_ploven_whole takes it),
// ratio (accepted over tried) and toocr (refused for a too close pair, over the visits),
// to set beside PLOVEN's rmc.cyc.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rmc/input/periodic.h"

namespace {

constexpr double kPi = 3.14159265358979;
constexpr float kCell = 3.615f;  // fcc Cu, A

struct Mode {
  const char* name;
  float deltar, rmax, close, drmax;  // the example's bin width, reach, closest approach, move limit (A)
  int points;                        // data points (0: the coordination constraint)
};
const Mode kModes[] = {{"constraints", 0.05f, 6.0f, 2.2f, 0.1f, 0},
                       {"exafs", 0.04f, 4.8f, 2.2f, 0.02f, 336},
                       {"xray", 0.05f, 6.0f, 2.2f, 0.05f, 651},
                       {"xray-i", 0.05f, 6.0f, 2.2f, 0.05f, 651}};

struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  float operator()() {  // uniform in [0, 1)
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<float>(s >> 40) * (1.0f / 16777216.0f);
  }
  float gauss() {
    float u = 0.0f;
    for (int i = 0; i < 12; ++i) u += (*this)();
    return u - 6.0f;
  }
};

// Cu X-ray form factor (Cromer-Mann, the example's rmc.aff.1).
double form_factor(double q) {
  const double s = q * q / (16.0 * kPi * kPi);
  return 13.338 * std::exp(-3.5828 * s) + 7.1676 * std::exp(-0.247 * s) + 5.6158 * std::exp(-11.3966 * s) +
         1.6735 * std::exp(-64.8126 * s) + 1.191;
}

class SameWork {
 public:
  SameWork(const Mode& mode, int cells) : m_(mode) {
    natom_ = 4 * cells * cells * cells;
    edge_ = cells * kCell;
    for (double& g : gmet_) g = 0.0;
    gmet_[0] = gmet_[4] = gmet_[8] = static_cast<double>(edge_) * edge_;
    r0_ = m_.close;
    nr_ = static_cast<int>((m_.rmax - r0_) / m_.deltar) + 1;
    reach_ = r0_ + static_cast<float>(nr_) * m_.deltar;
    reach2_ = static_cast<double>(reach_) * reach_;
    rinv_ = 1.0f / m_.deltar;
    rho_ = static_cast<double>(natom_) / (static_cast<double>(edge_) * edge_ * edge_);
    box(cells, m_.points == 336 ? 0.04f : 0.0f);
    // cells half the reach wide: the 5 x 5 x 5 around a place hold every atom within it
    cells_ = static_cast<int>(edge_ / (0.5f * reach_));
    members_.assign(static_cast<std::size_t>(cells_) * cells_ * cells_, {});
    cell_of_.resize(static_cast<std::size_t>(natom_));
    for (int a = 0; a < natom_; ++a) {
      cell_of_[a] = cell_at(x_[a], y_[a], z_[a]);
      members_[cell_of_[a]].add(x_[a], y_[a], z_[a], a);
    }
    counts_.assign(static_cast<std::size_t>(nr_), 0);
    for (int a = 0; a < natom_; ++a)
      near(a, x_[a], y_[a], z_[a], x_[a], y_[a], z_[a], [&](float r, float) {
        const int b = bin(r);
        if (b >= 0) ++counts_[b];  // each pair from both ends: 2 a pair
        return false;
      });
    change_.assign(static_cast<std::size_t>(nr_), 0);
    listed_.assign(static_cast<std::size_t>(nr_), 0);
    kernels();
  }

  // One visit of every atom (a function of its own, for a profile of the moves alone).
  __attribute__((noinline)) void sweep() {
    for (int a = 0; a < natom_; ++a) move(a);
  }
  double ratio() const { return tried_ > 0 ? static_cast<double>(accepted_) / tried_ : 0.0; }
  double too_close() const { return visits_ > 0 ? static_cast<double>(close_) / visits_ : 0.0; }
  int atoms() const { return natom_; }

 private:
  // fcc Cu, n cells per edge, each component blurred by sigma (A); box units in -1/2..1/2.
  void box(int n, float sigma) {
    static const float site[4][3] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
          for (const auto& s : site) {
            x_.push_back(wrap((i + s[0]) / n - 0.5f + sigma / edge_ * rng_.gauss()));
            y_.push_back(wrap((j + s[1]) / n - 0.5f + sigma / edge_ * rng_.gauss()));
            z_.push_back(wrap((k + s[2]) / n - 0.5f + sigma / edge_ * rng_.gauss()));
          }
  }
  static float wrap(float v) { return rmc::BoxPosition{v}.wrapped().v; }
  int cell_at(float x, float y, float z) const {
    auto c = [&](float v) { return rmc::BoxPosition{v}.cell_among(cells_); };
    return (c(x) * cells_ + c(y)) * cells_ + c(z);
  }
  int bin(float r) const {
    const float q = (r - r0_) * rinv_;
    return q >= 0.0f && q < static_cast<float>(nr_) ? static_cast<int>(q) : -1;
  }
  // f(rn, ro) for every other atom within reach of the new place (xn, yn, zn) or of the
  // old one (xo, yo, zo), its distances to both (reach where beyond): the atoms of the
  // cells around both places gathered once, both squares formed side by side; stops when
  // f returns true.
  template <class F>
  void near(int self, float xn, float yn, float zn, float xo, float yo, float zo, F&& f) {
    const int cn = cell_at(xn, yn, zn), co = cell_at(xo, yo, zo);
    int lo[3], hi[3];
    const int an[3] = {cn / cells_ / cells_, cn / cells_ % cells_, cn % cells_};
    const int ao[3] = {co / cells_ / cells_, co / cells_ % cells_, co % cells_};
    for (int d = 0; d < 3; ++d) {
      int a = an[d], b = ao[d];
      if (a - b > cells_ / 2) b += cells_;  // the same side of the wrap
      if (b - a > cells_ / 2) a += cells_;
      lo[d] = (a < b ? a : b) - 2;
      hi[d] = (a < b ? b : a) + 2;
      if (hi[d] - lo[d] >= cells_) hi[d] = lo[d] + cells_ - 1;  // no cell twice
    }
    std::size_t m = 0;
    for (int i = lo[0]; i <= hi[0]; ++i)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int k = lo[2]; k <= hi[2]; ++k) {
          const Cell& c =
              members_[(((i + cells_) % cells_) * cells_ + (j + cells_) % cells_) * cells_ + (k + cells_) % cells_];
          const std::size_t n = c.atom.size();
          if (gx_.size() < m + n) {
            for (auto* v : {&gx_, &gy_, &gz_}) v->resize(2 * (m + n));
            ga_.resize(2 * (m + n));
            dn_.resize(2 * (m + n));
            do_.resize(2 * (m + n));
          }
          std::memcpy(gx_.data() + m, c.x.data(), n * sizeof(float));
          std::memcpy(gy_.data() + m, c.y.data(), n * sizeof(float));
          std::memcpy(gz_.data() + m, c.z.data(), n * sizeof(float));
          std::memcpy(ga_.data() + m, c.atom.data(), n * sizeof(int));
          m += n;
        }
    const double pn[3] = {xn, yn, zn}, po[3] = {xo, yo, zo};
    if (wide_)
      squares_wide(pn, po, m);
    else
      squares_narrow(pn, po, m);
    for (std::size_t i = 0; i < m; ++i) {
      const double dn = dn_[i], dold = do_[i];
      if ((dn < reach2_ || dold < reach2_) && ga_[i] != self &&
          f(dn < reach2_ ? static_cast<float>(std::sqrt(dn)) : reach_,
            dold < reach2_ ? static_cast<float>(std::sqrt(dold)) : reach_))
        return;
    }
  }
  // The squared distances of both places to the m atoms gathered: PLOVEN's metric form in
  // double precision of the box-unit differences to their nearest images (the places lie
  // within the box, so one image away at most), in the processor's wide lanes where it has
  // them, as PLOVEN takes them. The lanes are written out (V of doubles, F as many floats):
  // g++ leaves a loop of the scalar nearest image in scalars.
  template <class V, class M, class F>
  __attribute__((always_inline)) inline void squares(const double* pn, const double* po, std::size_t m) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(double);
    const double g0 = gmet_[0], g4 = gmet_[4], g8 = gmet_[8], g3 = 2.0 * gmet_[3], g7 = 2.0 * gmet_[7],
                 g6 = 2.0 * gmet_[6];
    const double nx = pn[0], ny = pn[1], nz = pn[2], ox = po[0], oy = po[1], oz = po[2];
    const float* __restrict x = gx_.data(), * __restrict y = gy_.data(), * __restrict z = gz_.data();
    double* __restrict dn = dn_.data(), * __restrict dold = do_.data();
    std::size_t i = 0;
    for (; i + kLanes <= m; i += kLanes) {
      F fx, fy, fz;
      std::memcpy(&fx, x + i, sizeof fx);
      std::memcpy(&fy, y + i, sizeof fy);
      std::memcpy(&fz, z + i, sizeof fz);
      const V xi = __builtin_convertvector(fx, V), yi = __builtin_convertvector(fy, V),
              zi = __builtin_convertvector(fz, V);
      V a = rmc::nearest_image_within<V, M>(nx - xi), b = rmc::nearest_image_within<V, M>(ny - yi),
        c = rmc::nearest_image_within<V, M>(nz - zi);
      const V qn = g0 * a * a + g4 * b * b + g8 * c * c + g3 * a * b + g7 * b * c + g6 * a * c;
      a = rmc::nearest_image_within<V, M>(ox - xi), b = rmc::nearest_image_within<V, M>(oy - yi),
      c = rmc::nearest_image_within<V, M>(oz - zi);
      const V qo = g0 * a * a + g4 * b * b + g8 * c * c + g3 * a * b + g7 * b * c + g6 * a * c;
      std::memcpy(dn + i, &qn, sizeof qn);
      std::memcpy(dold + i, &qo, sizeof qo);
    }
    for (; i < m; ++i) {
      const double xi = x[i], yi = y[i], zi = z[i];
      double a = rmc::nearest_image_within(nx - xi), b = rmc::nearest_image_within(ny - yi),
             c = rmc::nearest_image_within(nz - zi);
      dn[i] = g0 * a * a + g4 * b * b + g8 * c * c + g3 * a * b + g7 * b * c + g6 * a * c;
      a = rmc::nearest_image_within(ox - xi), b = rmc::nearest_image_within(oy - yi),
      c = rmc::nearest_image_within(oz - zi);
      dold[i] = g0 * a * a + g4 * b * b + g8 * c * c + g3 * a * b + g7 * b * c + g6 * a * c;
    }
  }
  typedef double v4d __attribute__((vector_size(32)));
  typedef long long v4l __attribute__((vector_size(32)));
  typedef float v4f __attribute__((vector_size(16)));
  typedef double v2d __attribute__((vector_size(16)));
  typedef long long v2l __attribute__((vector_size(16)));
  typedef float v2f __attribute__((vector_size(8)));
  __attribute__((target("avx2"))) void squares_wide(const double* pn, const double* po, std::size_t m) {
    squares<v4d, v4l, v4f>(pn, po, m);
  }
  void squares_narrow(const double* pn, const double* po, std::size_t m) { squares<v2d, v2l, v2f>(pn, po, m); }

  // The kernels per pair count of each bin at every point, the constant part, the data.
  void kernels() {
    const int n = m_.points;
    const double dr = m_.deltar;
    // pairs per unit of g in bin m: (4/3) pi rho N (r2^3 - r1^3)
    std::vector<double> v(static_cast<std::size_t>(nr_));
    for (int b = 0; b < nr_; ++b) {
      const double r1 = r0_ + b * dr, r2 = r1 + dr;
      v[b] = 4.0 / 3.0 * kPi * rho_ * natom_ * (r2 * r2 * r2 - r1 * r1 * r1);
    }
    auto rad = [&](int b) { return r0_ + (b + 0.5) * dr; };
    if (n == 0) {
      // CN between the bins of 2.2 and 3.0 A, as PLOVEN's running coordination number
      // forms it: 4 pi rho dr / 6 r^2 (g(m-1) + 4 g(m) + g(m+1)) summed over the range.
      weight_.assign(static_cast<std::size_t>(nr_), 0.0f);
      const int i1 = 0, i2 = static_cast<int>((3.0 - r0_) / dr) - 1;
      for (int k = i1 + 1; k <= i2; ++k) {
        const double w = 4.0 * kPi * dr / 6.0 * rho_ * rad(k) * rad(k);
        for (int b : {k - 1, k, k + 1}) weight_[b] += static_cast<float>(w * (b == k ? 4.0 : 1.0) / v[b]);
      }
      cn_ = 0.0f;
      for (int b = 0; b < nr_; ++b) cn_ += weight_[b] * counts_[b];
      chisq_ = penalty(cn_);
      return;
    }
    kern_.assign(static_cast<std::size_t>(nr_) * n, 0.0f);
    model_.assign(static_cast<std::size_t>(n), 0.0f);
    data_.assign(static_cast<std::size_t>(n), 0.0f);
    weight_.assign(static_cast<std::size_t>(n), 1.0f);
    if (n == 336) {
      // EXAFS of one pair at the bin centre, k-weighted: 4 pi k rho A(k) / (k r^2)
      // exp(-2 r / lambda) sin(2 k r + phase) dr per unit of g.
      for (int j = 0; j < n; ++j) {
        const double k = 2.0 + 15.0 * j / (n - 1);
        for (int b = 0; b < nr_; ++b) {
          const double r = rad(b);
          kern_[static_cast<std::size_t>(b) * n + j] =
              static_cast<float>(4.0 * kPi * k * rho_ * 0.9 * std::exp(-0.01 * k * k) / (k * r * r) *
                                 std::exp(-2.0 * r / 8.0) * std::sin(2.0 * k * r - 1.2) * dr / v[b]);
        }
      }
    } else {
      // S(q), or I(q) = f^2 (S(q) + 1): 4 pi rho r^2 (g - 1) sin(qr)/(qr) dr over the bins,
      // g = 0 below them.
      std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/examples/ploven/xray/cu_blurred.sq");
      const bool intensity = m_.name[4] == '-';
      for (int j = 0; j < n; ++j) {
        double q = 0.0, s = 0.0;
        in >> q >> s;
        const double f2 = intensity ? form_factor(q) * form_factor(q) : 1.0;
        double base = 0.0;
        for (double r = 0.5 * dr; r < r0_; r += dr) base -= 4.0 * kPi * rho_ * r * r * std::sin(q * r) / (q * r) * dr;
        for (int b = 0; b < nr_; ++b) {
          const double r = rad(b), t = 4.0 * kPi * rho_ * r * r * std::sin(q * r) / (q * r) * dr;
          base -= t;
          kern_[static_cast<std::size_t>(b) * n + j] = static_cast<float>(f2 * t / v[b]);
        }
        model_[j] = static_cast<float>(f2 * base + (intensity ? f2 : 0.0));
        data_[j] = static_cast<float>(f2 * (s + (intensity ? 1.0 : 0.0)));
        // 1 / error^2: the X-ray example's errors; the intensity's leave as many moves
        // accepted as PLOVEN takes while it refines the scale from 0.8 (half at 2,048 atoms)
        weight_[j] = intensity ? 20.0f : 1.0f / (0.01f * 0.01f);
      }
    }
    for (int b = 0; b < nr_; ++b)
      for (int j = 0; j < n; ++j) model_[j] += kern_[static_cast<std::size_t>(b) * n + j] * counts_[b];
    if (n == 336) {
      // the target: the model of the box blurred further; its weight leaves as many moves
      // accepted as PLOVEN takes in the EXAFS example (0.8 of them at 2,048 atoms)
      for (int j = 0; j < n; ++j) data_[j] = 0.97f * model_[j];
      for (float& w : weight_) w = 1e6f;
    }
    trial_ = model_;
    chisq_ = chisq(model_);
  }
  float penalty(float cn) const {
    const float d = (10.0f - cn) / 0.1f;
    return d * d;
  }
  float chisq(const std::vector<float>& model) const {
    const float scale = 1.00386f, background = 0.000283f;
    float sum = 0.0f;
    const bool scattering = m_.points == 651;
    for (int j = 0; j < m_.points; ++j) {
      const float t = scattering ? scale * model[j] + background : model[j];
      const float d = data_[j] - t;
      sum += d * d * weight_[j];
    }
    return sum;
  }

  // The trial's model: the model kept plus, over the changed bins, kernel x count change
  // at every point, in the wide lanes where the processor has them.
  __attribute__((always_inline)) inline void trial_model() {
    const int n = m_.points;
    float* __restrict t = trial_.data();
    std::memcpy(t, model_.data(), sizeof(float) * n);
    for (int b : changed_) {
      if (change_[b] == 0) continue;
      const float by = static_cast<float>(change_[b]);
      const float* __restrict k = kern_.data() + static_cast<std::size_t>(b) * n;
      for (int j = 0; j < n; ++j) t[j] += k[j] * by;
    }
  }
  __attribute__((target("avx2"))) void trial_model_wide() { trial_model(); }
  void trial_model_narrow() { trial_model(); }

  void move(int a) {
    ++visits_;
    const float step = m_.drmax / edge_;
    const float xn = wrap(x_[a] + step * (2.0f * rng_() - 1.0f));
    const float yn = wrap(y_[a] + step * (2.0f * rng_() - 1.0f));
    const float zn = wrap(z_[a] + step * (2.0f * rng_() - 1.0f));
    ++tried_;
    changed_.clear();
    auto note = [&](int b, int by) {
      if (!listed_[b]) changed_.push_back(b);
      listed_[b] = 1;
      change_[b] += by;
    };
    bool close = false;
    near(a, xn, yn, zn, x_[a], y_[a], z_[a], [&](float rn, float ro) {
      if (rn < m_.close) return close = true;
      const int bn = bin(rn), bo = bin(ro);
      if (bn == bo) return false;
      if (bn >= 0) note(bn, 2);
      if (bo >= 0) note(bo, -2);
      return false;
    });
    if (close) {
      ++close_;
      for (int b : changed_) change_[b] = listed_[b] = 0;
      return;
    }
    // the trial's model over the changed bins, its chi-square in one pass
    float trial_chisq = 0.0f, cn = cn_;
    const int n = m_.points;
    if (n == 0) {
      for (int b : changed_) cn += weight_[b] * static_cast<float>(change_[b]);
      trial_chisq = penalty(cn);
    } else {
      if (wide_)
        trial_model_wide();
      else
        trial_model_narrow();
      trial_chisq = chisq(trial_);
    }
    const float delta = trial_chisq - chisq_;
    const bool accept = delta <= 0.0f || std::exp(-delta) > rng_();
    if (accept) {
      ++accepted_;
      x_[a] = xn, y_[a] = yn, z_[a] = zn;
      const int c = cell_at(xn, yn, zn);
      Cell& from = members_[cell_of_[a]];
      for (std::size_t i = 0; i < from.atom.size(); ++i)
        if (from.atom[i] == a) {
          if (c == cell_of_[a]) {
            from.x[i] = xn, from.y[i] = yn, from.z[i] = zn;
          } else {
            from.x[i] = from.x.back(), from.y[i] = from.y.back(), from.z[i] = from.z.back();
            from.atom[i] = from.atom.back();
            from.x.pop_back(), from.y.pop_back(), from.z.pop_back(), from.atom.pop_back();
            members_[c].add(xn, yn, zn, a);
            cell_of_[a] = c;
          }
          break;
        }
      for (int b : changed_) counts_[b] += change_[b];
      model_.swap(trial_);
      cn_ = cn;
      chisq_ = trial_chisq;
    }
    for (int b : changed_) change_[b] = listed_[b] = 0;
  }

  const Mode m_;
  int natom_ = 0, nr_ = 0, cells_ = 0;
  float edge_ = 0.0f, r0_ = 0.0f, reach_ = 0.0f, rinv_ = 0.0f;
  double reach2_ = 0.0;
  double rho_ = 0.0, gmet_[9];
  Rng rng_;
  std::vector<float> x_, y_, z_;
  std::vector<int> cell_of_;
  struct Cell {  // its atoms and their places side by side
    std::vector<float> x, y, z;
    std::vector<int> atom;
    void add(float px, float py, float pz, int a) {
      x.push_back(px), y.push_back(py), z.push_back(pz), atom.push_back(a);
    }
  };
  std::vector<Cell> members_;
  std::vector<float> gx_, gy_, gz_;  // the atoms gathered for a move
  std::vector<int> ga_;
  std::vector<double> dn_, do_;
  const bool wide_ = __builtin_cpu_supports("avx2");
  std::vector<int> counts_, change_, changed_;
  std::vector<char> listed_;
  std::vector<float> kern_, model_, trial_, data_, weight_;
  float cn_ = 0.0f, chisq_ = 0.0f;
  std::int64_t visits_ = 0, tried_ = 0, accepted_ = 0, close_ = 0;
};

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

// As bench_ploven_whole runs PLOVEN: a fresh box per iteration, then its cycles (one
// sweep each) timed, the set-up not.
void BM_SameWork(benchmark::State& state, const Mode& mode, int cells, int sweeps) {
  double cpu = 0.0, ratio = 0.0, close = 0.0;
  std::int64_t moves = 0;
  int atoms = 0;
  for (auto _ : state) {
    SameWork w(mode, cells);
    const double t0 = cpu_seconds();
    for (int c = 0; c < sweeps; ++c) w.sweep();
    const double t = cpu_seconds() - t0;
    state.SetIterationTime(t);
    cpu += t;
    moves += static_cast<std::int64_t>(w.atoms()) * sweeps;
    ratio += w.ratio();
    close += w.too_close();
    atoms = w.atoms();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["atoms"] = atoms;
  state.counters["cycles"] = sweeps;
  state.counters["cpu_us/move"] = moves > 0 ? cpu * 1e6 / static_cast<double>(moves) : 0.0;
  state.counters["ratio"] = n > 0 ? ratio / n : 0.0;
  state.counters["toocr"] = n > 0 ? close / n : 0.0;
}

const bool registered = [] {
  // bench_ploven_whole's boxes and cycles
  const int sizes[][2] = {{8, 10}, {16, 2}, {50, 1}};
  for (const Mode& m : kModes)
    for (const auto& s : sizes) {
      const std::string name = std::string("BM_SameWork/") + m.name + "/" + std::to_string(4 * s[0] * s[0] * s[0]);
      benchmark::RegisterBenchmark(name.c_str(), BM_SameWork, m, s[0], s[1])
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  return true;
}();

}  // namespace

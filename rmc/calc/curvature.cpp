#include "rmc/calc/curvature.h"

#include <algorithm>
#include <cmath>

namespace rmc {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The rows idx of m.
Square part(const Square& m, const std::vector<int>& idx) {
  Square p(static_cast<int>(idx.size()));
  for (int i = 0; i < p.n; ++i)
    for (int j = 0; j < p.n; ++j) p(i, j) = m(idx[at(i)], idx[at(j)]);
  return p;
}

// y = m x.
std::vector<double> times(const Square& m, const std::vector<double>& x) {
  std::vector<double> y(at(m.n), 0.0);
  for (int i = 0; i < m.n; ++i)
    for (int j = 0; j < m.n; ++j) y[at(i)] += m(i, j) * x[at(j)];
  return y;
}

// The product p q of two squares of one size.
Square product(const Square& p, const Square& q) {
  Square r(p.n);
  for (int i = 0; i < p.n; ++i)
    for (int k = 0; k < p.n; ++k) {
      const double v = p(i, k);
      if (v == 0.0) continue;
      for (int j = 0; j < p.n; ++j) r(i, j) += v * q(k, j);
    }
  return r;
}

double value_of(const HoldFn& hold, double v) { return hold ? hold(v) : v; }

}  // namespace

Square inverse_of(const Square& m, int& dependent) {
  const int n = m.n;
  dependent = -1;
  // On the matrix scaled to a unit diagonal, so that a row of tiny changes is no more
  // dependent than one of large ones.
  std::vector<double> d(at(n));
  for (int i = 0; i < n; ++i) {
    if (!(m(i, i) > 0.0) || !std::isfinite(m(i, i))) {
      dependent = i;
      return Square();
    }
    d[at(i)] = 1.0 / std::sqrt(m(i, i));
  }
  Square L(n);
  for (int j = 0; j < n; ++j) {
    double s = m(j, j) * d[at(j)] * d[at(j)];
    for (int k = 0; k < j; ++k) s -= L(j, k) * L(j, k);
    // What is left of a row once the rows before it are taken out: a row they
    // determine to about the rounding of the sums has none.
    if (!(s > 1e-12)) {
      dependent = j;
      return Square();
    }
    L(j, j) = std::sqrt(s);
    for (int i = j + 1; i < n; ++i) {
      double t = m(i, j) * d[at(i)] * d[at(j)];
      for (int k = 0; k < j; ++k) t -= L(i, k) * L(j, k);
      L(i, j) = t / L(j, j);
    }
  }
  // The inverse of the scaled matrix column by column, then scaled back.
  Square inv(n);
  std::vector<double> e(at(n)), z(at(n));
  for (int c = 0; c < n; ++c) {
    for (int i = 0; i < n; ++i) {
      double s = i == c ? 1.0 : 0.0;
      for (int k = 0; k < i; ++k) s -= L(i, k) * z[at(k)];
      z[at(i)] = s / L(i, i);
    }
    for (int i = n - 1; i >= 0; --i) {
      double s = z[at(i)];
      for (int k = i + 1; k < n; ++k) s -= L(k, i) * e[at(k)];
      e[at(i)] = s / L(i, i);
    }
    for (int i = 0; i < n; ++i) inv(i, c) = e[at(i)] * d[at(i)] * d[at(c)];
  }
  return inv;
}

BoundedMinimum bounded_minimum(const Square& A, std::span<const double> b, std::span<const double> lo,
                               std::span<const double> hi) {
  const int m = A.n;
  BoundedMinimum r;
  r.x.assign(at(m), 0.0);
  r.held.assign(at(m), 0);
  std::vector<double>& x = r.x;
  std::vector<int>& held = r.held;
  for (int k = 0; k < m; ++k) held[at(k)] = lo[at(k)] >= 0.0 ? -1 : hi[at(k)] <= 0.0 ? 1 : 0;
  // Each turn holds a row or lets one go, and the chi-square falls at every turn but a
  // hold; this many turns are never needed.
  for (int turn = 0; turn < 20 * m + 20; ++turn) {
    std::vector<int> free;
    for (int k = 0; k < m; ++k)
      if (held[at(k)] == 0) free.push_back(k);
    if (!free.empty()) {
      int dependent = 0;
      const Square inv = inverse_of(part(A, free), dependent);
      if (inv.n == 0) return r;
      std::vector<double> rhs(free.size());
      for (std::size_t i = 0; i < free.size(); ++i) {
        rhs[i] = b[at(free[i])];
        for (int l = 0; l < m; ++l)
          if (held[at(l)] != 0) rhs[i] -= A(free[i], l) * x[at(l)];
      }
      const std::vector<double> s = times(inv, rhs);
      // Towards the minimum of the free rows as far as the first limit on the way.
      double alpha = 1.0;
      int blocking = -1, side = 0;
      for (std::size_t i = 0; i < free.size(); ++i) {
        const int k = free[i];
        const double from = x[at(k)], to = s[i];
        if (to > hi[at(k)] && to != from) {
          const double a = (hi[at(k)] - from) / (to - from);
          if (a < alpha) alpha = a, blocking = k, side = 1;
        }
        if (to < lo[at(k)] && to != from) {
          const double a = (lo[at(k)] - from) / (to - from);
          if (a < alpha) alpha = a, blocking = k, side = -1;
        }
      }
      alpha = std::max(alpha, 0.0);
      for (std::size_t i = 0; i < free.size(); ++i) x[at(free[i])] += alpha * (s[i] - x[at(free[i])]);
      if (blocking >= 0) {
        x[at(blocking)] = side > 0 ? hi[at(blocking)] : lo[at(blocking)];
        held[at(blocking)] = side;
        continue;
      }
    }
    // The slope of the chi-square along each held row, 2 (A x - b): the steepest fall
    // inwards from its limit lets its row go.
    int release = -1;
    double steepest = 0.0;
    for (int k = 0; k < m; ++k) {
      if (held[at(k)] == 0) continue;
      double g = -b[at(k)];
      for (int l = 0; l < m; ++l) g += A(k, l) * x[at(l)];
      const double inwards = held[at(k)] * g;  // > 0: the chi-square falls inwards
      if (inwards > steepest) steepest = inwards, release = k;
    }
    if (release < 0) {
      r.solved = true;
      break;
    }
    held[at(release)] = 0;
  }
  double fall = 0.0;
  for (int k = 0; k < m; ++k) {
    fall += 2.0 * b[at(k)] * x[at(k)];
    for (int l = 0; l < m; ++l) fall -= x[at(k)] * A(k, l) * x[at(l)];
  }
  r.fall = fall;
  return r;
}

namespace {

// The model at the values and its chi-square.
double evaluate(const LeastSquares& ls, std::span<const double> values, std::vector<double>& y) {
  y.assign(ls.data.size(), 0.0);
  ls.model(values, y);
  double c = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) c += (ls.data[i] - y[i]) * (ls.data[i] - y[i]) * ls.weight[i];
  return c;
}

RowPlace place_of(const PassRow& row) {
  if (!(row.lo < row.hi) || row.value < row.lo || row.value > row.hi) return RowPlace::no_room;
  if (row.value == row.lo) return RowPlace::at_lower;
  if (row.value == row.hi) return RowPlace::at_upper;
  return RowPlace::inside;
}

// The corrected errors of the table's rows (see corrected_errors below).
std::vector<double> corrected_errors(const Pass& p, const std::vector<int>& table, const Square& C,
                                     const std::vector<double>& residual, const LeastSquares& ls);

}  // namespace

Pass least_squares_pass(const LeastSquares& ls) {
  Pass p;
  const int n = static_cast<int>(ls.rows.size());
  const std::size_t npts = ls.data.size();
  p.points = static_cast<int>(npts);
  std::vector<double> values(at(n));
  for (int k = 0; k < n; ++k) values[at(k)] = ls.rows[at(k)].value;
  if (ls.y0.size() == npts) {
    p.y0 = ls.y0;
    for (std::size_t i = 0; i < npts; ++i) p.chisq += (ls.data[i] - p.y0[i]) * (ls.data[i] - p.y0[i]) * ls.weight[i];
  } else {
    p.chisq = evaluate(ls, values, p.y0);
    p.evaluations = 1;
  }
  p.moves.resize(at(n));
  p.derivative.assign(at(n), std::vector<double>(npts, 0.0));
  std::vector<double> y(npts);
  std::vector<int> measured;
  for (int k = 0; k < n; ++k) {
    const PassRow& row = ls.rows[at(k)];
    RowMove& mv = p.moves[at(k)];
    mv.place = place_of(row);
    if (mv.place == RowPlace::no_room) continue;
    const double up = row.hi - row.value, down = row.value - row.lo;
    double h = row.step > 0.0 ? row.step : 1e-6 * std::max(std::fabs(row.value), 1.0);
    // Inwards from a limit; upwards inside, unless the upper limit lies within the move
    // and there is more room below.
    const int dir = mv.place == RowPlace::at_lower   ? 1
                    : mv.place == RowPlace::at_upper ? -1
                                                     : (up >= h || up >= down ? 1 : -1);
    const double room = dir > 0 ? up : down;
    // One move a row, small: a forward difference is off by half the move times the
    // model's second derivative, which shifts the minimum where the residuals look like
    // it (a misfit of the widths against a line's position). A move that changes the
    // chi-square by 1/16 to 4 keeps that well below the errors, and the model's 4-byte
    // rounding far below the change; a first move outside it is scaled to a change of 1.
    double move = 0.0, rise = 0.0;
    for (int tries = 0; tries < 12; ++tries) {
      const bool capped = h >= room;
      const double to = value_of(ls.hold, row.value + dir * std::min(h, room));
      const double d = to - row.value;
      // Below the rounding of the row: a larger move; rounded past the limit: a smaller.
      if (d == 0.0) {
        if (capped) break;
        h *= 16.0;
        continue;
      }
      if (dir > 0 ? to > row.hi : to < row.lo) {
        h = 0.5 * std::min(h, room);
        continue;
      }
      values[at(k)] = to;
      ls.model(values, y);
      ++p.evaluations;
      values[at(k)] = row.value;
      double c = 0.0;
      for (std::size_t i = 0; i < npts; ++i) c += (y[i] - p.y0[i]) * (y[i] - p.y0[i]) * ls.weight[i];
      move = d, rise = c;
      for (std::size_t i = 0; i < npts; ++i) p.derivative[at(k)][i] = (y[i] - p.y0[i]) / d;
      if ((c >= 1.0 / 16.0 && c <= 4.0) || (capped && c < 1.0 / 16.0)) break;
      // The rise goes with the square of the move: one scaling lands near 1.
      h = c > 0.0 ? std::fabs(d) / std::sqrt(c) : 16.0 * std::fabs(d);
    }
    mv.move = move, mv.rise = rise;
    if (!(rise > 0.0)) {
      p.fault_row = k;
      p.fault = "does not change the model";
      return p;
    }
    measured.push_back(k);
  }

  const int m = static_cast<int>(measured.size());
  std::vector<double> r(npts);
  for (std::size_t i = 0; i < npts; ++i) r[i] = ls.data[i] - p.y0[i];
  p.A = Square(m);
  p.b.assign(at(m), 0.0);
  for (int k = 0; k < m; ++k) {
    const std::vector<double>& jk = p.derivative[at(measured[at(k)])];
    for (std::size_t i = 0; i < npts; ++i) p.b[at(k)] += jk[i] * ls.weight[i] * r[i];
    for (int l = 0; l <= k; ++l) {
      const std::vector<double>& jl = p.derivative[at(measured[at(l)])];
      double s = 0.0;
      for (std::size_t i = 0; i < npts; ++i) s += jk[i] * ls.weight[i] * jl[i];
      p.A(k, l) = p.A(l, k) = s;
    }
  }
  std::vector<double> lo(at(m)), hi(at(m));
  for (int k = 0; k < m; ++k) {
    const PassRow& row = ls.rows[at(measured[at(k)])];
    lo[at(k)] = row.lo - row.value;
    hi[at(k)] = row.hi - row.value;
  }
  BoundedMinimum bm = bounded_minimum(p.A, p.b, lo, hi);
  // The minimum over every row, those without room standing still.
  p.minimum.x.assign(at(n), 0.0);
  p.minimum.held.assign(at(n), 0);
  p.minimum.fall = bm.fall;
  p.minimum.solved = bm.solved;
  for (int k = 0; k < m; ++k) {
    p.minimum.x[at(measured[at(k)])] = bm.x[at(k)];
    p.minimum.held[at(measured[at(k)])] = bm.held[at(k)];
  }
  if (!bm.solved) {
    int dependent = 0;
    (void)inverse_of(p.A, dependent);
    p.fault_row = measured[at(std::max(dependent, 0))];
    p.fault = "does not change the model apart from the other free rows";
    return p;
  }
  p.inwards.assign(at(n), 0.0);
  for (int k = 0; k < m; ++k) {
    const RowPlace pl = p.moves[at(measured[at(k)])].place;
    if (pl != RowPlace::at_lower && pl != RowPlace::at_upper) continue;
    double g = -p.b[at(k)];
    for (int l = 0; l < m; ++l)
      if (l != k) g += p.A(k, l) * bm.x[at(l)];
    p.inwards[at(measured[at(k)])] = 2.0 * g * (pl == RowPlace::at_lower ? 1.0 : -1.0);
  }

  // The rows with errors: every measured row but those at a limit that stay held there.
  std::vector<int> tk;  // their places among the measured rows
  for (int k = 0; k < m; ++k) {
    const RowPlace pl = p.moves[at(measured[at(k)])].place;
    if ((pl == RowPlace::at_lower || pl == RowPlace::at_upper) && bm.held[at(k)] != 0) continue;
    tk.push_back(k);
    p.table.push_back(measured[at(k)]);
  }
  const int t = static_cast<int>(tk.size());
  p.scale = static_cast<int>(npts) > t ? std::sqrt(p.chisq / static_cast<double>(static_cast<int>(npts) - t)) : 1.0;
  if (t == 0) return p;
  int dependent = 0;
  const Square C = inverse_of(part(p.A, tk), dependent);
  if (C.n == 0) {
    p.fault_row = p.table[at(dependent)];
    p.fault = "does not change the model apart from the other free rows";
    return p;
  }
  // The residuals at the minimum by the curvature, where the errors hold.
  std::vector<double> rm = r;
  for (int k = 0; k < n; ++k) {
    const double xk = p.minimum.x[at(k)];
    if (xk == 0.0) continue;
    for (std::size_t i = 0; i < npts; ++i) rm[i] -= p.derivative[at(k)][i] * xk;
  }
  for (int i = 0; i < t; ++i) {
    p.error.push_back(std::sqrt(C(i, i)));
    p.scaled.push_back(std::sqrt(C(i, i)) * p.scale);
    p.others_held.push_back(1.0 / std::sqrt(p.A(tk[at(i)], tk[at(i)])));
  }
  p.corrected = corrected_errors(p, p.table, C, rm, ls);
  return p;
}

namespace {

// The corrected errors, from the residuals at the minimum block by block. A block's
// residuals, summed with the rows' changes (s_b = J_b'W r_b, A_b its J'WJ), move the rows
// by u_b = (A - A_b)^-1 s_b from the fit without it: a delete-a-block jackknife.
// The errors' noise alone gives u_b the spread N_b = (A - A_b)^-1 - C; what u_b u_b'
// holds beyond it is the misfit of the blocks: the block's own, D_b (the spread it gives
// the rows in the fit), and the others' through the block's leverage G_b = (A - A_b)^-1
// A_b, so that on average u_b u_b' - N_b = D_b + G_b (D - D_b) G_b', D the sum of them
// all. Solved for the D_b, C + D is the covariance of the rows with the misfit as it
// lies: a misfit at one strong line counts whole, where the residuals the fit leaves
// there show only part of it, and one spread over the lines is not counted twice. A
// block that alone fixes some rows (A - A_b has no inverse) gives its sandwich C s_b s_b'
// C less what noise gives it. The corrected error never falls below the scaled one.
std::vector<double> corrected_errors(const Pass& p, const std::vector<int>& table, const Square& C,
                                     const std::vector<double>& residual, const LeastSquares& ls) {
  const int t = static_cast<int>(table.size());
  const std::size_t npts = residual.size(), tt = at(t) * at(t);
  Square A(t);
  std::vector<std::vector<double>> s;
  std::vector<Square> Ab;
  std::size_t from = 0;
  for (int end : ls.block_ends) {
    const std::size_t to = std::min(npts, static_cast<std::size_t>(std::max(end, 0)));
    if (to <= from) continue;
    std::vector<double> sb(at(t), 0.0);
    Square a(t);
    for (int k = 0; k < t; ++k) {
      const std::vector<double>& jk = p.derivative[at(table[at(k)])];
      for (std::size_t i = from; i < to; ++i) sb[at(k)] += jk[i] * ls.weight[i] * residual[i];
      for (int l = 0; l <= k; ++l) {
        const std::vector<double>& jl = p.derivative[at(table[at(l)])];
        double v = 0.0;
        for (std::size_t i = from; i < to; ++i) v += jk[i] * ls.weight[i] * jl[i];
        a(k, l) = a(l, k) = v;
      }
    }
    for (std::size_t k = 0; k < tt; ++k) A.a[k] += a.a[k];
    s.push_back(std::move(sb));
    Ab.push_back(std::move(a));
    from = to;
  }
  const std::size_t nb = s.size();
  std::vector<Square> U(nb, Square(t)), G(nb, Square(t));
  for (std::size_t q = 0; q < nb; ++q) {
    Square rest(t);
    for (std::size_t k = 0; k < tt; ++k) rest.a[k] = A.a[k] - Ab[q].a[k];
    int dependent = 0;
    const Square inv = inverse_of(rest, dependent);
    if (inv.n == 0) {
      const std::vector<double> cs = times(C, s[q]);
      const Square CA = product(C, Ab[q]), CAC = product(CA, C), CACAC = product(CA, CAC);
      for (int k = 0; k < t; ++k)
        for (int l = 0; l < t; ++l) U[q](k, l) = cs[at(k)] * cs[at(l)] - (CAC(k, l) - CACAC(k, l));
      continue;  // G_b stays 0
    }
    const std::vector<double> u = times(inv, s[q]);
    for (int k = 0; k < t; ++k)
      for (int l = 0; l < t; ++l) U[q](k, l) = u[at(k)] * u[at(l)] - (inv(k, l) - C(k, l));
    G[q] = product(inv, Ab[q]);
  }
  // D_b = U_b - G_b (D - D_b) G_b', by a damped iteration from D_b = U_b (the undamped one
  // swings about the solution); it converges while the blocks' leverage is below 3.
  std::vector<Square> D = U;
  Square total(t);
  for (const Square& d : D)
    for (std::size_t k = 0; k < tt; ++k) total.a[k] += d.a[k];
  for (int turn = 0; turn < 500; ++turn) {
    double change = 0.0, size = 0.0;
    Square next_total(t);
    for (std::size_t q = 0; q < nb; ++q) {
      Square rest(t), gt(t);
      for (std::size_t k = 0; k < tt; ++k) rest.a[k] = total.a[k] - D[q].a[k];
      for (int k = 0; k < t; ++k)
        for (int l = 0; l < t; ++l) gt(k, l) = G[q](l, k);
      const Square grg = product(product(G[q], rest), gt);
      for (std::size_t k = 0; k < tt; ++k) {
        const double v = 0.5 * D[q].a[k] + 0.5 * (U[q].a[k] - grg.a[k]);
        change = std::max(change, std::fabs(v - D[q].a[k]));
        D[q].a[k] = v;
        next_total.a[k] += v;
      }
    }
    total = next_total;
    for (int k = 0; k < t; ++k) size = std::max(size, C(k, k) + std::fabs(total(k, k)));
    if (change <= 1e-7 * size) break;
  }
  std::vector<double> out(at(t));
  for (int k = 0; k < t; ++k) out[at(k)] = std::max(std::sqrt(std::max(C(k, k) + total(k, k), 0.0)), p.scaled[at(k)]);
  return out;
}

}  // namespace

double chi_square(const LeastSquares& ls, std::span<const double> values) {
  std::vector<double> y;
  return evaluate(ls, values, y);
}

namespace {

// The rows moved by x (over every row), as they hold them; a row held at a limit stands on
// it.
std::vector<double> moved_values(const LeastSquares& ls, const std::vector<double>& x,
                                 const std::vector<int>& at_limit) {
  std::vector<double> v(ls.rows.size());
  for (std::size_t k = 0; k < v.size(); ++k) {
    const PassRow& row = ls.rows[k];
    if (at_limit[k] != 0)
      v[k] = at_limit[k] > 0 ? row.hi : row.lo;
    else
      v[k] = x[k] == 0.0 ? row.value : value_of(ls.hold, row.value + x[k]);
  }
  return v;
}

}  // namespace

Judged judge_minimum(const LeastSquares& ls, const Pass& pass, double tolerance) {
  Judged j;
  const std::size_t n = ls.rows.size();
  j.held.assign(n, 0);
  for (const PassRow& row : ls.rows) j.values.push_back(row.value);
  std::vector<double> x = pass.minimum.x;
  x.resize(n, 0.0);
  if (std::all_of(x.begin(), x.end(), [](double v) { return v == 0.0; })) return j;
  std::vector<int> held = pass.minimum.held;
  held.resize(n, 0);
  // A step is taken when the model lies lower by a quarter of the fall the curvature
  // foretells for it, or lower at all where that fall is below 1; else the lowest of
  // those that lie lower.
  Judged tried, lowest;
  auto take = [&](const std::vector<int>& at_limit, double foretold) {
    const std::vector<double> v = moved_values(ls, x, at_limit);
    const double c = chi_square(ls, v);
    if (!(c <= pass.chisq + tolerance)) return false;
    if (!lowest.lowered || c < lowest.chisq) {
      lowest = tried;
      lowest.lowered = true, lowest.chisq = c, lowest.values = v, lowest.held = at_limit;
    }
    return pass.chisq - c >= foretold / 4.0 || foretold < kFallToSearch;
  };
  auto judged = [&]() -> Judged {
    if (lowest.lowered) return lowest;
    j.cuts = tried.cuts, j.reach = tried.reach;
    return j;
  };
  // Where the minimum lies less than 1 lower the page's loop ends: nothing nearer is tried.
  if (take(held, pass.minimum.fall) || pass.minimum.fall < kFallToSearch) return judged();

  // A curvature measured where the rows stand can send a row far beyond where it holds
  // (a width along a curved valley, a row to a limit where the model changes wholly):
  // scaling every move down with it would leave the others short of their minimum.
  std::vector<int> measured;
  for (std::size_t k = 0; k < n; ++k)
    if (pass.moves[k].place != RowPlace::no_room) measured.push_back(static_cast<int>(k));
  const int m = static_cast<int>(measured.size());
  if (pass.A.n != m) return judged();
  std::vector<double> sigma(at(m)), lo(at(m)), hi(at(m));
  double reach = 0.0;
  for (int i = 0; i < m; ++i) {
    sigma[at(i)] = 1.0 / std::sqrt(pass.A(i, i));
    reach = std::max(reach, std::fabs(x[at(measured[at(i)])]) / sigma[at(i)]);
  }
  // From half the full moves' reach (at most 64 errors), halved down to a 64th of an error.
  reach = std::min(reach, 128.0);
  for (int cut = 1; (reach /= 2.0) >= 1.0 / 64.0; ++cut) {
    for (int i = 0; i < m; ++i) {
      const PassRow& row = ls.rows[at(measured[at(i)])];
      lo[at(i)] = std::max(row.lo - row.value, -reach * sigma[at(i)]);
      hi[at(i)] = std::min(row.hi - row.value, reach * sigma[at(i)]);
    }
    const BoundedMinimum bm = bounded_minimum(pass.A, pass.b, lo, hi);
    tried.cuts = cut, tried.reach = reach, tried.boxed.clear();
    if (!bm.solved) continue;
    std::vector<int> at_limit(n, 0);
    std::fill(x.begin(), x.end(), 0.0);
    for (int i = 0; i < m; ++i) {
      const auto k = at(measured[at(i)]);
      const PassRow& row = ls.rows[k];
      x[k] = bm.x[at(i)];
      if (bm.held[at(i)] == 0) continue;
      // On a limit of its own, or at the edge of the box.
      if (bm.x[at(i)] == (bm.held[at(i)] > 0 ? row.hi - row.value : row.lo - row.value))
        at_limit[k] = bm.held[at(i)];
      else
        tried.boxed.push_back(static_cast<int>(k));
    }
    if (take(at_limit, bm.fall)) return judged();
  }
  return judged();
}

std::vector<int> line_blocks(std::span<const double> p, std::span<const int> set_ends, int& length, int& width) {
  const int n = static_cast<int>(p.size());
  width = 0;
  int first = 0;
  for (int last : set_ends) {
    if (last <= first) continue;
    int top = first;
    for (int i = first; i < last; ++i)
      if (p[at(i)] > p[at(top)]) top = i;
    int w = 1;
    for (int i = top - 1; i >= first && p[at(i)] >= p[at(top)] / 2; --i) ++w;
    for (int i = top + 1; i < last && p[at(i)] >= p[at(top)] / 2; ++i) ++w;
    width = std::max(width, w);
    first = last;
  }
  int L = (n + 63) / 64;
  L = std::max(L, 8 * width);
  L = std::min(L, n / 16);
  L = std::max(L, 1);
  length = L;
  std::vector<int> ends;
  int from = 0;  // one past the last point of the block before
  for (int last : set_ends) {
    // A block ends at the lowest point from half its length to one and a half.
    while (last - from > L + L / 2.0) {
      int best = from + L / 2;
      for (int i = best; i < std::min(from + L + L / 2, last - 1); ++i)
        if (p[at(i)] < p[at(best)]) best = i;
      ends.push_back(best + 1);
      from = best + 1;
    }
    ends.push_back(last);
    from = last;
  }
  return ends;
}

}  // namespace rmc

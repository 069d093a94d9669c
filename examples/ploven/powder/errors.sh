#!/bin/sh
# The standard errors of a refined rie.par from the curvature of its chi-square. Every
# free row (a step above 0, not correlated to another) is moved by +-h with the others
# where they are, each model evaluated by a run of 0 fitter cycles; the model's
# derivatives J give the curvature J'WJ (W the points' 1 / error^2) and its inverse the
# covariance of the free rows together. A row's error is the change that raises the
# chi-square by 1 with every other free row refined again at each of its values (the
# profile); "others held" is the same with the others where they are, the scale on which
# the row alone moves the chi-square. h is sought per row so that the move alone raises
# the chi-square by 4 to 100; the rows of rie.par are 4-byte reals, so the derivatives
# take the moves as PLOVEN holds them. A row within h of a limit is held there, out of the
# covariance, and told: "held by the data" when the chi-square rises inwards, "held by its
# step" when it falls (the fitter has not reached it: lower its step, or take rie.min).
#
# Two errors beside it allow for a misfit that is not the errors' noise. The scaled error
# is the error times sqrt(chi-square / (points - free rows)): the misfit taken as noise of
# the same size at every point, independent from point to point. The corrected error
# takes the misfit as it lies: the residuals of each block of consecutive points, summed
# with their derivatives (s, the block's J'W(data - model)), spread the refined rows by
# C (sum over the blocks of s s') C, C the covariance, as a wild bootstrap that flips the
# residuals block by block would. Set against what the errors' noise would give the same
# way after the fit (A_b - A_b C A_b for a block, A_b its J'WJ), the ratio times the error
# is the corrected error, never below the scaled one. A block is about a 64th of the
# points, at least 8 widths of the strongest line and at most a 16th, and ends where the
# lines are lowest: a misfit correlated over a line, as a line shape the model lacks or a
# displaced line leaves, counts whole (the line above the table gives the blocks).
#
#   sh examples/ploven/powder/errors.sh [build directory [refinement directory]]
#
# The refinement directory (default: this one) holds what a run of it reads: rmc.par, the
# data, rmc.aff.N and as rie.par the rie.fit to judge. The runs go to a temporary
# directory; of the refinement directory's files only rie.min is written: rie.par with
# the free rows moved by the last column, to the chi-square's minimum by this curvature
# within the rows' limits (a row whose minimum lies beyond a limit is held at it and the
# others solved again without its move). The line above the table says how much lower
# that minimum lies by the curvature; the line below it what a run of rie.min gives. A
# rie.min never lies higher than rie.par (beyond the tables' rounding): where the full
# move would raise the chi-square, it is halved until it does not, or rie.min is rie.par.
# While rie.min lies 1 or more lower, the refinement has not reached its minimum and its
# errors are not yet those of the fit: copy rie.min to rie.par and run again; stop when it
# lies less than 1 lower.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
from=$(cd "${2:-.}" && pwd)
[ -x "$build/ploven" ] || { echo "errors: $build/ploven not built" >&2; exit 1; }
[ -f "$from/rie.par" ] || { echo "errors: no rie.par in $from" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp -r "$from/." "$work/"
cd "$work"
rm -f .ploven.lock
awk 'NR == 1 { $0 = "0 ngmcyc" } { print }' rie.par > base.par

# The 4-byte real PLOVEN reads for a number written with 9 digits: the nearest one.
f32='function f32(x,   ax, e, u) {
  x = sprintf("%.9g", x) + 0
  if (x == 0) return 0
  ax = x < 0 ? -x : x
  e = int(log(ax) / log(2)); while (2 ^ e > ax) e--; while (2 ^ (e + 1) <= ax) e++
  if (e < -126) e = -126
  u = 2 ^ (e - 23)
  return (x < 0 ? -1 : 1) * u * int(ax / u + 0.5)
}'

# evaluate OUT: the model of every point of every set (data, model, error) into OUT, from
# rie.par here (the sets' tables in their order: one digit each).
evaluate() {
  rm -f rmc.rie.ini.*
  "$build/ploven" > ploven.out || { cat ploven.out >&2; echo "errors: ploven failed" >&2; exit 1; }
  awk '!/^#/ { print $3, $4, $7 }' rmc.rie.ini.* > "$1"
}
# model OUT [ROW VALUE]: the model from base.par with that row set and the rows correlated
# to it following it, as the fitter moves them.
model() {
  awk -v i="${2:-0}" -v v="${3:-0}" '
    NR > 7 && $1 == i { $2 = sprintf("%.9g", v) }
    NR > 7 && i > 0 && $6 == i { $2 = sprintf("%.9g", $7 * v + $8) }
    { print }' base.par > rie.par
  evaluate "$1"
}
# moved FACTOR FILE > PAR: FILE (a rie.par) with every row of "moves" (index, value,
# move) at its value plus FACTOR times its move, the rows correlated to it following.
moved() {
  awk -v f="$1" 'FNR == NR { to[$1] = sprintf("%.9g", $2 + f * $3); next }
    FNR > 7 && ($1 in to) { $2 = to[$1] }
    FNR > 7 && $6 + 0 > 0 && (($6 + 0) in to) { $2 = sprintf("%.9g", $7 * to[$6 + 0] + $8) }
    { print }' moves "$2"
}
# chisq A: the chi-square of model A.
chisq() { awk '{ c += (($1 - $2) / $3) ^ 2 } END { printf "%.6f\n", c }' "$1"; }

model y0
# The blocks of the corrected error: about a 64th of the points each, at least 8 widths of
# the strongest line (its points above half its height over the background: the line
# and its neighbours, a K-alpha-2 beside its K-alpha-1), at most a 16th; each ends where
# the lines are lowest near its length, so that no line is cut in two, and at the end of
# each set. "blocks" holds the last point of every block.
awk 'FNR == 1 && NR > 1 { last[++ns] = n } !/^#/ { p[++n] = $4 - $5 }
  END {
    last[++ns] = n
    for (s = 1; s <= ns; s++) {
      first = s > 1 ? last[s - 1] + 1 : 1
      top = first
      for (i = first; i <= last[s]; i++) if (p[i] > p[top]) top = i
      w = 1
      for (i = top - 1; i >= first && p[i] >= p[top] / 2; i--) w++
      for (i = top + 1; i <= last[s] && p[i] >= p[top] / 2; i++) w++
      if (w > width) width = w
    }
    L = int((n + 63) / 64); if (L < 8 * width) L = 8 * width; if (L > int(n / 16)) L = int(n / 16); if (L < 1) L = 1
    printf "%d %d\n", L, width > "widths"
    from = 0
    for (s = 1; s <= ns; s++) {
      while (last[s] - from > L + L / 2) {
        best = from + int(L / 2) + 1
        for (i = best; i <= from + L + int(L / 2) && i < last[s]; i++) if (p[i] < p[best]) best = i
        print best; from = best
      }
      print last[s]; from = last[s]
    }
  }' rmc.rie.ini.* > blocks
read -r blocklen width < widths
# The free rows: index, value, minimum, maximum, step, name.
awk 'NR > 7 && $5 + 0 > 0 && $6 + 0 == 0 { print $1, $2, $3, $4, $5, $9 }' base.par > free
[ -s free ] || { echo "errors: no free row in rie.par" >&2; exit 1; }
: > rows
while read -r i v lo hi step name; do
  h=$(awk -v s="$step" 'BEGIN { print s / 10 }')
  tries=0
  while :; do
    # The move d: +h inside the limits by h, else a step inwards from the nearer limit;
    # the values PLOVEN holds up (or inwards) and down, and the moves as it holds them.
    set -- $(awk -v v="$v" -v h="$h" -v lo="$lo" -v hi="$hi" "$f32"' BEGIN {
      in_ = v - h > lo && v + h < hi; d = in_ ? h : (v - lo < hi - v ? h : -h)
      v32 = f32(v); up = f32(v32 + d); down = f32(v32 - h)
      printf "%.9g %.9g %.9g %d %.9g %.9g %.9g\n", up, down, d, in_, v32, up - v32, in_ ? v32 - down : 0 }')
    up=$1 down=$2 inside=$4 moves="$5 $6 $7"
    model "y.$i.p" "$i" "$up"
    tries=$((tries + 1))
    # The rise of the chi-square by the move alone; h 4 times larger or smaller until it
    # lies within 4 to 100.
    set -- $(paste -d ' ' y0 "y.$i.p" | awk -v h="$h" '{ c += (($5 - $2) / $3) ^ 2 }
      END { f = c < 4 ? 4 : (c > 100 ? 0.25 : 1); print f, h * f }')
    [ "$1" != 1 ] && [ "$tries" -lt 12 ] || break
    h=$2
  done
  if [ "$inside" = 1 ]; then model "y.$i.m" "$i" "$down"; else cp y0 "y.$i.m"; fi
  echo "$i $moves $inside $name $lo $hi" >> rows
done < free

# The derivative of each row's model, point by point: central inside the limits, forward
# (from the limit inwards) at a limit.
set --
while read -r i v dp dm inside name lo hi; do set -- "$@" "y.$i.p" "y.$i.m"; done < rows
paste -d ' ' y0 "$@" | awk -v rows="$(cat rows | tr '\n' ';')" -v ends="$(cat blocks | tr '\n' ' ')" \
  -v L="$blocklen" -v width="$width" '
  # Solves M x = r for the n unknowns of M by Gauss-Jordan elimination with the largest
  # pivot of each column; 0 when M is singular.
  function solve(n, M, r, x,   c, k, l, p, t, piv, fac, G, g) {
    for (k = 1; k <= n; k++) { g[k] = r[k]; for (l = 1; l <= n; l++) G[k, l] = M[k, l] }
    for (c = 1; c <= n; c++) {
      p = c
      for (k = c + 1; k <= n; k++) if ((G[k, c] < 0 ? -G[k, c] : G[k, c]) > (G[p, c] < 0 ? -G[p, c] : G[p, c])) p = k
      if (G[p, c] == 0) return 0
      for (l = 1; l <= n; l++) { t = G[c, l]; G[c, l] = G[p, l]; G[p, l] = t }
      t = g[c]; g[c] = g[p]; g[p] = t
      piv = G[c, c]
      for (l = 1; l <= n; l++) G[c, l] /= piv
      g[c] /= piv
      for (k = 1; k <= n; k++) if (k != c && G[k, c] != 0) {
        fac = G[k, c]
        for (l = 1; l <= n; l++) G[k, l] -= fac * G[c, l]
        g[k] -= fac * g[c]
      }
    }
    for (k = 1; k <= n; k++) x[k] = g[k]
    return 1
  }
  # The move x of the rows inside their limits to the minimum of the chi-square by the
  # curvature, chi-square(x) = chi-square - 2 b`x + x`Ax, within the limits lo_k < x_k <
  # hi_k: a row whose move would cross a limit is held at it and the others solved again
  # with its move as made (an active set), until no row crosses and no held row would
  # move inwards.
  function minimum(m, x,   k, l, nf, it, F, S, Mf, rf, t, alpha, blk, side, a, g, worst, rel) {
    for (k = 1; k <= m; k++) { x[k] = 0; held[k] = 0 }
    for (it = 0; it < 10 * m + 10; it++) {
      nf = 0
      for (k = 1; k <= m; k++) if (!held[k]) F[++nf] = k
      if (nf > 0) {
        for (k = 1; k <= nf; k++) {
          rf[k] = B[F[k]]
          for (l = 1; l <= m; l++) if (held[l]) rf[k] -= AA[F[k], l] * x[l]
          for (l = 1; l <= nf; l++) Mf[k, l] = AA[F[k], F[l]]
        }
        if (!solve(nf, Mf, rf, S)) return 0
        alpha = 1; blk = 0
        for (k = 1; k <= nf; k++) {
          t = S[k]
          if (t > hi_[F[k]]) { a = (hi_[F[k]] - x[F[k]]) / (t - x[F[k]]); if (a < alpha) { alpha = a; blk = F[k]; side = 1 } }
          if (t < lo_[F[k]]) { a = (lo_[F[k]] - x[F[k]]) / (t - x[F[k]]); if (a < alpha) { alpha = a; blk = F[k]; side = -1 } }
        }
        for (k = 1; k <= nf; k++) x[F[k]] += alpha * (S[k] - x[F[k]])
        if (blk) { x[blk] = side > 0 ? hi_[blk] : lo_[blk]; held[blk] = side; continue }
      }
      # At the minimum with the held rows where they are: free the one held row that the
      # chi-square would move inwards most.
      worst = 0; rel = 0
      for (k = 1; k <= m; k++) if (held[k]) {
        g = -B[k]
        for (l = 1; l <= m; l++) g += AA[k, l] * x[l]
        if (held[k] * g > worst) { worst = held[k] * g; rel = k }
      }
      if (!rel) return 1
      held[rel] = 0
    }
    return 1
  }
  BEGIN {
    n = split(rows, line, ";") - 1
    for (k = 1; k <= n; k++) {
      split(line[k], f, " ")
      idx[k] = f[1]; val[k] = f[2]; dp[k] = f[3]; dm[k] = f[4]; in_[k] = f[5]; name[k] = f[6]; lo[k] = f[7]; hi[k] = f[8]
    }
    m = 0
    for (k = 1; k <= n; k++) if (in_[k]) use[++m] = k
    split(ends, end_, " ")
    bi = 1
  }
  {
    np++; w = 1 / ($3 * $3); res = $1 - $2; chi += res * res * w
    for (k = 1; k <= n; k++) J[k] = ($(6 * k - 1) - $(6 * k + 2)) / (dp[k] + dm[k])
    for (k = 1; k <= n; k++) { b[k] += J[k] * w * res; for (l = 1; l <= n; l++) A[k, l] += J[k] * w * J[l] }
    # The running block`s J`W(data - model) and J`WJ over the rows inside, taken into the
    # sums at its last point.
    for (k = 1; k <= m; k++) { s[k] += J[use[k]] * w * res; for (l = 1; l <= m; l++) Ab[k, l] += J[use[k]] * w * J[use[l]] }
    if (np == end_[bi]) { close_block(); bi++ }
  }
  # The block into the sums: Sb, the outer products of its J`W(data - model), and later
  # Eb, what they would be on average were the residuals the errors` noise after the fit:
  # A_b - A_b C A_b, A_b the block`s J`WJ (kept until C is known).
  function close_block(   k, l) {
    nb++
    for (k = 1; k <= m; k++) for (l = 1; l <= m; l++) { Sb[k, l] += s[k] * s[l]; AB[nb, k, l] = Ab[k, l]; Ab[k, l] = 0 }
    for (k = 1; k <= m; k++) s[k] = 0
  }
  END {
    # The rows at a limit: the slope of the chi-square inwards, -2 J`W(data - model) times
    # the direction inwards.
    for (k = 1; k <= n; k++) {
      if (in_[k]) continue
      step = dp[k] > 0 ? dp[k] : -dp[k]
      slope = -2 * b[k] * dp[k] / step
      printf "row %3d %-16s %.8g at its limit: the chi-square %s inwards (%+.3g for a step of %.3g): held by %s\n", \
        idx[k], name[k], val[k], (slope < 0 ? "falls" : "rises"), slope * step, step, (slope < 0 ? "its step" : "the data")
    }
    if (m == 0) exit
    # The covariance: (J`WJ)^-1 over the rows inside their limits, column by column.
    for (k = 1; k <= m; k++) { B[k] = b[use[k]]; lo_[k] = lo[use[k]] - val[use[k]]; hi_[k] = hi[use[k]] - val[use[k]]
      for (l = 1; l <= m; l++) AA[k, l] = A[use[k], use[l]] }
    for (c = 1; c <= m; c++) {
      for (k = 1; k <= m; k++) e[k] = (k == c)
      if (!solve(m, AA, e, col)) { print "errors: a free row does not change the model"; exit 1 }
      for (k = 1; k <= m; k++) C[k, c] = col[k]
    }
    # The corrected error: the spread of a row from the residuals block by block, C Sb C, set
    # against the spread the errors` noise would give the same way, C Eb C; their ratio
    # times the error of the row, and never below the scaled error.
    for (t = 1; t <= nb; t++) {
      for (k = 1; k <= m; k++) for (l = 1; l <= m; l++) { T[k, l] = 0; for (j = 1; j <= m; j++) T[k, l] += AB[t, k, j] * C[j, l] }
      for (k = 1; k <= m; k++) for (l = 1; l <= m; l++) {
        v_ = 0
        for (j = 1; j <= m; j++) v_ += T[k, j] * AB[t, j, l]
        Eb[k, l] += AB[t, k, l] - v_
      }
    }
    for (k = 1; k <= m; k++) {
      ms = 0; me = 0
      for (i = 1; i <= m; i++) for (j = 1; j <= m; j++) {
        ms += C[k, i] * Sb[i, j] * C[j, k]; me += C[k, i] * Eb[i, j] * C[j, k]
      }
      ratio[k] = me > 0 && ms > 0 ? sqrt(ms / me) : 1
    }
    sc = np > m ? sqrt(chi / (np - m)) : 1
    if (!minimum(m, x)) { print "errors: a free row does not change the model"; exit 1 }
    fall = 0
    for (k = 1; k <= m; k++) { fall += 2 * B[k] * x[k]; for (l = 1; l <= m; l++) fall -= x[k] * AA[k, l] * x[l] }
    printf "chi-square %.6g over %d points, %d rows free inside their limits: sqrt(chi-square / (points - rows)) %.4g\n", \
      chi, np, m, sc
    printf "the corrected error from the residuals in %d blocks of about %d points, the strongest line %d point%s wide\n", \
      nb, L, width, (width == 1 ? "" : "s")
    printf "the minimum by this curvature: chi-square %.1f lower, the rows moved by the last column\n", fall
    printf "row name              value             error       scaled error  corrected     others held   to the minimum\n"
    for (k = 1; k <= m; k++) {
      printf "%3d %-16s %-17.9g %-11.3g %-13.3g %-13.3g %-13.3g %+.3g\n", idx[use[k]], name[use[k]], val[use[k]], \
        sqrt(C[k, k]), sqrt(C[k, k]) * sc, sqrt(C[k, k]) * (ratio[k] > sc ? ratio[k] : sc), 1 / sqrt(A[use[k], use[k]]), x[k]
      if (x[k] != 0) printf "%s %.9g %.9g\n", idx[use[k]], val[use[k]], x[k] > "moves"
      if (held[k]) atlimit = atlimit " " idx[use[k]]
    }
    if (atlimit != "") print "rows whose minimum lies beyond a limit, held at it in rie.min:" atlimit
  }' > table
cat table
grep -q '^errors: ' table && exit 1

# rie.min: the refinement's rie.par with each free row moved to the minimum (the rows
# correlated to it following), judged by a run of it against rie.par's chi-square; a move
# that raises it is halved until it does not.
halved=0
if [ -s moves ]; then
  c0=$(chisq y0)
  while :; do
    factor=$(awk -v h="$halved" 'BEGIN { printf "%.9g", 2 ^ -h }')
    moved "$factor" base.par > rie.par
    evaluate y.min
    c1=$(chisq y.min)
    # Within the rounding of the tables' six digits, 0.01, a chi-square is the same.
    awk -v a="$c1" -v b="$c0" 'BEGIN { exit !(a < b + 0.01) }' && break
    halved=$((halved + 1))
    [ "$halved" -le 6 ] || break
  done
fi
if [ -s moves ] && [ "$halved" -le 6 ]; then
  moved "$factor" "$from/rie.par" > "$from/rie.min.part"
  awk -v a="$c1" -v b="$c0" -v h="$halved" 'BEGIN {
    printf "rie.min: chi-square %.1f, %.1f lower than rie.par%s\n", a, (b > a ? b - a : 0),
      h ? sprintf(" (the moves halved %d time%s: the full ones lie higher)", h, h == 1 ? "" : "s") : "" }'
else
  cp "$from/rie.par" "$from/rie.min.part"
  if [ -s moves ]; then
    echo "rie.min: no part of the moves lowers the chi-square: rie.min is rie.par, 0.0 lower"
  else
    echo "rie.min: no row moves: rie.min is rie.par, 0.0 lower"
  fi
fi
# Whole or not at all: a cut rie.min copied to rie.par would start a run from half a file.
mv -f "$from/rie.min.part" "$from/rie.min"

#!/bin/sh
# The standard errors of a refined rie.par from the curvature of its chi-square. Every
# free row (a step above 0, not correlated to another) is moved by +-h with the others
# where they are, each model evaluated by a run of 0 fitter cycles; the model's
# derivatives J give the curvature J'WJ (W the points' 1 / error^2) and its inverse the
# covariance of the free rows together. A row's error is the change that raises the
# chi-square by 1 with every other free row refined again at each of its values (the
# profile); "others held" is the same with the others where they are, the scale on which
# the row alone moves the chi-square. h is sought per row so that the move alone raises
# the chi-square by 4 to 100. A row within h of a limit is held there, out of the
# covariance, and told: "held by the data" when the chi-square rises inwards, "held by its
# step" when it falls (the fitter has not reached it: lower its step, or take rie.min).
#
#   sh examples/ploven/powder/errors.sh [build directory [refinement directory]]
#
# The refinement directory (default: this one) holds what a run of it reads: rmc.par, the
# data, rmc.aff.N and as rie.par the rie.fit to judge. The runs go to a temporary
# directory; of the refinement directory's files only rie.min is written: rie.par with
# every row moved by the last column, to the chi-square's minimum by this curvature (the
# line above the table says how much lower it lies). Where that is more than about 1, the
# refinement has not reached its minimum and its errors are not yet those of the fit: copy
# rie.min to rie.par and run again. With a true chi-square (counts, error mode -1) near the
# number of points the error is the one to quote; above it, the scaled error, times
# sqrt(chi-square / (points - free rows)).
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

# model OUT [ROW VALUE]: the model of every point of every set (data, model, error) into
# OUT, from base.par with that row set and the rows correlated to it following it, as
# the fitter moves them.
model() {
  awk -v i="${2:-0}" -v v="${3:-0}" '
    NR > 7 && $1 == i { $2 = sprintf("%.9g", v) }
    NR > 7 && i > 0 && $6 == i { $2 = sprintf("%.9g", $7 * v + $8) }
    { print }' base.par > rie.par
  rm -f rmc.rie.ini.*
  "$build/ploven" > ploven.out || { cat ploven.out >&2; echo "errors: ploven failed" >&2; exit 1; }
  for t in $(ls rmc.rie.ini.* | sort -t . -k 4 -n); do awk '!/^#/ { print $3, $4, $7 }' "$t"; done > "$1"
}
# rise A B: the chi-square of the change from model A to model B alone.
rise() { paste -d ' ' "$1" "$2" | awk '{ c += (($5 - $2) / $3) ^ 2 } END { printf "%.6g\n", c }'; }
at() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%.9g", v + d }'; }

model y0
# The free rows: index, value, minimum, maximum, step, name.
awk 'NR > 7 && $5 + 0 > 0 && $6 + 0 == 0 { print $1, $2, $3, $4, $5, $9 }' base.par > free
[ -s free ] || { echo "errors: no free row in rie.par" >&2; exit 1; }
: > rows
while read -r i v lo hi step name; do
  h=$(awk -v s="$step" 'BEGIN { print s / 10 }')
  tries=0
  while :; do
    # Inside its limits by h, or a step inwards from the nearer limit.
    d=$(awk -v v="$v" -v h="$h" -v lo="$lo" -v hi="$hi" \
      'BEGIN { print (v - h > lo && v + h < hi) ? h : (v - lo < hi - v ? h : -h) }')
    model "y.$i.p" "$i" "$(at "$v" "$d")"
    r=$(rise y0 "y.$i.p")
    tries=$((tries + 1))
    scale=$(awk -v r="$r" 'BEGIN { print r < 4 ? 4 : (r > 100 ? 0.25 : 1) }')
    [ "$scale" != 1 ] && [ "$tries" -lt 12 ] || break
    h=$(awk -v h="$h" -v s="$scale" 'BEGIN { print h * s }')
  done
  inside=$(awk -v v="$v" -v h="$h" -v lo="$lo" -v hi="$hi" 'BEGIN { print (v - h > lo && v + h < hi) ? 1 : 0 }')
  if [ "$inside" = 1 ]; then model "y.$i.m" "$i" "$(at "$v" "-$h")"; else cp y0 "y.$i.m"; fi
  echo "$i $v $d $inside $name $lo $hi" >> rows
done < free

# The derivative of each row's model, point by point: central inside the limits, forward
# (from the limit inwards) at a limit.
set --
while read -r i v d inside name lo hi; do set -- "$@" "y.$i.p" "y.$i.m"; done < rows
paste -d ' ' y0 "$@" | awk -v rows="$(cat rows | tr '\n' ';')" '
  BEGIN {
    n = split(rows, line, ";") - 1
    for (k = 1; k <= n; k++) {
      split(line[k], f, " ")
      idx[k] = f[1]; val[k] = f[2]; d[k] = f[3]; in_[k] = f[4]; name[k] = f[5]; lo[k] = f[6]; hi[k] = f[7]
    }
  }
  {
    np++; w = 1 / ($3 * $3); res = $1 - $2; chi += res * res * w
    for (k = 1; k <= n; k++) J[k] = ($(6 * k - 1) - $(6 * k + 2)) / (in_[k] ? 2 * d[k] : d[k])
    for (k = 1; k <= n; k++) { b[k] += J[k] * w * res; for (l = 1; l <= n; l++) A[k, l] += J[k] * w * J[l] }
  }
  END {
    # The rows at a limit: the slope of the chi-square inwards, -2 J`W(data - model) times
    # the direction inwards.
    m = 0
    for (k = 1; k <= n; k++) {
      if (in_[k]) { m++; use[m] = k; continue }
      step = d[k] > 0 ? d[k] : -d[k]
      slope = -2 * b[k] * d[k] / step
      printf "row %3d %-16s %.8g at its limit: the chi-square %s inwards (%+.3g for a step of %.3g): held by %s\n", \
        idx[k], name[k], val[k], (slope < 0 ? "falls" : "rises"), slope * step, step, (slope < 0 ? "its step" : "the data")
    }
    if (m == 0) exit
    # The covariance: (J`WJ)^-1 over the rows inside their limits, by Gauss-Jordan
    # elimination with the largest pivot of each column.
    for (k = 1; k <= m; k++) for (l = 1; l <= m; l++) { M[k, l] = A[use[k], use[l]]; C[k, l] = (k == l) }
    for (c = 1; c <= m; c++) {
      p = c
      for (k = c + 1; k <= m; k++) if ((M[k, c] < 0 ? -M[k, c] : M[k, c]) > (M[p, c] < 0 ? -M[p, c] : M[p, c])) p = k
      if (M[p, c] == 0) { print "errors: a free row does not change the model"; exit 1 }
      for (l = 1; l <= m; l++) { t = M[c, l]; M[c, l] = M[p, l]; M[p, l] = t; t = C[c, l]; C[c, l] = C[p, l]; C[p, l] = t }
      piv = M[c, c]
      for (l = 1; l <= m; l++) { M[c, l] /= piv; C[c, l] /= piv }
      for (k = 1; k <= m; k++) if (k != c && M[k, c] != 0) {
        fac = M[k, c]
        for (l = 1; l <= m; l++) { M[k, l] -= fac * M[c, l]; C[k, l] -= fac * C[c, l] }
      }
    }
    sc = np > m ? sqrt(chi / (np - m)) : 1
    fall = 0
    for (k = 1; k <= m; k++) for (l = 1; l <= m; l++) fall += b[use[k]] * C[k, l] * b[use[l]]
    printf "chi-square %.6g over %d points, %d rows free inside their limits: sqrt(chi-square / (points - rows)) %.4g\n", \
      chi, np, m, sc
    printf "the minimum by this curvature: chi-square %.1f lower, the rows moved by the last column\n", fall
    printf "row name              value             error       scaled error  others held   to the minimum\n"
    for (k = 1; k <= m; k++) {
      dx = 0
      for (l = 1; l <= m; l++) dx += C[k, l] * b[use[l]]
      printf "%3d %-16s %-17.9g %-11.3g %-13.3g %-13.3g %+.3g\n", idx[use[k]], name[use[k]], val[use[k]], sqrt(C[k, k]), \
        sqrt(C[k, k]) * sc, 1 / sqrt(A[use[k], use[k]]), dx
      to = val[use[k]] + dx
      if (to > lo[use[k]] && to < hi[use[k]]) printf "%s %.9g\n", idx[use[k]], to > "moves"
      else beyond = beyond " " idx[use[k]]
    }
    if (beyond != "") print "rows whose minimum lies beyond a limit, left where they are in rie.min:" beyond
  }'

# rie.min: the refinement's rie.par with each row inside its limits moved to the minimum
# (the rows correlated to it following), for a run of 0 fitter cycles and errors.sh again.
if [ -s moves ]; then
  awk 'FNR == NR { to[$1] = $2; next }
    FNR > 7 && ($1 in to) { $2 = sprintf("%.9g", to[$1]) }
    FNR > 7 && $6 + 0 > 0 && (($6 + 0) in to) { $2 = sprintf("%.9g", $7 * to[$6 + 0] + $8) }
    { print }' moves "$from/rie.par" > "$from/rie.min.part"
  # Whole or not at all: a cut rie.min copied to rie.par would start a run from half a file.
  mv -f "$from/rie.min.part" "$from/rie.min"
fi

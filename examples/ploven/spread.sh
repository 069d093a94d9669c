#!/bin/sh
# How far the first-shell variance of the EXAFS example's fit moves between starts, box
# by box: for each box size (cells along each edge of the fcc box) and each start, the
# example of exafs/ runs as it stands but from its own starting box (input mode r): the
# perfect lattice blurred by 0.003 A^2 per axis with the start's random numbers (the
# minimal standard generator, 16807 and 2^31 - 1). Prints, per size, the mean and the
# spread (standard deviation over the starts) of the final box's first-shell variance:
# the moment of its exact distances (first-shell.awk on rmc.coo.1), the Gaussian of its
# rmc.pdf peak (pdf-shell.awk) and the least-squares Gaussian of its exact distances
# (first-shell.awk), with the mean of the error that first-shell.awk gives that one; then
# the mean and spread of R at the end (rmc.cyc), the mean shares of the pairs in the lower
# and upper quarter of their bins and how many starts first-shell.awk warned of a crowd.
#
#   sh examples/ploven/spread.sh [build directory [sizes [starts [cycles [error mode]]]]]
#
# Defaults: build/ at the top of the tree, sizes "4 6 8 10", 5 starts, the example's 50
# cycles and its error mode 0.01; "per-atom" takes 0.01 sqrt(256 / atoms), which keeps
# the data's hold on each atom as in the 256-atom example. Each start runs in a fresh
# temporary directory, removed at the end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
sizes=${2:-4 6 8 10}
starts=${3:-5}
cycles=${4:-50}
errmode=${5:-0.01}
[ -x "$build/ploven" ] || { echo "spread: $build/ploven not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
a=$(sed -n 6p "$here/exafs/rmc.par" | awk '{print $1}')
# Half-way between the first and the second shell of fcc.
hi=$(echo "$a" | awk '{printf "%.2f", $1 * (1 + 1 / sqrt(2)) / 2}')
echo "cells atoms  moment: mean, spread (A^2)  Gaussian: mean, spread (A^2)  least-squares Gaussian: mean, spread, error (A^2)  R: mean, spread (%)  lower, upper quarter, starts warned"
for n in $sizes; do
  s=1
  while [ "$s" -le "$starts" ]; do
    d=$work/$n.$s
    mkdir "$d"
    cp "$here"/exafs/* "$d/"
    awk -v n="$n" -v c="$cycles" -v e="$errmode" 'NR == 5 { $0 = "r" } NR >= 9 && NR <= 11 { $0 = n }
      NR == 22 || NR == 23 { $0 = c }
      NR == 28 { $0 = e == "per-atom" ? sprintf("%.6f", 0.01 * sqrt(256 / (4 * n * n * n))) : e } { print }' \
      "$here/exafs/rmc.par" > "$d/rmc.par"
    awk -v seed="$s" -v var=0.003 -f "$here/blur.awk" "$d/rmc.par" "$here/exafs/rmc.ucc.1" > "$d/rmc.coo.1"
    (cd "$d" && "$build/ploven" > ploven.out) || { echo "spread: ploven failed in $d" >&2; exit 1; }
    awk -v lo=0 -v hi="$hi" -f "$here/first-shell.awk" "$d/rmc.par" "$d/rmc.coo.1" > "$work/shell"
    awk -v hi="$hi" -f "$here/pdf-shell.awk" "$d/rmc.pdf" > "$work/table"
    tail -1 "$d/rmc.cyc" > "$work/cyc"
    # One row a start, each value read from its own line alone ("-" where a line gives
    # none): a warning that also names the Gaussian shifts no column.
    awk '/^pairs [0-9]+ in .*: mean / { mo = $12 } /^least-squares Gaussian: mean / { f = $9; fe = $11 }
      /^within their / { lq = $11 + 0; uq = $14 + 0 } /^crowd: / { cr = 1 }
      FILENAME ~ /table$/ && /^Gaussian: mean / { g = $6 } FILENAME ~ /cyc$/ { r = $4 }
      function v(x) { return x == "" ? "-" : x }
      END { print v(mo), v(g), v(f), v(fe), v(r), v(lq), v(uq), cr + 0 }' "$work/shell" "$work/table" "$work/cyc" >> "$work/rows.$n"
    rm -rf "$d"
    s=$((s + 1))
  done
  awk -v n="$n" '
    function mean(c) { return k[c] > 0 ? s[c] / k[c] : 0 }
    function sd(c) { return k[c] > 1 ? sqrt((ss[c] / k[c] - mean(c) ^ 2) * k[c] / (k[c] - 1)) : 0 }
    { for (c = 1; c <= 8; c++) if ($c != "-") { k[c]++; s[c] += $c; ss[c] += $c * $c } }
    END {
      printf "%5d %5d  %.5f %.5f              %.5f %.5f                  %.5f %.5f %.5f                         %.2f %.2f       %.3f %.3f %d\n", \
        n, 4 * n * n * n, mean(1), sd(1), mean(2), sd(2), mean(3), sd(3), mean(4), mean(5), sd(5), mean(6), mean(7), s[8] }' "$work/rows.$n"
done

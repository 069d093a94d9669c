#!/bin/sh
# How far the first-shell variance of the EXAFS example's fit moves between starts, box
# by box: for each box size (cells along each edge of the fcc box) and each start, the
# example of exafs/ runs as it stands but from its own starting box (input mode r): the
# perfect lattice blurred by 0.003 A^2 per axis with the start's random numbers (the
# minimal standard generator, 16807 and 2^31 - 1). Prints, per size, the mean and the
# spread (standard deviation over the starts) of the final box's first-shell variance:
# the moment of its exact distances (first-shell.awk on rmc.coo.1), the Gaussian of its
# rmc.pdf peak (pdf-shell.awk) and the least-squares Gaussian of its exact distances
# (first-shell.awk), with the mean of the error that first-shell.awk gives that one.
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
echo "cells atoms  moment: mean, spread (A^2)  Gaussian: mean, spread (A^2)  least-squares Gaussian: mean, spread, error (A^2)"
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
    awk -v n="$n" -v a="$a" -v seed="$s" -v var=0.003 'BEGIN {
      pi = atan2(0, -1); seed = seed * 7919 + 1; k = 0
      split("0 0 0 0.5 0.5 0 0.5 0 0.5 0 0.5 0.5", site, " ")
      for (i = 0; i < n; i++) for (j = 0; j < n; j++) for (l = 0; l < n; l++) for (m = 0; m < 4; m++) {
        x = (i + site[3 * m + 1]) * a; y = (j + site[3 * m + 2]) * a; z = (l + site[3 * m + 3]) * a
        for (c = 0; c < 3; c++) {
          seed = (16807 * seed) % 2147483647; u1 = seed / 2147483647
          seed = (16807 * seed) % 2147483647; u2 = seed / 2147483647
          g[c] = sqrt(var) * sqrt(-2 * log(u1)) * cos(2 * pi * u2)
        }
        printf "%6d %2d %13.6f %13.6f %13.6f %13.6f %13.6f\n", ++k, 1, x + g[0], y + g[1], z + g[2], 0, 1
      } }' > "$d/rmc.coo.1"
    (cd "$d" && "$build/ploven" > ploven.out) || { echo "spread: ploven failed in $d" >&2; exit 1; }
    awk -v lo=0 -v hi="$hi" -f "$here/first-shell.awk" "$d/rmc.par" "$d/rmc.coo.1" > "$work/shell"
    awk 'NR == 1 {print $12}' "$work/shell" >> "$work/moment.$n"
    awk '/^least-squares/ {print $9, $11}' "$work/shell" >> "$work/fine.$n"
    awk -v hi="$hi" -f "$here/pdf-shell.awk" "$d/rmc.pdf" | awk '/Gaussian/ {print $6}' >> "$work/gauss.$n"
    rm -rf "$d"
    s=$((s + 1))
  done
  paste "$work/moment.$n" "$work/gauss.$n" "$work/fine.$n" | awk -v n="$n" '
    function sd(s, ss) { return sqrt((ss / k - (s / k) ^ 2) * k / (k - 1)) }
    { k++; m += $1; mm += $1 * $1; g += $2; gg += $2 * $2; f += $3; ff += $3 * $3; fe += $4 }
    END {
      printf "%5d %5d  %.5f %.5f              %.5f %.5f                  %.5f %.5f %.5f\n", n, 4 * n * n * n, m / k, \
        sd(m, mm), g / k, sd(g, gg), f / k, sd(f, ff), fe / k }'
done

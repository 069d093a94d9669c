#!/bin/sh
# How loosely an error mode holds the liquid example's box as the box grows: one run for
# each RUN, "ATOMS M [RADIUS]", the example of this folder at ATOMS atoms (a cube at the
# example's 0.021 atoms per A^3; the shipped rmc.coo.1 for 1,000 atoms, a start of
# start.awk with dmin 3.0 for any other count) with error mode M and the radius RADIUS
# (A; the example's 18 when not given), 100 cycles. Prints per run N m^2, the set's
# chi-square per point against the data's noise of 0.01 (whatever M), R at the end, and
# the first shell of the final box by shell.awk: g(r) at its peak and the coordination
# number at 5.22 A, the data's first minimum.
#
#   sh examples/ploven/liquid/sizes.sh [build directory] RUN...
#
# Each run takes a fresh temporary directory, removed at the end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
shift
[ -x "$build/ploven" ] || { echo "sizes: $build/ploven not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
printf '%6s %-7s %-8s %-7s  %-16s %-6s  %-14s %s\n' atoms m "N m^2" radius "chi-square/point" R "g at its peak" "CN to 5.22 A"
for run in "$@"; do
  set -- $run
  n=$1 m=$2 radius=${3:-18.0}
  d=$work/run
  mkdir "$d"
  cp "$here"/* "$d/"
  edge=$(awk -v n="$n" 'BEGIN { printf "%.4f", (n / 0.021) ^ (1 / 3) }')
  awk -v e="$edge" -v m="$m" -v r="$radius" 'NR >= 6 && NR <= 8 { $0 = e } NR == 18 { $0 = r " " r }
    NR == 22 { $0 = 100 } NR == 25 { $0 = m } { print }' "$here/rmc.par" > "$d/rmc.par"
  [ "$n" -eq 1000 ] || awk -v n="$n" -v dmin=3.0 -f "$here/start.awk" "$d/rmc.par" > "$d/rmc.coo.1"
  (cd "$d" && "$build/ploven" > ploven.out) || { echo "sizes: ploven failed in $d" >&2; exit 1; }
  chi=$(awk '{ c += ($6 / 0.01) ^ 2 } END { printf "%.2f", c / NR }' "$d/rmc.sca.1")
  r=$(tail -1 "$d/rmc.cyc" | awk '{ printf "%.2f %%", $4 }')
  shell=$(awk -v at=5.22 -f "$here/shell.awk" "$d/rmc.pdf" | awk '{ g = $7; sub(/\)?,$/, "", g); print g, $(NF - 3) }')
  printf '%6d %-7s %-8s %-7s  %-16s %-6s  %-14s %s\n' "$n" "$m" "$(awk -v n="$n" -v m="$m" 'BEGIN { printf "%.3g", n * m * m }')" \
    "$radius" "$chi" "$r" ${shell}
  rm -rf "$d"
done

#!/bin/sh
# How the error mode lets disorder into a box that the data do not hold, on data whose
# box is known: the EXAFS example's box blurred by 0.003 A^2 per axis (a 0-cycle run with
# line 27 of rmc.par at -0.003) gives its own spectrum as the data (column 3 of
# rmc.spe.ini.1 over k^2, in orvo's layout), with Gaussian noise of NOISE times the rms of
# k^2 chi added when NOISE is above 0. For each error mode the example's fit of those data
# runs CYCLES cycles in input mode p from two starts, that box itself (line 27 at 0) and
# the perfect lattice (a 0-cycle run with line 27 at 0), and prints at every 50th cycle
# R and the first shell of its rmc.pdf.pK by pdf-shell.awk up to 3.09 A: the moment's
# variance and the Gaussian's.
#
#   sh examples/ploven/synthetic.sh [build directory [error modes [cycles [noise]]]]
#
# Defaults: build/ at the top of the tree, the error modes "0.003 0.01 0.03 0.1", 400
# cycles, noise 0. The noise draws the minimal standard generator (16807 and 2^31 - 1)
# from seed 1. Each run takes a fresh temporary directory, removed at the end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
modes=${2:-0.003 0.01 0.03 0.1}
cycles=${3:-400}
noise=${4:-0}
[ -x "$build/ploven" ] || { echo "synthetic: $build/ploven not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
ex=$here/exafs
# A 0-cycle run of the example with line 27 at BLUR in DIR.
start() {
  mkdir "$1"
  cp "$ex"/* "$1/"
  awk -v b="$2" 'NR == 22 { $0 = 0 } NR == 27 { $0 = b } { print }' "$ex/rmc.par" > "$1/rmc.par"
  (cd "$1" && "$build/ploven" > ploven.out) || { echo "synthetic: ploven failed in $1" >&2; exit 1; }
}
start "$work/blurred" -0.003
start "$work/lattice" 0
{
  head -23 "$ex/cu_metal_rt.xdi.chi"
  awk -v noise="$noise" 'BEGIN { pi = atan2(0, -1); seed = 1 }
    { k[NR] = $1; y[NR] = $3; ss += $3 * $3 }
    END {
      rms = sqrt(ss / NR)
      for (i = 1; i <= NR; i++) {
        e = 0
        if (noise > 0) {
          seed = (16807 * seed) % 2147483647; u1 = seed / 2147483647
          seed = (16807 * seed) % 2147483647; u2 = seed / 2147483647
          e = noise * rms * sqrt(-2 * log(u1)) * cos(2 * pi * u2)
        }
        print k[i], (y[i] + e) / (k[i] * k[i]), 0, 0, 0
      }
    }' "$work/blurred/rmc.spe.ini.1"
} > "$work/synthetic.chi"
echo "data: the blurred box's spectrum, noise $noise of the rms of k^2 chi; $cycles cycles"
for m in $modes; do
  for from in blurred lattice; do
    d=$work/$m.$from
    mkdir "$d"
    cp "$ex"/* "$d/"
    cp "$work/synthetic.chi" "$d/"
    cp "$work/$from/rmc.coo.ini.1" "$d/rmc.coo.1"
    awk -v c="$cycles" -v m="$m" 'NR == 5 { $0 = "p" } NR == 22 { $0 = c } NR == 23 { $0 = 50 } NR == 27 { $0 = 0 }
      NR == 28 { $0 = m } NR == 29 { $0 = "23 1 2 0 synthetic.chi" } { print }' "$ex/rmc.par" > "$d/rmc.par"
    (cd "$d" && "$build/ploven" > ploven.out) || { echo "synthetic: ploven failed in $d" >&2; exit 1; }
    printf "error mode %s from the %s box\n  cycle  R (%%)   moment (A^2)  Gaussian (A^2)\n" "$m" "$from"
    c=50
    while [ "$c" -le "$cycles" ]; do
      printf "  %5d  %6.2f  " "$c" "$(awk -v c="$c" '$1 == c {print $4}' "$d/rmc.pro")"
      awk -v hi=3.09 -f "$here/pdf-shell.awk" "$d/rmc.pdf.p$c" |
        awk '/^moment/ { mo = $6 } /^Gaussian/ { g = ($2 == "no" ? "none" : $6) } END { printf "%s       %s\n", mo, g }'
      c=$((c + 50))
    done
    rm -rf "$d"
  done
done

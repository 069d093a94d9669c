#!/usr/bin/env bash
# Fills a working directory with one of the PLOVEN examples scaled to a box of CELLS unit
# cells per edge (4 CELLS^3 atoms of fcc Cu), running NCYC cycles with one output at the
# end. The whole-run benchmarks make their directories with it; it serves as well for a
# profile of the same runs by hand.
#
#   scripts/ploven-workdir.sh MODE CELLS NCYC DIR [setup]
#
# MODE: constraints (the coordination-constraint example, no data), exafs (the copper
# foil against three FEFF paths), xray (the X-ray S(q) of a blurred box, mode s), xray-i
# (the same as an intensity f^2 (S(q) + 1) in mode i, errors 1) or xray-half (xray with
# its pair distributions to just below half the box width, as a liquid is fitted). With "setup" the same
# directory runs 0 cycles: the set-up alone. DIR is created when absent.
set -euo pipefail
if [[ $# -lt 4 || $# -gt 5 || ($# -eq 5 && $5 != setup) ]]; then
  echo "usage: $0 constraints|exafs|xray|xray-i|xray-half CELLS NCYC DIR [setup]" >&2
  exit 2
fi
mode=$1 cells=$2 ncyc=$3 dir=$4
if ! [[ $cells =~ ^[1-9][0-9]*$ && $ncyc =~ ^[1-9][0-9]*$ ]]; then
  echo "$0: CELLS and NCYC must be positive integers" >&2
  exit 2
fi
nout=$ncyc
[[ $# -eq 5 ]] && ncyc=0
top=$(cd "$(dirname "$0")/.." && pwd)
case $mode in
  constraints) src=$top/examples/ploven ;;
  exafs | xray) src=$top/examples/ploven/$mode ;;
  xray-i | xray-half) src=$top/examples/ploven/xray ;;
  *)
    echo "$0: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
mkdir -p "$dir"
# Every input of the example but its rmc.par and the notes on its sources.
find "$src" -maxdepth 1 -type f ! -name rmc.par ! -name SOURCES.md -exec cp {} "$dir"/ \;
# Lines 9-11: cells per edge; 22: cycles; 23: output interval, the last cycle.
awk -v c="$cells" -v n="$ncyc" -v o="$nout" \
  'NR >= 9 && NR <= 11 { $0 = c } NR == 22 { $0 = n } NR == 23 { $0 = o } { print }' \
  "$src/rmc.par" >"$dir/rmc.par"
if [[ $mode == xray-i ]]; then
  # Line 4: mode i; line 25: errors 1; the data f^2 (S + 1) with the form factor of rmc.aff.1.
  sed -i -e '4s/ s / i /' -e '25s/.*/1.0/' -e '26s/cu_blurred.sq/cu_blurred.iq/' "$dir/rmc.par"
  awk 'NR == FNR { for (i = 1; i <= 9; ++i) c[i] = $i; next }
    { s = $1 * $1 / (16 * 3.1415927 * 3.1415927)
      f = c[1] * exp(-c[2] * s) + c[3] * exp(-c[4] * s) + c[5] * exp(-c[6] * s) + c[7] * exp(-c[8] * s) + c[9]
      printf "%.5f %.6e\n", $1, f * f * ($2 + 1) }' "$src/rmc.aff.1" "$src/cu_blurred.sq" >"$dir/cu_blurred.iq"
fi
if [[ $mode == xray-half ]]; then
  # Line 18: the radius (of the scattering too, in mode s) 0.01 A inside half the width of
  # the box (a = 3.615 A).
  half=$(awk -v c="$cells" 'BEGIN { printf "%.2f", c * 3.615 / 2 - 0.01 }')
  sed -i "18s/.*/$half $half/" "$dir/rmc.par"
fi

#!/bin/sh
# The EXAFS example on the copper foil at 10 K: examples/orvo/cu_10k.xmu reduced by orvo as
# the walkthrough reduces the room-temperature foil (in with 28 header lines, the title in
# line 1 and the columns e x; pr polynomial, e0, ba at their defaults; wr), and written
# into OUT, a copy of examples/ploven whose exafs/ fits it: line 29 of rmc.par reads
# cu_10k.xmu.chi, line 27 blurs the start by 0.0015 A^2 per axis (half the room
# temperature's). The scripts of the copy then run on the 10 K foil; the 10 K series:
#
#   sh examples/ploven/cu10k.sh build /tmp/cu10k &&
#     sh /tmp/cu10k/spread.sh build "4 6 8 10" 10 50 per-atom
#
#   sh examples/ploven/cu10k.sh [build directory] OUT     (OUT must not exist)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] || { echo "cu10k: give the folder to make (and before it the build directory)" >&2; exit 1; }
if [ $# -ge 2 ]; then build=$(cd "$1" && pwd); out=$2; else build=$top/build; out=$1; fi
[ -x "$build/orvo" ] || { echo "cu10k: $build/orvo not built" >&2; exit 1; }
[ ! -e "$out" ] || { echo "cu10k: $out exists" >&2; exit 1; }
mkdir -p "$out"
cp -r "$here/." "$out/"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp "$top/examples/orvo/cu_10k.xmu" "$work/"
printf ' 0.00000    \n     20\n 0.100000E-02\n 0.100000E-02\n      2\n     28      1\n      2\ne x \n' > "$work/orvo.pref"
printf '\nin\nmy\n\ncu_10k.xmu\n\n\n\nn\nend\npr\np\n\nfi\n\nend\n\ne0\n\n\n\nfi\n\nend\n\n\n\n\nba\n\n\n\n\n\n\nfi\n\nend\n\n\nn\nwr\n\nend\n' |
  (cd "$work" && "$build/orvo" > orvo.out 2>&1) || { echo "cu10k: orvo failed in $work (orvo.out)" >&2; exit 1; }
cp "$work/cu_10k.xmu.chi" "$out/exafs/"
rm "$out/exafs/cu_metal_rt.xdi.chi"
awk 'NR == 1 { $0 = "Cu foil at 10 K, first three single-scattering shells" } NR == 27 { $0 = "-0.0015" }
  NR == 29 { $0 = "23 1 2 0 cu_10k.xmu.chi" } { print }' "$here/exafs/rmc.par" > "$out/exafs/rmc.par"

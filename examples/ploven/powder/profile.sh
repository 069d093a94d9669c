#!/bin/sh
# The profile of one row of a refined rie.par: how much the chi-square rises with the row
# put DELTA below and above its value, the other free rows held where they stand, and
# the other free rows taken to their minimum with the row held there (loop.sh, to a fall
# of 0.05). docs/ploven-powder.md, "The errors of the worked case", says what it shows.
#
#   sh examples/ploven/powder/profile.sh BUILD DIR ROW DELTA
#
# DIR holds what a run of the Rietveld mode reads (rmc.par, the data, rmc.aff.N) and as
# rie.par the refined rows, best at their minimum; the runs go in a copy of it, and DIR is
# left as it was. The chi-square is the sum over the tables rmc.rie.ini.N of 0-cycle runs.
set -eu
[ $# -eq 4 ] || { echo "usage: sh profile.sh BUILD DIR ROW DELTA" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
from=$(cd "$2" && pwd)
row=$3
delta=$4
for prog in ploven rieerr; do
  [ -x "$build/$prog" ] || { echo "profile: $build/$prog not built" >&2; exit 1; }
done
[ -f "$from/rie.par" ] || { echo "profile: no rie.par in $from" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$from" -maxdepth 1 -type f -exec cp {} "$work" \;
cd "$work"
cp rie.par start.par

# The chi-square of rie.par, evaluated.
chisq() {
  awk 'NR == 1 { $0 = "0 ngmcyc" } { print }' rie.par > rie.par.new && mv rie.par.new rie.par
  rm -f rmc.rie.ini.*
  "$build/ploven" > ploven.out || { echo "profile: ploven failed" >&2; cat ploven.out >&2; exit 1; }
  awk '!/^#/ && NF >= 7 { c += ($6 / $7) ^ 2 } END { printf "%.4f\n", c }' rmc.rie.ini.*
}
# start.par with the row moved by D, its step 0 when FIX is 1.
moved() {
  awk -v r="$row" -v d="$1" -v fix="$2" 'NR > 7 && $1 == r { $2 = sprintf("%.9g", $2 + d); if (fix) $5 = 0 } { print }' \
    start.par > rie.par
}
name=$(awk -v r="$row" 'NR > 7 && $1 == r { print $NF }' start.par)
value=$(awk -v r="$row" 'NR > 7 && $1 == r { print $2 }' start.par)
[ -n "$value" ] || { echo "profile: no row $row in rie.par" >&2; exit 1; }
cp start.par rie.par
at=$(chisq)
echo "profile of row $row $name at $value: chi-square $at"
for d in "-$delta" "$delta"; do
  moved "$d" 0
  held=$(chisq)
  moved "$d" 1
  sh "$here/loop.sh" "$build" . 0.05 > loop.out || { echo "profile: loop.sh failed" >&2; cat loop.out >&2; exit 1; }
  n=$(($(grep -c '^pass ' loop.out) - 1))
  refit=$(chisq)
  awk -v d="$d" -v a="$at" -v h="$held" -v m="$refit" -v n="$n" 'BEGIN {
    printf "%+g: the others held %+.2f, the others at their minimum %+.2f (rie.min taken %d time%s)\n", d, h - a,
      m - a, n, n == 1 ? "" : "s" }'
done

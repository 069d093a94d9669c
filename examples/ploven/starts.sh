#!/bin/sh
# A compound's example from several starts (znse/, nio/): each start runs the example of
# FOLDER as it stands but from its own starting box (input mode r): the sites of its
# rmc.ucc.1 repeated over the cells of its rmc.par (lines 6 to 14, any triclinic cell)
# and blurred by 0.003 A^2 per axis with the start's random numbers (blur.awk, which
# refuses, and starts.sh with it, what it cannot build: several phases, a partial
# occupancy, a missing line). The first line gives the cells, the cell's edges and
# angles as rmc.par gives them and the atoms of the box built.
# Prints per start R at the end and, for each shell that FOLDER/shells names, read from
# the final box by first-shell.awk: the coordination within the radius (the pairs of the
# shell's types from its lo to the radius), the least-squares Gaussian's distance and
# variance, the moment's variance and the shares of the lower and upper quarter of the
# bins, and the s2 of its shell fit (over the k range of the run's spectrum rmc.spe.1, at
# its k weight, with the first path of rmc.the.1 for the shell's scatterer around type 1;
# without one, the fit's plain model), marked where first-shell.awk warns: "crowd", where
# the range is not one Gaussian "second-peak:R" (the peak's distance, A), "pile:R" (the
# shortest distance), "tail:P%" (the share of the range beyond 3 sigma), "misfit:R" (the
# pairs within 3 sigma do not follow it, most above it at R) or "sub-shells:R1,R2" (two
# sub-shells, their distances), and "cut:lo" or "cut:hi" where that end of the range lies
# within 3 sigma of the Gaussian's mean; then their mean and spread over the
# starts (standard deviation, n - 1), the marks left out. Under a start's row, the
# warnings with which the run ended where its box left what the data see.
#
#   sh examples/ploven/starts.sh FOLDER [build directory [cells [starts [cycles [error mode [bin width [radius]]]]]]]
#
# cells: N along each edge, or NAxNBxNC along a, b and c (4x4x2). Defaults: build/ at the
# top of the tree, the example's cells (lines 9 to 11), 5 starts, and the example's
# cycles, error mode, bin width and radius; "per-atom" as the error mode takes the
# example's times sqrt(its atoms / atoms), which holds each atom as the example does.
# FOLDER/shells holds a line per shell, "ta tb lo hi name", hi a distance or "radius"
# (line 18 of rmc.par). A run with constraints (line 21 T) takes rmc.con as it stands.
# Each start runs in a fresh temporary directory, removed at the end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] || { echo "starts: give the example's folder (examples/ploven/znse, examples/ploven/nio)" >&2; exit 1; }
ex=$(cd "$1" && pwd)
shift
build=$(cd "${1:-$top/build}" && pwd)
par=$ex/rmc.par
# The cells as NAxNBxNC, or nothing where they are no whole numbers of at least 1.
cells_of() { printf '%s\n' "$1" | awk '/^[1-9][0-9]*$/ { print $1 "x" $1 "x" $1; exit } /^[1-9][0-9]*x[1-9][0-9]*x[1-9][0-9]*$/ { print }'; }
cells0=$(cells_of "$(sed -n '9,11p' "$par" | awk '{ printf "%s%s", (NR > 1 ? "x" : ""), $1 }')")
[ -n "$cells0" ] || { echo "starts: $par, lines 9 to 11: no whole numbers of cells" >&2; exit 1; }
cells=$(cells_of "${2:-$cells0}")
[ -n "$cells" ] || { echo "starts: cells \"$2\": give N (along each edge) or NAxNBxNC" >&2; exit 1; }
na=${cells%%x*} nc=${cells##*x}
nb=${cells#*x} nb=${nb%x*}
starts=${3:-5}
cycles=${4:-$(sed -n 22p "$par" | awk '{print $1}')}
errmode=${5:-$(sed -n 28p "$par" | awk '{print $1}')}
width=${6:-$(sed -n 17p "$par" | awk '{print $1}')}
radius=${7:-$(sed -n 18p "$par" | awk '{print $1}')}
[ -x "$build/ploven" ] || { echo "starts: $build/ploven not built" >&2; exit 1; }
[ -f "$ex/shells" ] || { echo "starts: $ex/shells names no shell to read" >&2; exit 1; }
if [ "$errmode" = per-atom ]; then
  errmode=$(sed -n 28p "$par" | awk -v c="$cells" -v c0="$cells0" '{ split(c, n, "x"); split(c0, n0, "x")
    printf "%.6f", $1 * sqrt(n0[1] * n0[2] * n0[3] / (n[1] * n[2] * n[3])) }')
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
data=$(sed -n 29p "$par" | awk '{print $5}')
# Each start's rmc.par: the example's with these cells, input mode r and the run's values.
runpar() {
  awk -v na="$na" -v nb="$nb" -v nc="$nc" -v c="$cycles" -v e="$errmode" -v w="$width" -v r="$radius" 'NR == 5 { $0 = "r" }
    NR == 9 { $0 = na } NR == 10 { $0 = nb } NR == 11 { $0 = nc } NR == 17 { $0 = w } NR == 18 { $0 = r " " r }
    NR == 22 { $0 = c } NR == 28 { $0 = e } { print }' "$par"
}
# The box of a first start, built before any run: what blur.awk cannot build is refused
# here, and the atoms counted are the box's own.
runpar > "$work/rmc.par"
awk -v seed=1 -f "$here/blur.awk" "$work/rmc.par" "$ex/rmc.ucc.1" > "$work/box" || exit 1
cell=$(sed -n '6,8p; 12,14p' "$par" | awk '{ v[NR] = $1 } END { printf "%s x %s x %s A (%s, %s, %s degrees)", v[1], v[2], v[3], v[4], v[5], v[6] }')
echo "cells $na x $nb x $nc of $cell, atoms $(grep -c . "$work/box"), $cycles cycles, error mode $errmode, bins $width A, radius $radius A"
awk '{printf "%s", ($1 == "" || $1 ~ /^#/) ? "" : "  " $5 ": coordination, distance (A), variance (A^2), moment (A^2), lower, upper quarter, shell fit s2 (A^2)"}
  END {print ""}' "$ex/shells" | sed 's/^/start  R (%)/'
s=1
# The loop runs in a pipe, whose status is tee's: it marks its own end, so that a start
# that failed (set -e, or its own exit) ends the script with no mean of the others.
{ while [ "$s" -le "$starts" ]; do
  d=$work/$s
  mkdir "$d"
  cp "$ex"/rmc.ucc.1 "$ex"/rmc.the.1 "$ex"/axs.par "$ex/$data" "$d/"
  awk '{print substr($0, 5)}' "$ex/rmc.the.1" | while read -r f; do cp "$ex/$f" "$d/"; done
  [ ! -f "$ex/rmc.con" ] || cp "$ex/rmc.con" "$d/"
  runpar > "$d/rmc.par"
  awk -v seed="$s" -v var=0.003 -f "$here/blur.awk" "$d/rmc.par" "$ex/rmc.ucc.1" > "$d/rmc.coo.1"
  (cd "$d" && "$build/ploven" > ploven.out) || { echo "starts: ploven failed in start $s:" >&2; tail -3 "$d/ploven.out" >&2; exit 1; }
  printf "%5d  %6.2f" "$s" "$(tail -1 "$d/rmc.cyc" | awk '{print $4}')"
  # The shell fit over the k range of the run's spectrum, at its k weight.
  kmin=$(awk 'NR == 1 { print $1 }' "$d/rmc.spe.1")
  kmax=$(awk 'END { print $1 }' "$d/rmc.spe.1")
  kw=$(sed -n 24p "$d/rmc.par" | awk '{print $1}')
  grep -v '^ *\(#\|$\)' "$ex/shells" | while read -r ta tb lo hi name; do
    [ "$hi" != radius ] || hi=$radius
    # The path of the shell's scatterer around type 1, the absorber: its first in rmc.the.1.
    feff=$(awk -v ta="$ta" -v tb="$tb" 'ta == 1 && substr($0, 1, 2) + 0 == tb + 0 {
      f = substr($0, 5); sub(/[ \t\r]+$/, "", f); print f; exit }' "$ex/rmc.the.1")
    case $feff in "" | /*) ;; *) feff=$ex/$feff ;; esac
    shell=$(awk -v lo="$lo" -v hi="$hi" -v ta="$ta" -v tb="$tb" -v kmin="$kmin" -v kmax="$kmax" -v kw="$kw" \
      -v feff="$feff" -f "$here/first-shell.awk" "$d/rmc.par" "$d/rmc.coo.1")
    # A shell read to the radius gives the coordination within it: one run serves both.
    if awk -v a="$hi" -v b="$radius" 'BEGIN { exit !(a + 0 == b + 0) }'; then
      within=$shell
    else
      within=$(awk -v lo="$lo" -v hi="$radius" -v ta="$ta" -v tb="$tb" -f "$here/first-shell.awk" "$d/rmc.par" "$d/rmc.coo.1")
    fi
    cn=$(printf '%s\n' "$within" | awk '/^coordination/ {print $2}')
    printf '%s\n' "$shell" |
      awk -v cn="$cn" '/^pairs/ { mo = $12 } /^within/ { lq = $11 + 0; uq = $14 + 0 } /^crowd/ { cr = cr " crowd" }
        /^not one Gaussian: a second peak at / { cr = cr " second-peak:" $8 }
        /^not one Gaussian: [0-9]+ pairs from the shortest distance, / { cr = cr " pile:" $10 }
        /^not one Gaussian: [0-9]+ pairs \(.* a tail / { cr = cr " tail:" substr($6, 2) "%" }
        /^not one Gaussian: the pairs within 3 sigma / { at = $0; sub(/.*, most at /, "", at); sub(/ A: .*/, "", at); cr = cr " misfit:" at }
        /^not one Gaussian: two sub-shells, / { cr = cr " sub-shells:" $9 "," $14 }
        /^cut short: (lo|hi), / { cr = cr " cut:" substr($3, 1, 2) }
        /^least-squares/ { dist = $4; v = $9 } /^shell fit: N / { sf = $9 }
        END { printf "  %6.3f  %.4f  %.6f  %.5f  %.3f %.3f  %.6f%s", cn, dist, v, mo, lq, uq, sf, cr }'
  done
  echo
  # The run's own word on what its box left (its end-of-run warnings), beside the rows.
  grep '^ WARNING: \(the coordination\|at the end\)' "$d/ploven.out" | sed 's/^ /       /' || :
  rm -rf "$d"
  s=$((s + 1))
done; : > "$work/done"; } | tee "$work/rows"
[ -f "$work/done" ] || exit 1
# The columns of every start's line without its marks: R, then seven per shell.
awk 'function sd(s, ss) { return k > 1 ? sqrt((ss / k - (s / k) ^ 2) * k / (k - 1)) : 0 }
  function line(what, f) {
    printf "%-6s %6.2f", what, f == 0 ? x[2] / k : sd(x[2], xx[2])
    for (c = 3; c < nc; c += 7) {
      printf "  %6.3f  %.4f  %.6f  %.5f  %.3f %.3f  %.6f", v(c, f), v(c + 1, f), v(c + 2, f), v(c + 3, f), v(c + 4, f), v(c + 5, f), v(c + 6, f)
    }
    print ""
  }
  function v(c, f) { return f == 0 ? x[c] / k : sd(x[c], xx[c]) }
  $1 !~ /^[0-9]+$/ { next }
  { k++; nc = 0; for (c = 2; c <= NF; c++) if ($c !~ /^[a-z]/) { nc++; x[nc + 1] += $c; xx[nc + 1] += $c * $c }; nc += 2 }
  END { line("mean", 0); line("spread", 1) }' "$work/rows"

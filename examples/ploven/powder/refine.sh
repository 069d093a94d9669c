#!/bin/sh
# The worked refinement of docs/ploven-powder.md, step by step: converts nacl.xy to q,
# runs holmidran for the starting rie.par, then edits rie.par's rows and runs ploven
# once per step, each step starting from the rie.fit of the one before, and prints R and
# the chi-square of every step and the refined values. Then the 8001 points of
# nacl-fine.xy: the stop, rebin's bins of 4 points as counts (step 6, from the fit of
# step 5) and as means (step 7). Last, the fit of step 5 taken to its minimum by loop.sh
# and the errors of its rows there (step 8).
# Step N leaves rie.par.N, rie.fit.N and rmc.rie.1.N.
#
#   sh examples/ploven/powder/refine.sh [build directory [working directory]]
#
# The build directory defaults to build/ at the top of the tree; the working directory
# to a fresh temporary one, which is kept (its path is printed).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
for prog in ploven holmidran rebin rieerr; do
  [ -x "$build/$prog" ] || { echo "refine: $build/$prog not built" >&2; exit 1; }
done
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
echo "refine: working directory $work"
cp "$here/nacl.xy" "$here/rmc.par" "$here/rmc.aff.1" "$here/rmc.uc.1" "$here/holmidran.answers" .

# The data in q (1/A) from 2-theta, with the mean wavelength of Cu K-alpha.
awk 'BEGIN { pi = atan2(0, -1) } !/^#/ { printf "%.6f %s\n", 4 * pi * sin($1 * pi / 360) / 1.5418711, $2 }' \
  nacl.xy > nacl.q
"$build/holmidran" < holmidran.answers > holmidran.out
cp rie.par.0 rie.par

# row INDEX VALUE MIN MAX STEP [CORRELATED-WITH FACTOR]: one row of rie.par, "-" keeps a
# field. head_line N TEXT: head line N.
row() {
  awk -v i="$1" -v v="$2" -v lo="$3" -v hi="$4" -v s="$5" -v c="${6:--}" -v f="${7:--}" '
    NR > 7 && $1 == i { if (v != "-") $2 = v; if (lo != "-") $3 = lo; if (hi != "-") $4 = hi
      if (s != "-") $5 = s; if (c != "-") $6 = c; if (f != "-") $7 = f }
    { print }' rie.par > rie.par.new && mv rie.par.new rie.par
}
head_line() { awk -v n="$1" -v t="$2" 'NR == n { $0 = t } { print }' rie.par > rie.par.new && mv rie.par.new rie.par; }
step=0
run() {
  rm -f rie.fit
  "$build/ploven" > "ploven.$step.out" || { echo "refine: ploven failed at step $step" >&2; exit 1; }
  awk -v s="$step" -v what="$1" '
    /^ *R\[%\]/ && /after/ { r = $4 }
    /calculate chisq of diffr/ { c = $NF }
    END { printf "step %d (%s): R %.2f %%, chi-square %.0f\n", s, what, r, c }' "ploven.$step.out"
  cp rie.par "rie.par.$step"
  [ ! -f rmc.rie.1 ] || cp rmc.rie.1 "rmc.rie.1.$step"
  [ ! -f rie.fit ] || { cp rie.fit "rie.fit.$step" && cp rie.fit rie.par; }
  step=$((step + 1))
}

# Step 0: the cell, nothing refined; the background's origin in the middle of the range.
head_line 1 "0 ngmcyc"
for i in 1 8 9 10 11 12 13 14 15 16 17 18 19 20; do row $i - - - 0; done
row 20 60 - - -
row 24 5.64 - - -
row 25 5.64 - - - 24 1
row 26 5.64 - - - 24 1
run "the cell typed in"

# Step 1: scale, background and column length from the initial table; scale and
# background refined.
set -- $(awk -v s=100 -v L=100 -v p=60 -f "$here/estimate.awk" rmc.rie.ini.1)
echo "estimate: $*"
head_line 1 "100 ngmcyc"
row 1 "$8" - - 1
row 8 "$2" 0 10000 1
row 9 "$4" -10000 10000 1
row 10 "$6" -10000 10000 1
row 22 "${10}" - - -
run "scale and background"

# Step 2: the peak positions, cell and zero shift.
row 24 - - - 0.001
row 2 - -1 1 0.005
run "cell and zero shift"

# Step 3: the widths.
row 22 - - - 10
row 23 - - - 0.0001
row 5 - - - 0.001
row 6 - - - 0.001
row 7 - - - 0.001
run "widths"

# Step 4: the displacements, one per element (the sites of an element follow the first),
# and one more background term.
row 36 - - - 0.001
row 60 - - - 0.001
for r in 42 48 54; do row $r - - - 0 36 1; done
for r in 66 72 78; do row $r - - - 0 60 1; done
row 11 - -10000 10000 1
run "displacements"

# Step 5: everything together, longer.
head_line 1 "200 ngmcyc"
run "all together"

# The refined rows, as rie.res gives them.
awk '/\+\/-/ && $1 + 0 > 0 { printf "refined: %-16s %s +/- %s\n", $5, $2, $4 }' rie.res

# The same sample scanned in steps of 0.01 degrees, a quarter of nacl.xy's counting time
# a step: 8001 points, more than the Rietveld model takes.
cp "$here/nacl-fine.xy" "$here/reb.par" .
bins_in_q() { # FACTOR: reb.dat's bin means times FACTOR, in q
  awk -v n="$1" 'BEGIN { pi = atan2(0, -1) } { printf "%.6f %.6f\n", 4 * pi * sin($1 * pi / 360) / 1.5418711, n * $2 }' \
    reb.dat
}
awk 'BEGIN { pi = atan2(0, -1) } !/^#/ { printf "%.6f %s\n", 4 * pi * sin($1 * pi / 360) / 1.5418711, $2 }' \
  nacl-fine.xy > nacl-fine.q
sed "s/nacl\\.q/nacl-fine.q/" rmc.par > rmc.par.new && mv rmc.par.new rmc.par
if "$build/ploven" > ploven.fine.out; then echo "refine: ploven took 8001 points" >&2; exit 1; fi
echo "fine: $(grep '^ ERROR' ploven.fine.out | sed 's/^ //')"

# rebin: 4 points a bin; the bin means times 4 are the counts of the bins.
"$build/rebin" > rebin.out
echo "rebin: $(grep 'points per bin' rebin.out | tr -s ' ' | sed 's/^ //')"
bins_in_q 4 > nacl-fine.q
run "nacl-fine.xy, 4 points a bin: counts"

# The same bins as means (the model a quarter): the chi-square of errors sqrt(mean).
bins_in_q 1 > nacl-fine.q
head_line 1 "0 ngmcyc"
for i in 1 8 9 10 11 12 13 14 15 16 17 18 19; do
  awk -v i="$i" 'NR > 7 && $1 == i { $2 = $2 / 4 } { print }' rie.par > rie.par.new && mv rie.par.new rie.par
done
run "the same bins as means"

# Step 8: step 5's fit taken to the minimum of its chi-square by loop.sh (rieerr's rie.min,
# the rows moved by the curvature of the chi-square, copied to rie.par until rie.par is at
# its minimum); then the errors of the rows there.
cp "$here/rmc.par" rmc.par
cp rie.fit.5 rie.par
head_line 1 "0 ngmcyc"
sh "$here/loop.sh" "$build" . > loop.out || { cat loop.out >&2; echo "refine: the loop did not end at the minimum" >&2; exit 1; }
moves=$(($(grep -c '^pass ' loop.out) - 1))
grep '^pass ' loop.out | sed 's/^/loop: /'
"$build/ploven" > ploven.8.out || { echo "refine: ploven failed at step 8" >&2; exit 1; }
awk -v n="$moves" '/^ *R\[%\]/ && /after/ { r = $4 } /calculate chisq of diffr/ { c = $NF }
  END { printf "step 8 (step 5 to its minimum, rie.min taken %d time%s): R %.2f %%, chi-square %.0f\n", n,
    n == 1 ? "" : "s", r, c }' ploven.8.out
cp rie.par rie.par.8
cp rmc.rie.1 rmc.rie.1.8
grep -v '^pass ' loop.out | sed 's/^/errors: /'

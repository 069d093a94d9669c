#!/bin/sh
# How the balance of the two kinds moves the joint example's result: the spectrum alone,
# the set alone, and both on one box at several pairs of error modes (the set's m, line 31
# of rmc.par; the spectrum's, line 28), each from STARTS starting boxes of its own (the
# lattice blurred by 0.003 A^2 per axis with the start's random numbers, blur.awk, read in
# input mode r, as spread.sh blurs them), 50 cycles each. Prints per fit the set's
# chi-square per point against the data's noise (its residual over the noise of 1 the data
# were made with, squared, over its points), R of the spectrum at the end, and the first
# shell of the final box by first-shell.awk from 2.2 to 3.09 A: the least-squares
# Gaussian's distance and variance and the moment's variance, each the mean over the
# starts with the spread between them (standard deviation, n - 1) in brackets.
#
#   sh examples/ploven/joint/weigh.sh [build directory [starts]]
#
# Defaults: build/ at the top of the tree, 8 starts. Each start runs in a fresh temporary
# directory, removed at the end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
starts=${2:-8}
[ -x "$build/ploven" ] || { echo "weigh: $build/ploven not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
ex=$here/../exafs
printf '%-15s %5s %10s  %-13s %-6s  %-17s %-19s %s\n' fit "set m" "spectrum m" "set chi2/point" "R (%)" \
  "Gaussian: distance" "Gaussian: variance" "moment: variance"
# Each fit: its name, the set's m and the spectrum's ("-" where the fit has no such kind).
for fit in "spectrum alone,-,0.01" "set alone,1,-" "joint,1,0.01" "joint,0.5,0.01" "joint,2,0.01" \
  "joint,4,0.01" "joint,1,0.005" "joint,1,0.02"; do
  name=${fit%%,*}; rest=${fit#*,}; setm=${rest%,*}; specm=${rest#*,}
  : > "$work/rows"
  s=1
  while [ "$s" -le "$starts" ]; do
    d=$work/$s
    mkdir "$d"
    cp "$ex"/* "$d/"
    if [ "$setm" = - ]; then
      sed "5s/.*/r/; 28s/.*/$specm/" "$ex/rmc.par" > "$d/rmc.par"
    else
      cp "$here/deb.par" "$here/rmc.aff.1" "$here/cu_rt.deb" "$d/"
      if [ "$specm" = - ]; then
        # The spectrum's lines out: no absorber, no spectrum, lines 24 to 29 gone.
        sed "2s/.*/1 1 0/; 3s/.*/0/; 5s/.*/r/; 31s/.*/$setm/; 24,29d" "$here/rmc.par" > "$d/rmc.par"
      else
        sed "5s/.*/r/; 28s/.*/$specm/; 31s/.*/$setm/" "$here/rmc.par" > "$d/rmc.par"
      fi
    fi
    awk -v seed="$s" -v var=0.003 -f "$here/../blur.awk" "$d/rmc.par" "$ex/rmc.ucc.1" > "$d/rmc.coo.1"
    (cd "$d" && "$build/ploven" > ploven.out) || { echo "weigh: ploven failed in $d" >&2; exit 1; }
    awk -v lo=2.2 -v hi=3.09 -f "$here/../first-shell.awk" "$d/rmc.par" "$d/rmc.coo.1" > "$work/shell"
    # R of the spectrum is the last column but two of rmc.cyc (srmsd and cog follow it).
    r=-; [ "$specm" = - ] || r=$(tail -1 "$d/rmc.cyc" | awk '{print $(NF - 2)}')
    c=-; [ "$setm" = - ] || c=$(awk -v m="$setm" '{ x += ($6 / $7 * m) ^ 2 } END { print x / NR }' "$d/rmc.sca.1")
    awk -v c="$c" -v r="$r" '/^pairs [0-9]+ in .*: mean / { mo = $12 } /^least-squares Gaussian: mean / { g = $4; v = $9 }
      END { print c, r, g, v, mo }' "$work/shell" >> "$work/rows"
    rm -rf "$d"
    s=$((s + 1))
  done
  awk -v name="$name" -v setm="$setm" -v specm="$specm" '
    function mean(c) { return s[c] / k }
    function sd(c) { return k > 1 ? sqrt((ss[c] / k - mean(c) ^ 2) * k / (k - 1)) : 0 }
    { k++; for (c = 1; c <= 5; c++) if ($c != "-") { s[c] += $c; ss[c] += $c * $c } else none[c] = 1 }
    END {
      printf "%-15s %5s %10s  %-14s %-6s  %.4f (%.4f)    %.5f (%.5f)    %.5f (%.5f)\n", name, setm == "-" ? "" : setm,
        specm == "-" ? "" : specm, none[1] ? "" : sprintf("%.2f", mean(1)), none[2] ? "" : sprintf("%.1f", mean(2)),
        mean(3), sd(3), mean(4), sd(4), mean(5), sd(5) }' "$work/rows"
done

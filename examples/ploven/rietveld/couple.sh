#!/bin/sh
# What each coupling level does beside a spectrum: this example's pattern (its rie.par with
# 30 fitter cycles) and the exafs example's spectrum on one box, the exafs example's lines
# 1 to 29 of rmc.par with line 4 "1 x r LEVEL", then the pattern's set lines. One run for
# each RUN, "LEVEL NCYCS NCYCE NCYCEX [sites] [u] [cN]" (rie.par line 2: the window and
# the interval of the Rietveld blocks; "sites": the x, y and z rows of the sites refined
# with step 0.001 between -0.5 and 1.5; "u": their u rows with step 0.0005 between 0 and
# 0.1; "cN": N RMC cycles in place of the exafs example's 50).
# Prints per run the refined a (rie.res), Rdiff and Rxafs of the last row of rmc.cyc and
# its toocr, the first shell of the final box by first-shell.awk from 2.2 to 3.09 A with
# the cell rmc.log gives for it (the least-squares Gaussian's distance and variance, the
# moment's variance), and of the refined cell (rie.fit): the rms of the sites' offsets
# from their fcc places less the shift common to all four (A), the largest |F|^2 of a
# reflection that fcc forbids, over the pattern's q, as a share of (111)'s (%), and the
# sites' least and largest u (A^2).
#
#   sh examples/ploven/rietveld/couple.sh [build directory] RUN...
#
# Each run takes a fresh temporary directory, removed at the end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
shift
[ -x "$build/ploven" ] || { echo "couple: $build/ploven not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
ex=$here/../exafs
printf '%-5s %-10s %-6s %-5s %-2s  %-7s %-7s %-6s %-7s  %-7s %-8s %-8s  %-7s %-8s %s\n' level window cycles sites u a \
  Rdiff Rxafs toocr distance Gaussian moment offsets "forbid %" "u"
for run in "$@"; do
  set -- $run
  level=$1 window="$2 $3 $4" sites=- u=- cycles=50
  shift 4
  for w in "$@"; do case $w in sites) sites=held ;; u) u=u ;; c*) cycles=${w#c} ;; esac; done
  d=$work/run
  mkdir "$d"
  cp "$ex"/* "$here/cu.xrd" "$here/rmc.aff.1" "$d/"
  { sed -n 1,29p "$ex/rmc.par" | sed "4s/.*/1 x r $level/; 22s/.*/$cycles/"; sed -n '24,$p' "$here/rmc.par"; } > "$d/rmc.par"
  awk -v w="$window" -v sites="$sites" -v u="$u" '
    NR == 1 { printf "%13d ngmcyc\n", 30; next }
    NR == 2 { split(w, c, " "); printf "%13d %11d %11d ncycs, ncyce, ncycex\n", c[1], c[2], c[3]; next }
    sites == "held" && $NF ~ /^[xyz]uc[0-9]+$/ { $3 = -0.5; $4 = 1.5; $5 = 0.001 }
    u == "u" && $NF ~ /^umsq[0-9]+$/ { $3 = 0; $4 = 0.1; $5 = 0.0005 }
    { print }' "$here/rie.par" > "$d/rie.par"
  (cd "$d" && "$build/ploven" > ploven.out) || { echo "couple: ploven failed in $d" >&2; exit 1; }
  awk -v lo=2.2 -v hi=3.09 -f "$here/../first-shell.awk" "$d/rmc.log" "$d/rmc.coo.1" > "$work/shell"
  a=$(awk '$NF == "alatt(A)" { print $2 }' "$d/rie.res")
  cyc=$(tail -1 "$d/rmc.cyc" | awk '{ printf "%.2g %.1f %.2g", $4, $5, $3 }')
  shell=$(awk '/^pairs [0-9]+ in .*: mean / { mo = $12 } /^least-squares Gaussian: mean / { g = $4; v = $9 }
    END { printf "%s %.5f %.5f", g, v, mo }' "$work/shell")
  # The refined cell's sites: offsets from fcc in cell units, each to its nearest image;
  # the structure factor of every triple of mixed parity within the pattern's q, with the
  # form factor of rmc.aff.1 and each site's u, against (111)'s.
  cell=$(awk -v a="$a" -v qlo="$(awk 'NR == 2 { print $1 }' "$here/cu.xrd")" -v qhi="$(tail -1 "$here/cu.xrd" | awk '{ print $1 }')" '
    FILENAME ~ /aff/ { for (i = 1; i <= 9; i++) ff[i] = $i; next }
    $NF ~ /^occ[0-9]+$/ { occ[++n] = $2 } $NF ~ /^xuc/ { x[n] = $2 } $NF ~ /^yuc/ { y[n] = $2 } $NF ~ /^zuc/ { z[n] = $2 }
    $NF ~ /^umsq/ { uu[n] = $2 }
    function f(q,   s, k, v) { s = (q / (4 * pi)) ^ 2; v = ff[9]; for (k = 1; k < 9; k += 2) v += ff[k] * exp(-ff[k + 1] * s); return v }
    function near(t) { return t - int(t + (t < 0 ? -0.5 : 0.5)) }
    function f2(h, k, l,   q, d2, re, im, s, ph, amp) {
      d2 = a * a / (h * h + k * k + l * l); q = 2 * pi / sqrt(d2)
      for (s = 1; s <= n; s++) {
        ph = 2 * pi * (h * x[s] + k * y[s] + l * z[s]); amp = occ[s] * f(q) * exp(-2 * pi * pi * uu[s] / d2)
        re += amp * cos(ph); im += amp * sin(ph)
      }
      return re * re + im * im
    }
    END {
      pi = atan2(0, -1)
      split("0 0 0 0.5 0.5 0 0.5 0 0.5 0 0.5 0.5", fcc, " ")
      for (s = 1; s <= n; s++) {
        dx[s] = near(x[s] - fcc[3 * s - 2]); dy[s] = near(y[s] - fcc[3 * s - 1]); dz[s] = near(z[s] - fcc[3 * s])
        mx += dx[s] / n; my += dy[s] / n; mz += dz[s] / n
        if (s == 1 || uu[s] < ulo) ulo = uu[s]
        if (s == 1 || uu[s] > uhi) uhi = uu[s]
      }
      for (s = 1; s <= n; s++) ss += ((dx[s] - mx) ^ 2 + (dy[s] - my) ^ 2 + (dz[s] - mz) ^ 2) * a * a / n
      for (h = -1; h <= 1; h += 2) for (k = -1; k <= 1; k += 2) for (l = -1; l <= 1; l += 2) { ref += f2(h, k, l) / 8 }
      for (h = -5; h <= 5; h++) for (k = -5; k <= 5; k++) for (l = -5; l <= 5; l++) {
        if (h == 0 && k == 0 && l == 0) continue
        odd = (h % 2 != 0) + (k % 2 != 0) + (l % 2 != 0)
        if (odd == 0 || odd == 3) continue
        q = 2 * pi * sqrt(h * h + k * k + l * l) / a
        if (q < qlo || q > qhi) continue
        v = f2(h, k, l); if (v > top) top = v
      }
      printf "%.4f %.2f %.4f-%.4f", sqrt(ss), 100 * top / ref, ulo, uhi
    }' "$here/rmc.aff.1" "$d/rie.fit")
  echo "$level $window $cycles $sites $u $a $cyc $shell $cell" |
    awk '{ printf "%-5s %-10s %-6s %-5s %-2s  %-7s %-7s %-6s %-7s  %-7s %-8s %-8s  %-7s %-8s %s\n", $1, $2 " " $3 " " $4, $5, $6, $7, $8, $9 "%", $10 "%", $11, $12, $13, $14, $15, $16, $17 }'
  rm -rf "$d"
done

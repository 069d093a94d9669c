#!/bin/sh
# The page's loop (docs/ploven-powder.md, "The errors to quote"): rieerr's pass on the
# refinement directory's rie.par, rie.min copied to rie.par, again, until rie.par stands at
# the minimum of its chi-square within the limits. Each pass takes rieerr's last line, its
# verdict, alone: the loop goes on while rie.min lies lower and either lies FALL or more
# lower or the curvature foretells a minimum FALL or more lower (FALL 1 unless given, of
# at most 6 decimals: the verdict gives the falls rounded down to 6, so that no rounding
# decides), a small step being no stop while the curvature says the minimum lies further. One line a pass, then what rieerr
# prints of the last rie.par: its errors.
#
#   sh examples/ploven/powder/loop.sh [build directory [refinement directory [FALL]]]
#
# The refinement directory (default: this one) holds what a run of it reads (rmc.par, the
# data, rmc.aff.N) and as rie.par the start; rie.par is replaced by each rie.min taken, so
# copy it first to keep it. Exit status 1 where rieerr stops or gives no verdict, where
# rieerr finds rie.par above its minimum (no step lies lower, the steps within boxes of the
# errors too, while the curvature foretells FALL or more lower), and after 100 passes, the
# most it makes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
from=$(cd "${2:-.}" && pwd)
least=${3:-1}
case $least in
  '' | *[!0-9.]* | *.*.* | . | *.???????*)
    echo "loop: FALL must be a number 0 or more, of at most 6 decimals: $least" >&2; exit 1 ;;
esac
[ -x "$build/rieerr" ] || { echo "loop: $build/rieerr not built" >&2; exit 1; }
[ -f "$from/rie.par" ] || { echo "loop: no rie.par in $from" >&2; exit 1; }
cd "$from"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
most=100
pass=0
while :; do
  pass=$((pass + 1))
  if ! "$build/rieerr" > "$out" 2>&1; then
    cat "$out"
    exit 1
  fi
  # rieerr's verdict: whether rie.min lies lower, and the two falls.
  verdict=$(awk -v pass="$pass" -v most="$most" -v least="$least" '
    /^verdict: / {
      v = substr($0, 10); state = substr(v, 1, index(v, ":") - 1); fall = 0; foretold = 0; seen = 1
      if (state == "rie.min lies lower") { f = substr(v, index(v, ": ") + 2); fall = substr(f, 1, index(f, " ") - 1) + 0 }
      if (match(v, /foretells [^ ]+ lower/)) foretold = substr(v, RSTART + 10, RLENGTH - 16) + 0
    }
    END {
      if (!seen) { printf "pass %d: rieerr gave no verdict\n", pass; exit 3 }
      line = sprintf("pass %d: the curvature foretells %.1f lower, rie.min lies %.1f lower", pass, foretold, fall)
      if (state == "rie.min lies lower" && (fall >= least || foretold >= least)) {
        if (pass == most) {
          printf "%s: %d passes, the most the loop makes: rie.par is left above its minimum\n", line, most
          exit 3
        }
        print line ": taken"; exit 0
      }
      if (state == "rie.par is above its minimum" && foretold >= least) {
        print line ": no move lies lower, and rie.par is left above its minimum"; exit 3
      }
      print line ": rie.par is at its minimum"; exit 2
    }' "$out") && status=0 || status=$?
  echo "$verdict"
  case $status in
    0) cp rie.min rie.par.loop && mv -f rie.par.loop rie.par ;;
    2) cat "$out"; exit 0 ;;
    *) cat "$out"; exit 1 ;;
  esac
done

#!/bin/sh
# The page's loop (docs/ploven-powder.md, "The errors to quote"): rieerr's pass on the
# refinement directory's rie.par, rie.min copied to rie.par, again, until rie.par stands at
# the minimum of its chi-square within the limits. A pass goes on to the next while its
# rie.min lies lower and either lies FALL or more lower or the curvature foretells a
# minimum FALL or more lower (FALL 1 unless given): a small step is no stop while the
# curvature says the minimum lies further. One line a pass, then what rieerr prints of the
# last rie.par: its errors.
#
#   sh examples/ploven/powder/loop.sh [build directory [refinement directory [FALL]]]
#
# The refinement directory (default: this one) holds what a run of it reads (rmc.par, the
# data, rmc.aff.N) and as rie.par the start; rie.par is replaced by each rie.min taken, so
# copy it first to keep it. Exit status 1 where rieerr stops, where no move lies lower
# while the curvature foretells FALL or more lower, and after 100 passes, the most it
# makes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
from=$(cd "${2:-.}" && pwd)
least=${3:-1}
case $least in
  '' | *[!0-9.]* | *.*.* | .) echo "loop: FALL must be a number 0 or more: $least" >&2; exit 1 ;;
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
  # The fall the curvature foretells, the fall of rie.min, and whether rie.min is taken.
  verdict=$(awk -v pass="$pass" -v most="$most" -v least="$least" '
    /^the minimum by this curvature: chi-square / { foretold = $7 }
    /^rie\.min: / { f = $0; sub(/ lower( than .*)?$/, "", f); sub(/.* /, "", f); fall = f
      taken = $2 == "chi-square" }
    END {
      line = sprintf("pass %d: the curvature foretells %.1f lower, rie.min lies %.1f lower", pass, foretold, fall)
      if (taken && (fall >= least || foretold >= least)) {
        if (pass == most) {
          printf "%s: %d passes, the most the loop makes: rie.par is left above its minimum\n", line, most
          exit 3
        }
        print line ": taken"; exit 0
      }
      if (!taken && foretold >= least) {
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

#!/usr/bin/env bash
# Every source folder includes only folders below it, so the libraries link in one
# order and none drags in the commands above it.
set -u
top=${1:?source directory}
cd "$top" || exit 2
# folder rank: a folder may include folders of a lower rank only
declare -A rank=(
  [common]=0
  [orvo/shell]=1 [orvo/fit]=2 [orvo/exafs]=3 [orvo/import]=4 [orvo/reduce]=4 [orvo/program]=5
  [rmc/input]=6 [rmc/calc]=7 [rmc/run]=8 [tools/analyse/cell]=9 [tools/analyse/dulmet]=9 [tools/prepare]=10 [tools/analyse]=10
)
bad=0
for dir in "${!rank[@]}"; do
  [ -d "$dir" ] || continue
  for f in "$dir"/*.cpp "$dir"/*.h; do
    [ -e "$f" ] || continue
    while IFS= read -r inc; do
      target=${inc%/*}
      [ "$target" = "$dir" ] && continue
      if [ -z "${rank[$target]+x}" ]; then
        echo "$f includes $inc from a folder without a rank"; bad=1
      elif [ "${rank[$target]}" -ge "${rank[$dir]}" ]; then
        echo "$f includes $inc: $target is not below $dir"; bad=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
  done
done
[ $bad -eq 0 ] && echo "include graph: every folder includes only folders below it"
exit $bad

#!/usr/bin/env bash
# Every source folder includes only folders below it, so the libraries link in one
# order and none drags in the commands above it.
set -u
top=${1:?source directory}
cd "$top" || exit 2
# folder rank: a folder may include folders of a lower rank only
declare -A rank=(
  [common]=0
  [orvo/kernels]=1
  [orvo/shell]=2 [orvo/fit]=3 [orvo/exafs]=4 [orvo/import]=5 [orvo/reduce]=5 [orvo/program]=6
  [rmc/input]=7 [rmc/calc]=8 [rmc/run]=9 [tools/analyse/cell]=10 [tools/analyse/dulmet]=10 [tools/prepare]=11 [tools/analyse]=11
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

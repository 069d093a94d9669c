#!/usr/bin/env bash
# Every source includes headers only of the libraries that its own library, or its
# program, links: what compiles then also links, and no library drags in the commands
# above it. The layer file (include_layers.txt, written by the build) holds one line per
# library folder and per program's main source: "key: folder folder ...", the folders
# whose libraries it links, its own among them. A main source follows its own line, not
# its folder's; every source of the checked trees must be covered by one of the two.
#
#   check_layers.sh SOURCE_DIR LAYER_FILE
set -u
top=${1:?source directory}
layers=${2:?layer file}
[ -r "$layers" ] || { echo "no layer file $layers"; exit 2; }
declare -A allowed
while IFS= read -r line; do
  [ -n "$line" ] || continue
  allowed[${line%%:*}]=" ${line#*:} "
done < "$layers"
cd "$top" || exit 2

# The folders whose sources belong to the libraries and programs.
trees=(common kernels orvo rmc tools)
bad=0
# The rule of a source: its own line, else its folder's.
declare -A rule who
while IFS= read -r f; do
  dir=${f%/*}
  if [ -n "${allowed[$f]+x}" ]; then
    rule[$f]=${allowed[$f]} who[$f]="the program of $f"
  elif [ -n "${allowed[$dir]+x}" ]; then
    rule[$f]=${allowed[$dir]} who[$f]=$dir
  else
    echo "$f belongs to no library or program"; bad=1
  fi
done < <(find "${trees[@]}" \( -name '*.cpp' -o -name '*.h' \) -type f 2>/dev/null | sort)

while IFS= read -r hit; do
  f=${hit%%:*}
  [ -n "${rule[$f]+x}" ] || continue
  inc=${hit#*\"}
  inc=${inc%%\"*}
  target=${inc%/*}
  [ "$target" = "${f%/*}" ] && continue
  case ${rule[$f]} in
    *" $target "*) ;;
    *)
      if [ -n "${allowed[$target]+x}" ]; then
        echo "$f includes $inc: ${who[$f]} does not link $target"
      else
        echo "$f includes $inc from a folder of no library"
      fi
      bad=1 ;;
  esac
done < <(find "${trees[@]}" \( -name '*.cpp' -o -name '*.h' \) -type f -print0 2>/dev/null | sort -z |
         xargs -0 grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"')
[ $bad -eq 0 ] && echo "include graph: every source includes only what its library or program links"
exit $bad

#!/usr/bin/env bash
# The docs hold to what they print.
#
#   check_docs.sh links SOURCE_DIR
#     every link of README.md and docs/*.md resolves: the file (or folder) it names, and
#     the heading its #anchor names, as the repository's web view makes anchors of them.
#   check_docs.sh figures SOURCE_DIR PROGRAMS PAGE [long | sanitized]
#   check_docs.sh remake SOURCE_DIR PROGRAMS PAGE [long]
#     every command block of PAGE (a fence "```sh") followed by an output block (a fence
#     "```output", or "```output long" for a series that takes minutes) runs from the top
#     of a tree whose build/ holds the programs of PROGRAMS, and prints its output block
#     exactly; "long" runs the long blocks too. remake writes what the commands print
#     into the page's output blocks, for a change that moves its figures. PROGRAMS is
#     taken from SUITE_PROGRAMS when that is set; "sanitized" skips the check there.
#
# A block runs in bash with gnuplot stood in for (orvo's plots draw nothing), as at a
# UTF-8 terminal (LC_ALL=C.UTF-8), with a temporary folder of its own as TMPDIR; its
# standard error is not compared, and it must end with status 0.
set -u
mode=${1:?links, figures or remake}
top=$(cd "${2:?source directory}" && pwd)
cd "$top" || exit 2

# Every fenced block of a page as a list: "start-line end-line indent info", one a line.
fences() {
  awk '
    function lead(s) { match(s, /^ */); return RLENGTH }
    !open && /^ *```/ { open = 1; start = NR; ind = lead($0); info = $0; sub(/^ *```/, "", info); next }
    open && /^ *```[ ]*$/ && lead($0) == ind { print start, NR, ind, (info == "" ? "-" : info); open = 0 }
  ' "$1"
}

if [ "$mode" = links ]; then
  pages=(README.md docs/*.md)
  list=$(mktemp)
  # Headings and links outside fenced blocks and code spans; anchors made as the web
  # view makes them: lower case, every character but letters, digits, blanks, "-" and
  # "_" dropped, blanks to "-", a repeated one numbered.
  # Headings of every page a link may name; links of the docs' pages.
  others=$(cd "$top" && find . -name '*.md' -not -path './build*' -not -path './.git/*' | sed 's|^\./||' | sort)
  awk -v pages="${pages[*]}" '
    BEGIN { n = split(pages, p, " "); for (i = 1; i <= n; i++) page[p[i]] = 1 }
    FNR == 1 { delete seen; open = 0; dir = FILENAME; sub(/[^\/]*$/, "", dir) }
    /^ *```/ { open = !open; next }
    open { next }
    /^#+ / {
      h = $0; sub(/^#+ +/, "", h); h = tolower(h); gsub(/[^a-z0-9 _-]/, "", h); gsub(/ /, "-", h)
      slug = h; if (h in seen) slug = h "-" seen[h]; seen[h]++
      printf "H\037%s\037%s\n", FILENAME, slug
    }
    {
      line = $0; gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^)]*\)/)) {
        target = substr(line, RSTART + 2, RLENGTH - 3); line = substr(line, RSTART + RLENGTH)
        if (target ~ /^[a-z]+:/) continue
        path = target; anchor = ""
        if (index(target, "#")) { path = substr(target, 1, index(target, "#") - 1); anchor = substr(target, index(target, "#") + 1) }
        path = (path == "") ? FILENAME : dir path
        # "a/./b/../c" to "a/c".
        n = split(path, part, "/"); k = 0
        for (i = 1; i <= n; i++) {
          if (part[i] == "." || (part[i] == "" && i < n)) continue
          if (part[i] == ".." && k > 0 && keep[k] != "..") { k--; continue }
          keep[++k] = part[i]
        }
        path = ""; for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") keep[i]
        if (path == "") path = "."
        if (FILENAME in page) printf "L\037%s:%d\037%s\037%s\037%s\n", FILENAME, FNR, path, anchor, target
      }
    }
  ' $others > "$list"
  bad=0
  while IFS=$'\037' read -r kind where path anchor target; do
    [ "$kind" = L ] || continue
    if [ ! -e "$path" ]; then
      echo "$where: no file for the link ($target)"; bad=1
    elif [ -n "$anchor" ] && ! grep -qxF "H"$'\037'"$path"$'\037'"$anchor" "$list"; then
      echo "$where: no heading $path#$anchor for the link ($target)"; bad=1
    fi
  done < "$list"
  n=$(grep -c '^L' "$list")
  rm -f "$list"
  [ $bad -eq 0 ] && echo "every link resolves ($n links in ${#pages[@]} pages)"
  exit $bad
fi

[ "$mode" = figures ] || [ "$mode" = remake ] || { echo "unknown mode $mode" >&2; exit 2; }
# The test command's second pass names the shipped programs in SUITE_PROGRAMS; programs
# with the sanitizers ("sanitized") take minutes where these take seconds: skipped.
programs=${SUITE_PROGRAMS:-${3:?programs directory}}
page=${4:?page}
long=${5:-}
if [ -z "${SUITE_PROGRAMS:-}" ] && [ "$long" = sanitized ]; then
  echo "skipped: the programs carry the sanitizers (the test command's second pass runs the shipped ones)"
  exit 77
fi
[ "$long" = long ] || long=
programs=$(cd "$programs" && pwd)
[ -x "$programs/ploven" ] || { echo "no programs in $programs" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tree a block runs in: the sources' folders, and the programs as build/.
mkdir "$work/top" "$work/bin" "$work/tmp"
for f in examples scripts docs; do ln -s "$top/$f" "$work/top/$f"; done
ln -s "$programs" "$work/top/build"
cp "$top/tests/docs/gnuplot" "$work/bin/gnuplot"

# Pairs of a command block and the output block right after it (blank lines between).
fences "$page" | awk -v long="$long" '
  { info = $4 (NF > 4 ? " " $5 : "") }
  prev_info == "sh" && (info == "output" || info == "output long") {
    if (info == "output" || long != "") print prev_start, prev_end, $1, $2, $3
  }
  { prev_start = $1; prev_end = $2; prev_info = info }
' > "$work/pairs"
# A pair follows its command block only across blank lines.
count=0 bad=0
while read -r cs ce os oe ind; do
  gap=$(sed -n "$((ce + 1)),$((os - 1))p" "$page" | grep -c '[^ ]')
  [ "$gap" -eq 0 ] || continue
  count=$((count + 1))
  sed -n "$((cs + 1)),$((ce - 1))p" "$page" | cut -c"$((ind + 1))"- > "$work/cmd.$count"
  sed -n "$((os + 1)),$((oe - 1))p" "$page" | cut -c"$((ind + 1))"- > "$work/want.$count"
  echo "$os $oe $ind" > "$work/place.$count"
  mkdir "$work/tmp/$count"
  (cd "$work/top" && env -i PATH="$work/bin:/usr/local/bin:/usr/bin:/bin" HOME="$work/tmp/$count" LC_ALL=C.UTF-8 \
    TMPDIR="$work/tmp/$count" timeout 3600 bash "$work/cmd.$count" > "$work/got.$count" 2> "$work/err.$count")
  status=$?
  if [ $status -ne 0 ]; then
    echo "$page:$cs: the command ended with status $status"; sed 's/^/  /' "$work/err.$count" | tail -20; bad=1
  elif ! cmp -s "$work/want.$count" "$work/got.$count"; then
    if [ "$mode" = figures ]; then
      echo "$page:$os: the command prints other figures (- the page, + the command):"
      diff "$work/want.$count" "$work/got.$count" | sed -n 's/^\([<>]\)/\1/p' | sed 's/^</-/; s/^>/+/'
      bad=1
    fi
  fi
done < "$work/pairs"

if [ "$mode" = remake ]; then
  # Each output block replaced by what its command printed, at the block's indent.
  awk -v work="$work" -v n="$count" '
    BEGIN {
      for (i = 1; i <= n; i++) {
        getline place < (work "/place." i); split(place, p, " ")
        from[p[1]] = i; to[i] = p[2]; ind[i] = p[3]
      }
    }
    skip && FNR < to[skip] { next }
    skip && FNR == to[skip] { skip = 0 }
    FNR in from {
      print; i = from[FNR]; pad = sprintf("%" ind[i] "s", "")
      while ((getline l < (work "/got." i)) > 0) print (l == "" ? "" : pad l)
      skip = i; next
    }
    { print }
  ' "$page" > "$work/page" && cat "$work/page" > "$page"
  echo "$page: $count output blocks remade"
  exit $bad
fi
[ $count -gt 0 ] || { echo "$page: no command with an output block"; exit 0; }
[ $bad -eq 0 ] && echo "$page: $count commands print their figures"
exit $bad

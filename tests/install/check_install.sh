#!/usr/bin/env bash
# An installed tree runs outside the source tree: `cmake --install BUILD --prefix DIR`
# into a fresh DIR, then orvo's walkthrough (examples/orvo/walkthrough.answers) in a folder
# that holds only the data and the example's orvo.pref (the scan's column layout), so that
# the help and the McMaster table come from DIR/share/orvo, and PLOVEN's EXAFS example;
# each gives what the build's own programs give in a copy of the example. Without
# orvo.pref the walkthrough reads no row of the scan, as docs/building.md says.
#
#   check_install.sh SOURCE_DIR BUILD [sanitized]
#
# BUILD is taken from SUITE_PROGRAMS when that is set (the test command's second pass);
# a build with the sanitizers is not installed ("sanitized": the test is skipped).
set -u
top=$(cd "${1:?source directory}" && pwd)
build=${SUITE_PROGRAMS:-${2:?build directory}}
if [ -z "${SUITE_PROGRAMS:-}" ] && [ "${3:-}" = sanitized ]; then
  echo "skipped: the programs carry the sanitizers (the test command's second pass installs the shipped build)"
  exit 77
fi
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
for p in orvo ploven voskira dulmet lorvane teskol pandrel quimbrel holmidran transformation cylinder forsande \
    rebin substitute rieerr; do
  [ -x "$prefix/bin/$p" ] || fail "no $prefix/bin/$p"
done
for f in orvo.help McMaster.dat gnuorvo; do
  cmp -s "$prefix/share/orvo/$f" "$top/examples/orvo/$f" || fail "share/orvo/$f is not examples/orvo/$f"
done

# gnuplot stood in for: each plot answered, nothing drawn.
mkdir "$work/bin"
cp "$top/tests/docs/gnuplot" "$work/bin/gnuplot"
run() { (cd "$1" && env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work" LC_ALL=C "$2" < "$3" > screen 2>&1); }

# orvo: the data alone in its home, against the build's orvo in a whole copy of the example.
mkdir "$work/data" "$work/example" "$work/no-pref"
cp "$top/examples/orvo/"{cu_metal_rt.xdi,feff0001.dat,orvo.pref} "$work/data/"
[ "$(ls -A "$work/data" | tr '\n' ' ')" = "cu_metal_rt.xdi feff0001.dat orvo.pref " ] || fail "the data folder holds more"
cp -r "$top/examples/orvo/." "$work/example/"
answers=$top/examples/orvo/walkthrough.answers
run "$work/data" "$prefix/bin/orvo" "$answers" || fail "the installed orvo: exit $?"
run "$work/example" "$build/orvo" "$answers" || fail "the build's orvo: exit $?"
for f in cu_metal_rt.xdi.exa.res cu_metal_rt.xdi.dcn feff0001.dat.ffc gnuorvo gorvo; do
  [ -f "$work/data/$f" ] || fail "the installed orvo wrote no $f"
  # The results file and the data files carry the time they were written.
  diff <(grep -av '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\|/[0-9][0-9]/' "$work/example/$f") \
    <(grep -av '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\|/[0-9][0-9]/' "$work/data/$f") > /dev/null ||
    fail "the installed orvo's $f differs from the build's"
done
grep -q '^N(1) .*11.2374' "$work/data/screen" || fail "the installed orvo's walkthrough gives no N(1) 11.2374"
# The scan and its path without the layout: orvo writes the default orvo.pref and its
# import reads no row, as the page says.
cp "$top/examples/orvo/"{cu_metal_rt.xdi,feff0001.dat} "$work/no-pref/"
run "$work/no-pref" "$prefix/bin/orvo" "$answers"
grep -q '^ WARNING: cu_metal_rt.xdi, line 2: not a number: #, the data end before it' "$work/no-pref/screen" ||
  fail "without orvo.pref the walkthrough's import read the scan"
grep -q '^N(1) .*11.2374' "$work/no-pref/screen" && fail "without orvo.pref the walkthrough fitted the foil"
printf '\nhe\n\nend\nmc\ncu\nk\nend\nend\n' > "$work/own-files.answers"
run "$work/data" "$prefix/bin/orvo" "$work/own-files.answers" || fail "the installed orvo's help and mc: exit $?"
grep -q 'New to orvo? Read "wo"' "$work/data/screen" || fail "the installed orvo shows no help"
grep -q 'there is no "McMaster.dat"' "$work/data/screen" && fail "the installed orvo finds no McMaster.dat"
grep -q 'is cu k correct' "$work/data/screen" || fail "the installed orvo's mc asks for no edge"

# PLOVEN: the EXAFS example in a copy, installed against built.
mkdir "$work/ploven" "$work/ploven-build"
cp "$top/examples/ploven/exafs/"* "$work/ploven/"
cp "$top/examples/ploven/exafs/"* "$work/ploven-build/"
run "$work/ploven" "$prefix/bin/ploven" /dev/null || fail "the installed ploven: exit $?"
run "$work/ploven-build" "$build/ploven" /dev/null || fail "the build's ploven: exit $?"
grep -q 'STOP AFTER  *50 RMC CYCLES' "$work/ploven/screen" || fail "the installed ploven did not end its cycles"
for f in rmc.cyc rmc.pdf rmc.coo.1 rmc.spe.1; do
  cmp -s "$work/ploven/$f" "$work/ploven-build/$f" || fail "the installed ploven's $f differs from the build's"
done
echo "installed in $prefix: orvo's walkthrough and PLOVEN's EXAFS example run outside the source tree"

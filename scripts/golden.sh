#!/usr/bin/env bash
# Takes a golden set of a build: every end-to-end test's runs (their working directories,
# screens and exit statuses), the bundled examples run as they stand and restarted from
# their own outputs, and PLOVEN cases beside them (the examples in their other modes and
# three-phase runs of every mode, tests/golden/), with process ids, times and dates masked. Two sets of two builds are
# compared with `diff -r -x 'orvo-example.*'` (the name of a folder the scripts make): a change
# that should leave every output as it was must show none.
#
#   scripts/golden.sh BUILD OUT
#
# BUILD: a build directory with the programs and tests built; OUT: created, must not exist.
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD OUT" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
out=$2
[[ -e $out ]] && { echo "$0: $out exists" >&2; exit 2; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The end-to-end tests, in shards side by side.
shards=$(nproc)
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i SUITE_GOLDEN_DIR="$out/e2e" \
    "$build/tests/test_e2e" >"$out/e2e-shard$i.log" 2>&1 &
done
fail=0
for job in $(jobs -p); do wait "$job" || fail=1; done
[[ $fail -eq 0 ]] || echo "$0: some end-to-end tests failed (see $out/e2e-shard*.log)" >&2
rm -f "$out"/e2e-shard*.log

# One run in a directory: its screen and status beside its files.
run() {
  local dir=$1 prog=$2 answers=${3:-/dev/null}
  (cd "$dir" && set +e && "$build/$prog" <"$answers" >screen 2>&1; echo $? >status)
}
ex=$out/examples
for name in constraints exafs xray rietveld joint; do
  src=$top/examples/ploven/$name
  [[ $name == constraints ]] && src=$top/examples/ploven
  d=$ex/ploven-$name
  mkdir -p "$d/run"
  # The joint example adds its set to the exafs example's spectrum.
  [[ $name == joint ]] && find "$top/examples/ploven/exafs" -maxdepth 1 -type f ! -name SOURCES.md -exec cp {} "$d/run/" \;
  find "$src" -maxdepth 1 -type f ! -name SOURCES.md -exec cp {} "$d/run/" \;
  run "$d/run" ploven
  # The restart: the written box read back (input mode c), or the refined rie.fit as rie.par.
  cp -r "$d/run" "$d/restart"
  rm -f "$d/restart/screen" "$d/restart/status"
  if [[ $name == rietveld ]]; then
    cp "$d/run/rie.fit" "$d/restart/rie.par"
  else
    sed -i '5s/^g/c/' "$d/restart/rmc.par"
  fi
  run "$d/restart" ploven
done
for dir in "$top"/examples/tools/*/; do
  name=$(basename "$dir")
  d=$ex/tool-$name
  mkdir -p "$d"
  find "$dir" -maxdepth 1 -type f ! -name SOURCES.md -exec cp {} "$d/" \;
  answers=/dev/null
  [[ -f $d/answers ]] && answers=$d/answers
  run "$d" "$name" "$answers"
done

# PLOVEN cases beside the examples (tests/golden/ says what each is for): the files of the
# folders named, a later folder's replacing an earlier one's, then sed scripts given as
# FILE=SCRIPT; run in $ex/ploven-NAME/run.
ploven_case() {
  local name=$1 folders=$2 d=$ex/ploven-$1/run f edit
  shift 2
  mkdir -p "$d"
  for f in $folders; do
    find "$top/$f" -maxdepth 1 -type f ! -name SOURCES.md ! -name README.md -exec cp {} "$d/" \;
  done
  for edit in "$@"; do sed -i "${edit#*=}" "$d/${edit%%=*}"; done
  run "$d" ploven
}
# Case NAME run again from what it wrote, in $ex/ploven-NAME/restart-HOW: HOW is the input
# mode letter of line 5 (the boxes read back), or rie.fit (the refined parameters as rie.par).
ploven_restart() {
  local name=$1 how=$2 d=$ex/ploven-$1/restart-$2
  cp -r "$ex/ploven-$name/run" "$d"
  rm -f "$d/screen" "$d/status"
  if [[ $how == rie.fit ]]; then cp "$d/rie.fit" "$d/rie.par"; else sed -i "5s/^./$how/" "$d/rmc.par"; fi
  run "$d" ploven
}
exafs=examples/ploven/exafs xray=examples/ploven/xray rietveld=examples/ploven/rietveld
three=tests/golden/three-phase
# The examples in their other modes; cycle counts that are no multiple of the output interval.
ploven_case exafs-2-cycles "$exafs" 'rmc.par=22s/.*/2/'
ploven_case constraints-7-cycles examples/ploven 'rmc.par=22s/.*/7/'
ploven_restart constraints-7-cycles r
ploven_restart constraints-7-cycles p
for m in d i; do ploven_case xray-mode-$m "$xray" "rmc.par=4s/.*/1 x $m 0/;22s/.*/4/;23s/.*/3/"; done
# The Rietveld example through RMC cycles at every coupling level, a shorter refinement.
for c in 0 1 2 3; do
  ploven_case rietveld-coupling-$c "$rietveld" "rmc.par=4s/.*/1 x r $c/;22s/.*/2/" 'rie.par=1s/300/20/'
done
ploven_restart rietveld-coupling-1 rie.fit
# A coupled refinement that shrinks the cell below twice the radius (a = 3.63 refined to
# 3.615 against rmax 7.25), and a comment after the one radius of line 18 in mode r.
ploven_case rietveld-shrinks "$rietveld" 'rmc.par=4s/.*/1 x r 1/;18s/.*/7.25/;22s/.*/3/' \
  'rie.par=31,33s/3.60000/3.63000/'
ploven_case rietveld-radius-comment "$rietveld" 'rmc.par=18s/.*/6.0 radius/' 'rie.par=1s/300/20/'
# The Rietveld refinement beside an EXAFS spectrum: the log's sections of both.
ploven_case rietveld-exafs "$rietveld $exafs tests/golden/rietveld-exafs" 'rie.par=1s/300/20/'
ploven_restart rietveld-exafs rie.fit
# Three phases in every mode, restarted from their outputs.
ploven_case three-exafs "$exafs $three $three/exafs"
ploven_restart three-exafs c
ploven_case three-constraints "examples/ploven $three $three/constraints"
ploven_restart three-constraints c
ploven_restart three-constraints p
for m in s d i; do ploven_case three-mode-$m "$xray $three $three/scattering" "rmc.par=4s/.*/2 x n $m 0/"; done
ploven_restart three-mode-s c
for c in 0 1 2 3; do ploven_case three-rietveld-$c "$rietveld $three $three/rietveld" "rmc.par=4s/.*/1 x r $c/"; done
ploven_restart three-rietveld-1 rie.fit

# What differs from one run to the next of the same build.
find "$out" -type f -print0 | xargs -0 sed -i -E \
  -e 's/PID(:?) +[0-9]+/PID\1 N/g' -e 's/(suite-test|suite-run|orvo-example)\.[A-Za-z0-9]{6}/\1.XXXXXX/g' \
  -e 's/[ 0-9][0-9]:[ 0-9][0-9]:[ 0-9][0-9]/hh:mm:ss/g' \
  -e 's#[0-9]{2}/[0-9]{2}/[0-9]{2}#mm/dd/yy#g'
echo "golden set of $build in $out"

#!/usr/bin/env bash
# Takes a golden set of a build: every end-to-end test's runs (their working directories,
# screens and exit statuses) and the bundled examples run as they stand and restarted from
# their own outputs, with process ids, times and dates masked. Two sets of two builds are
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
for name in constraints exafs xray rietveld; do
  src=$top/examples/ploven/$name
  [[ $name == constraints ]] && src=$top/examples/ploven
  d=$ex/ploven-$name
  mkdir -p "$d/run"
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

# What differs from one run to the next of the same build.
find "$out" -type f -print0 | xargs -0 sed -i -E \
  -e 's/PID(:?) +[0-9]+/PID\1 N/g' -e 's/(suite-test|suite-run|orvo-example)\.[A-Za-z0-9]{6}/\1.XXXXXX/g' \
  -e 's/[ 0-9][0-9]:[ 0-9][0-9]:[ 0-9][0-9]/hh:mm:ss/g' \
  -e 's#[0-9]{2}/[0-9]{2}/[0-9]{2}#mm/dd/yy#g'
echo "golden set of $build in $out"

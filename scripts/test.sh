#!/usr/bin/env bash
# Builds the suite and runs every unit, end-to-end and format test; then the whole suite
# again built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), and each
# fuzz target for a short fixed count from its seeds (build-fuzz, clang).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
jobs=$(nproc)

build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSUITE_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs")

# A leak is a finding too; a failed check stops the test with its stack.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1
asan="$top/build-asan"
# clang: it also sees one type taken for another across translation units.
cmake -S "$top" -B "$asan" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 -DSUITE_SANITIZE=ON >/dev/null
cmake --build "$asan" -j"$jobs"
(cd "$asan" && ctest --output-on-failure -j"$jobs")

fuzz="$top/build-fuzz"
cmake -S "$top" -B "$fuzz" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
  -DSUITE_TESTS=OFF -DSUITE_FUZZ=ON >/dev/null
cmake --build "$fuzz" -j"$jobs" --target fuzz
(cd "$fuzz" && ctest --output-on-failure -j"$jobs")

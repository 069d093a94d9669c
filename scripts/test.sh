#!/usr/bin/env bash
# Builds the suite twice and tests both builds, compiling each test once:
#   build-check  clang, every target with AddressSanitizer and UndefinedBehaviorSanitizer
#                and the fuzz programs with libFuzzer besides: all unit and end-to-end
#                tests, and each fuzz target for a short fixed count from its seeds;
#   build        g++ as the programs are shipped, with the benchmarks (built, so that they
#                keep compiling): the end-to-end tests of build-check run again on its
#                programs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
jobs=$(nproc)

# A leak is a finding too; a failed check stops the test with its stack.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1
check="$top/build-check"
# clang: it also sees one type taken for another across translation units.
cmake -S "$top" -B "$check" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 -DSUITE_FUZZ=ON \
  -DSUITE_TEST_SHARDS=ON >/dev/null
cmake --build "$check" -j"$jobs"
(cd "$check" && ctest --output-on-failure -j"$jobs")

build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=ON -DSUITE_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target programs benchmarks
(cd "$check" && SUITE_PROGRAMS="$build" ctest --output-on-failure -j"$jobs" -L '^test_e2e$')

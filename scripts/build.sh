#!/usr/bin/env bash
# Builds every program of the suite as it is shipped (g++, the Release flags), without the
# tests and the benchmarks, into build/, where the README's examples start them.
#
#   scripts/build.sh [BUILD [TARGET]]
#
# BUILD: the build directory (build/ at the top of the tree); TARGET: one program in
# place of all ("programs").
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
target=${2:-programs}
bash "$top/scripts/setup.sh" run
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "$target"
echo "built in $build"

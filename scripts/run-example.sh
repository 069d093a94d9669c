#!/usr/bin/env bash
# Builds orvo alone and starts it in a fresh copy of the bundled example working directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" run
build="$top/build-run"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvo
exec bash "$top/scripts/start-orvo.sh" "$build/orvo"

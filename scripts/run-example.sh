#!/usr/bin/env bash
# Builds orvo and starts it in a fresh copy of the bundled example working directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvo
work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-example.XXXXXX")
cp -r "$top/examples/orvo/." "$work/"
echo "example working directory: $work"
# Without a display gnuplot has no terminal: draw the plots as text.
if [ -z "${GNUTERM:-}" ] && [ -z "${DISPLAY:-}" ]; then
  export GNUTERM=dumb
fi
cd "$work"
exec "$build/orvo"

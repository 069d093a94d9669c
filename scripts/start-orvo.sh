#!/usr/bin/env bash
# Starts the given orvo in a fresh copy of the bundled example working directory, with
# gnuplot drawing in a window when there is a display and as text in the terminal
# otherwise (a GNUTERM already set is kept).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
orvo=${1:?usage: start-orvo.sh path-to-orvo}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-example.XXXXXX")
cp -r "$top/examples/orvo/." "$work/"
echo "example working directory: $work"
if [ -z "${GNUTERM:-}" ]; then
  if [ -n "${DISPLAY:-}" ]; then
    export GNUTERM=x11
  else
    export GNUTERM=dumb
  fi
fi
cd "$work"
exec "$orvo"

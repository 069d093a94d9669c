#!/usr/bin/env bash
# Builds orvo alone and starts it in a fresh copy of the bundled example working directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh" "$top/build-run" orvo
exec bash "$top/scripts/start-orvo.sh" "$top/build-run/orvo"

#!/usr/bin/env bash
# Installs the Debian packages the suite needs, when missing, without recommended packages.
#   setup.sh run   what building and running orvo needs: a compiler, cmake and a gnuplot
#                  with a window terminal as well as the text one
#   setup.sh       all of that and what the tests need: GoogleTest, Google Benchmark,
#                  clang with its runtime (libFuzzer, the sanitizers), and gemmi, a PDB
#                  reader for teskol's files
set -euo pipefail
packages=(cmake g++ make gnuplot-x11)
if [ "${1:-}" != "run" ]; then
  packages+=(libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev gemmi)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    run_as_root=(sudo)
  else
    echo "these Debian packages are missing; as root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi
"${run_as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

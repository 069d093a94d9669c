#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build, test and plot, when missing:
# g++ for the builds, clang with its runtime (libFuzzer, the sanitizers) for fuzzing.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libbenchmark-dev gnuplot-nox clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/bin/sh
# Remakes the files that the voskira, dulmet and lorvane examples take from PLOVEN: runs the
# EXAFS example of examples/ploven/exafs as it stands (and once more with 0 cycles for its
# initial tables) with the built programs, then fills the three example directories.
#
#   sh examples/tools/from-ploven.sh [build directory [target directory]]
#
# The build directory defaults to build/ at the top of the tree, the target to
# examples/tools/; the script writes only voskira/, dulmet/ and lorvane/ below the target.
set -eu

top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
target=${2:-$top/examples/tools}
src=$top/examples/ploven/exafs
for prog in ploven orvo; do
  [ -x "$build/$prog" ] || { echo "from-ploven: $build/$prog not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# rmc.par, line by line: 22 the cycle count, 24 the k power, 25-28 E0 shift, S0^2, the
# Debye-Waller setting and the error mode, 29 the spectrum file.
par() { sed -n "${1}p" "$src/rmc.par"; }

mkdir "$work/run" "$work/ini"
cp "$src"/* "$work/run/"
cp "$src"/* "$work/ini/"
(cd "$work/run" && "$build/ploven" > ploven.out) || { echo "from-ploven: ploven failed in $work/run" >&2; exit 1; }
sed '22s/.*/0/' "$src/rmc.par" > "$work/ini/rmc.par"
(cd "$work/ini" && "$build/ploven" > ploven.out) || { echo "from-ploven: ploven failed in $work/ini" >&2; exit 1; }

# The FEFF reference of lorvane's phase correction: orvo's "ma" on the first-shell path,
# every question at its default.
mkdir "$work/ma"
cp "$src/feff0001.dat" "$work/ma/"
printf '\nin\nma\nfeff0001.dat\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nend\nend\n' > "$work/ma/answers"
(cd "$work/ma" && GNUTERM=dumb "$build/orvo" < answers > orvo.out 2>&1)
[ -f "$work/ma/feff0001.dat.ffc" ] || { echo "from-ploven: orvo wrote no feff0001.dat.ffc" >&2; exit 1; }

spectrum=$(par 29 | awk '{print $5}')
density=$(awk '/atom density in phase/ {print $NF; exit}' "$work/run/rmc.log")
# Half-way between the first and the second shell of the fcc box, a (1 + 1/sqrt 2) / 2.
cut=$(par 6 | awk '{printf "%.2f", $1 * (1 + 1 / sqrt(2)) / 2}')

mkdir -p "$target/voskira" "$target/dulmet" "$target/lorvane"

v=$target/voskira
cp "$work/run/rmc.pdf" "$src/rmc.the.1" "$src/$spectrum" "$v/"
for f in $(awk '{print $2}' "$src/rmc.the.1"); do cp "$src/$f" "$v/"; done
{
  echo "Cu foil: the fitted box of the PLOVEN example without its first shell"
  par 2
  par 3
  par 16
  for n in 24 25 26 27 28; do par $n; done
  echo "1.0"
  echo "$density"
  echo "1.0"
  par 29
  echo "rmc.pdf"
  echo "1 0.0 $cut 0.0"
} > "$v/voskira.par"

d=$target/dulmet
cp "$work/ini/rmc.pdf.ini" "$work/run/rmc.pdf" "$d/"
lo=$(par 6 | awk '{printf "%.2f", $1 / sqrt(2) - 0.4}')
hi2=$(par 6 | awk '{printf "%.2f", $1 + 0.35}')
printf '2\nrmc.pdf.ini\n1\nCu box at the start\nrmc.pdf\n1\nCu box after the fit\n1\n0\n1\n0\n%s %s\ny\n1\n0\n1\n0\n%s %s\nn\nn\n' \
  "$lo" "$cut" "$cut" "$hi2" > "$d/answers"

l=$target/lorvane
cp "$work/run/rmc.spe.1" "$work/ma/feff0001.dat.ffc" "$l/"
printf 'rmc.spe.1\nn\n%s\nfeff0001.dat.ffc\n' "$(par 24 | awk '{print $1}')" > "$l/answers"

echo "from-ploven: voskira, dulmet and lorvane examples written below $target"

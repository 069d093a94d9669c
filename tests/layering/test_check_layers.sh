#!/usr/bin/env bash
# The include-graph check on copies of the source trees with one include added: an
# include of what the source's library or program does not link must fail the check,
# one of what it links must pass.
#
#   test_check_layers.sh SOURCE_DIR LAYER_FILE
set -u
top=${1:?source directory}
layers=${2:?layer file}
check=$(dirname "$0")/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One copy of the trees; each case links to it and copies only the file it changes.
base=$work/base
mkdir "$base"
cp -r "$top"/common "$top"/kernels "$top"/orvo "$top"/rmc "$top"/tools "$base"/

passed=0 failed=0
# case: name, file to add the include to (created when missing), header, expected
# status, expected line of the check's output ("" for none).
run_case() {
  local name=$1 file=$2 header=$3 want=$4 line=$5
  local tree=$work/$name
  cp -al "$base" "$tree"
  mkdir -p "$tree/$(dirname "$file")"
  [ -e "$base/$file" ] && cp --remove-destination "$base/$file" "$tree/$file"
  printf '#include "%s"\n' "$header" >> "$tree/$file"
  local out status
  out=$(bash "$check" "$tree" "$layers")
  status=$?
  if [ "$status" -ne "$want" ] || { [ -n "$line" ] && ! grep -qxF -- "$line" <<< "$out"; }; then
    echo "FAILED $name: status $status (expected $want)"
    echo "$out" | sed 's/^/    /'
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}

run_case kernel_includes_dialogue kernels/numeric.cpp orvo/shell/files.h 1 \
  "kernels/numeric.cpp includes orvo/shell/files.h: kernels does not link orvo/shell"
run_case kernel_header_includes_fit kernels/dataset.h orvo/fit/fit.h 1 \
  "kernels/dataset.h includes orvo/fit/fit.h: kernels does not link orvo/fit"
run_case rmc_includes_orvo_shell rmc/calc/pdfmap.cpp orvo/shell/console_services.h 1 \
  "rmc/calc/pdfmap.cpp includes orvo/shell/console_services.h: rmc/calc does not link orvo/shell"
run_case rmc_includes_fit_numerics rmc/input/expdata.cpp orvo/fit/numerics.h 1 \
  "rmc/input/expdata.cpp includes orvo/fit/numerics.h: rmc/input does not link orvo/fit"
run_case program_beyond_its_links tools/analyse/lorvane.cpp rmc/calc/exafs.h 1 \
  "tools/analyse/lorvane.cpp includes rmc/calc/exafs.h: the program of tools/analyse/lorvane.cpp does not link rmc/calc"
run_case folder_of_no_library kernels/history.cpp orvo/extra/thing.h 1 \
  "kernels/history.cpp includes orvo/extra/thing.h from a folder of no library"
run_case source_of_no_library orvo/extra/thing.cpp common/text.h 1 \
  "orvo/extra/thing.cpp belongs to no library or program"
run_case rmc_includes_kernel rmc/calc/pdfmap.cpp kernels/history.h 0 ""
run_case program_within_its_links tools/analyse/voskira.cpp rmc/calc/exafs.h 0 ""
run_case dialogue_includes_kernel orvo/shell/ask.cpp kernels/stamp.h 0 ""

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

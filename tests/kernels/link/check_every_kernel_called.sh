#!/usr/bin/env bash
# Every function that the kernel library defines is called by the kernel link test: a
# kernel added without a call there is named here.
#
#   check_every_kernel_called.sh LIBRARY OBJECT...
set -u
lib=${1:?kernel library}
shift
defined=$(nm -C --defined-only "$lib" | awk '$2 == "T" { $1 = ""; $2 = ""; print substr($0, 3) }' | sort -u)
used=$(nm -C -u "$@" | sed -n 's/^ *U //p' | sort -u)
missing=$(comm -23 <(printf '%s\n' "$defined") <(printf '%s\n' "$used"))
if [ -n "$missing" ]; then
  echo "kernels the link test does not call:"
  printf '  %s\n' "$missing"
  exit 1
fi
echo "the link test calls all $(printf '%s\n' "$defined" | wc -l) kernels"

#!/bin/sh
# The standard errors of a refined rie.par from the curvature of its chi-square, and
# rie.min, rie.par with its free rows moved to the minimum within their limits: the
# suite's rieerr, run in the refinement directory (docs/ploven-powder.md, "The errors to
# quote", says what it prints).
#
#   sh examples/ploven/powder/errors.sh [build directory [refinement directory]]
#
# The refinement directory (default: this one) holds what a run of it reads: rmc.par, the
# data, rmc.aff.N and as rie.par the rie.fit to judge. Of its files only rie.min is
# written. The errors hold at the minimum: loop.sh takes rie.par there, copying rie.min to
# it pass by pass, and ends with this printout of the rie.par it stops at.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
from=$(cd "${2:-.}" && pwd)
[ -x "$build/rieerr" ] || { echo "errors: $build/rieerr not built" >&2; exit 1; }
[ -f "$from/rie.par" ] || { echo "errors: no rie.par in $from" >&2; exit 1; }
cd "$from"
exec "$build/rieerr"

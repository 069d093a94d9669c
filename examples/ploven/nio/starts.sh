#!/bin/sh
# The NiO example from several starts (../starts.sh on this folder): per start R and the
# Ni-O and Ni-Ni shells of the final box (shells), then the mean and spread over the starts.
#
#   sh examples/ploven/nio/starts.sh [build directory [cells [starts [cycles [error mode [bin width [radius]]]]]]]
exec sh "$(dirname "$0")/../starts.sh" "$(dirname "$0")" "$@"

#!/usr/bin/env bash
# Times meraldix's Unix command line against `LC_ALL=C sort -f` at every
# size and shape: 10^4 to 10^7 lines of words, 10^7 lines of 3 values, of
# empty lines, and of a column of 5 values sorted with -k 2; the minimum,
# median and maximum of the paired ratios of each row against its goal.
#
#   bench/speed_bench.sh [-x SCALE] [-s SEED] [-r ROWS] [BUILD_DIR]
#
#   BUILD_DIR  the build holding sorter/meraldix and bench/peak_memory
#              (default build/bench)
#   -x SCALE   multiplies the runs of each row
#   -s SEED    seed of the generated files (default 1)
#   -r ROWS    the rows, comma-separated (default all: words-4, words-5,
#              words-6, words-7, three, empty, column)
#
# bench/speed_rows.py does the timing and says how; TMPDIR chooses the
# file system of the files.
set -euo pipefail

scale=1
seed=1
rows=()
while getopts "x:s:r:" opt; do
  case "$opt" in
    x) scale="$OPTARG" ;;
    s) seed="$OPTARG" ;;
    r) rows=(--rows "$OPTARG") ;;
    *) sed -n '7,16p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

. "$(dirname "${BASH_SOURCE[0]}")/built_programs.sh"
exec python3 "$here/speed_rows.py" --runs-scale "$scale" --seed "$seed" "${rows[@]}" \
  "$build/sorter/meraldix" "$build/bench/peak_memory"

#!/usr/bin/env bash
# Times whole MERALDIX runs against `LC_ALL=C sort -s -f` and against a
# static program that only copies the file, on 4999-line files of four
# shapes, with and without /I and /N, and reports MERALDIX's peak memory.
#
#   bench/sort_bench.sh [-r RUNS] [-s SEED] [-m] [BUILD_DIR]
#
#   BUILD_DIR  the build holding sorter/meraldix, bench/copy_file and
#              bench/peak_memory (default build/bench, the bench preset's)
#   -r N       runs of each program per row (default 31)
#   -s SEED    seed of the generated files (default 1)
#   -m         skip the memory run on a 200 MiB file
#
# The runs are paired (meraldix, sort, copy, meraldix, sort, copy, ...) and
# every program is started directly, without a shell; bench/pair_runs.py
# does the timing and says how.
set -euo pipefail

runs=31
seed=1
memory=()
while getopts "r:s:m" opt; do
  case "$opt" in
    r) runs="$OPTARG" ;;
    s) seed="$OPTARG" ;;
    m) memory=(--no-memory) ;;
    *) sed -n '6,12p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build/bench}"
for program in "$build/sorter/meraldix" "$build/bench/copy_file" \
  "$build/bench/peak_memory"; do
  if [[ ! -x "$program" ]]; then
    echo "no program at $program (build it first:" \
      "cmake --preset bench && cmake --build --preset bench)" >&2
    exit 1
  fi
done
exec python3 "$here/pair_runs.py" --runs "$runs" --seed "$seed" "${memory[@]}" \
  "$build/sorter/meraldix" "$build/bench/copy_file" "$build/bench/peak_memory"

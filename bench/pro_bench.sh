#!/usr/bin/env bash
# Times `quentavo -c` against `cksum` on the same .PRO files: 10,000 files of
# 1 to 26,000 characters in one run, and one file of 26,000 characters.
#
#   bench/pro_bench.sh [-r RUNS] [-o RUNS] [-n FILES] [-s SEED] [BUILD_DIR]
#
#   BUILD_DIR  the build holding checksum/quentavo (default build/default)
#   -r N       paired runs on the many files (default 21)
#   -o N       paired runs on the one file (default 201)
#   -n N       number of files (default 10000)
#   -s SEED    seed of the generated files (default 1)
#
# The runs are paired (quentavo, cksum, quentavo, cksum, ...) and both
# programs are started directly, without a shell; bench/pro_runs.py does the
# timing and says how.
set -euo pipefail

runs=21
single=201
files=10000
seed=1
while getopts "r:o:n:s:" opt; do
  case "$opt" in
    r) runs="$OPTARG" ;;
    o) single="$OPTARG" ;;
    n) files="$OPTARG" ;;
    s) seed="$OPTARG" ;;
    *) sed -n '5,11p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build/default}"
if [[ ! -x "$build/checksum/quentavo" ]]; then
  echo "no program at $build/checksum/quentavo (build it first:" \
    "cmake --build --preset default --target quentavo)" >&2
  exit 1
fi
exec python3 "$here/pro_runs.py" --runs "$runs" --single-runs "$single" \
  --files "$files" --seed "$seed" "$build/checksum/quentavo"

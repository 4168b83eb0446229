#!/usr/bin/env bash
# Times meraldix's Unix command line against `LC_ALL=C sort -f` on word
# lines of the machine's dictionaries (installed here when missing: the
# Debian packages wamerican, wngerman and wfrench), from 10^4 to 10^7
# lines, and reports its peak memory and code page 437 against UTF-8.
#
#   bench/unix_bench.sh [-x SCALE] [-s SEED] [-b] [BUILD_DIR]
#
#   BUILD_DIR  the build holding sorter/meraldix and bench/peak_memory
#              (default build/bench)
#   -x SCALE   multiplies the runs of each row (default 1: 21, 11, 5, 3)
#   -s SEED    seed of the generated files (default 1)
#   -b         leaves out the 10^7 lines (-S 64M) row
#   -l         the rows at scale instead: 2*10^6 lines with -S 16K against
#              -S 64M, a 20 MB line with -S 1K against none, 10^7 lines in
#              memory and with -S 64M -T DIR against sort, with and without -n,
#              and -m of 16 files of 10^6 lines against sort -m
#
# Paired runs, each program started directly; bench/unix_pair_runs.py does
# the timing and says how.
set -euo pipefail

scale=1
seed=1
big=()
while getopts "x:s:bl" opt; do
  case "$opt" in
    x) scale="$OPTARG" ;;
    s) seed="$OPTARG" ;;
    b) big=(--no-big) ;;
    l) big=(--scale) ;;
    *) sed -n '7,17p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

. "$(dirname "${BASH_SOURCE[0]}")/built_programs.sh"
dictionaries=(/usr/share/dict/american-english /usr/share/dict/ngerman
  /usr/share/dict/french)
missing=0
for dictionary in "${dictionaries[@]}"; do [[ -r "$dictionary" ]] || missing=1; done
if [[ $missing -eq 1 ]]; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y --no-install-recommends wamerican wngerman wfrench
fi
exec python3 "$here/unix_pair_runs.py" --runs-scale "$scale" --seed "$seed" "${big[@]}" \
  "$build/sorter/meraldix" "$build/bench/peak_memory"

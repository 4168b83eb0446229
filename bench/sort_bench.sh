#!/usr/bin/env bash
# Times whole MERALDIX runs against `LC_ALL=C sort -s -f` on the same files,
# side by side, and reports MERALDIX's peak resident memory.
#
#   bench/sort_bench.sh [-r REPETITIONS] [-s SEED] [-m] [MERALDIX]
#
#   MERALDIX  the program to time (default build/default/sorter/meraldix)
#   -r N      runs of each program per shape; the median is shown (default 11)
#   -s SEED   seed of the generated files (default 1)
#   -m        skip the memory runs (the 200 MB file takes a few seconds)
#
# Every file has 4999 lines, the most MERALDIX sorts. The runs of the two
# programs alternate, so both meet the same machine. Each program writes its
# output to a file in a temporary folder; standard input and the console
# output go to /dev/null.
set -euo pipefail

repetitions=11
seed=1
memory=yes
while getopts "r:s:m" opt; do
  case "$opt" in
    r) repetitions="$OPTARG" ;;
    s) seed="$OPTARG" ;;
    m) memory=no ;;
    *) sed -n '5,10p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
meraldix="${1:-$here/../build/default/sorter/meraldix}"
if [[ ! -x "$meraldix" ]]; then
  echo "no program at $meraldix (build it first, or name it)" >&2
  exit 1
fi
meraldix="$(cd "$(dirname "$meraldix")" && pwd)/$(basename "$meraldix")"
generate="$here/make_lines.py"
lines=4999
shapes=(random prefix sorted equal)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Wall-clock microseconds of one run of the command given.
elapsed_us() {
  local start end
  start=$EPOCHREALTIME
  "$@"
  end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}

run_meraldix() { "$meraldix" IN.TXT OUT.TXT < /dev/null > /dev/null; }
run_sort() { LC_ALL=C sort -s -f IN.TXT > SORTED.TXT; }

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Peak resident memory in kilobytes of one run of the command given, with
# standard input and output on /dev/null. GNU time when there is one, else
# the children's getrusage from Python (which may count the forked Python
# too, so it can only read high).
peak_kb() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M -o PEAK "$@" < /dev/null > /dev/null
    tail -n 1 PEAK
  else
    python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  fi
}

echo "MERALDIX: $meraldix"
echo "$lines lines per file, seed $seed, median of $repetitions runs, wall clock"
echo
printf '%-8s %10s %10s %7s  %s\n' shape meraldix_ms sort_ms ratio output
for shape in "${shapes[@]}"; do
  python3 "$generate" "$shape" "$lines" "$seed" IN.TXT
  m=() s=()
  for ((k = 0; k < repetitions; k++)); do
    m+=("$(elapsed_us run_meraldix)")
    s+=("$(elapsed_us run_sort)")
  done
  mm=$(median "${m[@]}")
  sm=$(median "${s[@]}")
  # The files hold letters, digits and blanks only, where both orders agree.
  if cmp -s OUT.TXT SORTED.TXT; then same="same as sort"; else same="DIFFERS"; fi
  awk -v shape="$shape" -v m="$mm" -v s="$sm" -v same="$same" 'BEGIN {
    printf "%-8s %10.1f %10.1f %7.2f  %s\n", shape, m / 1000, s / 1000, m / s, same }'
done

if [[ "$memory" == yes ]]; then
  echo
  echo "Peak resident memory of one MERALDIX run:"
  python3 "$generate" random "$lines" "$seed" IN.TXT
  printf '  %-44s %8s KB\n' "$lines random lines" "$(peak_kb "$meraldix" IN.TXT OUT.TXT)"
  # 200 MiB of one letter and no line end: one line, read and passed over.
  head -c 209715200 /dev/zero | tr '\0' 'x' > BIG.TXT
  printf '  %-44s %8s KB\n' "200 MiB, no line end" "$(peak_kb "$meraldix" BIG.TXT OUT.TXT)"
  rm -f BIG.TXT
fi

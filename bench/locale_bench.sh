#!/usr/bin/env bash
# Times meraldix --locale against the system's sort in the same language
# (`LC_ALL=xx_XX.UTF-8 sort`) on Swedish, German and Polish word lists of
# 10^5 and 10^6 lines (the Debian word lists wswedish, wngerman, wpolish,
# and the locales for sort, installed and made here when missing), and
# reports meraldix's peak memory.
#
#   bench/locale_bench.sh [-x SCALE] [-s SEED] [BUILD_DIR]
#
#   BUILD_DIR  the build holding sorter/meraldix and bench/peak_memory
#              (default build/bench)
#   -x SCALE   multiplies the runs of each row (default 1: 11 and 5)
#   -s SEED    seed of the lines drawn from the lists (default 1)
set -euo pipefail

scale=1
seed=1
while getopts "x:s:" opt; do
  case "$opt" in
    x) scale="$OPTARG" ;;
    s) seed="$OPTARG" ;;
    *) sed -n '8,13p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

. "$(dirname "${BASH_SOURCE[0]}")/built_programs.sh"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
missing=()
for list in swedish:wswedish ngerman:wngerman polish:wpolish; do
  [[ -r /usr/share/dict/${list%%:*} ]] || missing+=("${list##*:}")
done
command -v localedef >/dev/null || missing+=(locales)
if [[ ${#missing[@]} -gt 0 ]]; then
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
for locale in sv_SE de_DE pl_PL; do
  if ! locale -a 2>/dev/null | grep -qix "$locale.utf-\?8"; then
    "${sudo[@]}" localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  fi
done
exec python3 "$here/locale_pair_runs.py" --runs-scale "$scale" --seed "$seed" \
  "$build/sorter/meraldix" "$build/bench/peak_memory"

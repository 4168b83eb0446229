#!/usr/bin/env bash
# Fuzzes each target for a bounded time and keeps whatever breaks it.
#
#   bash fuzz/run_fuzzers.sh [-t SECONDS] [TARGET...]
#
#   -t SECONDS  fuzzing time of each target (default 60)
#   TARGET      text_read, pro_image, line_sort or line_order (default: all)
#
# Builds the `fuzz` preset, then runs each libFuzzer target in turn, starting
# from its committed seeds (fuzz/corpus/<target>), its kept reproducers
# (fuzz/regressions/<target>) and the corpus grown by earlier runs
# (build/fuzz/corpus/<target>, not committed). An input that crashes the
# target, breaks one of its checks, or runs out of time or memory is copied
# into fuzz/regressions/<target>/, where the regression tests of every build
# run it from then on: commit it together with the mend. Exit status 0 when
# every target ran its time without a fault, 1 otherwise.
set -euo pipefail

seconds=60
while getopts "t:" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    *) sed -n '3,6p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(text_read pro_image line_sort line_order input_read)

# The longest input each target is given: the operations and a file of
# three text buffers (4096 bytes each); a .PRO file just beyond the image's
# 26000 characters; a few hundred lines.
declare -A max_len=([text_read]=12600 [pro_image]=27000 [line_sort]=4096 [line_order]=4096)

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j 2

failed=()
for target in "${targets[@]}"; do
  program="build/fuzz/fuzz/${target}_fuzzer"
  [[ -x "$program" ]] || { echo "no fuzz target $target" >&2; exit 2; }
  grown="build/fuzz/corpus/$target"
  artifacts="build/fuzz/artifacts/$target"
  kept="fuzz/regressions/$target"
  mkdir -p "$grown" "$artifacts" "$kept"
  rm -f "$artifacts"/*
  echo "=== $target: ${seconds} s"
  status=0
  "$program" -max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" \
    -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    "$grown" "fuzz/corpus/$target" "$kept" \
    > "build/fuzz/$target.log" 2>&1 || status=$?
  tail -n 12 "build/fuzz/$target.log"
  shopt -s nullglob
  found=("$artifacts"/*)
  shopt -u nullglob
  if [[ $status -ne 0 || ${#found[@]} -gt 0 ]]; then
    failed+=("$target")
    for input in "${found[@]}"; do
      cp "$input" "$kept/"
      echo "*** $target: reproducer kept as $kept/$(basename "$input")"
    done
    [[ ${#found[@]} -gt 0 ]] ||
      echo "*** $target: ended with status $status and no reproducer (see build/fuzz/$target.log)"
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no faults in ${targets[*]}"
